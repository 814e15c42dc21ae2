#pragma once
// Saved calculation results and saved directions of a scheme database.
//
// A saved result is a copy of the node-result table US_OUT under the name
// "US_OUT_" + the user's name; the piezometric graph draws it as the second
// regime of its double graph. A saved direction is a set of rows of the
// table "Направления", one per node of the direction in order.
//
// Failures: the functions return false and put the reason into `message`;
// the database is then as it was.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/nodekey.h"

namespace pelta::dao {
class Database;
}

namespace pelta::model {

class CSchemeModel;

inline constexpr std::string_view kSavedResultPrefix = "US_OUT_";
inline constexpr std::string_view kDirectionTable = "Направления";

// Why "US_OUT_" + name cannot be a table name: an empty name, a control
// character, one of [ ] ! ` (no table name holds them), more than 64 characters
// in the whole table name; none when it can.
std::optional<std::string> savedResultNameProblem(std::string_view name);

// The stored spelling of the table "US_OUT_" + name when one exists, its name
// compared without regard to case; none when the name is free.
std::optional<std::string> savedResultTable(const dao::Database& database, std::string_view name);

// Copies US_OUT with every row into "US_OUT_" + name (the name as given, the
// empty one included), replacing a table of that name in any case, in one
// transaction. The command that asks the name checks it first.
bool saveResultTables(dao::Database& database, const std::string& name, std::string* message = nullptr);

// The names of the saved results: every table whose name begins exactly with
// "US_OUT_", without that prefix, in the database's order.
std::vector<std::string> listSavedResults(const dao::Database& database);

// Drops the saved result "US_OUT_" + name.
bool deleteSavedResult(dao::Database& database, const std::string& name, std::string* message = nullptr);

// True when "Направления" holds rows of the direction `name`; none when the
// table cannot be read.
std::optional<bool> directionExists(dao::Database& database, const std::string& name);

// The kind text a direction row stores for a node: the pipe for blank, "О"
// and "П", none for anything else.
std::optional<std::string> directionKindText(char32_t kind);

// Operations of a scheme model, each one write of it (its lock and one
// transaction); false after telling the user why, the database as it was.
//
// Saves US_OUT as "US_OUT_" + name.
bool SaveResultsAs(CSchemeModel& model, const std::string& name);
// Replaces the rows of the direction `name` in "Направления" by one row per
// node in order (the old rows stay when any write fails).
bool SaveDirection(CSchemeModel& model, const std::string& name, const std::vector<NodeKey>& nodes);

} // namespace pelta::model
