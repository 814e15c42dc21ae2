#pragma once
// CMainDlg_ANY2: the page of a window built from a form description. A
// described page shows the fields of its tab's field lines, each edited as
// its line's mode says (text edit or calendar, fixed drop-down, drop-down
// filled from a reference table, row picker of a reference table, field or
// function dialog); a plain page shows every column of the element table
// but the first, which is the key, with drop-downs chosen by column name.
//
// The element row is found or appended with the window's key when the page
// is made. Actions write their columns at once, each shown only after its
// write succeeded; all of it stays inside the window's transaction. A
// window opened read-only appends no row and writes nothing.

#include <string>
#include <vector>

#include "dialogs/framework/pagedialog.h"
#include "dialogs/generic/formdescription.h"

namespace pelta::dialogs::generic {

class CMainDlg_ANY2 : public CPageDialog {
    Q_OBJECT
public:
    // List pairs the drop-downs of a page may use (besides the control's own 400).
    static constexpr int kPageLists = 40;

    // A plain page: every column of `table` but the first.
    CMainDlg_ANY2(std::string table, CDatabaseSet* databases, int* key, int templateId = kPageTemplate,
                  QWidget* parent = nullptr);
    // A described page: one row per field line.
    CMainDlg_ANY2(std::string table, CDatabaseSet* databases, int* key, std::vector<std::string> fieldLines,
                  int templateId = kPageTemplate, QWidget* parent = nullptr);

    const std::string& keyColumn() const { return keyColumn_; }
    bool hasKod1() const { return hasKod1_; }
    bool described() const { return described_; }
    // Column names of the action rows, by action index.
    std::vector<std::string> actionColumns() const;

    // The action hook: code 10 runs the action row `index` and gives 1; any
    // other code does nothing and gives 0.
    int OnAction(int code, int index);
    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;

    // Picks a row of `table` in the database named `databaseName` and gives,
    // for each requested column, the picked row's value ("" when the table
    // has no such column). False when the user cancelled or the table cannot
    // be read (with a message). The database is opened read-only.
    bool pickFromTable(const std::string& databaseName, const std::string& table,
                       const std::vector<std::string>& columns, std::vector<std::string>& values);

protected:
    void OnInitDialog() override;

private:
    struct Column {
        std::string name;
        int typeCode = 0;
    };
    struct ActionRow {
        int row = 0;
        FieldLine line;
    };

    void readColumns(int* key);
    const Column* findColumn(const std::string& name) const;
    std::string cellCaption(const std::string& column);
    void declareDescribedRows();
    void declarePlainRows();
    void fillPlainLists(const std::vector<PlainColumnCell>& cells);
    std::string valueOf(const std::string& column);
    // Writes one column of the element row and shows the value once written.
    bool writeColumn(const std::string& column, const std::string& value);
    void runFieldAction(const ActionRow& action);
    void runTableAction(const ActionRow& action);

    std::vector<Column> columns_;
    std::string keyColumn_;
    bool hasKod1_ = false;
    bool described_ = false;
    std::vector<std::string> fieldLines_;
    std::vector<ActionRow> actions_;
};

} // namespace pelta::dialogs::generic
