#pragma once
// Test helper: every user table of a database file (name order) with its
// columns and rows (row-id order), values tagged by storage type, so equal
// dumps mean equal table contents.

#include <string>

namespace pelta::netgen::testing {

std::string canonicalDump(const std::string& path);

} // namespace pelta::netgen::testing
