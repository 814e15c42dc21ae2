/*
 * Coordinates program instances through byte-range locks on two neighbouring ranges of one file:
 * bytes 0 to 255 for a write, 256 to 511 for the editing claim. Open has to succeed before either
 * can be taken. Whoever obtains a range stamps its own description there, and the text stays after
 * the lock is released, so the readers of it learn who came last, not whether the range is still
 * held.
 */
#include "model/schemelockfile.h"

#include "dbaccess/appservices.h"
#include "model/lockholder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace pelta::model {

bool SchemeLockFile::Open(const std::string& databasePath) {
    fd_.reset();
    path_ = databasePath + ".lck";
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL lets a single instance create the file and write the zeros; one that loses the
        // race gets EEXIST and opens the winner's file.
        fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC); // another instance made it first
        else if (fd >= 0) {
            const std::array<char, kLockBytes> zeros{};
            if (::write(fd, zeros.data(), zeros.size()) != static_cast<ssize_t>(zeros.size())) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    fd_.reset(fd);
    return fd_.valid();
}

namespace {

// Writes `text` (cut to fit, zero-filled) into the range at `offset`.
void stamp(int fd, off_t offset, const std::string& text) {
    std::array<char, SchemeLockFile::kLockBytes> bytes{};
    // At most 255 bytes are copied, which leaves a terminating zero, and the zero fill wipes the
    // rest of a longer earlier text.
    text.copy(bytes.data(), std::min(text.size(), bytes.size() - 1));
    // The result is ignored because the text is only informative; the lock holds without it.
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
}

// The text in the range at `offset`, up to its first zero byte.
std::string readStamp(int fd, off_t offset) {
    if (fd < 0)
        return {};
    std::array<char, SchemeLockFile::kLockBytes> buffer{};
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    // A new file ends at byte 256, so reading the claim range gives 0 bytes, hence an empty text,
    // until a first claim is stamped.
    if (got <= 0)
        return {};
    const auto end = std::find(buffer.begin(), buffer.begin() + got, '\0');
    return std::string(buffer.begin(), end);
}

} // namespace

fs::RangeLock SchemeLockFile::Lock(const fs::LockOptions& options, const std::string& holder) const {
    if (!fd_.valid()) {
        // A lock on no file: acquire reports the failure.
        return fs::RangeLock::acquire(-1, 0, kLockBytes, options);
    }
    fs::RangeLock lock = fs::RangeLock::acquire(fd_.get(), 0, kLockBytes, options);
    // Stamped only once the lock is held, so a failed attempt does not overwrite the real holder's
    // text.
    if (lock && !holder.empty())
        stamp(fd_.get(), 0, holder);
    return lock;
}

fs::RangeLock SchemeLockFile::Claim(const std::string& holder) const {
    fs::LockOptions once;
    // A single attempt, because a claim may be held for as long as a scheme stays open and waiting
    // for it would be pointless.
    once.attempts = 1;
    fs::RangeLock claim = fs::RangeLock::acquire(fd_.valid() ? fd_.get() : -1, kLockBytes, kLockBytes, once);
    if (claim)
        stamp(fd_.get(), kLockBytes, holder);
    return claim;
}

std::string SchemeLockFile::ClaimHolder() const {
    return readStamp(fd_.valid() ? fd_.get() : -1, kLockBytes);
}

std::string SchemeLockFile::ThisInstance() {
    return lockHolderText();
}

bool SchemeLockFile::Sync() const {
    if (!fd_.valid())
        return false;
    std::array<char, kLockBytes> buffer{};
    // A file shorter than 256 bytes counts as a failure, just like a read error.
    return ::pread(fd_.get(), buffer.data(), buffer.size(), 0) == static_cast<ssize_t>(buffer.size());
}

} // namespace pelta::model

namespace pelta::model {

std::string SchemeLockFile::Holder() const {
    return readStamp(fd_.valid() ? fd_.get() : -1, 0);
}

std::string lockHolderText() {
    std::array<char, 256> host{};
    // The last byte is kept out of the call so that a cut host name still ends in zero; if the
    // call fails, the text omits the host.
    if (::gethostname(host.data(), host.size() - 1) != 0)
        host[0] = '\0';
    return "пользователь " + dbaccess::currentUserName() + " (процесс " + std::to_string(::getpid()) +
           (host[0] ? std::string(" на ") + host.data() : std::string()) + ")";
}

} // namespace pelta::model
