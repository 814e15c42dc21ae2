#pragma once
// A query definition stored in the database: a name and its Jet SQL text.
// They live in the table "pelta_querydefs" (name, sql) of the file and are run
// through the same translation as any other text.

#include <string>

namespace pelta::dao {

struct QueryDef {
    std::string name;
    std::string sql; // Jet SQL
};

} // namespace pelta::dao
