// Saving the results of a run: for netgen networks of 10^4 and 10^5
// consumers (unless given) US_OUT is made as a run makes it and filled
// through the column binder, two rows a node; then measured side by side:
//   - saveResultTables (the structure copy, then every row, one transaction);
//   - a bare "CREATE TABLE" with US_OUT's declaration, the unique index on
//     its counter, and "INSERT INTO … SELECT" of the same rows through the
//     SQLite C API in one transaction;
//   - the same bare copy storing what a saved table must hold: an empty
//     text as Null. SQLite moves the rows of "SELECT *" between two tables
//     of one declaration without decoding them; a copy that changes values
//     cannot, so this is the floor for any copy that keeps the rule;
// and printed with both ratios. Each timing is the best of three runs, the
// kinds taking turns. The saved table is checked against the converting
// copy row for row.
//
//   tablecopy_bench [--program-dir DIR] [CONSUMERS ...]

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "data/columnbinder.h"
#include "engine/driver/resulttables.h"
#include "model/savedresults.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "tools/netgen/netgen.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

struct Figures {
    int ok = 0;
    long rows = 0;
    double save = 0;
    double bare = 0;
    double converting = 0;
};

// US_OUT as a run recreates it, two rows (supply, return) for every node of the network.
long fillNodeResults(dao::Database& db, int nodes) {
    std::ostringstream protocol;
    const auto& layouts = engine::resultTableLayouts();
    const auto layout = std::find_if(layouts.begin(), layouts.end(), [](const engine::ResultTableLayout& l) {
        return std::string(l.name) == "US_OUT";
    });
    if (layout == layouts.end() || !engine::recreateTable(db, layout->id, protocol))
        throw std::runtime_error("US_OUT is not made: " + protocol.str());
    data::ColumnBinder binder(data::BindMode::Model, &db);
    dao::DatabaseTransaction transaction(db);
    dao::Recordset rows(db);
    rows.open("US_OUT", dao::RecordsetType::Dynaset, dao::AppendOnly);
    const std::vector<int> at =
        binder.fieldNumbers(rows, "US_OUT", {"kod", "uzel", "pr", "pih", "t", "nomer_m"});
    long count = 0;
    for (int i = 0; i < nodes; ++i)
        for (const char* pipe : {"П", "О"}) {
            rows.addNew();
            rows.setValue(at[0], dao::Variant("1"));
            rows.setValue(at[1], dao::Variant("N" + std::to_string(i)));
            rows.setValue(at[2], dao::Variant(pipe));
            rows.setValue(at[3], dao::Variant(40.0 + (i % 97) * 0.25));
            rows.setValue(at[4], dao::Variant(std::string(pipe) == "П" ? 95.0 : 55.0));
            rows.setValue(at[5], dao::Variant(std::int32_t{i}));
            rows.update();
            ++count;
        }
    rows.close();
    transaction.commit();
    return count;
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(why);
    }
}

// The same copy as a C program would make it: the table's own declaration,
// then the rows, as they are or with every empty text stored as Null.
double bareCopy(const std::string& path, const std::string& table, bool emptyTextAsNull) {
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK)
        throw std::runtime_error("the file does not open");
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    // The layer's text collation, named in the declarations; the copy compares no texts.
    sqlite3_create_collation(
        db.get(), "JETNOCASE", SQLITE_UTF8, nullptr, [](void*, int n1, const void* a, int n2, const void* b) {
            const int common = std::memcmp(a, b, static_cast<std::size_t>(std::min(n1, n2)));
            return common != 0 ? common : n1 - n2;
        });
    std::string declaration;
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT sql FROM sqlite_master WHERE name = 'US_OUT'", -1, &s, nullptr);
        if (sqlite3_step(s) == SQLITE_ROW)
            declaration = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    const std::size_t open = declaration.find('(');
    if (open == std::string::npos)
        throw std::runtime_error("US_OUT has no declaration");
    std::string columns, values;
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT name, upper(type) FROM pragma_table_info('US_OUT')", -1, &s,
                           nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const std::string name =
                "\"" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + "\"";
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            const char* comma = columns.empty() ? "" : ", ";
            columns += comma + name;
            const bool text = type.find("TEXT") != std::string::npos ||
                              type.find("CHAR") != std::string::npos ||
                              type.find("MEMO") != std::string::npos;
            values +=
                comma + (text ? "CASE WHEN " + name + " COLLATE BINARY <> '' THEN " + name + " END" : name);
        }
        sqlite3_finalize(s);
    }
    const std::string insert = emptyTextAsNull ? "INSERT INTO \"" + table + "\" (" + columns + ") SELECT " +
                                                     values + " FROM \"US_OUT\""
                                               : "INSERT INTO \"" + table + "\" SELECT * FROM \"US_OUT\"";
    const auto start = Clock::now();
    // The rows come from a table of the same declaration: their checks hold already.
    if (emptyTextAsNull)
        exec(db.get(), "PRAGMA ignore_check_constraints = ON");
    exec(db.get(), "BEGIN IMMEDIATE");
    exec(db.get(), "DROP TABLE IF EXISTS \"" + table + "\"");
    exec(db.get(), "CREATE TABLE \"" + table + "\" " + declaration.substr(open));
    // The saved table's "PrimaryKey" on its counter, as the layer makes it.
    exec(db.get(), "CREATE UNIQUE INDEX \"" + table + ".PrimaryKey\" ON \"" + table + "\" (nomer)");
    exec(db.get(), insert);
    exec(db.get(), "COMMIT");
    return secondsSince(start);
}

