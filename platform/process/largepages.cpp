#include "platform/process/largepages.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pelta::process {

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
// The heap on 2 MB pages, and freed memory kept in it: a trimmed top or an
// unmapped block is zeroed again, 2 MB at a time, when the run allocates once
// more. Blocks up to 32 MB (the most glibc allows) come from the heap. One
// arena for all threads: the run's threads hand records to one another, and an
// arena each kept what each freed apart, on pages of its own.
constexpr const char* kLargePages = "glibc.malloc.hugetlb=1:glibc.malloc.trim_threshold=1073741824:"
                                    "glibc.malloc.mmap_threshold=33554432:glibc.malloc.arena_max=1";
// Set before the restart, so the restarted program never restarts again,
// whatever the loader made of the tunables.
constexpr const char* kRestarted = "PELTA_LARGE_PAGES";
constexpr const char* kOwnImage = "/proc/self/exe";

// The path of the running program's file, when it still names that file:
// started by that path, the process keeps the program's name in the process
// list (started through /proc/self/exe it would be called "exe"). Empty when
// the file was removed or replaced since the start.
std::string ownProgramPath() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink(kOwnImage, buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    struct stat running {};
    struct stat named {};
    if (stat(kOwnImage, &running) != 0 || stat(path.c_str(), &named) != 0 || running.st_dev != named.st_dev ||
        running.st_ino != named.st_ino)
        return {};
    return path;
}

} // namespace

void restartWithLargePages(char** argv) {
    if (argv == nullptr || argv[0] == nullptr || std::getenv(kRestarted) != nullptr ||
        std::getenv("PELTA_SMALL_PAGES") != nullptr || getauxval(AT_SECURE) != 0)
        return;
    const char* current = std::getenv(kTunables);
    const std::string before = current != nullptr ? current : "";
    if (before.find("glibc.malloc.hugetlb") != std::string::npos)
        return;
    const std::string tunables = before.empty() ? kLargePages : before + ":" + kLargePages;
    if (setenv(kTunables, tunables.c_str(), 1) != 0 || setenv(kRestarted, "1", 1) != 0)
        return;
    const std::string path = ownProgramPath();
    execv(path.empty() ? kOwnImage : path.c_str(), argv);
    // Not started again: go on as we are.
    unsetenv(kRestarted);
    if (current != nullptr)
        setenv(kTunables, before.c_str(), 1);
    else
        unsetenv(kTunables);
}

} // namespace pelta::process
