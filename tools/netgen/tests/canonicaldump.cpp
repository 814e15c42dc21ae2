/*
 * Takes the table names from the dao layer, then reads the same file through the SQLite API, which
 * shows the storage class of each single value. Each table gives a title line, a line of column
 * names and one line per row, with cells joined by commas. Connection and statements sit in owning
 * pointers, so they are released on a throw as well.
 */
#include "tools/netgen/tests/canonicaldump.h"

#include "platform/dao/database.h"
#include "platform/text/numtext.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace pelta::netgen::testing {

namespace {
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
} // namespace

std::string canonicalDump(const std::string& path) {
    std::vector<std::string> tables;
    {
        // The inner scope ends the dao connection before SQLite opens the file again.
        dao::Database db;
        dao::OpenOptions oo;
        oo.readOnly = true;
        db.open(path, oo);
        tables = db.tableNames();
    }
    // Makes the dump independent of the order in which tableNames() lists the tables.
    std::sort(tables.begin(), tables.end());
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite can hand back a handle even when opening fails, so it is owned before rc is checked.
    std::unique_ptr<sqlite3, Closer> h(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    std::string out;
    for (const std::string& t : tables) {
        std::string quoted = "\"";
        // A quote inside a quoted SQL name is doubled: a"b becomes "a""b".
        for (char c : t)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        sqlite3_stmt* rawStatement = nullptr;
        if (sqlite3_prepare_v2(h.get(), ("SELECT * FROM " + quoted + " ORDER BY rowid").c_str(), -1,
                               &rawStatement, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot read table " + t);
        std::unique_ptr<sqlite3_stmt, Finalizer> statement(rawStatement);
        sqlite3_stmt* s = statement.get();
        out += "table " + t + "\n";
        const int n = sqlite3_column_count(s);
        for (int i = 0; i < n; ++i)
            out += std::string(i ? "," : "") + sqlite3_column_name(s, i);
        out += "\n";
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                if (i)
                    out += ",";
                switch (sqlite3_column_type(s, i)) {
                case SQLITE_NULL:
                    out += "N";
                    break;
                case SQLITE_INTEGER:
                    out += "I" + std::to_string(sqlite3_column_int64(s, i));
                    break;
                case SQLITE_FLOAT:
                    // Seventeen significant digits tell any two different finite doubles apart.
                    // With the tags, integer 1 gives I1 and real 1.0 gives F1.
                    out += "F" + text::formatC("%.17g", sqlite3_column_double(s, i));
                    break;
                default: {
                    // Hex keeps commas, line breaks and zero bytes in a value from upsetting the
                    // layout: the text "A," becomes T412c. An empty value leaves the bare tag, and
                    // p is not read.
                    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
                    const int len = sqlite3_column_bytes(s, i);
                    out += sqlite3_column_type(s, i) == SQLITE_TEXT ? "T" : "B";
                    for (int k = 0; k < len; ++k)
                        out += text::formatC("%02x", p[k]);
                }
                }
            }
            out += "\n";
        }
    }
    return out;
}

} // namespace pelta::netgen::testing
