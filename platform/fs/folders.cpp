/*
 * Works out where a program's files lie and finds them by name without regard to case. There are
 * two places: the program's own folder and a folder for the user's data. locateDataFile() looks in
 * the user's folder first, so a copy there hides the one beside the program. writableDataFile()
 * makes such a copy on first need, and both rely on findNoCase() for the lookup.
 */
#include "platform/fs/folders.h"

#include "platform/fs/fserror.h"
#include "platform/fs/tempfile.h"
#include "platform/text/utf8.h"

#include <QStandardPaths>
#include <QString>

#include <system_error>
#include <vector>

namespace pelta::fs {

namespace stdfs = std::filesystem;

namespace {
stdfs::path& namedProgramFolder() {
    static stdfs::path folder;
    return folder;
}
} // namespace

// An empty path cancels the setting, and programFolder() goes back to the folder of the
// executable.
void setProgramFolder(const stdfs::path& folder) { namedProgramFolder() = folder; }

stdfs::path programFolder() {
    // Checked on every call, ahead of the cached folder below, so a folder named later still takes
    // effect.
    if (!namedProgramFolder().empty())
        return namedProgramFolder();
    // Worked out once. If the lambda throws, the static stays uninitialised and the next call
    // tries again.
    static const stdfs::path folder = [] {
        std::error_code ec;
        const stdfs::path exe = stdfs::read_symlink("/proc/self/exe", ec);
        if (ec)
            throw FsError("Не удалось определить папку программы: " + ec.message());
        return exe.parent_path();
    }();
    return folder;
}

// GenericDataLocation is shared by all applications, so the subfolders are added here. Nothing is
// created; makeUserDataFolder() does that.
stdfs::path userDataFolder(const std::string& program) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw FsError("Не удалось определить папку данных пользователя");
    return stdfs::path(base.toStdString()) / "Orvest LTD" / program;
}

stdfs::path makeUserDataFolder(const std::string& program) {
    const stdfs::path folder = userDataFolder(program);
    std::error_code ec;
    // A folder that already exists is no error, so this can run before every use.
    stdfs::create_directories(folder, ec);
    if (ec)
        throw FsError("Не удалось создать папку \"" + folder.string() + "\": " + ec.message());
    // Closes the last folder to other users (mode 0700); parents created on the way keep their
    // default permissions.
    stdfs::permissions(folder, stdfs::perms::owner_all, ec);
    return folder;
}

namespace {

// The entry of `folder` named `component` without regard to case.
std::optional<stdfs::path> findComponent(const stdfs::path& folder, const std::string& component) {
    std::error_code ec;
    const stdfs::path exact = folder / component;
    // An exact match wins and saves the scan. symlink_status does not follow links, so a link
    // whose target is gone still counts as an entry.
    if (stdfs::exists(stdfs::symlink_status(exact, ec)))
        return exact;
    std::optional<std::string> best;
    for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // Directory order is unspecified, so among several matches the smallest name in byte order
        // is taken: "DATA.db" before "Data.db" before "data.db".
        if (text::equalNoCase(entry, component) && (!best || entry < *best))
            best = entry;
    }
    if (!best)
        return std::nullopt;
    return folder / *best;
}

} // namespace

std::optional<stdfs::path> findNoCase(const stdfs::path& folder, const std::string& name) {
    const stdfs::path relative(name);
    // Absolute names are refused here and ".." below, so a name cannot step out of `folder`.
    if (name.empty() || relative.has_root_path())
        return std::nullopt;
    stdfs::path current = folder;
    // Each part is matched in the folder found for the part before, so "maps/town.db" can find
    // "Maps/TOWN.db".
    for (const stdfs::path& part : relative) {
        const std::string component = part.string();
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return std::nullopt;
        const auto found = findComponent(current, component);
        if (!found)
            return std::nullopt;
        current = *found;
    }
    // A name such as "." has no real part and would otherwise return the folder itself.
    if (current == folder)
        return std::nullopt;
    return current;
}

std::optional<stdfs::path> locateDataFile(const std::string& program, const std::string& name) {
    if (auto own = findNoCase(userDataFolder(program), name))
        return own;
    return findNoCase(programFolder(), name);
}

stdfs::path writableDataFile(const std::string& program, const std::string& name,
                             const stdfs::path& sourceFolder) {
    const stdfs::path folder = makeUserDataFolder(program);
    // An existing copy is returned as it is, so what the user changed in it is never overwritten
    // from `sourceFolder`.
    if (auto own = findNoCase(folder, name))
        return *own;
    const auto shipped = findNoCase(sourceFolder, name);
    if (!shipped)
        throw FsError("нет файла \"" + name + "\" в папке \"" + sourceFolder.string() + "\"");
    // Made in the destination folder so that the rename below stays on one file system. The target
    // name then appears only with the complete contents.
    TempFile copy("copy", stdfs::path(name).extension().string(), folder);
    copy.closeHandle();
    std::error_code error;
    // The temporary file already exists, hence overwrite_existing.
    stdfs::copy_file(*shipped, copy.path(), stdfs::copy_options::overwrite_existing, error);
    const stdfs::path target = folder / name;
    // Skipped when the copy failed, so `error` holds the first failure of the two steps.
    if (!error)
        stdfs::rename(copy.path(), target, error);
    if (error)
        throw FsError("файл \"" + name + "\" не скопирован в \"" + folder.string() +
                      "\": " + error.message());
    copy.keep();
    return target;
}

} // namespace pelta::fs
