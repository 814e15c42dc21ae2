#pragma once
// Hand-kept expectations of the shipped schema, written down from the field
// lists independently of the schema sources: the column count of each listed
// table and a few columns at fixed places. A change of a source that moves a
// bound column shows up here.

#include <string_view>
#include <vector>

namespace pelta::data::expected {

struct ColumnAt {
    int position; // 1-based, as the field lists count
    std::string_view name;
    std::string_view declaredType;
};

struct TableExpectation {
    std::string_view database;
    std::string_view table;
    int columnCount;
    std::vector<ColumnAt> columns;
};

const std::vector<TableExpectation>& tables();

// One column of a field list: its name and the type the list gives: "long",
// "integer", "double", "char", "text", "text N", "date", "memo", "blob",
// "any as text", or "" when the list leaves it open.
struct ListedField {
    std::string_view name;
    std::string_view type;
};

// The field list of one input table, in binding order.
struct FieldList {
    std::string_view database;
    std::string_view table;
    std::vector<ListedField> fields;
};
const std::vector<FieldList>& fieldLists();

// Tables other subsystems open by name, per database.
struct NamedTables {
    std::string_view database;
    std::vector<std::string_view> tables;
};
const std::vector<NamedTables>& namedTables();

} // namespace pelta::data::expected