Figures measure(const std::string& programDir, const std::string& dir, int consumers) {
    Figures f;
    const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
    netgen::Options options;
    options.consumers = consumers;
    options.seed = 42;
    options.sources = 0;
    const netgen::Network network = netgen::generateNetwork(options, reference);
    const std::string path = dir + "/net_" + std::to_string(consumers) + ".mdb";
    netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), path, network);
    {
        dao::Database db;
        db.open(path, dao::OpenOptions{});
        f.rows = fillNodeResults(db, network.nodes + network.realConsumers + network.generalConsumers);
    }
    flushToDisk(path);
    f.save = 1e30;
    f.bare = 1e30;
    f.converting = 1e30;
    for (int run = 0; run < 3; ++run) {
        {
            dao::Database db;
            db.open(path, dao::OpenOptions{});
            const auto start = Clock::now();
            std::string why;
            if (!model::saveResultTables(db, "bench", &why))
                throw std::runtime_error("the results are not saved: " + why);
            f.save = std::min(f.save, secondsSince(start));
        }
        f.bare = std::min(f.bare, bareCopy(path, "US_OUT_bare", false));
        f.converting = std::min(f.converting, bareCopy(path, "US_OUT_conv", true));
    }
    dao::Database db;
    db.open(path, dao::OpenOptions{});
    dao::Recordset saved(db);
    saved.open("SELECT COUNT(*) FROM [US_OUT_bench]", dao::RecordsetType::Snapshot);
    f.ok = saved.value(0).toLong() == f.rows ? 1 : 0;
    saved.close();
    // Row for row what the converting copy stored, both ways round.
    saved.open(
        "SELECT COUNT(*) FROM (SELECT * FROM [US_OUT_bench] EXCEPT SELECT * FROM [US_OUT_conv]) UNION ALL "
        "SELECT COUNT(*) FROM (SELECT * FROM [US_OUT_conv] EXCEPT SELECT * FROM [US_OUT_bench])",
        dao::RecordsetType::Snapshot);
    for (; !saved.isEOF(); saved.moveNext())
        if (saved.value(0).toLong() != 0)
            f.ok = 0;
    return f;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: tablecopy_bench [--program-dir DIR] [CONSUMERS ...]\n"
    "  saving the results of a run on generated networks (10000 100000 consumers unless given)\n"
    "  --program-dir DIR    the program folder with the shipped databases\n";

int main(int argc, char** argv) {
    BenchArguments args(argc, argv, kUsage, {"--program-dir"});
    const std::string programDir = args.text("--program-dir", PELTA_PROGRAM_DIR);
    const std::vector<int> sizes = args.sizes({10000, 100000});
    TemporaryFolder folder("tablecopy_bench");
    for (int consumers : sizes) {
        const Figures f = runInChild<Figures>("tablecopy_bench",
                                              [&] { return measure(programDir, folder.path(), consumers); });
        if (!f.ok) {
            std::printf(
                "%d consumers: the saved table does not hold the rows of US_OUT as the converting copy "
                "does\n",
                consumers);
            return 1;
        }
        std::printf(
            "%7d consumers, %ld rows: saveResultTables %.4f s; bare INSERT … SELECT %.4f s; x%.2f (target "
            "within 1.5)\n",
            consumers, f.rows, f.save, f.bare, f.save / f.bare);
        std::printf("%7d consumers: bare INSERT … SELECT with empty texts as Null %.4f s; x%.2f; the raw "
                    "transfer x%.2f of it\n",
                    consumers, f.converting, f.save / f.converting, f.bare / f.converting);
    }
    return 0;
}
