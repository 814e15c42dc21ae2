#include "converter/core/converter.h"

#include "converter/core/converterror.h"
#include "converter/core/databasewriter.h"
#include "converter/core/helptexts.h"
#include "converter/core/oldproject.h"
#include "converter/core/oldscheme.h"
#include "converter/core/schemeequipment.h"
#include "converter/store/store.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"
#include "platform/fs/tempfolder.h"
#include "platform/text/utf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelta::converter {

namespace stdfs = std::filesystem;

namespace {

stdfs::path requireProgramFile(const stdfs::path& folder, const std::string& name) {
    auto found = fs::findNoCase(folder, name);
    if (!found)
        throw ConvertError("Не найден файл \"" + name + "\" в папке программы " + folder.string());
    return *found;
}

// A private copy of a caller's file: the store opens files for writing, and
// the caller's file must stay as it was.
stdfs::path privateCopy(const std::string& source, const stdfs::path& folder, const std::string& name,
                        const char* what) {
    std::error_code ec;
    const auto status = stdfs::status(source, ec);
    if (ec || !stdfs::is_regular_file(status))
        throw ConvertError(std::string("Не найден ") + what + " \"" + source + "\"");
    if (stdfs::file_size(source, ec) == 0 || ec)
        throw ConvertError(std::string("Пустой ") + what + " \"" + source + "\"");
    const stdfs::path copy = folder / name;
    stdfs::copy_file(source, copy, stdfs::copy_options::overwrite_existing, ec);
    if (ec)
        throw ConvertError(std::string("Не удалось прочитать ") + what + " \"" + source +
                           "\": " + ec.message());
    stdfs::permissions(copy, stdfs::perms::owner_read | stdfs::perms::owner_write, ec);
    return copy;
}

// The new database while it is written: a private file beside its final
// name, renamed to it on success and removed otherwise.
class PendingDatabase {
public:
    PendingDatabase(const stdfs::path& finalPath, const stdfs::path& templatePath) : final_(finalPath) {
        stdfs::path folder = finalPath.parent_path();
        if (folder.empty())
            folder = ".";
        std::string pattern = (folder / (finalPath.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw ConvertError("Не удалось создать файл в папке \"" + folder.string() +
                               "\": " + std::strerror(errno));
        ::close(fd);
        path_ = pattern;
        std::error_code ec;
        stdfs::copy_file(templatePath, path_, stdfs::copy_options::overwrite_existing, ec);
        if (ec) {
            remove();
            throw ConvertError("Не удалось скопировать шаблон \"" + templatePath.string() +
                               "\": " + ec.message());
        }
        stdfs::permissions(path_, stdfs::perms::owner_read | stdfs::perms::owner_write, ec);
    }
    ~PendingDatabase() {
        if (!committed_)
            remove();
    }
    const stdfs::path& path() const { return path_; }

    // Gives the file its final name (replacing an older file of that name).
    void commit() {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(path_.c_str(), 0666 & ~mask);
        if (::rename(path_.c_str(), final_.c_str()) != 0)
            throw ConvertError("Не удалось записать \"" + final_.string() + "\": " + std::strerror(errno));
        committed_ = true;
    }

private:
    void remove() {
        std::error_code ec;
        stdfs::remove(path_, ec);
        stdfs::remove(path_.string() + "-journal", ec);
    }

    stdfs::path final_;
    stdfs::path path_;
    bool committed_ = false;
};

// Runs `read` on the private copy of a caller's file; a store error names the caller's file.
template <class F>
void reportingDamage(const std::string& what, const std::string& path, const stdfs::path& copy, F&& read) {
    try {
        read();
    } catch (const store::StoreError& e) {
        std::string detail = e.what();
        for (std::size_t at; (at = detail.find(copy.string())) != std::string::npos;)
            detail.replace(at, copy.string().size(), path);
        throw ConvertError(what + " \"" + path + "\" повреждён: " + detail);
    } catch (const ConvertError& e) {
        throw ConvertError(what + " \"" + path + "\": " + e.what());
    }
}

void convertProject(const ConverterOptions& options, std::ostream& out) {
    SchemeStructure structure;
    if (auto auxiliary = fs::findNoCase(options.programFolder, "Вспомогат.mdb"))
        structure.load(auxiliary->string(), out);
    else
        out << "Не найден файл \"Вспомогат.mdb\": схемы тепловых пунктов не назначаются\n";
    HelpTexts help;
    if (auto helpFile = fs::findNoCase(options.programFolder, "devuzed.hlp"))
        help.loadHelpTexts(helpFile->string());

    const stdfs::path templatePath = requireProgramFile(options.programFolder, "Основная.mdb");
    fs::TempFolder work("mag");
    COldProject project;
    COldScheme scheme;
    if (!options.projectPath.empty()) {
        const stdfs::path copy = privateCopy(options.projectPath, work.path(), "project.mag", "файл проекта");
        reportingDamage("Файл проекта", options.projectPath, copy, [&] {
            project.Open(copy.string());
            scheme.LoadFromProject(project);
        });
    }
    if (!options.schemePath.empty()) {
        const std::string extension = text::toLower(stdfs::path(options.schemePath).extension().string());
        if (extension == ".txt") {
            scheme.ReadTxt(options.schemePath);
        } else if (extension == ".txt2") {
            scheme.ReadTxt2(options.schemePath);
        } else {
            const stdfs::path copy = privateCopy(options.schemePath, work.path(), "scheme.cxe", "файл схемы");
            reportingDamage("Файл схемы", options.schemePath, copy, [&] { scheme.ReadCxe(copy.string()); });
        }
    }

    PendingDatabase output(options.outputBase + ".mdb", templatePath);
    {
        pelta::dao::Workspace workspace;
        pelta::dao::Database db(workspace);
        pelta::dao::OpenOptions open;
        open.wal = false; // one file, renamed whole
        open.password = options.databasePassword;
        db.open(output.path().string(), open);
        pelta::dao::Transaction transaction(workspace);
        DatabaseWriter writer(db, project, structure, out);
        writer.emptyTables();
        const int failed = writer.writeAll();
        if (failed > 0)
            throw ConvertError("Не записано записей проекта: " + std::to_string(failed));
        if (!options.schemePath.empty() && scheme.WriteCoordinates(db) > 0)
            throw ConvertError("В шаблоне нет таблиц для координат схемы");
        transaction.commit();
        db.close();
    }
    project.Close();
    output.commit();
}

} // namespace

int runConverter(const ConverterOptions& options, std::ostream& out) {
    int result = ExitSuccess;
    store::storeInit(10);
    try {
        convertProject(options, out);
    } catch (const ConvertError& e) {
        out << e.what() << "\n";
        result = ExitConversionFailed;
    } catch (const store::StoreError& e) {
        out << "Файл повреждён: " << e.what() << " (код " << e.code() << ")\n";
        result = ExitConversionFailed;
    } catch (const pelta::dao::DaoException& e) {
        out << e.description() << "\n";
        result = ExitConversionFailed;
    } catch (const std::exception& e) {
        out << e.what() << "\n";
        result = ExitConversionFailed;
    }
    if (result != ExitSuccess)
        out << "Конвертация не выполнена\n";
    store::storeCloseAll();
    store::storeShutdown();
    return result;
}

} // namespace pelta::converter
