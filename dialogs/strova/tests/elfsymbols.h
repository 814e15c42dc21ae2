#pragma once
// The names a shared object or program defines in its dynamic symbol table.

#include <set>
#include <string>

namespace pelta::dialogs::testing {

// Global and weak symbols defined (not imported) in the ELF file's dynamic
// symbol table; throws std::runtime_error for a file that is not 64-bit ELF.
std::set<std::string> definedDynamicSymbols(const std::string& path);

} // namespace pelta::dialogs::testing
