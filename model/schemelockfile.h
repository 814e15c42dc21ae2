#pragma once
// The lock file beside a scheme database ("<database>.lck", 256 bytes whose
// content means nothing) through which every running instance serialises its
// writes to that database: a writer holds a byte-range lock on its first 256
// bytes for the duration of one write operation. Readers and the loader take
// no lock.
//
// A writer that gets the lock writes who it is (user, process, host) into the
// locked bytes, so that a writer who gives up waiting can say who holds it.
//
// The 256 bytes after them carry the editing claim: the program that opens a
// scheme for editing holds a lock on them for as long as the scheme is open
// and writes who it is there, so a second program opens the scheme read-only
// and names the editor. The claim does not stand in the way of writes (its
// own, or a calculation run's between them), which take the first range.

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

    // Takes the editing claim in one try and writes `holder` into its bytes.
    // The result holds the claim or says why it was not obtained.
    fs::RangeLock Claim(const std::string& holder) const;
    // Who claimed the scheme last (the editor while the claim is held); empty
    // when nobody did.
    std::string ClaimHolder() const;

    // This instance as a holder: user, process and host.
    static std::string ThisInstance();

private:
    std::string path_;
    fs::UniqueFd fd_;
};

} // namespace pelta::model
