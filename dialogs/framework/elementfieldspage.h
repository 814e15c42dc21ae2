#pragma once
// The fields of an element's row as a parameter grid ("№", "Наименование",
// "Значение", "Ед.изм."): values read and written through the dialogs'
// database work, a drop-down where the kind's lookup lists have a list for
// the field, a calendar for dates. Writes go into the window's transaction.

#include <string>
#include <vector>

#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/framework/daowork.h"

class QCalendarWidget;
class QTableWidget;

namespace pelta::dialogs {

class ElementFieldsPage : public CAutoCreateDialog {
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
    QCalendarWidget* calendar() const { return calendar_; }

private:
    struct Field {
        std::string name;
        int typeCode = 0;
        std::string text;
        std::vector<std::string> codes; // a drop-down's stored codes
    };
    void load();
    void write(int row, const std::string& text);
    void showValue(int row);

    CDaoWork work_;
    std::string table_;
    std::string key_;
    bool editable_;
    std::vector<Field> fields_;
    QTableWidget* grid_;
    QCalendarWidget* calendar_ = nullptr;
    int calendarRow_ = -1;
    bool loading_ = false;
};

} // namespace pelta::dialogs
