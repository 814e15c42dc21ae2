#pragma once
// Opening the databases the build made in the program folder.

#include "platform/dao/database.h"

#include <memory>
#include <string>

namespace pelta::data::shipped {

// Path of a shipped database in the program folder of the build.
std::string shippedPath(const std::string& fileName);

// The database password a shipped file is built with (empty for all but Password.mdb).
std::string shippedPassword(const std::string& fileName);

// Opens a shipped database read-only.
std::unique_ptr<dao::Database> openShipped(const std::string& fileName);

// A private temporary folder removed at destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace pelta::data::shipped
