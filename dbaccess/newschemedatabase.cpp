#include "dbaccess/newschemedatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace pelta::dbaccess {

namespace stdfs = std::filesystem;

namespace {

stdfs::path checkedFinalPath(const stdfs::path& finalPath) {
    const std::string name = finalPath.filename().string();
    if (finalPath.empty() || name.empty() || name == "." || name == ".." || finalPath.stem().empty() ||
        name.front() == '.')
        throw NewDatabaseError("Недопустимое имя выходного файла \"" + finalPath.string() + "\"");
    const stdfs::path folder = finalPath.has_parent_path() ? finalPath.parent_path() : stdfs::path(".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw NewDatabaseError("Нет папки \"" + folder.string() + "\" для файла \"" + finalPath.string() +
                               "\"");
    if (::stat(finalPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw NewDatabaseError("\"" + finalPath.string() + "\" не является обычным файлом");
    return finalPath;
}

stdfs::path folderOf(const stdfs::path& file) {
    return file.has_parent_path() ? file.parent_path() : stdfs::path(".");
}

// Copies `from` to the new file `to` (mode 0600); throws with the reason.
void copyTemplate(const stdfs::path& from, const stdfs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        const int error = errno;
        throw NewDatabaseError("Не удалось открыть шаблон \"" + from.string() +
                               "\": " + fs::systemErrorText(error));
    }
    fs::UniqueFd source(in);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
        throw NewDatabaseError("Шаблон \"" + from.string() + "\" не является обычным файлом");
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
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(target.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                const int error = put < 0 ? errno : ENOSPC;
                throw NewDatabaseError("Не удалось записать файл в \"" + folderOf(to).string() +
                                       "\": " + fs::systemErrorText(error));
            }
            done += put;
        }
    }
    // Synced at commit, with what the caller wrote, before it takes the name.
}

void syncFolder(const stdfs::path& folder) {
    fs::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        (void)::fsync(fd.get());
}

} // namespace

NewSchemeDatabase::NewSchemeDatabase(const stdfs::path& finalPath, const stdfs::path& templatePath,
                                     const std::string& program)
    : final_(checkedFinalPath(finalPath)), folder_(program, folderOf(finalPath)),
      path_(folder_.file(finalPath.filename().string())) {
    for (const char* suffix : DatabaseSideSuffixes)
        folder_.file(path_.filename().string() + suffix);
    copyTemplate(templatePath, path_);
}

NewSchemeDatabase::~NewSchemeDatabase() = default;

void NewSchemeDatabase::commit() {
    if (committed_)
        return;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0666 & ~mask);
    // The copy and every write to it reach the disk before the name does, so
    // a crash never leaves a partial file in place of the replaced one.
    {
        fs::UniqueFd written(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!written || ::fsync(written.get()) != 0) {
            const int error = errno;
            throw NewDatabaseError("Не удалось записать \"" + final_.string() +
                                   "\": " + fs::systemErrorText(error));
        }
    }
    // The replaced file's journals move into the run folder (one rename each,
    // on the same file system) before the new file takes the name, and go
    // with the folder.
    std::vector<std::pair<stdfs::path, stdfs::path>> movedAside;
    auto putBack = [&] {
        for (const auto& [from, to] : movedAside)
            ::rename(to.c_str(), from.c_str());
    };
    for (const char* suffix : DatabaseSideSuffixes) {
        const stdfs::path side = final_.string() + suffix;
        const stdfs::path aside = folder_.file(std::string("replaced") + suffix);
        if (::rename(side.c_str(), aside.c_str()) == 0) {
            movedAside.emplace_back(side, aside);
        } else if (errno != ENOENT) {
            const int error = errno;
            putBack();
            throw NewDatabaseError("Не удалось заменить \"" + final_.string() + "\": \"" + side.string() +
                                   "\": " + fs::systemErrorText(error));
        }
    }
    if (::rename(path_.c_str(), final_.c_str()) != 0) {
        const int error = errno;
        putBack();
        throw NewDatabaseError("Не удалось записать \"" + final_.string() +
                               "\": " + fs::systemErrorText(error));
    }
    committed_ = true;
    syncFolder(folderOf(final_));
}

} // namespace pelta::dbaccess
