/*
 * Opens the built databases for the tests by file name alone: the name gives the path and, for the
 * one protected file, the password. The folder and the key are compile-time macros. Temporary
 * folders are made and removed by a class of their own.
 */
#include "data/tests/shippeddb.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace pelta::data::shipped {

std::string shippedPath(const std::string& fileName) {
    return std::string(PELTA_PROGRAM_DIR) + "/" + fileName;
}

std::string shippedPassword(const std::string& fileName) {
    return fileName == "Password.mdb" ? std::string(PELTA_PASSWORD_FILE_KEY) : std::string();
}

std::unique_ptr<dao::Database> openShipped(const std::string& fileName) {
    auto db = std::make_unique<dao::Database>();
    dao::OpenOptions o;
    o.readOnly = true;
    o.password = shippedPassword(fileName);
    db->open(shippedPath(fileName), o);
    return db;
}

TempFolder::TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "pelta-data-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters, so templ is the real path only after
    // this call.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = templ;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace pelta::data::shipped
