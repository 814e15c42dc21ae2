#pragma once
// Small databases for the reference tests: a private folder per test and
// databases made in it from Jet statements.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/framework/tests/testenvironment.h"
#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"

namespace pelta::dialogs::testing {

class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // The folder with a trailing separator, as the host passes it.
    std::string base() const { return path_.string() + "/"; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // A copy of a shipped database of the program folder.
    std::string copyShipped(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Runs one statement with parameters on a closed database file.
void execute(const std::string& path, const std::string& sql, const dao::Params& params = {});
// "a|b|c" per row of a SELECT, Null as "NULL".
std::vector<std::string> rows(const std::string& path, const std::string& sql);

} // namespace pelta::dialogs::testing
