#pragma once
// A new scheme database made from the template under a temporary name, then
// renamed over its final name. The template is copied into a private run
// folder beside the final file (same file system, so the rename is one step);
// the caller writes the copy and commits, which replaces the final file as
// fs::replaceDatabaseFile does (platform/fs/filereplace.h). Without commit (an error,
// a signal, a killed run) only the caller's files remain: the run folder goes
// with the object, at a signal, or at the program's next run there.

#include "platform/fs/runfolder.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pelta::dbaccess {

// A failure to make or place the new database; the message names the file
// and the reason, for the user.
class NewDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NewSchemeDatabase {
public:
    // Checks the final path (a file name, an existing folder, not a folder
    // itself), makes the run folder of `program` beside it and copies the
    // template there. Throws NewDatabaseError.
    NewSchemeDatabase(const std::filesystem::path& finalPath, const std::filesystem::path& templatePath,
                      const std::string& program);
    ~NewSchemeDatabase();
    NewSchemeDatabase(const NewSchemeDatabase&) = delete;
    NewSchemeDatabase& operator=(const NewSchemeDatabase&) = delete;

    // The copy to write; close every connection to it before commit.
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& finalPath() const { return final_; }

    // Gives the copy its final name, replacing a file of that name and its
    // journal files. Throws NewDatabaseError; the replaced file is then as it was.
    void commit();

private:
    std::filesystem::path final_;
    fs::RunFolder folder_;
    std::filesystem::path path_;
    bool committed_ = false;
};

} // namespace pelta::dbaccess
