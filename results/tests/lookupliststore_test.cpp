// pelta's lookup-list store: the records its reader accepts, the sources of
// its queries and the queries it refuses.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "results/lookupliststore.h"

namespace pelta::results {
namespace {

// Gives each test its own temporary folder, which plays the program folder: two small databases
// and a tabs folder for the list files. Tests write a .tab file first, then let a store read it,
// since a store does not look at the file again by itself.
class LookupStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before any writeTab: an ofstream does not create missing folders, and its
        // failure to open would go unnoticed here.
        std::filesystem::create_directories(folder() / "tabs");
        main_ = database("main.mdb",
                         {"CREATE TABLE k (code LONG, a TEXT(20), b TEXT(20))",
                          "INSERT INTO k VALUES (2, 'два', 'II')", "INSERT INTO k VALUES (1, 'один', 'I')"});
        ps_ = database("ps.mdb",
                       {"CREATE TABLE p (code TEXT(5), name TEXT(20))", "INSERT INTO p VALUES ('x', 'икс')"});
        sources_.programFolder = folder();
        // The lambda reads ps_ through this when it is called, so a store built from these sources
        // must not be used after the fixture is gone.
        sources_.psDatabase = [this] { return ps_; };
    }
    std::filesystem::path folder() const { return std::filesystem::path(dir_.path().toStdString()); }
    // Creates the file, then runs the statements in the order given, so a CREATE TABLE has to
    // stand before its INSERTs. The returned path is what the tests pass on as the main database
    // or write into a list file as a source.
    std::string database(const std::string& name, const std::vector<std::string>& statements) {
        const std::string path = (folder() / name).string();
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);
        for (const std::string& sql : statements)
            db.execute(sql);
        return path;
    }
    void writeTab(const std::string& table, const std::string& content) {
        // The temporary stream is flushed and closed at the end of this statement, so a store can
        // read the whole file at once. Binary mode keeps each "\n" a single byte, and an earlier
        // file of the same table is replaced.
        std::ofstream(folder() / "tabs" / (table + ".tab"), std::ios::binary) << content;
    }
    // Uses EXPECT because a function that returns a value cannot use ASSERT: a missing list is
    // reported, and the test goes on with an empty one.
    dbaccess::LookupList list(LookupListStore& store, const std::string& table, const std::string& name) {
        dbaccess::LookupList out;
        EXPECT_TRUE(store.getLookupList(table, name, out)) << name;
        return out;
    }

    QTemporaryDir dir_;
    std::string main_, ps_;
    LookupStoreSources sources_;
};

TEST_F(LookupStoreTest, RecordsAsTheReaderTakesThem) {
    // The header promises 300 pairs and all 300 follow, c1000 to c1299. Codes of equal length sort
    // as text in the order they were written, so the last key of the stored list shows where
    // reading stopped.
    std::string l300 = "L2\nbig\n300\n";
    for (int i = 0; i < 300; ++i)
        l300 += "c" + std::to_string(1000 + i) + "\nt" + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string content;
        std::map<std::string, std::map<std::string, std::string>> expected; // list -> code -> text
        std::vector<std::string> absent;
    };
    // In these files an L2 record is a name, a pair count, then code and text on alternate lines.
    // A Q record is a name, a source key and a statement; its digit matches the number of columns
    // selected, the code being the first.
    const Case cases[] = {
        {"an empty line between records ends the file",
         "L2\na\n1\n1\none\n\nL2\nb\n1\n2\ntwo\n",
         {{"a", {{"1", "one"}}}},
         {"b"}},
        // The 257th pair's code line "c1256" is read as a record's first line and skipped, its
        // text line "t256" too; the pairs after them are skipped likewise.
        {"L2 with count 300 keeps 256 pairs", l300 + "L2\nafter\n1\nz\nzz\n", {{"after", {{"z", "zz"}}}}, {}},
        // The empty line ends the pairs only; the next line starts a record.
        {"L2 short ends at the empty line keeping its pairs",
         "L2\nshort\n5\n1\nA\n2\nB\n\nL2\nnext\n1\n1\n1\n",
         {{"short", {{"1", "A"}, {"2", "B"}}}, {"next", {{"1", "1"}}}},
         {}},
        {"Q3 texts join columns 2 and 3",
         "Q3\nq3\nMAIN\nSELECT code, a, b FROM k\n",
         {{"q3", {{"1", "один, I"}, {"2", "два, II"}}}},
         {}},
        {"Q1 texts are empty", "Q1\nq1\nMAIN\nSELECT code FROM k\n", {{"q1", {{"1", ""}, {"2", ""}}}}, {}},
        {"a later pair with the same code wins",
         "L2\nd\n2\n1\nfirst\n1\nlater\n",
         {{"d", {{"1", "later"}}}},
         {}},
        {"$PS$ names the PS database",
         "Q2\nps\nMAIN\nSELECT code, name FROM [$PS$].p\n",
         {{"ps", {{"x", "икс"}}}},
         {}},
        {"the key PS", "Q2\nps\nPS\nSELECT code, name FROM p\n", {{"ps", {{"x", "икс"}}}}, {}},
        {"a bare key is a file of the program folder",
         "Q2\nf\nmain.mdb\nSELECT code, a FROM k\n",
         {{"f", {{"1", "один"}, {"2", "два"}}}},
         {}},
        {"a path is used as given",
         "Q2\nf\n" + main_ + "\nSELECT code, a FROM k\n",
         {{"f", {{"1", "один"}, {"2", "два"}}}},
         {}},
        {"ORTAN without a view names no database", "Q2\no\nORTAN\nSELECT code, a FROM k\n", {{"o", {}}}, {}},
        {"a query that writes gives an empty list", "Q1\nw\nMAIN\nDELETE FROM k\n", {{"w", {}}}, {}},
        {"a second statement gives an empty list",
         "Q1\nw\nMAIN\nSELECT code FROM k; DELETE FROM k\n",
         {{"w", {}}},
         {}},
    };
    // Each case overwrites T.tab and starts with a new store, so no list of an earlier case can
    // satisfy a later one.
    for (const Case& c : cases) {
        writeTab("T", c.content);
        LookupListStore store(sources_);
        store.readQueryTabs(main_, "T");
        for (const auto& [name, pairs] : c.expected) {
            const dbaccess::LookupList got = list(store, "T", name);
            // Copied into a plain map, so that the comparison needs nothing from LookupList but
            // its pairs.
            const std::map<std::string, std::string> plain(got.begin(), got.end());
            EXPECT_EQ(plain, pairs) << c.what;
        }
        for (const std::string& name : c.absent) {
            dbaccess::LookupList out;
            EXPECT_FALSE(store.getLookupList("T", name, out)) << c.what << ": " << name;
        }
    }
    // The first 256 pairs of the long list: codes c1000 .. c1255.
    writeTab("T", l300);
    // The loop left the last case's content in T.tab, so the long file is written again and read
    // by a fresh store.
    LookupListStore store(sources_);
    store.readQueryTabs(main_, "T");
    const dbaccess::LookupList big = list(store, "T", "big");
    EXPECT_EQ(big.size(), 256u);
    EXPECT_EQ(big.rbegin()->first, "c1255");
    // The writing queries changed nothing.
    dao::Database db;
    db.open(main_);
    dao::Recordset rs(db);
    rs.open("SELECT count(*) FROM k", dao::RecordsetType::Snapshot);
    // Both rows from SetUp are still there; either of the two DELETE statements in the cases would
    // have left none.
    EXPECT_EQ(rs.value(0).toLong(), 2);
}

