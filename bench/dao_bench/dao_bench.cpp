// Speed of the database layer beside the SQLite C API doing the same work:
// inserting rows in one transaction and scanning them, on identical tables of
// one file. Prints the times and the ratios (layer / direct). The same work
// on a file encrypted with a password follows, with its cost against the
// plain file.
//
// dao_bench [rows]   (default 1000000)
// DAO_BENCH_WIDE_ONLY=1: only the wide insert through the layer (for profiling).
// The wide insert goes three ways: the C API into a plain table, the C API
// into a table the layer made (its checks and counter trigger), the layer.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "platform/dao/database.h"
#include "platform/dao/databaseinternals.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

using namespace pelta::dao;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TableDef benchTable(const std::string& name) {
    TableDef t(name);
    t.addField(FieldDef::counter("nomer"));
    t.addField(FieldDef::text("kod", 5));
    t.addField(FieldDef::text("uzel", 25));
    t.addField("geodz", DataType::Double);
    t.addField("n", DataType::Long);
    t.addField("flag", DataType::Boolean);
    t.addIndex(IndexDef::primaryKey("nomer"));
    return t;
}

std::string nodeName(long i) {
    return "Узел " + std::to_string(i);
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

double insertDirect(sqlite3* db, long rows) {
    const auto start = Clock::now();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    const StatementHandle statement = prepareStatement(
        db,
        "INSERT INTO direct (rowid, nomer, kod, uzel, geodz, n, flag) VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6)",
        "direct");
    sqlite3_stmt* s = statement.get();
    std::string name;
    for (long i = 1; i <= rows; ++i) {
        name = nodeName(i);
        sqlite3_bind_int64(s, 1, i);
        sqlite3_bind_text(s, 2, "1", 1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_double(s, 4, i * 0.5);
        sqlite3_bind_int64(s, 5, i);
        sqlite3_bind_int64(s, 6, (i & 1) ? -1 : 0);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return secondsSince(start);
}

double insertLayer(Database& db, long rows) {
    const auto start = Clock::now();
    Transaction tx(db.workspace());
    Recordset rs(db);
    rs.open("layer");
    const int kod = rs.requireField("kod"), uzel = rs.requireField("uzel"), geodz = rs.requireField("geodz"),
              n = rs.requireField("n"), flag = rs.requireField("flag");
    const Variant one("1");
    for (long i = 1; i <= rows; ++i) {
        rs.addNew();
        rs.setValue(kod, one);
        rs.setValue(uzel, Variant(nodeName(i)));
        rs.setValue(geodz, Variant(i * 0.5));
        rs.setValue(n, Variant(static_cast<std::int32_t>(i)));
        rs.setValue(flag, Variant((i & 1) != 0));
        rs.update();
    }
    tx.commit();
    return secondsSince(start);
}

double scanDirect(sqlite3* db, long& checksum) {
    const auto start = Clock::now();
    const StatementHandle statement = prepareStatement(db, "SELECT * FROM direct", "direct");
    sqlite3_stmt* s = statement.get();
    long sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        sum += sqlite3_column_int64(s, 0);
        sum +=
            sqlite3_column_bytes(s, 1) +
            static_cast<long>(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))).size());
        sum +=
            sqlite3_column_bytes(s, 2) +
            static_cast<long>(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 2))).size());
        sum += static_cast<long>(sqlite3_column_double(s, 3));
        sum += sqlite3_column_int64(s, 4);
        sum += sqlite3_column_int64(s, 5);
    }
    checksum = sum;
    return secondsSince(start);
}

double scanLayer(Database& db, long& checksum, bool countFirst = false) {
    const auto start = Clock::now();
    Recordset rs(db);
    rs.open("layer");
    if (countFirst) {
        // The table cursor's way: an exact count first, then the walk.
        rs.moveLast();
        rs.moveFirst();
    }
    long sum = 0;
    while (!rs.isEOF()) {
        sum += rs.value(0).toInt64();
        sum += 2 * static_cast<long>(rs.value(1).textRef().size());
        sum += 2 * static_cast<long>(rs.value(2).textRef().size());
        sum += static_cast<long>(rs.value(3).toDouble());
        sum += rs.value(4).toInt64();
        sum += rs.value(5).toInt64();
        rs.moveNext();
    }
    checksum = sum;
    return secondsSince(start);
}

// A result table's shape: a counter, two key texts and many doubles. The
// layer's table (with its checks and counter triggers) against a plain SQLite
// table written directly.
constexpr int kWideColumns = 70;

TableDef wideTable(const std::string& name) {
    TableDef t(name);
    t.addField(FieldDef::counter("nomer"));
    t.addField(FieldDef::text("kod", 6));
    t.addField(FieldDef::text("uzel", 26));
    for (int i = 0; i < kWideColumns; ++i)
        t.addField("a" + std::to_string(i), DataType::Double);
    t.addIndex(IndexDef::primaryKey("nomer"));
    return t;
}

