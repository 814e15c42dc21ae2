/*
 * Reads help tables into rows, texts and display settings, and writes edited ones back. Readers
 * turn the given path into the user's copy with helpReadPath and load whole tables through
 * readHelpRows; loadHelpRowText and fieldDisplayEntries then search the rows in memory. Writers
 * hand a lambda to writeHelp, which checks the permission, opens the user's copy and wraps the
 * lambda in a transaction. Inside it ensureHelpTable has to run first, because the statements
 * after it name the table and its show column. New rows of both writers go through insertHelpRow,
 * which drops values the table has no column for.
 */
#include "dialogs/reference/helptables.h"

#include <array>
#include <filesystem>
#include <map>

#include "data/columnbinder.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace stdfs = std::filesystem;

namespace {

// Compared in upper case on both sides, so the mixed spelling here has no effect. The array size
// must match the number of names: a larger one would leave empty entries, and these would match an
// empty column name.
constexpr std::array<std::string_view, 23> kSystemFields = {
    "shape_length", "shape_area", "id_geopoint", "x_text", "y_text", "a_text",     "Coef_text", "x1",
    "x2",           "y1",         "y2",          "coord",  "SHAPE",  "pr_videlen", "kod1",      "uzel1",
    "pr1",          "kod2",       "uzel2",       "pr2",    "kod_p",  "uzel_p",     "pr_p"};

// Cuts blanks on the right only; leading blanks stay part of the text.
std::string trimmed(std::string_view text) {
    return std::string(text::trimRight(text));
}

// The user's copy to write, made from the file given when missing.
std::string helpWritePath(const std::string& helpPath) {
    const stdfs::path path(helpPath);
    // The file name picks the copy, and the folder of the given path is where its source lies.
    return fs::writableDataFile(kLibraryProgram, path.filename().string(), path.parent_path()).string();
}

// Runs `write` on the user's copy in one transaction.
template <typename Write> HelpWrite writeHelp(const std::string& helpPath, Write write) {
    HelpWrite result;
    // Tested before the path is resolved, so a refused edit does not even create the user's copy.
    if (!helpEditAllowed()) {
        result.error = "Редактирование запрещено.";
        return result;
    }
    try {
        dao::Database db;
        db.open(helpWritePath(helpPath));
        db.beginTrans();
        // The inner try starts after beginTrans, so a failed open or begin skips the rollback. A
        // throw from the lambda or from commitTrans rolls back and goes on to the outer handlers,
        // which turn database and file errors into text; an exception of another type reaches the
        // caller.
        try {
            write(db);
            db.commitTrans();
        } catch (...) {
            db.rollback();
            throw;
        }
        result.written = true;
    } catch (const dao::DaoException& e) {
        result.error = e.what();
    } catch (const fs::FsError& e) {
        result.error = e.what();
    }
    return result;
}

// Appends a help row with the values of the columns the table has (a help
// table made elsewhere may lack some of them).
void insertHelpRow(dao::Database& db, std::string_view helpTable,
                   const std::vector<std::pair<const char*, dao::Variant>>& values) {
    const dao::TableDef def = db.tableDef(helpTable);
    // Holds pointers into `values`, which stays unchanged until the statement is built. Both loops
    // below walk this one list, so the n-th column and the n-th value belong together: if the
    // table lacks Name, neither its name nor its value appears.
    std::vector<const std::pair<const char*, dao::Variant>*> present;
    for (const auto& value : values)
        if (def.field(value.first))
            present.push_back(&value);
    dao::SqlText insert("INSERT INTO ");
    insert.table(helpTable).sql(" (");
    for (std::size_t i = 0; i < present.size(); ++i)
        insert.sql(i ? "," : "").field(present[i]->first);
    insert.sql(") VALUES (");
    for (std::size_t i = 0; i < present.size(); ++i)
        insert.sql(i ? "," : "").value(present[i]->second);
    insert.sql(")");
    db.execute(insert);
}

// The quantity, stored unit and show flag of the row an edit replaces, for the
// columns the table has (the editor does not show them).
std::vector<std::pair<const char*, dao::Variant>>
keptHelpColumns(dao::Database& db, std::string_view helpTable, const std::string& english) {
    std::vector<std::pair<const char*, dao::Variant>> kept;
    dao::SqlText select("SELECT * FROM ");
    select.table(helpTable).sql(" WHERE ").field("English").sql("=").value(english);
    dao::Recordset rs(db);
    rs.open(select, dao::RecordsetType::Snapshot);
    // Without an old row nothing is kept. The new row then gets no show value, which readHelpRows
    // takes as shown.
    if (rs.isEOF())
        return kept;
    for (const char* name : {"Velichina", "Stand_Razmer", "show"}) {
        const int index = rs.fieldIndex(name);
        if (index >= 0)
            kept.emplace_back(name, rs.value(index));
    }
    return kept;
}

} // namespace

