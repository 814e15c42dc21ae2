/*
 * Arbitrates the use of database files through one process-wide table keyed by device and inode,
 * so that different paths to one file meet in one entry. Acquiring finds or opens the shared
 * descriptor, checks the counts of this process and then takes the byte lock that other processes
 * see. Releasing gives back one gate's share and lowers the lock to what the remaining users need.
 * Both work under the registry mutex, because gates on the same file share its entry and
 * descriptor.
 */
#include "platform/dao/filegate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/processfiles.h"

namespace pelta::dao {

namespace {

// The gate byte: above SQLite's lock bytes (0x40000000..0x400001FF), so it never
// meets them.
constexpr off_t kGateOffset = 0x40000400;

// State shared by the gates on one file. users also counts gates in mode None, which hold no lock
// but need the descriptor; lockType is the lock last obtained, so fcntl is called only when the
// wanted one differs.
struct Entry {
    int fd = -1;
    bool writable = false;
    int users = 0;
    int shared = 0;
    bool exclusive = false;
    short lockType = F_UNLCK;
};

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::map<std::pair<dev_t, ino_t>, Entry>& registry() {
    static std::map<std::pair<dev_t, ino_t>, Entry> r;
    return r;
}

// Does not wait: a conflicting lock elsewhere gives false at once. The zeroed struct matters, as
// open-file-description locks require l_pid to be 0.
bool setLock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kGateOffset;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

short wantedLock(const Entry& e) {
    return e.exclusive ? F_WRLCK : (e.shared > 0 ? F_RDLCK : F_UNLCK);
}

// Closes the descriptors no database uses any more, except where the process
// holds record locks on the file: those of SQLite, for a connection of this
// layer or of another copy of it in a loaded library, which the close would
// drop. They are closed by a later call, once the locks are gone. Called with
// the registry locked.
void closeUnused() {
    auto& entries = registry();
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.users == 0 && !holdsRecordLocks(it->first.second)) {
            ::close(it->second.fd);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void FileGate::acquire(const std::string& path, Mode mode) {
    // Must come before the guard below, since release takes the same non-recursive mutex.
    release();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw DaoException(jet::kFileNotFound, "Не найден файл '" + path + "'.");
    std::lock_guard<std::mutex> guard(registryMutex());
    closeUnused();
    Entry& e = registry()[{st.st_dev, st.st_ino}];
    if (e.fd < 0) {
        e.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        e.writable = e.fd >= 0;
        if (e.fd < 0)
            e.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (e.fd < 0) {
            // The lookup has just created this entry; left behind with fd -1, it would later be
            // closed as if it were open.
            registry().erase({st.st_dev, st.st_ino});
            throw DaoException(jet::kFileLocked,
                               "Не удалось использовать '" + path + "': нет прав на чтение файла.");
        }
    }
    // May erase the entry e refers to, so e must not be used after it.
    auto undo = [&] {
        if (e.users == 0)
            closeUnused();
    };
    const std::string locked = "Не удалось использовать '" + path + "': файл уже используется.";
    if (mode != Mode::None) {
        if (!e.writable) {
            undo();
            throw DaoException(jet::kFileLocked,
                               "Не удалось использовать '" + path + "': нет прав на запись в файл.");
        }
        if (e.exclusive || (mode == Mode::Exclusive && e.shared > 0)) {
            undo();
            throw DaoException(jet::kFileLocked, locked);
        }
        // The change is tried on a copy, so a refused lock leaves the counts as they were. A
        // second Shared user raises shared from 1 to 2, still wants F_RDLCK and needs no system
        // call.
        Entry next = e;
        if (mode == Mode::Exclusive)
            next.exclusive = true;
        else
            ++next.shared;
        const short type = wantedLock(next);
        if (type != e.lockType && !setLock(e.fd, type)) {
            undo();
            throw DaoException(jet::kFileLocked, locked);
        }
        next.lockType = type;
        e = next;
    }
    ++e.users;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    mode_ = mode;
    fd_ = e.fd;
    held_ = true;
}

void FileGate::release() {
    if (!held_)
        return;
    std::lock_guard<std::mutex> guard(registryMutex());
    auto it = registry().find({device_, inode_});
    held_ = false;
    fd_ = -1;
    if (it == registry().end())
        return;
    Entry& e = it->second;
    if (mode_ == Mode::Exclusive)
        e.exclusive = false;
    else if (mode_ == Mode::Shared)
        --e.shared;
    --e.users;
    const short type = wantedLock(e);
    if (type != e.lockType && setLock(e.fd, type))
        e.lockType = type;
    if (e.users == 0)
        closeUnused();
}

bool FileGate::readHeader(char* buffer, std::size_t size) const {
    if (fd_ < 0)
        return false;
    // pread leaves the shared descriptor's offset alone; a file shorter than size gives false.
    return ::pread(fd_, buffer, size, 0) == static_cast<ssize_t>(size);
}

} // namespace pelta::dao
