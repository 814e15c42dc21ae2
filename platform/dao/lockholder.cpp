/*
 * Finds out which process stands in the way of a write lock on an SQLite file and words the answer
 * in Russian. The kernel is asked first about other processes, then about this one, and /proc
 * supplies the program and user for a known process number. No lock is taken here, so the answer
 * is a snapshot that may already be out of date when shown.
 */
#include "platform/dao/lockholder.h"

#include "platform/dao/processfiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace pelta::dao {

namespace {

// SQLite's lock bytes: the pending byte, the reserved byte and the shared range.
constexpr off_t kLockBytesStart = 0x40000000;
constexpr off_t kLockBytesLength = 2 + 510;

// A lock on the lock bytes that a write lock would meet; `command` F_GETLK
// sees other processes' locks, F_OFD_GETLK this process's too.
std::optional<struct flock> conflictingLock(int fd, int command) {
    struct flock lock {};
    // A write request conflicts with read and write locks alike, so a process that is only reading
    // is found too.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBytesStart;
    lock.l_len = kLockBytesLength;
    // F_OFD_GETLK fails with EINVAL unless l_pid is 0 on entry.
    lock.l_pid = 0;
    if (::fcntl(fd, command, &lock) != 0 || lock.l_type == F_UNLCK)
        return std::nullopt;
    return lock;
}

std::string programOf(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Falls back to the numeric uid when the user database has no entry, and to an empty string when
// the process has already ended.
std::string userOf(long pid) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0)
        return {};
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(st.st_uid);
}

} // namespace

std::optional<LockHolder> sqliteLockHolder(const std::string& path) {
    const int fd = openDescriptorOf(path);
    if (fd < 0)
        return std::nullopt;
    LockHolder holder;
    if (const auto other = conflictingLock(fd, F_GETLK)) {
        holder.pid = other->l_pid > 0 ? other->l_pid : 0;
    } else if (const auto own = conflictingLock(fd, F_OFD_GETLK); own && own->l_pid == ::getpid()) {
        holder.pid = own->l_pid;
        holder.thisProcess = true;
    } else {
        return std::nullopt;
    }
    if (holder.pid > 0) {
        holder.program = programOf(holder.pid);
        holder.user = userOf(holder.pid);
    }
    return holder;
}

std::string describeLockHolder(const std::optional<LockHolder>& holder) {
    if (!holder)
        return "кто его держит, узнать не удалось (программа на другом компьютере или уже отпустила его)";
    if (holder->thisProcess)
        return "его держит другое окно или действие этой же программы";
    if (holder->pid == 0)
        return "его держит программа, номер процесса которой узнать не удалось";
    std::string text = "его держит программа";
    if (!holder->program.empty())
        text += " " + holder->program;
    text += " (процесс " + std::to_string(holder->pid);
    if (!holder->user.empty())
        text += ", пользователь " + holder->user;
    return text + ")";
}

} // namespace pelta::dao
