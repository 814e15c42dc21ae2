#pragma once
// The engine's recordsets: a DAO recordset that keeps the column numbers of
// the field lists used on it. Columns are bound by the schema model's binder
// once per field list and per opened table, so a table of another database
// whose columns stand in another order (the enclosing network of -mn) is read
// right, and a column that the table lacks has the number -1: reading it
// leaves the caller's value, writing it does nothing. A binding lasts while
// the database's schema generation stays (a recreated table is bound again),
// so recordsets of two runs never share one.

#include "data/columnbinder.h"
#include "platform/dao/recordset.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

class EngineRecordset;

// The field names of one table in the order its binder looks them up.
class FieldList {
public:
    FieldList(std::string tableName, std::vector<std::string> fieldNames);
    FieldList(const FieldList&) = delete;
    FieldList& operator=(const FieldList&) = delete;

    const std::string& tableName() const { return tableName_; }
    const std::vector<std::string>& fieldNames() const { return fieldNames_; }
    int id() const { return id_; }

    // Column numbers of the names in `rs`, bound on first use.
    const std::vector<int>& columns(EngineRecordset& rs) const;
    // Looks every name up again in `rs`.
    const std::vector<int>& bind(EngineRecordset& rs) const;

private:
    std::string tableName_;
    std::vector<std::string> fieldNames_;
    int id_;
};

class EngineRecordset : public dao::Recordset {
public:
    // DAO errors of the reporting writes go to `protocol` (the run's console).
    EngineRecordset(dao::Database& db, std::ostream& protocol);

    dao::Database& database() const { return db_; }
    std::ostream& protocol() const { return protocol_; }

private:
    friend class FieldList;
    struct Binding {
        std::uint64_t schemaGeneration = 0; // of the database when bound
        std::string source;                 // what the recordset was opened on when bound
        std::vector<int> columns;
    };
    dao::Database& db_;
    std::ostream& protocol_;
    std::vector<Binding> bindings_; // by FieldList id
    data::ColumnBinder binder_;     // of the table the recordset is open on
};

// Number of the first column named `name` (case ignored), or -1.
int findFieldIndex(dao::Recordset& rs, std::string_view name);

// Opens `rs` (a recordset of `db`) read-only and forward-only on "SELECT [a], [b], ... FROM
// [table]" over the columns of `names` the table has (identifiers from the
// callers' fixed lists only): a scheme table has up to a hundred more, and
// every one fetched costs a conversion per row. False when the table does
// not open; a DAO error leaves it closed. A damaged page (3049) is thrown.
bool openColumnsReadOnly(dao::Database& db, dao::Recordset& rs, const std::string& table,
                         const std::vector<std::string>& names);

// Opens `rs` on "SELECT * FROM [table]": read-only and forward-only when
// `readOnly`, else updatable and seeing other users' changes. A DAO error
// leaves it closed; returns whether it opened.
bool reopenRecordset(dao::Recordset* rs, std::string_view tableName, bool readOnly);

} // namespace pelta::engine
