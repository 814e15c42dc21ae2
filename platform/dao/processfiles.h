#pragma once
// The descriptors this process has open on a file and the POSIX record locks
// it holds on it.
//
// SQLite locks a database with POSIX record locks, which belong to the
// process and the file: closing any descriptor of the file drops all of them,
// also those of connections that did not open it (another copy of this layer
// in a loaded library included). A descriptor of a database file is closed
// only when the process holds no record lock on the file, and a file SQLite
// has open is read through SQLite's own descriptor.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace pelta::dao {

// A descriptor this process has open on the file (device, inode); -1 when none.
int openDescriptorOf(dev_t device, ino_t inode);
// The same for the file at `path`.
int openDescriptorOf(const std::string& path);

// Whether this process holds a POSIX record lock on the file of this inode
// number (/proc/locks); true when that cannot be read.
bool holdsRecordLocks(ino_t inode);

// Reads `size` bytes at the start of the file at `path`, through a
// descriptor the process has open on it where there is one.
bool readFileStart(const std::string& path, char* buffer, std::size_t size, off_t* fileSize = nullptr);

} // namespace pelta::dao
