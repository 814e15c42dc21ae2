#include "platform/fs/runfolder.h"

#include "platform/fs/fserror.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace pelta::fs {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* LockName = ".lock";
// A folder without its lock file is still being made; one older than this was
// left by a run that died before it could lock.
constexpr auto UnlockedGrace = std::chrono::minutes(10);

// Paths a terminating signal removes, highest slot first (files before
// their folder). The handler only reads slots that are marked in use after
// their text is complete.
struct CleanupSlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX]{};
};
std::array<CleanupSlot, 64> cleanupSlots;
std::mutex cleanupMutex;
bool handlersInstalled = false;

extern "C" void removeRunFilesAndDie(int signalNumber) {
    for (std::size_t i = cleanupSlots.size(); i-- > 0;) {
        if (!cleanupSlots[i].used.load(std::memory_order_acquire))
            continue;
        if (::unlink(cleanupSlots[i].path) != 0)
            ::rmdir(cleanupSlots[i].path);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void installHandlers() {
    if (handlersInstalled)
        return;
    struct sigaction action {};
    action.sa_handler = removeRunFilesAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&action.sa_mask, s);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous {};
        // A signal the caller chose to ignore stays ignored.
        if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s, &action, nullptr);
    }
    handlersInstalled = true;
}

int addCleanupPath(const std::string& path) {
    if (path.size() >= PATH_MAX)
        throw FsError("Слишком длинный путь \"" + path + "\"");
    std::lock_guard<std::mutex> guard(cleanupMutex);
    installHandlers();
    for (std::size_t i = 0; i < cleanupSlots.size(); ++i) {
        if (cleanupSlots[i].used.load(std::memory_order_relaxed))
            continue;
        std::memcpy(cleanupSlots[i].path, path.c_str(), path.size() + 1);
        cleanupSlots[i].used.store(true, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1; // full: the next run removes the file
}

void dropCleanupPath(int slot) {
    if (slot < 0)
        return;
    std::lock_guard<std::mutex> guard(cleanupMutex);
    cleanupSlots[static_cast<std::size_t>(slot)].used.store(false, std::memory_order_release);
}

std::string prefixOf(const std::string& program) {
    if (program.empty() || program.find('/') != std::string::npos)
        throw std::invalid_argument("run folder program name \"" + program + "\"");
    return "." + program + "-";
}

} // namespace

std::string systemErrorText(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return "Нет места на диске";
    return std::strerror(error);
}

RunFolder::RunFolder(const std::string& program, const stdfs::path& parent) {
    const std::string prefix = prefixOf(program);
    const stdfs::path dir = parent.empty() ? stdfs::path(".") : parent;
    removeAbandoned(program, dir);
    std::string pattern = (dir / (prefix + "XXXXXX")).string();
    // A signal before the folder is registered leaves it without a lock
    // file; the next run removes it after the grace time.
    if (!::mkdtemp(pattern.data())) {
        const int error = errno;
        throw FsError("Не удалось создать временную папку в \"" + dir.string() +
                      "\": " + systemErrorText(error));
    }
    path_ = pattern;
    cleanupSlots_.push_back(addCleanupPath(path_.string()));
    try {
        // The lock file appears under its final name only when it is locked,
        // so another run never takes a live folder for an abandoned one.
        const stdfs::path pending = file(".lock-new");
        lockFd_.reset(::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!lockFd_) {
            const int error = errno;
            throw FsError("Не удалось создать файл в \"" + path_.string() + "\": " + systemErrorText(error));
        }
        LockOptions once;
        once.attempts = 1;
        lock_ = RangeLock::acquire(lockFd_.get(), 0, 1, once);
        if (!lock_)
            throw FsError("Не удалось заблокировать \"" + pending.string() + "\": " + lock_.error());
        if (::rename(pending.c_str(), file(LockName).c_str()) != 0) {
            const int error = errno;
            throw FsError("Не удалось создать файл в \"" + path_.string() + "\": " + systemErrorText(error));
        }
    } catch (...) {
        std::error_code ec;
        stdfs::remove_all(path_, ec);
        for (int slot : cleanupSlots_)
            dropCleanupPath(slot);
        throw;
    }
}

RunFolder::~RunFolder() {
    std::error_code ec;
    stdfs::remove_all(path_, ec);
    for (auto it = cleanupSlots_.rbegin(); it != cleanupSlots_.rend(); ++it)
        dropCleanupPath(*it);
}

stdfs::path RunFolder::file(const std::string& name) {
    stdfs::path p = path_ / name;
    cleanupSlots_.push_back(addCleanupPath(p.string()));
    return p;
}

int RunFolder::removeAbandoned(const std::string& program, const stdfs::path& parent) {
    const std::string prefix = prefixOf(program);
    std::error_code ec;
    stdfs::directory_iterator it(parent.empty() ? stdfs::path(".") : parent, ec);
    if (ec)
        return 0;
    int removed = 0;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || name.size() != prefix.size() + 6)
            continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const stdfs::path lockPath = entry.path() / LockName;
        UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        RangeLock lock;
        if (fd) {
            LockOptions once;
            once.attempts = 1;
            lock = RangeLock::acquire(fd.get(), 0, 1, once);
            if (!lock)
                continue; // its run is alive
        } else {
            const auto age =
                std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
            if (age < UnlockedGrace)
                continue;
        }
        std::error_code removeError;
        stdfs::remove_all(entry.path(), removeError);
        if (!removeError)
            ++removed;
    }
    return removed;
}

} // namespace pelta::fs
