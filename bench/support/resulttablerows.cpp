/*
 * Reads the stored result tables into memory and inserts them into a new database by one of three
 * routes: row by row through the C API, batched through the C API, or through the database layer's
 * row inserter. Each route first recreates the result tables and leaves that out of the seconds it
 * returns, so the figures compare the inserts alone.
 */
#include "bench/support/resulttablerows.h"

#include "engine/driver/resulttables.h"
#include "platform/dao/database.h"
#include "platform/dao/rowinserter.h"

#include <sqlite3.h>

#include <sstream>
#include <stdexcept>

namespace pelta::benchsupport {

std::vector<TableRows> storedResultRows(const std::string& path) {
    std::vector<TableRows> tables;
    for (const engine::ResultTableLayout& layout : engine::resultTableLayouts()) {
        std::vector<std::string> columns;
        for (const engine::ResultColumn& c : layout.columns)
            columns.emplace_back(c.name);
        TableRows t = readTableRows(path, layout.name, std::move(columns));
        // A table that is missing and one that is empty both come back without rows, and both are
        // left out.
        if (!t.rows.empty())
            tables.push_back(std::move(t));
    }
    return tables;
}

namespace {

void makeResultTables(const std::string& path) {
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    std::ostringstream protocol;
    // DR_OUT too, for the rows of a throttling run.
    if (!engine::recreateResultTables(db, true, protocol))
        throw std::runtime_error("result tables not created: " + protocol.str());
}

// Names are compared exactly; an unknown table or column counts as an ordinary one, so its stored
// values are inserted.
bool isCounterColumn(const std::string& table, const std::string& column) {
    for (const engine::ResultTableLayout& layout : engine::resultTableLayouts()) {
        if (table != layout.name)
            continue;
        for (const engine::ResultColumn& c : layout.columns) {
            if (column == c.name)
                return c.autoIncrement;
        }
    }
    return false;
}

} // namespace

double insertResultRowsDirect(const std::string& path, const std::vector<TableRows>& tables) {
    makeResultTables(path);
    return insertTableRows(path, tables);
}

double insertResultRowsBatched(const std::string& path, const std::vector<TableRows>& tables) {
    makeResultTables(path);
    return insertTableRowsBatchedIntoTables(path, tables);
}

double insertResultRowsLayer(const std::string& path, const std::vector<TableRows>& tables) {
    makeResultTables(path);
    dao::Database db;
    db.open(path);
    // The clock starts once the file is open; preparing the column lists, building the inserters
    // and committing are all timed.
    const Clock::time_point start = Clock::now();
    for (const TableRows& t : tables) {
        std::vector<std::string> columns;
        // With stored columns nomer, kod, uzel and nomer the counter, `from` is {1, 2}: inserter
        // slot 0 takes row[1], slot 1 takes row[2].
        std::vector<std::size_t> from; // stored column of each inserted one
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (!isCounterColumn(t.name, t.columns[c])) {
                columns.push_back(t.columns[c]);
                from.push_back(c);
            }
        }
        dao::DatabaseTransaction transaction(db);
        dao::RowInserter inserter(db, t.name, columns, 16);
        for (const std::vector<StoredValue>& row : t.rows) {
            for (std::size_t c = 0; c < from.size(); ++c) {
                const StoredValue& v = row[from[c]];
                switch (v.type) {
                case SQLITE_FLOAT:
                    inserter.setDouble(c, v.number);
                    break;
                case SQLITE_INTEGER:
                    inserter.setInteger(c, v.integer);
                    break;
                case SQLITE_TEXT:
                    inserter.setText(c, v.text);
                    break;
                default:
                    inserter.setNull(c);
                }
            }
            inserter.insert();
        }
        // Sends the rows that do not fill a statement, before the commit: of 40 rows, 32 go in two
        // full statements and 8 are left for here.
        inserter.flush();
        transaction.commit();
    }
    return secondsSince(start);
}

} // namespace pelta::benchsupport
