#pragma once
// Puts a finished database file in place of another: the one way every
// program replaces a database. The new file's bytes reach the disk before it
// takes the name; the replaced file's journal files (-wal, -shm, -journal)
// move aside first, so SQLite never replays an old journal into the new
// file; then one rename gives the new file the name. A crash at any point
// leaves the old file or the new one, each whole.

#include <filesystem>

namespace pelta::fs {

class RunFolder;

// The journal files SQLite keeps beside a database.
inline constexpr const char* DatabaseSideSuffixes[] = {"-wal", "-shm", "-journal"};

// Renames `written` over `target`; both lie on the file system of
// `asideFolder`, which takes the replaced journal files (they go with it).
// Throws FsError naming `target` and the reason; `target` and its journal
// files are then as they were.
void replaceDatabaseFile(const std::filesystem::path& written, const std::filesystem::path& target,
                         RunFolder& asideFolder);

} // namespace pelta::fs
