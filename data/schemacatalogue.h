#pragma once
// The schema model: every shipped database and the result tables of a scheme
// database, with their tables, columns in table order (DAO types, sizes,
// captions and units) and indexes. Generated at build time from the schema
// sources in data/schema and the help captions in data/help, so the binders,
// the structure check and the database builder share one truth.

#include "platform/dao/variant.h"

#include <span>
#include <string_view>

namespace pelta::data {

struct ColumnInfo {
    std::string_view name;
    std::string_view declaredType; // as stored: "TEXT(25)", "COUNTER", "DOUBLE", ...
    dao::DataType type;
    int size;           // DAO size: characters of a text, bytes of a number, 0 for memo and binary
    bool autoIncrement; // COUNTER
    bool required;
    bool hasDefault;
    std::string_view defaultValue; // texts unquoted
    std::string_view caption;      // Russian caption of the help row; empty when none
    std::string_view unit;         // stored unit; empty when none
    std::string_view rule;         // Jet validation rule (">=0 And <=100"); empty when none
};

struct IndexInfo {
    std::string_view name; // per table, e.g. "PrimaryKey"
    std::span<const std::string_view> columns;
    bool primary;
    bool unique;
};

struct TableInfo {
    std::string_view name;
    std::span<const ColumnInfo> columns;
    std::span<const IndexInfo> indexes;

    // Column by name without regard to case; null when absent.
    const ColumnInfo* column(std::string_view columnName) const;
    // 0-based position of a column, -1 when absent.
    int columnIndex(std::string_view columnName) const;
};

struct DatabaseInfo {
    std::string_view fileName; // "Основная.mdb"
    std::span<const TableInfo> tables;

    // Table by name without regard to case; null when absent.
    const TableInfo* table(std::string_view tableName) const;
};

// Every shipped database.
std::span<const DatabaseInfo> databases();

// Database by file name without regard to case; null when absent.
const DatabaseInfo* database(std::string_view fileName);

// Shortcut: table of a database; null when either is absent.
const TableInfo* findTable(std::string_view fileName, std::string_view tableName);

// The result tables a run of trelk creates in a scheme database, in the
// order a regime run recreates them.
std::span<const TableInfo> resultTables();

// Result table by name without regard to case; null when absent.
const TableInfo* findResultTable(std::string_view tableName);

} // namespace pelta::data
