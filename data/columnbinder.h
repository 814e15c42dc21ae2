#pragma once
// The binder of the schema model: column numbers of the tables of one
// connection, looked up once per (table, column) and kept for the run. A
// column the table of the open database lacks has the number -1 (an older
// template may hold fewer columns), so its readers and writers skip it. A
// column that the model's table does not know is a fault of the code that
// names it, not of the file: the binder refuses it (std::logic_error), so a
// misspelt name fails the first run that binds it instead of never being
// written.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Recordset;
}

namespace pelta::data {

struct TableInfo;

class ColumnBinder {
public:
    // 0-based field number of `column` in `rs`, a recordset opened on the
    // whole table `table`; -1 when that table lacks it.
    int fieldNumber(const dao::Recordset& rs, std::string_view table, std::string_view column);

    // The numbers of `columns` in `rs`, in that order (see fieldNumber).
    std::vector<int> fieldNumbers(const dao::Recordset& rs, std::string_view table,
                                  const std::vector<std::string>& columns);

    // Forgets the numbers of `table` (it was recreated) or of every table.
    void forget(std::string_view table);
    void clear() { tables_.clear(); }

private:
    struct Table {
        const TableInfo* model = nullptr; // null for a table the model does not know
        std::map<std::string, int, std::less<>> columns;
    };
    Table& table(std::string_view name);

    std::map<std::string, Table, std::less<>> tables_;
};

// The table of the schema model a scheme database holds under `name`: a table
// of the template "Основная.mdb" or a result table; null when neither.
const TableInfo* schemeTable(std::string_view name);

} // namespace pelta::data
