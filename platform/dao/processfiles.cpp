#include "platform/dao/processfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace pelta::dao {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

int openDescriptorOf(dev_t device, ino_t inode) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir("/proc/self/fd"));
    if (!dir)
        return -1;
    while (const dirent* entry = ::readdir(dir.get())) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        struct stat st {};
        if (::fstat(static_cast<int>(fd), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device &&
            st.st_ino == inode)
            return static_cast<int>(fd);
    }
    return -1;
}

int openDescriptorOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return openDescriptorOf(st.st_dev, st.st_ino);
}

bool holdsRecordLocks(ino_t inode) {
    // "1: POSIX  ADVISORY  WRITE 5948 fe:00:10952797 1073741824 1073742335";
    // a waiter has "->" after the number. The device is left out: on a
    // layered file system the lock is on the file below, whose device is
    // another (a file of another device with the same number only keeps a
    // descriptor open a little longer).
    const std::string number = ":" + std::to_string(inode);
    const std::string pid = std::to_string(::getpid());
    std::ifstream locks("/proc/locks");
    if (!locks)
        return true; // unknown: as if held, so nothing is closed
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string position, kind, mode, access, owner, where;
        fields >> position >> kind;
        if (kind == "->")
            continue;
        fields >> mode >> access >> owner >> where;
        if (kind == "POSIX" && owner == pid && where.size() > number.size() &&
            where.compare(where.size() - number.size(), number.size(), number) == 0)
            return true;
    }
    return false;
}

bool readFileStart(const std::string& path, char* buffer, std::size_t size, off_t* fileSize) {
    int fd = openDescriptorOf(path);
    const bool own = fd < 0;
    if (own)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::pread(fd, buffer, size, 0) == static_cast<ssize_t>(size);
    if (own)
        ::close(fd); // the process had no descriptor, so it held no lock on the file
    if (fileSize)
        *fileSize = st.st_size;
    return read;
}

} // namespace pelta::dao
