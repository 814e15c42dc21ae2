/*
 * Compares a scheme database table by table with the catalogue's description of the template, and
 * rebuilds a file on a fresh copy of that template. The comparison only reads. The rebuild keeps a
 * fixed order: backup, private copy filled through copyTablesInto, source closed, copy committed
 * over the path. Leaving before that last step keeps the file at the path as it was.
 */
#include "model/structurecheck.h"

#include <filesystem>

#include "data/schemacatalogue.h"
#include "dbaccess/newschemedatabase.h"
#include "model/templatecopy.h"
#include "platform/dao/database.h"
#include "platform/fs/fserror.h"
#include "platform/text/utf8.h"

namespace pelta::model {

namespace {

namespace stdfs = std::filesystem;

// The match is case-sensitive and finds the mark anywhere in the name: "A_OUT2" is skipped,
// "a_out" is compared.
bool isComparedTable(std::string_view name) {
    return name.find("_OUT") == std::string_view::npos && name != "VYD";
}

// Column order and letter case do not matter. The count catches an extra column, the lookup a
// renamed one: with three columns on both sides and one renamed, the counts agree but `found`
// stays null.
bool sameColumns(const data::TableInfo& expected, const dao::TableDef& actual) {
    if (expected.columns.size() != actual.fields.size())
        return false;
    for (const data::ColumnInfo& column : expected.columns) {
        const dao::FieldDef* found = nullptr;
        for (const dao::FieldDef& field : actual.fields)
            if (text::equalNoCase(field.name, column.name))
                found = &field;
        if (!found || found->type != column.type)
            return false;
        if (column.type == dao::DataType::Text && found->size != column.size)
            return false;
    }
    return true;
}

} // namespace

bool compareWithTemplate(dao::Database& database, std::string& text, std::vector<std::string>& tables) {
    text.clear();
    tables.clear();
    const data::DatabaseInfo* schemeTemplate = data::database("Основная.mdb");
    // Without a catalogue entry there is nothing to compare, which is reported as no difference.
    if (!schemeTemplate)
        return true;
    bool same = true;
    for (const data::TableInfo& table : schemeTemplate->tables) {
        if (!isComparedTable(table.name))
            continue;
        bool matches = false;
        try {
            matches = database.tableExists(table.name) && sameColumns(table, database.tableDef(table.name));
        } catch (const dao::DaoException&) {
            // A table whose definition cannot be read counts as different, and the loop goes on.
            matches = false;
        }
        if (!matches) {
            text += std::string(table.name) + "\r\n";
            tables.emplace_back(table.name);
            same = false;
        }
    }
    return same;
}

StructureUpgrade upgradeSchemeStructure(const std::string& path, const std::string& templatePath,
                                        const std::string& password) {
    StructureUpgrade result;
    result.backupPath = path + ".bak";
    catchingFileErrors(result.error, [&] {
        dao::Database source;
        dao::OpenOptions readOnly;
        readOnly.readOnly = true;
        readOnly.password = password;
        source.open(path, readOnly);

        // The backup, complete before anything else happens.
        const std::string backupWork = result.backupPath + ".new";
        std::error_code ignored;
        // Clears a leftover working file. Copying under this name and renaming afterwards means an
        // older backup is replaced only by a finished one.
        stdfs::remove(backupWork, ignored);
        source.copyTo(backupWork);
        stdfs::rename(backupWork, result.backupPath);

        dbaccess::NewSchemeDatabase rebuilt(path, templatePath, "pelta");
        {
            dao::Database target;
            dao::OpenOptions privateCopy;
            privateCopy.exclusive = true;
            target.open(rebuilt.path().string(), privateCopy);
            // A protected scheme's rows are written encrypted, with its password.
            if (source.hasPassword())
                target.newPassword("", password);
            result.failedTables = copyTablesInto(source, target, true);
            // On this path `error` stays empty, so a caller has to look at `failedTables` as well.
            if (!result.failedTables.empty())
                return; // the copy goes with its run folder
        }
        // `target` was closed by its block and `source` is closed here, because the commit
        // replaces the very file `source` has open.
        source.close();
        rebuilt.commit();
        result.upgraded = true;
    });
    return result;
}

} // namespace pelta::model