bool isSystemField(std::string_view column) {
    const std::string upper = text::toUpper(column);
    for (std::string_view name : kSystemFields)
        if (text::toUpper(name) == upper)
            return true;
    return false;
}

std::string helpTableCreateSql(std::string_view helpTable) {
    // The inserts of this code leave nomer out, so the database numbers each new row itself.
    return "CREATE TABLE " + dao::bracketName(helpTable) +
           " (nomer AUTOINCREMENT,stroka CHAR(2),English CHAR (50),Russu CHAR (50),Name CHAR (255),Help CHAR "
           "(130),HelpShiftF1 MEMO,Razm CHAR (255),Velichina CHAR (50),Stand_Razmer CHAR (15),show SHORT,"
           "CONSTRAINT nomer_pk PRIMARY KEY(nomer))";
}

void ensureHelpTable(dao::Database& db, std::string_view helpTable) {
    if (!db.tableExists(helpTable)) {
        db.execute(helpTableCreateSql(helpTable));
        return;
    }
    // Rows already in the table get no value in the new column, so readHelpRows still reports them
    // as shown.
    if (!db.tableDef(helpTable).field("show"))
        db.execute("ALTER TABLE " + dao::bracketName(db.resolveTableName(helpTable)) +
                   " ADD COLUMN show SHORT");
}

std::string helpReadPath(const std::string& helpPath) {
    const stdfs::path path(helpPath);
    try {
        // The copy is found by file name alone, without regard to case; the folder of the given
        // path plays no part in the search.
        if (auto own = fs::findNoCase(fs::userDataFolder(kLibraryProgram), path.filename().string()))
            return own->string();
    } catch (const std::exception&) {
        // no user folder: the file given
    }
    return helpPath;
}

bool helpEditAllowed() {
    return exportSession().isEdit != 0;
}

bool readHelpRows(const std::string& helpPath, std::string_view helpTable,
                  std::vector<ElementHelpRow>& rows) {
    // Cleared before the open, so a failed read leaves an empty list. fieldDisplayEntries relies
    // on this when it ignores the result.
    rows.clear();
    dao::Database db;
    if (!openForReading(db, helpReadPath(helpPath)))
        return false;
    data::ColumnBinder binder(data::BindMode::Probe, &db);
    forEachRow(db, helpTable, [&](const dao::Recordset& rs) {
        ElementHelpRow row;
        bindElementHelpRow(binder, rs, helpTable, row);
        // A row that never had a show flag (the shipped tables have no such column) is shown.
        const int show = rs.fieldIndex("show");
        // The binder turns a null into 0, which would read as hidden; the raw value has to be
        // looked at to tell a null from a stored 0.
        if (show < 0 || rs.value(show).isNullish())
            row.show = 1;
        // Stored texts can end in blanks; without the trim the exact comparison of English in
        // loadHelpRowText would miss them.
        for (std::string* text : {&row.stroka, &row.English, &row.Russu, &row.Name, &row.Help,
                                  &row.HelpShiftF1, &row.Razm, &row.Velichina, &row.Stand_Razmer})
            *text = trimmed(*text);
        rows.push_back(std::move(row));
    });
    return true;
}

