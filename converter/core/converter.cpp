/*
 * Converts an old project, an old scheme file or both into a new .mdb made from the template
 * database. convertProject first checks the paths and the template, then reads the sources into
 * memory, and only then creates the output and fills it inside one transaction. The output is
 * committed last, after the database is closed, so a failure on the way never reaches that step.
 * runConverter wraps the run: it starts and stops the store layer and turns exceptions into
 * messages and an exit code.
 */
#include "converter/core/converter.h"

#include "converter/core/converterror.h"
#include "converter/core/databasewriter.h"
#include "converter/core/helptexts.h"
#include "converter/core/oldproject.h"
#include "converter/core/oldprojectcheck.h"
#include "converter/core/oldscheme.h"
#include "converter/core/schemeequipment.h"
#include "converter/store/store.h"
#include "dbaccess/newschemedatabase.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/workspace.h"
#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"
#include "platform/text/utf8.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace pelta::converter {

namespace stdfs = std::filesystem;

namespace {

stdfs::path requireProgramFile(const stdfs::path& folder, const std::string& name) {
    auto found = fs::findNoCase(folder, name);
    if (!found)
        throw ConvertError("Не найден файл \"" + name + "\" в папке программы " + folder.string());
    return *found;
}

// Device and inode of an existing file (links resolved).
struct FileIdentity {
    dev_t device;
    ino_t inode;
    // Both fields must match, because an inode number is unique only within its device.
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const stdfs::path& path) {
    struct stat st {};
    // Any failure of stat gives nullopt, not just a missing file, so callers must not take two
    // empty results for the same file.
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// A caller's input: it must exist and be a regular file (a FIFO or a device
// would hang or never end, a folder has nothing to read).
void requireRegularInput(const std::string& path, const char* what) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw ConvertError(std::string("Не найден ") + what + " \"" + path + "\"");
    if (!S_ISREG(st.st_mode))
        throw ConvertError("\"" + path + "\" не является обычным файлом (" + what + ")");
}

// The output must not replace any file the run reads, nor lie in the program folder.
void refuseOutputOverInputs(const stdfs::path& output, const std::vector<stdfs::path>& inputs,
                            const stdfs::path& programFolder) {
    // An output that does not exist yet cannot match an input. Comparing identities instead of
    // path texts also catches links and different spellings of one path.
    if (const auto out = identityOf(output)) {
        for (const stdfs::path& input : inputs)
            if (identityOf(input) == out)
                throw ConvertError("Выходной файл \"" + output.string() + "\" совпадает с входным файлом \"" +
                                   input.string() + "\"");
    }
    // A bare name such as "plan.mdb" has no parent path and lands in the current folder.
    const stdfs::path folder = output.has_parent_path() ? output.parent_path() : stdfs::path(".");
    const auto outFolder = identityOf(folder);
    // outFolder is tested first because two empty optionals compare equal, which would refuse the
    // output when neither folder can be examined.
    if (outFolder && outFolder == identityOf(programFolder))
        throw ConvertError("Выходной файл \"" + output.string() + "\" не может лежать в папке программы");
}

// Runs `read` on a caller's file; a store error names the file and says in
// the program's language what is wrong.
template <class F> void reportingDamage(const std::string& what, const std::string& path, F&& read) {
    // `read` runs once, before this function returns, so the callers' lambdas may capture locals
    // by reference. Other exception types pass through to runConverter.
    try {
        read();
    } catch (const store::StoreError& e) {
        throw ConvertError(what + " \"" + path + "\" повреждён: " + store::storeErrorText(e.code()) +
                           " (код " + std::to_string(e.code()) + ")");
    } catch (const ConvertError& e) {
        throw ConvertError(what + " \"" + path + "\": " + e.what());
    }
}

// Opens the template itself, read only, so that a damaged one is named by its
// own path before anything is copied.
void checkTemplate(const stdfs::path& templatePath, const std::string& password) {
    try {
        pelta::dao::Database db;
        pelta::dao::OpenOptions open;
        open.readOnly = true;
        open.password = password;
        db.open(templatePath.string(), open);
        // The result is not used; the call is made so that a failure to list the tables is also
        // reported under the template's own path.
        db.tableNames();
    } catch (const pelta::dao::DaoException& e) {
        if (e.errorCode() == pelta::dao::jet::kWrongPassword)
            throw ConvertError("Шаблон \"" + templatePath.string() +
                               "\" защищён паролем, а пароль не задан или неверен");
        throw ConvertError("Шаблон \"" + templatePath.string() + "\" повреждён: " + e.description());
    }
}

int convertProject(const ConverterOptions& options, std::ostream& out) {
    // A base ending in a slash has an empty file name and is refused too.
    if (options.outputBase.empty() || stdfs::path(options.outputBase).filename().empty())
        throw ConvertError("Не задано имя выходного файла");
    // The extension is appended, not replaced: "plan.v2" becomes "plan.v2.mdb".
    const stdfs::path outputPath = options.outputBase + ".mdb";
    if (!options.projectPath.empty())
        requireRegularInput(options.projectPath, "файл проекта");
    if (!options.schemePath.empty())
        requireRegularInput(options.schemePath, "файл схемы");

    // The template is required and its absence ends the run; the next two files are optional.
    const stdfs::path templatePath = requireProgramFile(options.programFolder, "Основная.mdb");
    const auto auxiliary = fs::findNoCase(options.programFolder, "Вспомогат.mdb");
    const auto helpFile = fs::findNoCase(options.programFolder, "devuzed.hlp");
    std::vector<stdfs::path> inputs{templatePath};
    for (const std::string& p : {options.projectPath, options.schemePath})
        if (!p.empty())
            inputs.emplace_back(p);
    for (const auto& p : {auxiliary, helpFile})
        if (p)
            inputs.push_back(*p);
    // Both checks run before NewSchemeDatabase is constructed, so a refused path or a bad template
    // stops the run before any output is begun.
    refuseOutputOverInputs(outputPath, inputs, options.programFolder);
    checkTemplate(templatePath, options.databasePassword);

    SchemeStructure structure;
    if (auxiliary)
        structure.load(auxiliary->string(), out);
    else
        out << "Не найден файл \"Вспомогат.mdb\": схемы тепловых пунктов не назначаются\n";
    HelpTexts help;
    if (helpFile)
        help.loadHelpTexts(helpFile->string());

    COldProject project;
    COldScheme scheme;
    if (!options.projectPath.empty()) {
        // The order matters: the project is opened, its values are checked, and only then is the
        // scheme loaded from it.
        reportingDamage("Файл проекта", options.projectPath, [&] {
            project.OpenReadOnly(options.projectPath);
            checkOldProjectValues(project);
            scheme.LoadFromProject(project);
        });
    }
    if (!options.schemePath.empty()) {
        // Lower case lets "PLAN.TXT" go to ReadTxt; any extension other than the two text ones, or
        // none, goes to ReadCxe.
        const std::string extension = text::toLower(stdfs::path(options.schemePath).extension().string());
        reportingDamage("Файл схемы", options.schemePath, [&] {
            if (extension == ".txt")
                scheme.ReadTxt(options.schemePath);
            else if (extension == ".txt2")
                scheme.ReadTxt2(options.schemePath);
            else
                scheme.ReadCxe(options.schemePath);
        });
        for (const std::string& line : scheme.droppedElements())
            out << line << "\n";
    }

    std::vector<RefusedRow> refused;
    dbaccess::NewSchemeDatabase output(outputPath, templatePath, ConverterProgramName);
    {
        // The block ends the lives of the transaction, the database and the workspace, in that
        // order, before output.commit() below. The workspace is declared first because the other
        // two depend on it.
        pelta::dao::Workspace workspace;
        pelta::dao::Database db(workspace);
        pelta::dao::OpenOptions open;
        open.password = options.databasePassword;
        open.exclusive = true; // a private copy until it is committed
        db.open(output.path().string(), open);
        // The new database is encrypted with its password before a row is written.
        if (!options.databasePassword.empty())
            db.newPassword(db.hasPassword() ? options.databasePassword : "", options.databasePassword);
        pelta::dao::Transaction transaction(workspace);
        DatabaseWriter writer(db, project, structure, out);
        writer.emptyTables();
        // Refused rows are returned, not thrown, so the rest of the project is still written and
        // committed.
        refused = writer.writeAll();
        // Coordinates are written here only when a scheme file was given. Throwing before commit()
        // gives up the whole output, project rows included.
        if (!options.schemePath.empty() && scheme.WriteCoordinates(db) > 0)
            throw ConvertError("В шаблоне нет таблиц для координат схемы");
        transaction.commit();
        db.close();
    }
    project.Close();
    output.commit();
    // Rows and scheme elements left out (each was listed where it was met)
    // make the run incomplete.
    if (refused.empty() && scheme.droppedElements().empty())
        return ExitSuccess;
    if (!refused.empty()) {
        out << "Не записаны строки проекта (" << refused.size() << "):\n";
        for (const RefusedRow& row : refused)
            out << "  строка " << row.number << " (" << kindCode(row.kind) << "): " << row.reason << "\n";
    }
    out << "Конвертация выполнена не полностью\n";
    return ExitIncomplete;
}

} // namespace

