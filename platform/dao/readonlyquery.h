#pragma once
// The check every statement a user writes (typed, composed or read from a
// query file) passes before it runs on a scheme database: one statement that
// only reads. A text that does not compile passes: opening it fails with its
// own error, and nothing runs.

#include <string_view>

namespace pelta::dao {

class Database;

// False when the Jet text `jetSql` holds more than one statement, writes
// (INSERT, UPDATE, DELETE, DDL, SELECT ... INTO) or names another file
// ("[path].table", which would attach it); true otherwise. Runs nothing.
bool isReadOnlyQuery(const Database& database, std::string_view jetSql);

} // namespace pelta::dao
