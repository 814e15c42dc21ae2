#include "platform/dao/hotjournal.h"
#include "platform/dao/collation.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"

namespace pelta::dao {

namespace {

// The first bytes of a rollback journal's header; a journal whose header is
// zeroed (or missing) is not rolled back by SQLite.
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// Bytes of one read or write through SQLite's file: its unix files take at
// most 128 KB less a byte at a time.
constexpr std::size_t kCopyChunk = 64 * 1024;

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, SqliteCloser>;

bool isHotJournal(const std::string& journal) {
    struct stat st {};
    if (::lstat(journal.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(sizeof kJournalMagic))
        return false;
    Descriptor in(::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    unsigned char head[sizeof kJournalMagic] = {};
    return in.fd >= 0 && ::pread(in.fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head, kJournalMagic, sizeof head) == 0;
}

// `base`, or `base` with the first free number after it.
std::string freeName(const std::string& base) {
    struct stat st {};
    std::string name = base;
    for (int n = 2; ::lstat(name.c_str(), &st) == 0; ++n)
        name = base + "." + std::to_string(n);
    return name;
}

int writeAll(int fd, const unsigned char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0)
            return errno;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

// The database file as SQLite holds it open. Every byte of it is read and
// written through SQLite's own handle: a descriptor of ours on the file,
// closed again, would drop the locks the process holds on it.
class DatabaseFile {
public:
    explicit DatabaseFile(sqlite3* db) {
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file_);
    }
    bool valid() const { return file_ != nullptr && file_->pMethods != nullptr; }
    bool lock(int level) { return file_->pMethods->xLock(file_, level) == SQLITE_OK; }
    void unlock() { file_->pMethods->xUnlock(file_, SQLITE_LOCK_NONE); }
    bool writerHolds() {
        int reserved = 0;
        return file_->pMethods->xCheckReservedLock(file_, &reserved) != SQLITE_OK || reserved != 0;
    }
    sqlite3_int64 size() {
        sqlite3_int64 bytes = -1;
        return file_->pMethods->xFileSize(file_, &bytes) == SQLITE_OK ? bytes : -1;
    }
    bool read(unsigned char* into, int size, sqlite3_int64 at) {
        return file_->pMethods->xRead(file_, into, size, at) == SQLITE_OK;
    }
    bool write(const unsigned char* from, int size, sqlite3_int64 at) {
        return file_->pMethods->xWrite(file_, from, size, at) == SQLITE_OK;
    }
    bool truncate(sqlite3_int64 size) { return file_->pMethods->xTruncate(file_, size) == SQLITE_OK; }
    bool sync() { return file_->pMethods->xSync(file_, SQLITE_SYNC_FULL) == SQLITE_OK; }

private:
    sqlite3_file* file_ = nullptr;
};

// Copies the whole database file into the new file `to`, synced; 0 or the errno.
int copyOut(DatabaseFile& file, sqlite3_int64 size, const std::string& to, mode_t mode) {
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666));
    if (out.fd < 0)
        return errno;
    std::vector<unsigned char> buffer(kCopyChunk);
    for (sqlite3_int64 at = 0; at < size;) {
        const int chunk = static_cast<int>(std::min<sqlite3_int64>(kCopyChunk, size - at));
        if (!file.read(buffer.data(), chunk, at))
            return EIO;
        if (const int error = writeAll(out.fd, buffer.data(), static_cast<std::size_t>(chunk)))
            return error;
        at += chunk;
    }
    return ::fsync(out.fd) == 0 ? 0 : errno;
}

// Copies the journal into the new file `to`, synced; 0 or the errno.
int copyJournal(const std::string& journal, const std::string& to, mode_t mode) {
    Descriptor in(::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (in.fd < 0)
        return errno;
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666));
    if (out.fd < 0)
        return errno;
    std::vector<unsigned char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        if (const int error = writeAll(out.fd, buffer.data(), static_cast<std::size_t>(got)))
            return error;
    }
    return ::fsync(out.fd) == 0 ? 0 : errno;
}

// Puts the copy back into the database file in place (same inode), under
// SQLite's exclusive lock; 0 or the errno.
int putBack(DatabaseFile& file, const std::string& copy) {
    // Another reader may hold the file for a moment: wait as a busy timeout would.
    bool locked = file.lock(SQLITE_LOCK_SHARED);
    for (int tries = 0; locked && !file.lock(SQLITE_LOCK_EXCLUSIVE) && (locked = tries < 100); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!locked) {
        file.unlock();
        return EBUSY;
    }
    Descriptor in(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    int error = in.fd < 0 ? errno : 0;
    std::vector<unsigned char> buffer(kCopyChunk);
    sqlite3_int64 at = 0;
    while (error == 0) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        if (!file.write(buffer.data(), static_cast<int>(got), at))
            error = EIO;
        at += got;
    }
    if (error == 0 && (!file.truncate(at) || !file.sync()))
        error = EIO;
    file.unlock();
    return error;
}

