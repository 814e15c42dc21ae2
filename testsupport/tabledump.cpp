/*
 * Turns a database into a map from table name to text and lists the keys by which two such maps
 * differ. tableDumps() walks sqlite_master and has rowsOf() render each table's rows beneath its
 * definition; the same function produces the entries for the other schema objects and the header
 * values. Text comparison works because values are written without loss and rows that have a rowid
 * are sorted by it.
 */
#include "testsupport/tabledump.h"

#include "platform/dao/database.h"
#include "platform/dao/databaseinternals.h"

#include <cstdio>
#include <string_view>

namespace pelta::testing {

namespace {

// Every row of `sql` as text lines, values tagged by storage type.
std::string rowsOf(sqlite3* db, const std::string& sql) {
    const dao::StatementHandle statement = dao::prepareStatement(db, sql, "dump");
    sqlite3_stmt* s = statement.get();
    std::string out;
    const int columns = sqlite3_column_count(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            if (i)
                out += '|';
            char number[40];
            // A row of 5, null and the text "ab" becomes "I5|N|T6162". Hex keeps separators and
            // line breaks inside a value from looking like the dump's own.
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_NULL:
                out += 'N';
                break;
            case SQLITE_INTEGER:
                out += 'I' + std::to_string(sqlite3_column_int64(s, i));
                break;
            case SQLITE_FLOAT:
                // Seventeen significant digits are enough to tell any two different finite doubles
                // apart.
                std::snprintf(number, sizeof number, "F%.17g", sqlite3_column_double(s, i));
                out += number;
                break;
            default: {
                out += sqlite3_column_type(s, i) == SQLITE_TEXT ? 'T' : 'B';
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
                for (int k = 0; k < sqlite3_column_bytes(s, i); ++k) {
                    std::snprintf(number, sizeof number, "%02x", bytes[k]);
                    out += number;
                }
            }
            }
        }
        out += '\n';
    }
    // The loop ends on errors as well as at the last row; throwing keeps a cut-off dump from
    // passing as a whole one.
    if (rc != SQLITE_DONE)
        throw dao::DaoException(0, "dump: " + std::string(sqlite3_errmsg(db)));
    return out;
}

std::string quoted(std::string_view name) {
    std::string out = "\"";
    // An inner quote is doubled, as SQL requires: a"b becomes "a""b".
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

} // namespace

std::map<std::string, std::string> tableDumps(const std::string& path, const std::string& password) {
    dao::Database db;
    db.open(path, dao::OpenOptions{false, true, password});
    sqlite3* handle = dao::DatabaseInternals::handle(db);
    std::map<std::string, std::string> dumps;
    const dao::StatementHandle tables = dao::prepareStatement(
        handle, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> 'pelta_security'",
        "dump");
    while (sqlite3_step(tables.get()) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
        // This text lasts until tables is stepped again; rowsOf() steps a statement of its own, so
        // the pointer still holds below.
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 1));
        // The row ids too: the layer's counters and cursors go by them.
        const bool withoutRowid =
            sql && std::string_view(sql).find("WITHOUT ROWID") != std::string_view::npos;
        // A WITHOUT ROWID table has no rowid to select or sort by, so naming it there would make
        // the query fail.
        dumps[name] =
            std::string(sql ? sql : "") + "\n" +
            rowsOf(handle, withoutRowid ? "SELECT * FROM " + quoted(name)
                                        : "SELECT rowid, * FROM " + quoted(name) + " ORDER BY rowid");
    }
    // Sorting by type and name makes the order in which the objects were created irrelevant.
    dumps["(schema)"] =
        rowsOf(handle, "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type <> 'table' "
                       "AND tbl_name <> 'pelta_security' ORDER BY type, name");
    // The two subqueries put both values into one row, such as "I0|I3".
    dumps["(header)"] = rowsOf(handle, "SELECT (SELECT application_id FROM pragma_application_id), "
                                       "(SELECT user_version FROM pragma_user_version)");
    return dumps;
}

std::vector<std::string> differingTables(const std::map<std::string, std::string>& a,
                                         const std::map<std::string, std::string>& b) {
    std::vector<std::string> differing;
    for (const auto& [table, rows] : a)
        if (auto other = b.find(table); other == b.end() || other->second != rows)
            differing.push_back(table);
    // Only names missing from a are added here, so no entry is listed twice; they follow the
    // differences found in the first pass.
    for (const auto& [table, rows] : b)
        if (!a.count(table))
            differing.push_back(table);
    return differing;
}

} // namespace pelta::testing
