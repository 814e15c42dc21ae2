/*
 * Swaps a reference database for its ".cdb" copy by way of a side file in the same folder, since a
 * rename there replaces the target in one step.
 */
#include "results/backuprestore.h"

#include <filesystem>
#include <system_error>

namespace pelta::results {

bool canRestoreBackup(const std::string& database) {
    return database.find("Справочная") != std::string::npos;
}

std::string backupPathOf(const std::string& database) {
    return std::filesystem::path(database).replace_extension(".cdb").string();
}

RestoreResult restoreBackup(const std::string& database, std::string& error) {
    namespace stdfs = std::filesystem;
    const stdfs::path backup = backupPathOf(database);
    std::error_code code;
    if (!stdfs::is_regular_file(backup, code))
        return RestoreResult::NoBackup;
    const stdfs::path target(database);
    stdfs::path beside = target;
    beside += ".restoring";
    if (!stdfs::copy_file(backup, beside, stdfs::copy_options::overwrite_existing, code)) {
        // Take the message before the clean-up, because remove() reuses `code` and clears it on
        // success.
        error = code.message();
        stdfs::remove(beside, code);
        return RestoreResult::Failed;
    }
    stdfs::rename(beside, target, code);
    if (code) {
        error = code.message();
        // A separate code keeps a failed clean-up from counting; the rename's message is already
        // in `error`.
        std::error_code ignored;
        stdfs::remove(beside, ignored);
        return RestoreResult::Failed;
    }
    return RestoreResult::Restored;
}

} // namespace pelta::results
