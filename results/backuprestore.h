#pragma once
// Restoring a reference database from its backup: the file of the same name
// with the extension ".cdb" beside it.

#include <string>

namespace pelta::results {

// True when the restore command applies to a window on `database`.
bool canRestoreBackup(const std::string& database);

// The backup of `database`: its extension replaced by ".cdb".
std::string backupPathOf(const std::string& database);

enum class RestoreResult { Restored, NoBackup, Failed };

// Copies the backup beside `database` and renames it over the database, so a
// failed copy leaves the database as it was. The caller closes every
// connection to the database first. `error` says why on Failed.
RestoreResult restoreBackup(const std::string& database, std::string& error);

} // namespace pelta::results