TEST_F(LookupStoreTest, ListsByExactTableAndFieldName) {
    writeTab("T", "L2\nvid\n1\n1\none\n");
    LookupListStore store(sources_);
    // Filled beforehand to show that a failed lookup leaves the caller's list as it was.
    dbaccess::LookupList out{{"keep", "me"}};
    EXPECT_FALSE(store.getLookupList("T", "vid", out)); // not read yet
    store.readQueryTabs(main_, "T");
    // Only the case differs from the name in the file, and that is enough to miss.
    EXPECT_FALSE(store.getLookupList("T", "VID", out));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out.begin()->first, "keep");
    EXPECT_TRUE(store.getLookupList("T", "vid", out));
    EXPECT_EQ(out.begin()->second, "one");
    // A table without a file keeps no lists, and leaves other tables' lists.
    store.readQueryTabs(main_, "Нет");
    // Reading a table that has no file is no error; its lists are simply not found.
    EXPECT_FALSE(store.getLookupList("Нет", "vid", out));
    EXPECT_TRUE(store.getLookupList("T", "vid", out));
}

// Checks only how a key becomes a path, so none of these files has to exist.
TEST(LookupStoreSources, KeysResolve) {
    LookupStoreSources sources;
    sources.programFolder = "/prog";
    sources.psDatabase = [] { return std::string("/data/PS.mdb"); };
    sources.schemeDatabase = [] { return std::string("/data/scheme.mdb"); };
    // An unknown layer yields an empty path; resolveSource then hands back the key itself, as the
    // "Нет" layer below shows.
    sources.mapLayerDatabase = [](const std::string& layer) {
        return layer == "Здания" ? std::string("/maps/city.mdb") : std::string();
    };
    const LookupListStore store(sources);
    EXPECT_EQ(store.resolveSource("/m.mdb", "MAIN", ""), "/m.mdb");
    EXPECT_EQ(store.resolveSource("/m.mdb", "PS", ""), "/data/PS.mdb");
    // PS2 and MapSprav get both the folder and the ".mdb" ending, while a key that is already a
    // file name, such as extra.mdb, gets only the folder.
    EXPECT_EQ(store.resolveSource("/m.mdb", "PS2", ""), "/prog/PS2.mdb");
    EXPECT_EQ(store.resolveSource("/m.mdb", "MapSprav", ""), "/prog/MapSprav.mdb");
    // The path comes from the schemeDatabase callback. The fixture above leaves that callback
    // unset, which is why its ORTAN case ends with an empty list.
    EXPECT_EQ(store.resolveSource("/m.mdb", "ORTAN", ""), "/data/scheme.mdb");
    EXPECT_EQ(store.resolveSource("/m.mdb", "MAP", "Здания"), "/maps/city.mdb");
    EXPECT_EQ(store.resolveSource("/m.mdb", "MAP", "Нет"), "MAP");
    EXPECT_EQ(store.resolveSource("/m.mdb", "extra.mdb", ""), "/prog/extra.mdb");
    EXPECT_EQ(store.resolveSource("/m.mdb", "/abs/x.mdb", ""), "/abs/x.mdb");
}

// A semicolon counts as the end of a statement only outside quotes and brackets, and it is
// accepted when nothing but blanks follows it.
TEST(LookupStoreSources, OneStatement) {
    EXPECT_TRUE(isSingleStatement("SELECT a FROM b"));
    EXPECT_TRUE(isSingleStatement("SELECT a FROM b;  "));
    EXPECT_TRUE(isSingleStatement("SELECT a FROM b WHERE c = ';x'"));
    EXPECT_TRUE(isSingleStatement("SELECT [a;b] FROM b"));
    EXPECT_FALSE(isSingleStatement("SELECT a FROM b; DELETE FROM b"));
}

} // namespace
} // namespace pelta::results