// The rows of the wide insert through the C API into `table`: one prepared
// statement in one transaction. The row id and the counter are given, as
// the layer gives them.
double insertWideRows(sqlite3* db, const std::string& table, long rows) {
    std::string columns = "rowid, nomer, kod, uzel";
    std::string marks = "?1, ?1, ?2, ?3";
    for (int i = 0; i < kWideColumns; ++i) {
        columns += ", a" + std::to_string(i);
        marks += ", ?" + std::to_string(i + 4);
    }
    const auto start = Clock::now();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    const StatementHandle statement =
        prepareStatement(db, "INSERT INTO \"" + table + "\" (" + columns + ") VALUES (" + marks + ")", table);
    sqlite3_stmt* s = statement.get();
    for (long r = 1; r <= rows; ++r) {
        sqlite3_bind_int64(s, 1, r);
        sqlite3_bind_text(s, 2, "1", 1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, "Узел", -1, SQLITE_STATIC);
        for (int i = 0; i < kWideColumns; ++i)
            sqlite3_bind_double(s, i + 4, r * 0.5 + i);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return secondsSince(start);
}

// Into a plain SQLite table of the same columns, without the layer's checks and counter trigger.
double insertWideDirect(sqlite3* db, const std::string& table, long rows) {
    std::string columns = "nomer INTEGER PRIMARY KEY, kod TEXT, uzel TEXT";
    for (int i = 0; i < kWideColumns; ++i)
        columns += ", a" + std::to_string(i) + " REAL";
    check(sqlite3_exec(db, ("CREATE TABLE \"" + table + "\" (" + columns + ")").c_str(), nullptr, nullptr,
                       nullptr),
          db);
    return insertWideRows(db, table, rows);
}

// Into a table the layer made, as it makes every table (checks, counter trigger).
double insertWideDirectLayerTable(Database& db, const std::string& table, long rows) {
    db.createTable(wideTable(table));
    return insertWideRows(DatabaseInternals::handle(db), table, rows);
}

double insertWideLayer(Database& db, const std::string& table, long rows) {
    db.createTable(wideTable(table));
    const auto start = Clock::now();
    Transaction tx(db.workspace());
    Recordset rs(db);
    rs.open(table);
    const Variant kod("1"), uzel("Узел");
    for (long r = 1; r <= rows; ++r) {
        rs.addNew();
        rs.setValue(1, kod);
        rs.setValue(2, uzel);
        for (int i = 0; i < kWideColumns; ++i)
            rs.setValue(3 + i, Variant(r * 0.5 + i));
        rs.update();
    }
    tx.commit();
    return secondsSince(start);
}

// The figures of one file.
struct Figures {
    double insDirect = 1e9, insLayer = 1e9;
    double scDirect = 1e9, scLayer = 1e9, scCounted = 1e9;
    double wideDirect = 1e9, wideSameTable = 1e9, wideLayer = 1e9;
    double openSeconds = 1e9; // fastest open of the file
    long wideRows = 0;
    long sumDirect = 0, sumLayer = 0, sumCounted = 0;
};

// The inserts and scans on a new file at `path`, encrypted with `password`
// (a plain file when it is empty).
Figures measureFile(const std::string& path, long rows, const std::string& password) {
    Figures f;
    Database::createDatabase(path);
    Database db;
    db.open(path);
    if (!password.empty())
        db.newPassword("", password);
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        db.open(path, OpenOptions{false, false, password});
        f.openSeconds = std::min(f.openSeconds, secondsSince(start));
    }
    db.createTable(benchTable("direct"));
    db.createTable(benchTable("layer"));

    // Each insert twice into a fresh table, interleaved; the better time counts.
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            db.deleteTable("direct");
            db.deleteTable("layer");
            db.createTable(benchTable("direct"));
            db.createTable(benchTable("layer"));
        }
        f.insDirect = std::min(f.insDirect, insertDirect(DatabaseInternals::handle(db), rows));
        f.insLayer = std::min(f.insLayer, insertLayer(db, rows));
    }
    // Each scan four times, interleaved; the best time counts (the first warms the page cache).
    for (int round = 0; round < 4; ++round) {
        f.scDirect = std::min(f.scDirect, scanDirect(DatabaseInternals::handle(db), f.sumDirect));
        f.scLayer = std::min(f.scLayer, scanLayer(db, f.sumLayer));
        f.scCounted = std::min(f.scCounted, scanLayer(db, f.sumCounted, true));
    }
    f.wideRows = std::max(rows / 50, 1000L);
    // Each way three times into a fresh table, interleaved; the best time counts.
    for (int round = 0; round < 3; ++round) {
        const std::string suffix = std::to_string(round);
        f.wideDirect = std::min(
            f.wideDirect, insertWideDirect(DatabaseInternals::handle(db), "wideplain" + suffix, f.wideRows));
        f.wideSameTable =
            std::min(f.wideSameTable, insertWideDirectLayerTable(db, "widedirect" + suffix, f.wideRows));
        f.wideLayer = std::min(f.wideLayer, insertWideLayer(db, "widelayer" + suffix, f.wideRows));
    }
    return f;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: dao_bench [ROWS]\n"
    "  the database layer beside the SQLite C API: inserts and scans of ROWS rows (1000000)\n"
    "  DAO_BENCH_WIDE_ONLY=1         only the wide insert through the layer (for profiling)\n"
    "  DAO_BENCH_SCAN_ONLY=FILE      only scans of a kept file\n"
    "  DAO_BENCH_KEEP=1              keeps the database written\n";

