#include "testsupport/programfolder.h"

namespace pelta::testing {

namespace stdfs = std::filesystem;

stdfs::path makeProgramFolder(const stdfs::path& program, const stdfs::path& folder,
                              const std::function<ProgramEntry(const stdfs::path&)>& choose) {
    stdfs::create_directories(folder);
    for (const stdfs::directory_entry& entry : stdfs::directory_iterator(program)) {
        const stdfs::path target = folder / entry.path().filename();
        switch (choose(entry.path())) {
        case ProgramEntry::Link:
            stdfs::create_symlink(entry.path(), target);
            break;
        case ProgramEntry::Copy:
            stdfs::copy_file(entry.path(), target);
            stdfs::permissions(target, stdfs::perms::owner_write, stdfs::perm_options::add);
            break;
        case ProgramEntry::Leave:
            break;
        }
    }
    return folder;
}

} // namespace pelta::testing
