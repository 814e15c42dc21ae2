#pragma once
// A program folder of a test's own: the entries of the program folder linked
// into it, some copied (the test writes them, or tests beside it open the
// shipped ones too) and some left for the test to make.

#include <filesystem>
#include <functional>

namespace pelta::testing {

enum class ProgramEntry { Link, Copy, Leave };

// Fills `folder` (made when missing) from `program`; `choose` tells what each
// entry becomes. A copy is writable by its owner. Returns `folder`.
std::filesystem::path makeProgramFolder(const std::filesystem::path& program, const std::filesystem::path& folder,
                                        const std::function<ProgramEntry(const std::filesystem::path&)>& choose);

} // namespace pelta::testing