int main(int argc, char** argv) {
    const pelta::benchsupport::BenchArguments arguments(argc, argv, kUsage, {});
    const std::vector<int> sizes = arguments.sizes({1000000});
    if (sizes.size() != 1)
        arguments.refuse("one number of rows at most");
    const long rows = sizes.front();
    if (std::getenv("DAO_BENCH_WIDE_ONLY")) {
        // Profiling aid: the wide insert through the layer alone.
        std::string templ = (std::filesystem::temp_directory_path() / "daobenchXXXXXX").string();
        const std::string dir = ::mkdtemp(templ.data());
        Database::createDatabase(dir + "/wide.mdb");
        Database db;
        db.open(dir + "/wide.mdb");
        std::printf("wide layer %.1f us/row\n", insertWideLayer(db, "wide", rows) * 1e6 / rows);
        db.close();
        std::filesystem::remove_all(dir);
        return 0;
    }
    if (const char* existing = std::getenv("DAO_BENCH_SCAN_ONLY")) {
        // Profiling aid: scans a kept file only.
        Database db;
        db.open(existing);
        long sum = 0;
        for (int round = 0; round < 5; ++round)
            std::printf("scan layer %.3f s\n", scanLayer(db, sum));
        return 0;
    }
    std::string templ = (std::filesystem::temp_directory_path() / "daobenchXXXXXX").string();
    const std::string dir = ::mkdtemp(templ.data());
    const Figures plain = measureFile(dir + "/bench.mdb", rows, {});
    const Figures encrypted = measureFile(dir + "/encrypted.mdb", rows, "dao_bench пароль");
    if (!std::getenv("DAO_BENCH_KEEP"))
        std::filesystem::remove_all(dir);
    else
        std::printf("kept %s\n", dir.c_str());

    std::printf("rows: %ld\n", rows);
    std::printf("insert: direct %.3f s, layer %.3f s, ratio %.2f (aim <= 1.3)\n", plain.insDirect,
                plain.insLayer, plain.insLayer / plain.insDirect);
    std::printf("scan:   direct %.3f s, layer %.3f s, ratio %.2f (aim <= 1.5)\n", plain.scDirect,
                plain.scLayer, plain.scLayer / plain.scDirect);
    std::printf("scan after moveLast (exact count first): layer %.3f s, ratio %.2f\n", plain.scCounted,
                plain.scCounted / plain.scDirect);
    std::printf("wide insert (%d doubles, %ld rows): C API into a plain table %.1f us/row, into the layer's "
                "table %.1f us/row, layer %.1f us/row\n",
                kWideColumns, plain.wideRows, plain.wideDirect * 1e6 / plain.wideRows,
                plain.wideSameTable * 1e6 / plain.wideRows, plain.wideLayer * 1e6 / plain.wideRows);
    std::printf("wide insert ratio layer / C API into the same table %.2f (aim <= 1.3); layer / plain table "
                "%.2f (the table's checks and counter trigger)\n",
                plain.wideLayer / plain.wideSameTable, plain.wideLayer / plain.wideDirect);
    std::printf("encrypted file (a password), its times and their ratio to the plain file's:\n");
    std::printf("  insert: direct %.3f s (%.2f), layer %.3f s (%.2f)\n", encrypted.insDirect,
                encrypted.insDirect / plain.insDirect, encrypted.insLayer,
                encrypted.insLayer / plain.insLayer);
    std::printf("  scan:   direct %.3f s (%.2f), layer %.3f s (%.2f), after moveLast %.3f s (%.2f)\n",
                encrypted.scDirect, encrypted.scDirect / plain.scDirect, encrypted.scLayer,
                encrypted.scLayer / plain.scLayer, encrypted.scCounted,
                encrypted.scCounted / plain.scCounted);
    std::printf("  wide insert, layer: %.1f us/row (%.2f)\n", encrypted.wideLayer * 1e6 / encrypted.wideRows,
                encrypted.wideLayer / plain.wideLayer);
    std::printf("  open: %.1f ms against %.1f ms (the key is derived from the password)\n",
                encrypted.openSeconds * 1e3, plain.openSeconds * 1e3);
    for (const Figures* f : {&plain, &encrypted})
        if (f->sumDirect != f->sumLayer || f->sumDirect != f->sumCounted)
            std::printf("checksums differ: %ld %ld %ld\n", f->sumDirect, f->sumLayer, f->sumCounted);
    return 0;
}
