#pragma once
// A scheme as an older template made it: a table rebuilt without columns
// the template has since gained, its rows kept.

#include <string>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::testing {

// Rebuilds `table` without `columns` (its other columns, indexes and rows stay).
void dropColumns(dao::Database& db, const std::string& table, const std::vector<std::string>& columns);

} // namespace pelta::testing
