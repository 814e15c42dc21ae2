#pragma once
// The stand-in page of an element kind whose own pages are not built yet: a
// page base over the element table with one row per column of the table
// (caption and unit from the schema, where the help tables have none). Its
// value cells are edited by the field's type: a drop-down where the kind's
// lookup lists have a list for the field, a calendar for dates, a check box
// for yes/no fields, the numeric edit for numbers and an edit with a "..."
// button for texts. A key of no row appends the row when the window may
// edit; writes go into the window's transaction.

#include <QString>
#include <string>

#include "dialogs/framework/pagedialog.h"

class QCalendarWidget;

namespace pelta::dialogs {

class CEditCall;
class CEditWnd;

class ElementFieldsPage : public CPageDialog {
    Q_OBJECT
public:
    static constexpr int kValueColumn = CEditGrid::kValueColumn;

    ElementFieldsPage(CDatabaseSet* databases, std::string table, int key, QWidget* parent = nullptr);

    // The field of a table row (grid rows 1 on are table rows 0 on).
    std::string fieldOf(int row) const { return grid()->GetCellFieldName(kValueColumn, row + 1); }
    // Opens the value cell's editor of a table row: `typed` empty opens the
    // value selected, a typed character replaces it.
    void editValue(int row, const QString& typed = {});
    // Opens the calendar over a date row's value cell.
    void openCalendar(int row) { editValue(row); }
    QCalendarWidget* calendar() const;
    CEditWnd* numberEdit() const;
    CEditCall* textEdit() const;
    CComboWindow* dropDown() const { return combo(); }

    const std::string& table() const { return tableName; }
    // The key of the row shown; a new row's when the page appended it.
    int key() const { return recordNumber(); }

    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;
    void OnGridAltAction(CEditGrid& grid, int kind, int actionCode) override;

private:
    void declareRows();
};

} // namespace pelta::dialogs