int runConverter(const ConverterOptions& options, std::ostream& out) {
    int result = ExitSuccess;
    store::storeInit(10);
    try {
        result = convertProject(options, out);
    } catch (const ConvertError& e) {
        out << e.what() << "\n";
        result = ExitConversionFailed;
    } catch (const dbaccess::NewDatabaseError& e) {
        out << e.what() << "\n";
        result = ExitConversionFailed;
    } catch (const fs::FsError& e) {
        out << e.what() << "\n";
        result = ExitConversionFailed;
    } catch (const store::StoreError& e) {
        // reportingDamage turns the store errors it meets into ConvertError, so one arriving here
        // came from elsewhere and has no path to name.
        out << "Файл повреждён: " << store::storeErrorText(e.code()) << " (код " << e.code() << ")\n";
        result = ExitConversionFailed;
    } catch (const pelta::dao::DaoException& e) {
        if (e.errorCode() == pelta::dao::jet::kDiskFull)
            out << "Нет места на диске: \"" << options.outputBase << ".mdb\" не записан\n";
        else
            out << e.description() << "\n";
        result = ExitConversionFailed;
    } catch (const std::exception& e) {
        out << e.what() << "\n";
        result = ExitConversionFailed;
    }
    // An incomplete run has already printed its own closing line in convertProject.
    if (result == ExitConversionFailed)
        out << "Конвертация не выполнена\n";
    // These calls also follow a failed run, as the handlers above fall through to here. The
    // project and scheme objects are gone by then, being locals of convertProject.
    store::storeCloseAll();
    store::storeShutdown();
    return result;
}

} // namespace pelta::converter
