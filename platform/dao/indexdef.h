#pragma once
// Definition of an index as DAO's index object gives it. Per-table names such as
// "PrimaryKey" are stored in SQLite as "<table>.<index>" (SQLite's index names are
// global) and shown without the prefix.

#include <string>
#include <vector>

namespace pelta::dao {

struct IndexField {
    std::string name;
    bool descending = false;
};

struct IndexDef {
    std::string name;               // as shown: "PrimaryKey"
    std::vector<IndexField> fields; // in key order
    bool primary = false;           // primary implies unique and required
    bool unique = false;
    bool ignoreNulls = false; // accepted, not enforced

    static IndexDef primaryKey(std::string field, std::string name = "PrimaryKey") {
        return make(std::move(name), {{std::move(field), false}}, true, true);
    }
    static IndexDef uniqueOn(std::string name, std::vector<IndexField> fields) {
        return make(std::move(name), std::move(fields), false, true);
    }
    static IndexDef plain(std::string name, std::vector<IndexField> fields) {
        return make(std::move(name), std::move(fields), false, false);
    }
    static IndexDef make(std::string name, std::vector<IndexField> fields, bool primary, bool unique) {
        IndexDef i;
        i.name = std::move(name);
        i.fields = std::move(fields);
        i.primary = primary;
        i.unique = unique;
        return i;
    }
};

} // namespace pelta::dao
