#pragma once
// Every table of a database file, each as text, so that two files can be
// compared table by table whatever their encryption: the table's definition,
// then its rows with their row ids, in that order, each value tagged by its storage type
// (a double with all its digits). The layer's own tables and SQLite's are
// included; the password gate is not. Two more entries: "(schema)", every
// index, trigger and view, and "(header)", the application id and the user
// version.

#include <map>
#include <string>
#include <vector>

namespace pelta::testing {

// Opens the file read-only with `password` (none when empty); throws the
// layer's exception when it does not open.
std::map<std::string, std::string> tableDumps(const std::string& path, const std::string& password = {});

// The entries two dumps differ in (those only one of them has included).
std::vector<std::string> differingTables(const std::map<std::string, std::string>& a,
                                         const std::map<std::string, std::string>& b);

} // namespace pelta::testing
