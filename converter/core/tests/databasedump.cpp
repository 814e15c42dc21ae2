/*
 * Turns a database file into text that tests can compare or search, and counts the rows of a
 * single table. Both functions open the file read only by path and work on snapshots, so they need
 * the database already written and share no state between calls.
 */
#include "converter/core/tests/databasedump.h"

#include "data/schemefamilies.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <vector>

namespace pelta::converter::testing {

std::string dumpDatabase(const std::string& path) {
    pelta::dao::Database db;
    pelta::dao::OpenOptions options;
    options.readOnly = true;
    db.open(path, options);
    std::vector<std::string> lines;
    for (const std::string& table : db.tableNames()) {
        // Table names are matched without regard to case, so a kept table is left out however the
        // database spells it.
        const auto kept = data::keptByConverter();
        if (std::any_of(kept.begin(), kept.end(),
                        [&](std::string_view k) { return text::equalNoCase(k, table); }))
            continue;
        pelta::dao::Recordset rs(db);
        rs.open(table, pelta::dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            std::string line = table;
            for (int i = 0; i < rs.fieldCount(); ++i) {
                const auto& v = rs.value(i);
                // Skipping the column keeps Null distinct from a stored 0, which does appear in
                // the line.
                if (v.isNullish())
                    continue;
                line += " | " + rs.field(i).name + "=" + v.toText();
            }
            lines.push_back(line);
        }
    }
    // Sorting makes the result independent of table and row order; equal rows stay as repeated
    // lines.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

long rowCount(const std::string& path, const std::string& table) {
    pelta::dao::Database db;
    pelta::dao::OpenOptions options;
    options.readOnly = true;
    db.open(path, options);
    pelta::dao::Recordset rs(db);
    rs.open(table, pelta::dao::RecordsetType::Snapshot);
    return rs.recordCount();
}

} // namespace pelta::converter::testing