// The application id in an SQLite header (bytes 68..71, big-endian).
std::uint32_t applicationIdOf(const unsigned char* header) {
    return (std::uint32_t{header[68]} << 24) | (std::uint32_t{header[69]} << 16) |
           (std::uint32_t{header[70]} << 8) | std::uint32_t{header[71]};
}

// Runs the first read on `db`, which rolls the journal back, and checks the
// result: empty when the file is whole and still the kind of file it was,
// the reason otherwise.
std::string rollBackAndCheck(sqlite3* db, std::uint32_t applicationId) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(db);
    std::string verdict;
    if (sqlite3_step(check) == SQLITE_ROW && sqlite3_column_text(check, 0))
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    else
        verdict = sqlite3_errmsg(db);
    sqlite3_finalize(check);
    if (verdict != "ok")
        return verdict;
    sqlite3_stmt* id = nullptr;
    std::uint32_t idAfter = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &id, nullptr) == SQLITE_OK &&
        sqlite3_step(id) == SQLITE_ROW)
        idAfter = static_cast<std::uint32_t>(sqlite3_column_int64(id, 0));
    sqlite3_finalize(id);
    if (idAfter != applicationId)
        return "после отката файл принадлежит другой программе";
    return {};
}

[[noreturn]] void throwCopyFailure(const std::string& path, const std::string& copy, int error) {
    throw DaoException(error == ENOSPC ? jet::kDiskFull : jet::kCannotOpen,
                       "Не удалось использовать '" + path +
                           "': журнал отката не применяется без копии файла и журнала рядом с ним, а '" +
                           copy + "' записать не удалось (" + std::strerror(error) +
                           "). Ничего не изменено.");
}

} // namespace

void recoverHotJournal(const std::string& path) {
    const std::string journal = path + "-journal";
    struct stat st {};
    if (!isHotJournal(journal) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // Opening reads nothing: SQLite rolls a journal back on the first read only.
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (opened != SQLITE_OK)
        return; // the open that follows says why
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_busy_timeout(raw, 5000);
    // The check reads indexes ordered by the Jet collation.
    if (registerJetNoCase(raw) != SQLITE_OK)
        return;
    DatabaseFile file(raw);
    // Under a shared lock no other process rolls the journal back meanwhile.
    if (!file.valid() || !file.lock(SQLITE_LOCK_SHARED))
        return;
    unsigned char header[100] = {};
    const sqlite3_int64 size = file.size();
    // A writer holds its journal live; a file that is no plain SQLite file
    // (too short, or encrypted) cannot be checked here.
    if (file.writerHolds() || size < static_cast<sqlite3_int64>(sizeof header) ||
        !file.read(header, sizeof header, 0) || std::memcmp(header, "SQLite format 3", 16) != 0) {
        file.unlock();
        return;
    }
    // Both copies first: until they are written, nothing is rolled back.
    const std::string fileCopy = freeName(path + ".before-rollback");
    const std::string journalCopy = freeName(journal + ".before-rollback");
    int error = copyJournal(journal, journalCopy, st.st_mode);
    const std::string failedCopy = error ? journalCopy : fileCopy;
    if (error == 0)
        error = copyOut(file, size, fileCopy, st.st_mode);
    file.unlock();
    if (error != 0) {
        ::unlink(fileCopy.c_str());
        ::unlink(journalCopy.c_str());
        if (error == ENOENT && failedCopy == journalCopy)
            return; // rolled back meanwhile by another process
        throwCopyFailure(path, failedCopy, error);
    }
    const std::string reason = rollBackAndCheck(raw, applicationIdOf(header));
    if (reason.empty()) {
        ::unlink(fileCopy.c_str());
        ::unlink(journalCopy.c_str());
        return;
    }
    // The journal is kept as its copy: left beside the file it would be rolled back again.
    ::unlink(journal.c_str());
    if (const int failed = putBack(file, fileCopy))
        throw DaoException(jet::kCannotOpen, "Откат журнала рядом с '" + path + "' повредил файл (" + reason +
                                                 "), и вернуть его не удалось (" + std::strerror(failed) +
                                                 "): файл в прежнем виде — '" + fileCopy + "', журнал — '" +
                                                 journalCopy + "'.");
    ::unlink(fileCopy.c_str());
    throw DaoException(jet::kCannotOpen, "Журнал отката рядом с '" + path +
                                             "' не соответствует файлу: откат повредил файл (" + reason +
                                             "). Файл возвращён в прежний вид; журнал сохранён как '" +
                                             journalCopy + "'.");
}

} // namespace pelta::dao
