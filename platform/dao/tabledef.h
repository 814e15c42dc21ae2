#pragma once
// Definition of a table: its fields in order and its indexes. Build one and pass
// it to Database::createTable, or read one back with Database::tableDef.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/fielddef.h"
#include "platform/dao/indexdef.h"

namespace pelta::dao {

struct TableDef {
    std::string name;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    TableDef() = default;
    explicit TableDef(std::string tableName) : name(std::move(tableName)) {}

    // Appends and returns the field (DAO's CreateField + Append).
    FieldDef& addField(FieldDef field) {
        fields.push_back(std::move(field));
        return fields.back();
    }
    FieldDef& addField(std::string fieldName, DataType type, int size = 0) {
        return addField(FieldDef::of(std::move(fieldName), type, size));
    }
    IndexDef& addIndex(IndexDef index) {
        indexes.push_back(std::move(index));
        return indexes.back();
    }

    // Field by name without regard to case; nullptr when absent.
    const FieldDef* field(std::string_view fieldName) const;
    const IndexDef* index(std::string_view indexName) const;
    // The primary index, or nullptr.
    const IndexDef* primaryIndex() const;
};

} // namespace pelta::dao
