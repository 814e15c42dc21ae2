#pragma once
// Private configuration and data folders for the library's profile and the
// user's copies, set before anything reads them.

#include <string>
#include <vector>

namespace pelta::dialogs::testing {

// The folder that holds the test's configuration and data folders.
const std::string& privateHome();
// A text dump of every table of a database: "table|value|value" per row, rows
// in key order; "" for a file that is not there.
std::string dumpDatabase(const std::string& path);
// A new database at `path` with the Jet statements run in order.
void makeDatabase(const std::string& path, const std::vector<std::string>& statements);

} // namespace pelta::dialogs::testing
