#pragma once

// The result tables of a regime run read back from a scheme database and
// inserted again through the SQLite C API into fresh result tables: what the
// result writer through the database layer is measured against.

#include "bench/support/benchsupport.h"

#include <string>
#include <vector>

namespace pelta::benchsupport {

// The rows of every result table the file holds that has rows, in the order
// a regime run recreates them.
std::vector<TableRows> storedResultRows(const std::string& path);

// Makes a database at `path` with freshly recreated result tables and
// inserts `tables` into it through the C API; returns the seconds of the
// inserts. Throws std::runtime_error when the tables are not made.
double insertResultRowsDirect(const std::string& path, const std::vector<TableRows>& tables);

} // namespace pelta::benchsupport
