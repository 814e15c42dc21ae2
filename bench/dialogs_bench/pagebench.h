#pragma once
#include <cstddef>
#include <string>
#include <vector>

// `passes` reads of every field of row `key` of `table` through the C API,
// one prepared statement per field, kept, in one read transaction. Seconds;
// negative on failure.
double directReads(const std::string& path, const std::string& table, const std::vector<std::string>& names,
                   int key, int passes, std::size_t& bytes);

// Times a property page's fill of `fields` rows (values, captions, units and
// rule notes) against the prepared reads and prints the ratio.
int pageFill(int fields, int passes);
