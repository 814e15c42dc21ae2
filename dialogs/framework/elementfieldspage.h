#pragma once
// The fields of an element's row as a parameter grid ("№", "Наименование",
// "Значение", "Ед.изм."): values read and written through the dialogs'
// database work, a drop-down where the kind's lookup lists have a list for
// the field, a calendar for dates, the numeric edit for numbers and an edit
// with a "..." button for texts. Writes go into the window's transaction.

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/controls/editorgrid.h"
#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/framework/daowork.h"

class QCalendarWidget;
class QTableWidget;

namespace pelta::dialogs {

class CCalendar;
class CEditCall;
class CEditWnd;

class ElementFieldsPage : public CAutoCreateDialog, public EditorGrid {
    Q_OBJECT
public:
    static constexpr int kValueColumn = 2;

    ElementFieldsPage(CDatabaseSet* databases, std::string table, int key, bool editable,
                      QWidget* parent = nullptr);

    QTableWidget* grid() const { return grid_; }
    // The field of a grid row.
    const std::string& fieldOf(int row) const { return fields_[static_cast<std::size_t>(row)].name; }
    // Opens the calendar over a date row's value cell.
    void openCalendar(int row);
    QCalendarWidget* calendar() const;
    // Opens the value cell's editor: `typed` empty opens the value selected,
    // a typed character replaces it.
    void editValue(int row, const QString& typed = {});
    CEditWnd* numberEdit() const { return numberEdit_; }
    CEditCall* textEdit() const { return textEdit_; }

    void CommitEditorText(const std::string& text, const std::string& code) override;
    void PostCellAction() override;
    void PostCellAltAction() override;
    QWidget* gridWidget() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field {
        std::string name;
        int typeCode = 0;
        int size = 0;
        std::string text;
        std::vector<std::string> codes; // a drop-down's stored codes
    };
    void load();
    void write(int row, const std::string& text);
    void showValue(int row);
    void closeEditor();
    void postForEditedRow(std::function<void(int row, const Field& field)> action);

    CDaoWork work_;
    std::string table_;
    std::string key_;
    bool editable_;
    std::vector<Field> fields_;
    QTableWidget* grid_;
    CEditWnd* numberEdit_;
    CEditCall* textEdit_;
    CCalendar* calendar_;
    int editRow_ = -1;            // the row whose value an editor has open
    bool tooLongForEdit_ = false; // its text is longer than the editor holds
    bool loading_ = false;
};

} // namespace pelta::dialogs
