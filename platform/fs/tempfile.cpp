/*
 * Creates a uniquely named file and ties its removal to one owning object. An empty path_ marks an
 * object that owns nothing, the state that moving from it and remove() both leave behind.
 */
#include "platform/fs/tempfile.h"

#include "platform/fs/fserror.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <vector>

namespace pelta::fs {

namespace stdfs = std::filesystem;

TempFile::TempFile(const std::string& prefix, const std::string& suffix, const stdfs::path& folder) {
    if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos)
        throw std::invalid_argument("temporary file name part with a \"/\": " + prefix + " " + suffix);
    const stdfs::path dir = folder.empty() ? stdfs::temp_directory_path() : folder;
    std::string pattern = (dir / (prefix + "XXXXXX" + suffix)).string();
    // mkostemps writes the chosen name over the X's, so it needs a writable, terminated copy; the
    // suffix length tells it where they end, 4 characters before the end for ".mdb".
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkostemps creates the file with O_EXCL and mode 0600.
    const int fd = ::mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        throw FsError("Не удалось создать временный файл в папке \"" + dir.string() +
                      "\": " + std::strerror(errno));
    fd_.reset(fd);
    path_ = buffer.data();
}

TempFile::~TempFile() {
    remove();
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)), keep_(other.keep_) {
    // A moved-from path has no guaranteed value; clearing it keeps the old object's destructor
    // from deleting the file now owned here.
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        fd_ = std::move(other.fd_);
        keep_ = other.keep_;
        other.path_.clear();
    }
    return *this;
}

stdfs::path TempFile::keep() {
    keep_ = true;
    return path_;
}

void TempFile::remove() {
    fd_.reset();
    if (!keep_ && !path_.empty()) {
        // The error code overload keeps a failed removal from throwing out of the destructor or
        // the noexcept assignment.
        std::error_code ec;
        stdfs::remove(path_, ec);
    }
    path_.clear();
}

} // namespace pelta::fs