bool loadHelpRowText(const std::string& helpPath, std::string_view helpTable, const std::string& english,
                     HelpRowText& row) {
    row = HelpRowText{};
    row.english = english;
    std::vector<ElementHelpRow> rows;
    if (!readHelpRows(helpPath, helpTable, rows))
        return false;
    // Runs to the end without a break, so a later row overwrites an earlier one. The comparison
    // respects case, unlike the one in fieldDisplayEntries.
    for (const ElementHelpRow& r : rows)
        if (r.English == english)
            row = HelpRowText{r.stroka, english, r.Russu, r.Name, r.Help, r.HelpShiftF1, r.Razm};
    return true;
}

HelpWrite saveHelpRow(const std::string& helpPath, std::string_view helpTable, const HelpRowText& row) {
    return writeHelp(helpPath, [&](dao::Database& db) {
        ensureHelpTable(db, helpTable);
        const std::string english = trimmed(row.english);
        // Has to come before the DELETE, which removes the row these values are read from.
        std::vector<std::pair<const char*, dao::Variant>> values = keptHelpColumns(db, helpTable, english);
        dao::SqlText remove("DELETE FROM ");
        remove.table(helpTable).sql(" WHERE ").field("English").sql("=").value(english);
        db.execute(remove);
        // These names and the three kept ones do not overlap, so no column is listed twice in the
        // INSERT.
        values.insert(values.begin(), {{"stroka", trimmed(row.stroka)},
                                       {"English", english},
                                       {"Russu", trimmed(row.russu)},
                                       {"Name", trimmed(row.name)},
                                       {"Help", trimmed(row.help)},
                                       {"HelpShiftF1", trimmed(row.helpShiftF1)},
                                       {"Razm", trimmed(row.razm)}});
        insertHelpRow(db, helpTable, values);
    });
}

std::vector<FieldDisplayEntry> fieldDisplayEntries(const std::string& dataPath, std::string_view dataTable,
                                                   const std::string& helpPath, std::string_view helpTable) {
    std::vector<FieldDisplayEntry> entries;
    std::vector<ElementHelpRow> rows;
    // The result is ignored on purpose: without a help database every column is still listed,
    // shown and with empty help.
    readHelpRows(helpPath, helpTable, rows);
    // Points into `rows`, which must not change while the map is in use. Of several rows for one
    // field the last one stays.
    std::map<std::string, const ElementHelpRow*> byField;
    for (const ElementHelpRow& row : rows)
        byField[text::toUpper(row.English)] = &row;
    dao::Database db;
    if (!openForReading(db, dataPath))
        return entries;
    try {
        for (const dao::FieldDef& field : db.tableDef(dataTable).fields) {
            if (isSystemField(field.name))
                continue;
            auto found = byField.find(text::toUpper(field.name));
            if (found == byField.end())
                entries.push_back({field.name, {}, true});
            else
                entries.push_back({field.name, found->second->Help, found->second->show != 0});
        }
    } catch (const dao::DaoException&) {
        // Drops a partly filled list, so callers get all columns or none.
        entries.clear();
    }
    return entries;
}

HelpWrite saveFieldDisplay(const std::string& helpPath, std::string_view helpTable,
                           const std::vector<FieldDisplayEntry>& entries) {
    return writeHelp(helpPath, [&](dao::Database& db) {
        ensureHelpTable(db, helpTable);
        for (const FieldDisplayEntry& entry : entries) {
            dao::SqlText update("UPDATE ");
            update.table(helpTable).sql(" SET ").field("show").sql("=").value(entry.show ? 1 : 0);
            update.sql(" WHERE ").field("English").sql("=").value(entry.field);
            // A count above 0 means that the field has a row and its flag is set. With 0 the field
            // has no row yet, and one is inserted; its remaining columns get no value.
            if (db.execute(update) > 0)
                continue;
            insertHelpRow(db, helpTable,
                          {{"English", entry.field},
                           {"Name", entry.field},
                           {"Help", entry.field},
                           {"show", entry.show ? 1 : 0}});
        }
    });
}

} // namespace pelta::dialogs
