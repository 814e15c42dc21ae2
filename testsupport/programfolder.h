#pragma once
// A program folder of a test's own: the entries of the program folder linked
// into it, some copied (the test writes them, or tests beside it open the
// shipped ones too) and some left for the test to make.

#include <filesystem>
#include <functional>

namespace pelta::testing {

// Link: a symbolic link. Copy: a copy (of a folder, with all it holds),
// writable by its owner. HardLink: a hard link, a copy where the folder is
// on another file system; a program started from it takes the folder for
// its own (a symbolic link would lead it back to the original's folder).
enum class ProgramEntry { Link, Copy, HardLink, Leave };

// Fills `folder` (made when missing) from `program`; `choose` tells what each
// entry becomes. Returns `folder`.
std::filesystem::path
makeProgramFolder(const std::filesystem::path& program, const std::filesystem::path& folder,
                  const std::function<ProgramEntry(const std::filesystem::path&)>& choose);

// A hard link of `file` at `target`, or a copy where none can be made.
void hardLinkOrCopy(const std::filesystem::path& file, const std::filesystem::path& target);

} // namespace pelta::testing
