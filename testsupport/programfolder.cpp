/*
 * Fills a folder from the top-level entries of another, with a callback deciding whether each is
 * linked, copied or left out. Copies are made writable afterwards, while links go on sharing the
 * original's content.
 */
#include "testsupport/programfolder.h"

namespace pelta::testing {

namespace stdfs = std::filesystem;

namespace {

void makeWritable(const stdfs::path& path) {
    // Adding the bit keeps the other permissions. The path itself is handled first because the
    // recursive iterator yields only what lies beneath it.
    stdfs::permissions(path, stdfs::perms::owner_write, stdfs::perm_options::add);
    if (stdfs::is_directory(path))
        for (const stdfs::directory_entry& entry : stdfs::recursive_directory_iterator(path))
            stdfs::permissions(entry.path(), stdfs::perms::owner_write, stdfs::perm_options::add);
}

} // namespace

void hardLinkOrCopy(const stdfs::path& file, const stdfs::path& target) {
    std::error_code error;
    // The error code overload reports failure without throwing, which leads to the copy; a failure
    // of the copy does throw.
    stdfs::create_hard_link(file, target, error);
    if (error)
        stdfs::copy_file(file, target);
}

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
            stdfs::copy(entry.path(), target, stdfs::copy_options::recursive);
            makeWritable(target);
            break;
        case ProgramEntry::HardLink:
            hardLinkOrCopy(entry.path(), target);
            break;
        case ProgramEntry::Leave:
            break;
        }
    }
    return folder;
}

} // namespace pelta::testing
