#pragma once
// The fields of an element's row as a parameter grid ("№", "Наименование",
// "Значение", "Ед.изм."): values read and written through the dialogs'
// database work, a drop-down where the kind's lookup lists have a list for
// the field, a calendar for dates, check boxes for yes/no fields, the numeric
// edit for numbers and an edit with a "..." button for texts. Writes go into
// the window's transaction.

#include <QString>
#include <string>
#include <vector>

#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/framework/daowork.h"
#include "dialogs/framework/editgrid.h"

class QCalendarWidget;

namespace pelta::dialogs {

class CCalendar;
class CComboWindow;
class CEditCall;
class CEditWnd;

class ElementFieldsPage : public CAutoCreateDialog, public GridPage {
    Q_OBJECT
public:
    static constexpr int kValueColumn = CEditGrid::kValueColumn;

    ElementFieldsPage(CDatabaseSet* databases, std::string table, int key, bool editable,
                      QWidget* parent = nullptr);

    // The grid; its table rows are the fields (grid rows 1 on).
    CEditGrid* grid() const { return grid_; }
    // The field of a table row.
    std::string fieldOf(int row) const { return grid_->GetCellFieldName(kValueColumn, row + 1); }
    // Opens the value cell's editor of a table row: `typed` empty opens the
    // value selected, a typed character replaces it.
    void editValue(int row, const QString& typed = {});
    // Opens the calendar over a date row's value cell.
    void openCalendar(int row) { editValue(row); }
    QCalendarWidget* calendar() const;
    CEditWnd* numberEdit() const;
    CEditCall* textEdit() const;
    CComboWindow* dropDown() const { return combo_; }

    const std::string& table() const { return table_; }
    // The long help of the current row's field (HelpShiftF1 of its help row
    // in the window's help database) and the topic of the table; false when
    // the field has no help.
    bool GetRowHelp(std::string& help, std::string& topic);
    // The quantity of the current row's field when its value may be entered
    // in another unit (a help row with a quantity and no fixed unit); "" otherwise.
    std::string unitQuantity();

    int OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) override;
    int OnGridCanUnits(CEditGrid& grid) override;
    void OnGridUnits(CEditGrid& grid) override;
    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;
    void OnGridAltAction(CEditGrid& grid, int kind, int actionCode) override;

private:
    struct Field {
        std::string name;
        int typeCode = 0;
        int size = 0;
        std::string text;
    };
    void load();
    const Field* fieldAt(int gridRow) const;

    CDatabaseSet* databases_;
    CDaoWork work_;
    std::string table_;
    std::string key_;
    bool editable_;
    std::vector<Field> fields_; // by grid row - 1
    CEditGrid* grid_;
    CComboWindow* combo_;
};

} // namespace pelta::dialogs
