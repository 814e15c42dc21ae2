#pragma once
// A text dump of a scheme database for golden comparisons: one line per row,
// "table | column=value | ..." with the non-Null columns in table order,
// lines sorted; the template tables the converter keeps are left out.

#include <string>

namespace pelta::converter::testing {

std::string dumpDatabase(const std::string& path);
// Rows of one table.
long rowCount(const std::string& path, const std::string& table);

} // namespace pelta::converter::testing
