#pragma once
// The catalogue of every shipped database: tables, their columns in binding
// order with DAO types and sizes, and their indexes. Generated at build time
// from the schema sources in data/schema, so the binders, the structure check
// and the database builder share one truth.

#include <span>
#include <string_view>

namespace pelta::data {

// DAO field types by their DAO numbers.
enum class DaoType : int {
    Boolean = 1,
    Byte = 2,
    Integer = 3, // SHORT
    Long = 4,    // LONG and COUNTER
    Currency = 5,
    Single = 6,
    Double = 7,
    Date = 8,
    Text = 10,
    LongBinary = 11,
    Memo = 12,
    Guid = 15,
};

struct ColumnInfo {
    std::string_view name;
    std::string_view declaredType; // as stored: "TEXT(25)", "COUNTER", "DOUBLE", ...
    DaoType type;
    int size;           // DAO size: characters of a text, bytes of a number, 0 for memo and binary
    bool autoIncrement; // COUNTER
    bool required;
    std::string_view defaultValue; // empty when none; texts unquoted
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

// The DAO type of a declared type word ("TEXT", "COUNTER", ...); false when unknown.
bool daoTypeOfWord(std::string_view typeWord, DaoType& type);

// DAO size of a column of that type (`textSize` for TEXT).
int daoSizeOf(DaoType type, int textSize);

} // namespace pelta::data
