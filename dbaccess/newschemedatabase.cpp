/*
 * Builds a database beside its final place and moves it there only when it is complete. The
 * constructor checks the path, sets up the run folder and fills the copy from the template; the
 * caller then writes that copy through path() and calls commit(), which hands it to
 * fs::replaceDatabaseFile. The helpers report failures as NewDatabaseError, mostly with the
 * system's reason.
 */
#include "dbaccess/newschemedatabase.h"

#include "platform/fs/filereplace.h"
#include "platform/fs/fserror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pelta::dbaccess {

namespace stdfs = std::filesystem;

namespace {

// Runs first among the constructor's initialisers, so a bad path throws before a run folder is
// made.
stdfs::path checkedFinalPath(const stdfs::path& finalPath) {
    const std::string name = finalPath.filename().string();
    // "dir/" has an empty file name and "dir/.db" starts with a dot, so both are refused. The
    // empty test must come before name.front(), which is undefined on an empty string.
    if (finalPath.empty() || name.empty() || name == "." || name == ".." || finalPath.stem().empty() ||
        name.front() == '.')
        throw NewDatabaseError("Недопустимое имя выходного файла \"" + finalPath.string() + "\"");
    const stdfs::path folder = finalPath.has_parent_path() ? finalPath.parent_path() : stdfs::path(".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw NewDatabaseError("Нет папки \"" + folder.string() + "\" для файла \"" + finalPath.string() +
                               "\"");
    // A file that does not exist yet passes, since stat fails for it.
    if (::stat(finalPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw NewDatabaseError("\"" + finalPath.string() + "\" не является обычным файлом");
    return finalPath;
}

stdfs::path folderOf(const stdfs::path& file) {
    return file.has_parent_path() ? file.parent_path() : stdfs::path(".");
}

// Copies `from` to the new file `to` (mode 0600); throws with the reason.
void copyTemplate(const stdfs::path& from, const stdfs::path& to) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here and never reach the
    // file type check below.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        throw NewDatabaseError("Не удалось открыть шаблон \"" + from.string() +
                               "\": " + fs::systemErrorText(error));
    }
    fs::UniqueFd source(in);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
        throw NewDatabaseError("Шаблон \"" + from.string() + "\" не является обычным файлом");
    // O_EXCL fails on a name that exists, so the copy never overwrites anything.
    fs::UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!target) {
        const int error = errno;
        throw NewDatabaseError("Не удалось создать файл в \"" + folderOf(to).string() +
                               "\": " + fs::systemErrorText(error));
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            throw NewDatabaseError("Не удалось прочитать шаблон \"" + from.string() +
                                   "\": " + fs::systemErrorText(error));
        }
        if (got == 0)
            break;
        // write may take fewer bytes than asked: if 4096 of 65536 go out, the next call starts at
        // 4096 with 61440 left.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(target.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write that returns 0 sets no errno, so it is reported as a full disk.
                const int error = put < 0 ? errno : ENOSPC;
                throw NewDatabaseError("Не удалось записать файл в \"" + folderOf(to).string() +
                                       "\": " + fs::systemErrorText(error));
            }
            done += put;
        }
    }
    // Synced at commit, with what the caller wrote, before it takes the name.
}

} // namespace

// Members are built in the order the class declares them, and path_ needs folder_ ready. If the
// copying throws, the members already built are still destroyed.
NewSchemeDatabase::NewSchemeDatabase(const stdfs::path& finalPath, const stdfs::path& templatePath,
                                     const std::string& program)
    : final_(checkedFinalPath(finalPath)), folder_(program, folderOf(finalPath)),
      path_(folder_.file(finalPath.filename().string())) {
    for (const char* suffix : fs::DatabaseSideSuffixes)
        folder_.file(path_.filename().string() + suffix);
    copyTemplate(templatePath, path_);
}

NewSchemeDatabase::~NewSchemeDatabase() = default;

void NewSchemeDatabase::commit() {
    if (committed_)
        return;
    // umask can only be read by setting it, so it is put back at once. The copy was created with
    // 0600; under a mask of 022 it becomes 0644, like an ordinary new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0666 & ~mask);
    try {
        fs::replaceDatabaseFile(path_, final_, folder_);
    } catch (const fs::FsError& e) {
        // committed_ stays false on this path.
        throw NewDatabaseError(e.what());
    }
    committed_ = true;
}

} // namespace pelta::dbaccess
