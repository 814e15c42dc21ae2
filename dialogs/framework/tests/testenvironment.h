#pragma once
// Private configuration and data folders for the library's profile and the
// user's copies, set before anything reads them.

#include <string>

namespace pelta::dialogs::testing {

// The folder that holds the test's configuration and data folders.
const std::string& privateHome();
// A text dump of every table of a database: "table|value|value" per row, rows
// in key order; "" for a file that is not there.
std::string dumpDatabase(const std::string& path);

} // namespace pelta::dialogs::testing
