/*
 * Gives a test process its own configuration and data folders and helps it build and inspect
 * databases there. Static initialisation makes the folder and points the XDG variables at it, and
 * static destruction removes it. Databases are made through the dao layer but dumped with plain
 * SQLite calls, so a dump shows the stored tables without that layer's reading rules.
 */
#include "dialogs/framework/tests/testenvironment.h"

#include "platform/dao/database.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace pelta::dialogs::testing {

namespace {

std::string makePrivateHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "strova-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the string's own buffer, so from here on `pattern` holds the
    // real folder name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    return pattern;
}

// Before main: the profiles and data folders are found from the environment.
const std::string home = makePrivateHome();

// Every test runs in its own process: the folder goes with it.
struct RemoveHome {
    // Statics are destroyed in reverse order, so `home` is still alive here. The error_code
    // overload keeps a failed removal from throwing out of a destructor.
    ~RemoveHome() {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
} removeHome;

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

std::vector<std::string> rowsOf(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw);
    std::vector<std::string> rows;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(raw); ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
            // A null pointer marks an SQL NULL, shown as the word: the row (1, NULL) becomes
            // "1|NULL".
            row += (column ? "|" : "") + std::string(text ? text : "NULL");
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

const std::string& privateHome() {
    return home;
}

std::string dumpDatabase(const std::string& path) {
    if (!std::filesystem::exists(path))
        return {};
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, CloseDatabase> db(raw);
    std::string dump;
    // Tables whose names begin with "pelta" or "sqlite" are left out. Tables go by name and rows
    // by their first column, which keeps two dumps comparable as text.
    for (const std::string& table :
         rowsOf(raw, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'pelta%' "
                     "AND name NOT LIKE 'sqlite%' ORDER BY name"))
        for (const std::string& row : rowsOf(raw, "SELECT * FROM \"" + table + "\" ORDER BY 1"))
            dump += table + "|" + row + "\n";
    return dump;
}

void makeDatabase(const std::string& path, const std::vector<std::string>& statements) {
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    // The order matters: a CREATE TABLE has to stand before the INSERT that fills it.
    for (const std::string& sql : statements)
        db.execute(sql);
}

} // namespace pelta::dialogs::testing
