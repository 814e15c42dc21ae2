#pragma once
// Copies between two open databases: a table's structure (copyTable), the
// "PrimaryKey" index (createPrimaryKey), and every row of a table or query
// appended to a table by field name (copyRows, copyTableRows).
//
// Each copy runs in one transaction on the target's workspace: it either
// completes or leaves the target as it was. Values are copied typed, never
// through their text. On failure the functions return false and, when
// `message` is given, put the reason there; copyTable also shows it.

#include <string>
#include <string_view>

#include "platform/dao/tabledef.h"

namespace pelta::dao {
class Database;
}

namespace pelta::dbaccess {

// Creates `targetTable` in `target` with the fields of `source` (a table name
// when `sourceIsTable`, else a SELECT text), replacing a table of that name.
// From a table, the first field becomes a Long auto-increment field with the
// "PrimaryKey" index on it; from a query every field keeps its own type and
// no index is made.
bool copyTable(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
               std::string_view targetTable, bool sourceIsTable, std::string* message = nullptr);

// Adds the index "PrimaryKey" (one field, ascending, primary, unique) to a
// table definition before it is created, or to an existing table.
void createPrimaryKey(dao::TableDef& table, const std::string& fieldName);
void createPrimaryKey(dao::Database& database, std::string_view table, const std::string& fieldName);

// Appends every row of `source` to `targetTable`, field by field of the same
// name (source fields the target lacks are left out). Null and empty text
// store Null, except the first field of "TN_График нормативных температур",
// which stores an empty text. A value the target refuses fails the copy.
bool copyRows(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
              std::string_view targetTable, bool sourceIsTable, std::string* message = nullptr);

// How copyRows sends the rows of a table to a table of the same file or of
// another one (attached to the target's connection for the copy):
// - OneStatementVouched: one INSERT … SELECT without SQLite's checks and the
//   counter's trigger, when the source's own checks already vouch for every
//   value (same types, no narrower texts, the same validation rules, every
//   target field filled, the target's counter from a counter);
// - OneStatementChecked: one INSERT … SELECT with SQLite's checks, when the
//   fields of the same name have the same types otherwise;
// - ValueByValue: through two cursors (a query, the temperature graph, fields
//   of other types, a source with uncommitted changes or a file that does not
//   attach).
// Each way stores the rows copyRowsValueByValue stores.
enum class RowCopyWay { OneStatementVouched, OneStatementChecked, ValueByValue };
RowCopyWay rowCopyWay(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
                      std::string_view targetTable, bool sourceIsTable);

// copyRows through two cursors whatever the tables: the reference the other ways match.
bool copyRowsValueByValue(dao::Database& source, std::string_view sourceNameOrSelect, dao::Database& target,
                          std::string_view targetTable, bool sourceIsTable, std::string* message = nullptr);

// copyRows from a table name.
bool copyTableRows(dao::Database& source, std::string_view sourceTable, dao::Database& target,
                   std::string_view targetTable, std::string* message = nullptr);

} // namespace pelta::dbaccess
