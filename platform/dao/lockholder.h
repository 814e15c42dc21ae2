#pragma once
// Who holds SQLite's lock on a database file, for the message of a lock that
// could not be had in the busy wait.
//
// SQLite locks bytes of the file with POSIX record locks; the kernel tells the
// process of a conflicting one (fcntl F_GETLK), and /proc its program and user.
// What cannot be known: a holder on another computer (a shared folder) or in
// another PID namespace, and a lock released since the wait ended.

#include <optional>
#include <string>

namespace pelta::dao {

struct LockHolder {
    long pid = 0;             // 0 when the kernel did not tell it
    std::string program;      // /proc/<pid>/comm; empty when unknown
    std::string user;         // the owner of the process; empty when unknown
    bool thisProcess = false; // another connection of this program
};

// The holder of a lock on SQLite's lock bytes of `path`; none when no lock is
// held now or the file is not open in this process.
std::optional<LockHolder> sqliteLockHolder(const std::string& path);

// The Russian text naming the holder ("программа pelta (процесс 1234,
// пользователь ivan)"), or saying that it could not be known.
std::string describeLockHolder(const std::optional<LockHolder>& holder);

} // namespace pelta::dao
