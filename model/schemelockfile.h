#pragma once
// The lock file beside a scheme database ("<database>.lck", 256 bytes whose
// content means nothing) through which every running instance serialises its
// writes to that database: a writer holds a byte-range lock on its first 256
// bytes for the duration of one write operation. Readers and the loader take
// no lock.
//
// A writer that gets the lock writes who it is (user, process, host) into the
// locked bytes, so that a writer who gives up waiting can say who holds it.

#include <string>

#include "platform/fs/rangelock.h"
#include "platform/fs/uniquefd.h"

namespace pelta::model {

class SchemeLockFile {
public:
    static constexpr int kLockBytes = 256;

    // Opens the lock file of `databasePath`, creating it with 256 bytes when
    // missing; an earlier handle is closed first. False when it cannot be
    // opened (a read-only folder): taking the lock then fails.
    bool Open(const std::string& databasePath);
    bool IsOpen() const { return fd_.valid(); }
    const std::string& path() const { return path_; }

    // Takes the write lock (up to ten attempts one second apart, unless the
    // options say otherwise) and writes `holder` into the locked bytes. The
    // result holds the lock or says why it was not obtained; the operation
    // then gives up.
    fs::RangeLock Lock(const fs::LockOptions& options = {}, const std::string& holder = {}) const;
    // Reads the locked bytes once, which makes another writer's last changes
    // visible on file systems that cache them; false when they cannot be read.
    bool Sync() const;
    // Who wrote the lock file last (the holder while it is locked); empty when
    // nobody said.
    std::string Holder() const;

private:
    std::string path_;
    fs::UniqueFd fd_;
};

} // namespace pelta::model
