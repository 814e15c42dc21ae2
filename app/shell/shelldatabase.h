#pragma once
// How the shell opens the databases it reads and writes (the password file,
// scheme databases): rollback journal, never WAL, so a file stays one file.

#include <string>

namespace pelta::dao {
class Database;
}

namespace pelta::app {

enum class OpenMode { ReadOnly, ReadWrite };

// Opens `path` in `database`; the database layer's exception on failure.
void openShellDatabase(dao::Database& database, const std::string& path, OpenMode mode,
                       const std::string& databasePassword = {});

} // namespace pelta::app
