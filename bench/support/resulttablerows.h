#pragma once

// The result tables of a regime run read back from a scheme database and
// inserted again through the SQLite C API into fresh result tables: what the
// result writer through the database layer is measured against.
//
// The same rows as a plain C program would insert them: every column with
// its stored value, the counter column nomer included, one prepared insert
// per table and one transaction per table. The row id is left to SQLite; in
// a fresh table it is the nomer, so the tables' counter trigger finds its
// counter set and leaves the row alone, as for the layer's inserter, which
// binds nomer and row id itself. What the layer does besides, and the
// baseline does not: the counter's next value read once per table and its
// mark stored once, at commit; and the result writer sends its rows 16 to a
// statement, where the baseline sends one row per statement.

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

// The writing's floor in tables as a run writes them: a database at `path`
// with freshly recreated result tables (each with its unique index on nomer),
// the rows batched into them through the C API (insertTableRowsBatched), the
// checks and triggers off as for the rows the layer vouches for. Returns the
// seconds of the inserts; throws std::runtime_error when the tables are not made.
double insertResultRowsBatched(const std::string& path, const std::vector<TableRows>& tables);

// The same through the database layer as the result writer inserts them: a
// row inserter per table, 16 rows to a statement, one transaction per table,
// the counter column numbered by the inserter. Returns the seconds of the
// inserts; throws std::runtime_error when the tables are not made.
double insertResultRowsLayer(const std::string& path, const std::vector<TableRows>& tables);

} // namespace pelta::benchsupport
