#pragma once
// The binder of the schema model: column numbers of the tables of one
// connection, looked up once per (table, column) and kept while the
// connection's schema stays as it was. A column the table of the open database
// lacks has the number -1 (an older template may hold fewer columns), so its
// readers and writers skip it.
//
// Two modes. Model: the caller names columns of the model's tables; a column
// that the model's table does not know is a fault of the code that names it,
// not of the file, so the binder refuses it (std::logic_error) and a misspelt
// name fails the first run that binds it instead of never being written.
// Probe: the caller looks for role names in whatever table it opened (the
// table cursor's geometry, reference and state columns, in map tables the
// model does not hold too); an unknown name is only absent.
//
// Given the database, the binder drops its numbers whenever the database's
// schema generation moves (a table created, deleted, renamed or altered, the
// file reopened), so a table recreated with its columns elsewhere is bound
// again; without it, the owner calls forget() after such a change.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Database;
class Recordset;
} // namespace pelta::dao

namespace pelta::data {

struct TableInfo;

enum class BindMode { Model, Probe };

class ColumnBinder {
public:
    explicit ColumnBinder(BindMode mode = BindMode::Model, const dao::Database* database = nullptr);

    // 0-based field number of `column` in `rs`, a recordset opened on the
    // whole table `table`; -1 when that table lacks it. An empty `table` (a
    // recordset over a query) is looked up without keeping the number.
    int fieldNumber(const dao::Recordset& rs, std::string_view table, std::string_view column);

    // The numbers of `columns` in `rs`, in that order (see fieldNumber).
    std::vector<int> fieldNumbers(const dao::Recordset& rs, std::string_view table,
                                  const std::vector<std::string>& columns);

    // Forgets the numbers of `table` (it was recreated) or of every table.
    void forget(std::string_view table);
    void clear() {
        tables_.clear();
        last_.table = nullptr;
    }

private:
    struct Table {
        const TableInfo* model = nullptr; // null for a table the model does not know
        std::map<std::string, int, std::less<>> columns;
    };
    Table& table(std::string_view name);
    void forgetIfSchemaChanged();

    BindMode mode_;
    const dao::Database* database_;
    std::uint64_t schemaGeneration_ = 0;
    std::map<std::string, Table, std::less<>> tables_;
    // The table asked for last (a row's columns come one after another); a
    // copy of the binder starts without it, as it points into this map.
    struct LastTable {
        Table* table = nullptr;
        std::string name;
        LastTable() = default;
        LastTable(const LastTable&) {}
        LastTable& operator=(const LastTable&) {
            table = nullptr;
            return *this;
        }
    };
    LastTable last_;
};

// The table of the schema model a scheme database holds under `name`: a table
// of the template "Основная.mdb" or a result table; null when neither.
const TableInfo* schemeTable(std::string_view name);

} // namespace pelta::data
