/*
 * Takes and drops byte-range locks through one fcntl wrapper, with the retry loop built on top of
 * it. acquire() reports failure inside the returned object instead of throwing, so callers test
 * the result before relying on the lock. Only an object with held_ set ever unlocks, and moving
 * hands that flag over, so one lock is released once.
 */
#include "platform/fs/rangelock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <utility>

namespace pelta::fs {

namespace {

// The name of the file open as `fd`, for messages.
std::string nameOfFd(int fd) {
    // Linux shows each open descriptor as a link under /proc/self/fd; when it cannot be read,
    // descriptor 7 is named "#7".
    std::error_code ec;
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? "#" + std::to_string(fd) : target.string();
}

int setLock(int fd, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0; // required to be 0 for open-file-description locks
    int rc;
    do
        rc = ::fcntl(fd, F_OFD_SETLK, &fl);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// The last byte is included: start 0 and length 256 give "0–255".
std::string rangeText(off_t start, off_t length) {
    return std::to_string(start) + "–" + std::to_string(start + length - 1);
}

} // namespace

RangeLock RangeLock::acquire(int fd, off_t start, off_t length, const LockOptions& options) {
    RangeLock lock;
    lock.fd_ = fd;
    lock.start_ = start;
    lock.length_ = length;
    // fcntl takes length 0 as "to the end of the file however far it grows", so it is refused here
    // rather than locking more than asked; attemptsMade_ stays 0.
    if (length <= 0 || start < 0) {
        lock.error_ = "Неверный диапазон блокировки файла \"" + nameOfFd(fd) + "\"";
        return lock;
    }
    const int attempts = options.attempts > 0 ? options.attempts : 1;
    const short type = options.exclusive ? F_WRLCK : F_RDLCK;
    for (int attempt = 1;; ++attempt) {
        lock.attemptsMade_ = attempt;
        if (setLock(fd, type, start, length) == 0) {
            lock.held_ = true;
            return lock;
        }
        // Saved before the message is built, because nameOfFd makes system calls that may change
        // errno.
        const int err = errno;
        if (err != EAGAIN && err != EACCES) {
            lock.error_ = "Не удалось заблокировать файл \"" + nameOfFd(fd) + "\" (байты " +
                          rangeText(start, length) + "): " + std::strerror(err);
            return lock;
        }
        // Checked before the pause, so the last failure returns at once: 3 attempts sleep twice.
        if (attempt >= attempts) {
            lock.error_ = "Файл \"" + nameOfFd(fd) + "\" занят другим пользователем: байты " +
                          rangeText(start, length) +
                          " не удалось заблокировать (попыток: " + std::to_string(attempts) + ")";
            return lock;
        }
        std::this_thread::sleep_for(options.pause);
    }
}

RangeLock::RangeLock(RangeLock&& other) noexcept
    : fd_(other.fd_), start_(other.start_), length_(other.length_), held_(std::exchange(other.held_, false)),
      attemptsMade_(other.attemptsMade_), error_(std::move(other.error_)) {}

RangeLock& RangeLock::operator=(RangeLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is dropped while fd_ and the range still describe it.
        release();
        fd_ = other.fd_;
        start_ = other.start_;
        length_ = other.length_;
        held_ = std::exchange(other.held_, false);
        attemptsMade_ = other.attemptsMade_;
        error_ = std::move(other.error_);
    }
    return *this;
}

void RangeLock::release() {
    if (!held_)
        return;
    held_ = false;
    // A closed descriptor has taken the lock with it already; nothing to report.
    setLock(fd_, F_UNLCK, start_, length_);
}

} // namespace pelta::fs
