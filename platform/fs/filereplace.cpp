#include "platform/fs/filereplace.h"

#include "platform/fs/fserror.h"
#include "platform/fs/runfolder.h"
#include "platform/fs/uniquefd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace pelta::fs {

namespace stdfs = std::filesystem;

namespace {

stdfs::path folderOf(const stdfs::path& file) {
    return file.has_parent_path() ? file.parent_path() : stdfs::path(".");
}

void syncFolder(const stdfs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        (void)::fsync(fd.get());
}

} // namespace

void replaceDatabaseFile(const stdfs::path& written, const stdfs::path& target, RunFolder& asideFolder) {
    // The new file and every write to it reach the disk before the name does,
    // so a crash never leaves a partial file in place of the replaced one.
    {
        UniqueFd file(::open(written.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!file || ::fsync(file.get()) != 0) {
            const int error = errno;
            throw FsError("Не удалось записать \"" + target.string() + "\": " + systemErrorText(error));
        }
    }
    // The replaced file's journals move into the run folder (one rename each,
    // on the same file system) before the new file takes the name.
    std::vector<std::pair<stdfs::path, stdfs::path>> movedAside;
    auto putBack = [&] {
        for (const auto& [from, to] : movedAside)
            ::rename(to.c_str(), from.c_str());
    };
    for (const char* suffix : DatabaseSideSuffixes) {
        const stdfs::path side = target.string() + suffix;
        const stdfs::path aside = asideFolder.file(std::string("replaced") + suffix);
        if (::rename(side.c_str(), aside.c_str()) == 0) {
            movedAside.emplace_back(side, aside);
        } else if (errno != ENOENT) {
            const int error = errno;
            putBack();
            throw FsError("Не удалось заменить \"" + target.string() + "\": \"" + side.string() +
                          "\": " + systemErrorText(error));
        }
    }
    if (::rename(written.c_str(), target.c_str()) != 0) {
        const int error = errno;
        putBack();
        throw FsError("Не удалось записать \"" + target.string() + "\": " + systemErrorText(error));
    }
    syncFolder(folderOf(target));
}

} // namespace pelta::fs
