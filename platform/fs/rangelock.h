#pragma once
// A byte-range lock on an open file, held by the open file description
// (F_OFD_SETLK): two descriptors opened separately exclude each other even
// within one process, and the lock goes when the object goes.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace pelta::fs {

struct LockOptions {
    // Tries before giving up; at least one is always made.
    int attempts = 10;
    // The wait between two tries.
    std::chrono::milliseconds pause{1000};
    // Exclusive (write) lock; a shared (read) lock otherwise. An exclusive
    // lock needs a descriptor open for writing.
    bool exclusive = true;
};

class RangeLock {
public:
    // Holds nothing.
    RangeLock() = default;

    // Locks `length` bytes of the file open as `fd` from byte `start`. While
    // another file description holds a conflicting lock, tries again after
    // each pause, up to the number of attempts. The result holds the lock or,
    // when it was not obtained, says why in error(). `fd` must stay open while
    // the lock is held.
    [[nodiscard]] static RangeLock acquire(int fd, off_t start, off_t length,
                                           const LockOptions& options = {});

    ~RangeLock() { release(); }
    RangeLock(RangeLock&& other) noexcept;
    RangeLock& operator=(RangeLock&& other) noexcept;
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;

    bool held() const { return held_; }
    explicit operator bool() const { return held_; }
    // Why the lock was not obtained; empty while it is held.
    const std::string& error() const { return error_; }
    // How many tries were made.
    int attemptsMade() const { return attemptsMade_; }

    // Unlocks the range (nothing when not held).
    void release();

private:
    int fd_ = -1;
    off_t start_ = 0;
    off_t length_ = 0;
    bool held_ = false;
    int attemptsMade_ = 0;
    std::string error_;
};

} // namespace pelta::fs
