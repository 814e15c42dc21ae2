#pragma once
// The exclusive-use gate of a database file: an open-file-description lock on
// one byte above SQLite's lock bytes, shared for read-write opens
// and exclusive for exclusive opens; read-only opens take none.
//
// One descriptor per file is kept for the whole process and closed only when
// the last database on the file has closed and the process holds no POSIX
// lock on the file: closing any descriptor of a file drops every POSIX lock
// the process holds on it, SQLite's included, also those of a connection made
// by another copy of this layer in a loaded library (see processfiles.h).
// Databases of one process are checked against each other here, other
// processes by the lock.

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace pelta::dao {

class FileGate {
public:
    enum class Mode { None, Shared, Exclusive };

    FileGate() = default;
    ~FileGate() { release(); }
    FileGate(const FileGate&) = delete;
    FileGate& operator=(const FileGate&) = delete;

    // Takes the gate of `path` in `mode`; 3024 when the file is missing, 3051 when
    // another user holds it exclusively (or holds it at all, for Exclusive).
    void acquire(const std::string& path, Mode mode);
    void release();
    // Reads the first bytes of the file through the shared descriptor.
    bool readHeader(char* buffer, std::size_t size) const;

private:
    dev_t device_ = 0;
    ino_t inode_ = 0;
    Mode mode_ = Mode::None;
    bool held_ = false;
    int fd_ = -1;
};

} // namespace pelta::dao
