/*
 * Creates a uniquely named folder and ties the removal of its whole tree to one owning object. An
 * empty path_ means nothing is owned, which is how a moved-from object is left.
 */
#include "platform/fs/tempfolder.h"

#include "platform/fs/fserror.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pelta::fs {

namespace stdfs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix, const stdfs::path& parent) {
    if (prefix.find('/') != std::string::npos)
        throw std::invalid_argument("temporary folder prefix with a \"/\": " + prefix);
    const stdfs::path dir = parent.empty() ? stdfs::temp_directory_path() : parent;
    const std::string pattern = (dir / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so it gets a writable copy with its own terminator.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp creates the folder with mode 0700.
    if (!::mkdtemp(buffer.data()))
        throw FsError("Не удалось создать временную папку в \"" + dir.string() +
                      "\": " + std::strerror(errno));
    path_ = buffer.data();
}

TempFolder::~TempFolder() {
    remove();
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)), keep_(other.keep_) {
    other.path_.clear();
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    // Without this test, self-assignment would delete the folder it is meant to keep.
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        keep_ = other.keep_;
        other.path_.clear();
    }
    return *this;
}

stdfs::path TempFolder::keep() {
    keep_ = true;
    return path_;
}

void TempFolder::remove() {
    if (!keep_ && !path_.empty()) {
        // Errors are swallowed because this runs in the destructor and in a noexcept assignment,
        // where an exception would end the process.
        std::error_code ec;
        stdfs::remove_all(path_, ec);
    }
    path_.clear();
}

} // namespace pelta::fs
