#pragma once
// A private folder for the temporary files of one run of a program. It is
// created as ".<program>-XXXXXX" (mode 0700) in a given folder and holds a lock
// file that the run keeps locked while it lives. The folder and what it holds
// go when the object goes, when the process is ended by SIGTERM, SIGINT or
// SIGHUP, and, after a run killed outright, at the next run of the same
// program in that folder (its lock is then free).

#include "platform/fs/rangelock.h"
#include "platform/fs/uniquefd.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pelta::fs {

// Errno text for the user: a full disk says so in the program's language.
std::string systemErrorText(int error);

class RunFolder {
public:
    // Removes the abandoned folders of `program` in `parent`, then creates
    // this run's folder there. Throws FsError when it cannot be created.
    RunFolder(const std::string& program, const std::filesystem::path& parent);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Path of a file of the run inside the folder; it is removed with the
    // folder, also when a signal ends the process.
    std::filesystem::path file(const std::string& name);

    // Removes the folders of `program` in `parent` whose runs have ended;
    // returns how many.
    static int removeAbandoned(const std::string& program, const std::filesystem::path& parent);

private:
    std::filesystem::path path_;
    UniqueFd lockFd_;
    RangeLock lock_;
    std::vector<int> cleanupSlots_; // folder first, then its files
};

} // namespace pelta::fs
