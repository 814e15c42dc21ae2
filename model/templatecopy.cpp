/*
 * Fills a database made from the template with the rows of another one, table by table, and
 * reports by name the tables that did not come over. createEmptyDatabaseCopy checks the paths,
 * opens the source and then writes either into the template itself or into a private copy that is
 * committed to the new path. Both ways run copyTablesInto inside an outer transaction.
 * catchingFileErrors turns the expected exceptions into a message in the result.
 */
#include "model/templatecopy.h"

#include <filesystem>

#include "dbaccess/buildpolicy.h"
#include "dbaccess/databaseopen.h"
#include "dbaccess/newschemedatabase.h"
#include "dbaccess/tablecopy.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"

namespace pelta::model {

namespace stdfs = std::filesystem;

// One table's failure does not stop the others: each adds an entry such as "T1: reason" and the
// loop continues. An empty result means every source table was copied. Template tables that the
// source lacks are not visited and keep their rows.
std::vector<std::string> copyTablesInto(dao::Database& source, dao::Database& target, bool createMissing) {
    std::vector<std::string> failed;
    for (const std::string& table : source.tableNames()) {
        std::string why;
        bool copied = false;
        try {
            if (target.tableExists(table)) {
                // Emptying and filling belong together: a failed copy keeps the template's rows.
                dao::DatabaseTransaction tx(target);
                // The template may bring rows of its own, which would otherwise stay mixed with
                // the source's.
                target.execute("DELETE FROM " + dao::bracketName(table));
                copied = dbaccess::copyTableRows(source, table, target, table, &why);
                if (copied)
                    tx.commit();
            } else if (createMissing) {
                // The structure has to exist before rows can go in, hence the order of the two
                // calls. No transaction is opened here; upgradeSchemeStructure, which asks for
                // this branch, discards the whole copy when any table fails.
                copied = dbaccess::copyTable(source, table, target, table, true, &why) &&
                         dbaccess::copyTableRows(source, table, target, table, &why);
            } else {
                why = "нет в шаблоне";
            }
        } catch (const dao::DaoException& e) {
            why = e.description();
        }
        if (!copied)
            failed.push_back(table + ": " + why);
    }
    return failed;
}

// True means only that `body` ended without one of these exceptions. A body that returns early
// also gives true, so the callers set their own success flag as its last step. Exceptions of other
// types pass through.
bool catchingFileErrors(std::string& error, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const dao::DaoException& e) {
        error = e.description();
    } catch (const dbaccess::NewDatabaseError& e) {
        error = e.what();
    } catch (const stdfs::filesystem_error& e) {
        error = e.what();
    } catch (const fs::FsError& e) {
        error = e.what();
    }
    return false;
}

namespace {

bool sameFile(const stdfs::path& a, const stdfs::path& b) {
    std::error_code error;
    // `equivalent` reports an error when a path does not exist, as a new database's often does
    // not. The normalised paths are compared then: "/d/x/../n.mdb" and "/d/n.mdb" count as one
    // file when x is a plain folder.
    if (stdfs::equivalent(a, b, error))
        return true;
    return stdfs::weakly_canonical(a, error) == stdfs::weakly_canonical(b, error);
}

} // namespace

DatabaseRebuild createEmptyDatabaseCopy(const std::string& templatePath, const std::string& sourcePath,
                                        const std::string& newPath) {
    DatabaseRebuild result;
    const stdfs::path given(templatePath);
    // A bare name such as "T.mdb" has no parent path, so it is looked up in the current folder.
    // The name found on disk is used from here on, whatever letter case was given.
    const std::optional<stdfs::path> found = fs::findNoCase(
        given.has_parent_path() ? given.parent_path() : stdfs::path("."), given.filename().string());
    if (!found) {
        result.error = "Нет шаблона \"" + templatePath + "\"";
        return result;
    }
    // Checked before anything is opened or written, since filling the new database would otherwise
    // overwrite the rows being read.
    if (sameFile(sourcePath, newPath)) {
        result.error = "Новая база данных не может заменить исходную \"" + sourcePath + "\"";
        return result;
    }
    catchingFileErrors(result.error, [&] {
        dao::Database source;
        const dbaccess::DatabaseOpenResult opened =
            dbaccess::openDatabase(source, sourcePath, dbaccess::programPolicy(), std::nullopt, true);
        if (!opened.opened) {
            result.error = "База данных \"" + sourcePath + "\" не открывается: " + opened.description;
            // Leaves only the lambda; `rebuilt` stays false and the message is already set.
            return;
        }
        if (sameFile(*found, newPath)) {
            // The template itself is the new database: written in place, all of it or nothing.
            dao::Database target;
            target.open(newPath);
            dao::DatabaseTransaction tx(target);
            result.leftOut = copyTablesInto(source, target, false);
            tx.commit();
        } else {
            dbaccess::NewSchemeDatabase rebuilt(newPath, *found, "pelta");
            {
                // One transaction: the copy is private until it is renamed into place.
                dao::Database target;
                dao::OpenOptions privateCopy;
                privateCopy.exclusive = true;
                target.open(rebuilt.path().string(), privateCopy);
                // A protected scheme's rows are written encrypted, with its password.
                if (source.hasPassword())
                    target.newPassword("", dbaccess::sessionPassword(opened.path));
                dao::DatabaseTransaction tx(target);
                result.leftOut = copyTablesInto(source, target, false);
                tx.commit();
            }
            // Stands after the block so that `target` is closed before its file is put in place.
            rebuilt.commit();
        }
        // Also reached when some tables failed: unlike upgradeSchemeStructure, this keeps the new
        // database and names those tables in `leftOut`.
        result.rebuilt = true;
    });
    return result;
}

} // namespace pelta::model
