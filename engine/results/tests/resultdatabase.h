#pragma once
// A scheme database with freshly recreated result tables for the writer
// tests, and reading its rows back through SQLite itself.

#include "engine/driver/resulttables.h"
#include "engine/driver/tests/testdatabase.h"
#include "engine/run/runcontext.h"
#include "platform/dao/database.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pelta::engine::testing {

// One stored row: column name to value (nullopt for Null), doubles as doubles
// and texts as texts.
struct StoredValue {
    bool isNull = true;
    double number = 0.0;
    std::string text;
};
using StoredRow = std::map<std::string, StoredValue>;

inline std::vector<StoredRow> readRows(const std::string& path, const std::string& table) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    std::vector<StoredRow> rows;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        StoredRow row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            StoredValue v;
            const int type = sqlite3_column_type(statement, c);
            v.isNull = type == SQLITE_NULL;
            if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
                v.number = sqlite3_column_double(statement, c);
            else if (type == SQLITE_TEXT)
                v.text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            row[sqlite3_column_name(statement, c)] = v;
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

// Runs `sql` on the file through a connection of its own.
inline void executeRaw(const std::string& path, const std::string& sql) {
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
}

// A fresh scheme database in a private folder with the result tables of a
// regime run recreated, and a run whose protocol is kept.
class ResultDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.file("scheme.mdb");
        PELTA_CREATE_DATABASE_OR_SKIP(path);
        db.open(path);
        ASSERT_TRUE(recreateResultTables(db, false, run.console()));
    }

    pelta::testing::TestFolder folder;
    std::string path;
    pelta::dao::Database db;
    CapturedRun run;
};

} // namespace pelta::engine::testing
