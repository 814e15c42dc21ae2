// A table deleted when its transaction commits: the name free at once, the
// rows and their pages kept until the commit (a small table's go at once),
// everything back on a rollback.

#include "platform/dao/tests/testdb.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>

namespace pelta::dao::test {
namespace {

class DeleteAtCommitTest : public DbFixture {
protected:
    long count(const std::string& table) {
        Recordset rs(db);
        rs.open("SELECT COUNT(*) FROM [" + table + "]");
        return rs.value(0).toLong();
    }
    long nomerOf(const std::string& uzel) {
        Recordset rs(db);
        rs.open("SELECT nomer FROM [Узел] WHERE uzel = ?", {Variant(uzel)});
        return rs.isEOF() ? -1 : rs.value(0).toLong();
    }
    // Names of sqlite_master's objects of `type` as the file holds them,
    // read on a connection of its own (what another program sees).
    std::vector<std::string> storedNames(const std::string& type) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_master WHERE type = ?1 ORDER BY name", -1, &s,
                           nullptr);
        sqlite3_bind_text(s, 1, type.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::string> names;
        while (sqlite3_step(s) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(raw);
        return names;
    }
    // A table of long texts keyed by its counter alone (as the result
    // tables are), `rows` of them: enough pages that a journal of them shows.
    void createLog() {
        TableDef log("Журнал");
        log.addField(FieldDef::counter("nomer"));
        log.addField(FieldDef::text("note", 200));
        log.addIndex(IndexDef::primaryKey("nomer"));
        db.createTable(log);
    }
    void fillLog(int rows) {
        for (int i = 0; i < rows; ++i)
            db.execute("INSERT INTO [Журнал] (note) VALUES (?)",
                       {Variant(std::string(150, static_cast<char>('a' + i % 26)) + std::to_string(i))});
    }
    long logNomerOfLastRow() {
        Recordset rs(db);
        rs.open("SELECT MAX(nomer) FROM [Журнал]");
        return rs.value(0).toLong();
    }
    // Rows of the log that span more pages than a table deleted at once.
    static int largeLogRows() { return Database::kPagesDeletedAtOnce * 40; }
    std::uintmax_t journalBytes() {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path + "-journal", error);
        return error ? 0 : size;
    }
};

TEST_F(DeleteAtCommitTest, NameIsFreeAtOnceAndTheTableGoesAtCommit) {
    addNode("1", "a");
    addNode("1", "b");
    addNode("1", "c");
    {
        DatabaseTransaction transaction(db);
        db.deleteTableAtCommit("УЗЕЛ");
        EXPECT_FALSE(db.tableExists("Узел"));
        EXPECT_TRUE(db.tableNames().empty()); // the table set aside is not listed
        db.createTable(nodeTable());          // its index and trigger names are free too
        addNode("2", "x");
        EXPECT_EQ(nomerOf("x"), 1); // the new table's counter starts anew
        EXPECT_EQ(count("Узел"), 1);
        transaction.commit();
    }
    EXPECT_EQ(db.tableNames(), std::vector<std::string>{"Узел"});
    EXPECT_EQ(count("Узел"), 1);
    // Nothing of the old table is left in the file.
    for (const char* type : {"table", "index", "trigger"})
        for (const std::string& name : storedNames(type))
            EXPECT_EQ(name.find("pelta_deleted"), std::string::npos) << type << " " << name;
    std::vector<std::string> indexes = storedNames("index");
    std::erase_if(indexes, [](const std::string& name) { return name.starts_with("sqlite_"); });
    EXPECT_EQ(indexes, (std::vector<std::string>{"Узел.PrimaryKey", "Узел.key"}));
    // The counter's mark belongs to the new table.
    addNode("2", "y");
    EXPECT_EQ(nomerOf("y"), 2);
}

TEST_F(DeleteAtCommitTest, RollbackKeepsTheTableWithItsIndexesAndCounter) {
    addNode("1", "a");
    addNode("1", "b");
    // A rollback of the database's own transaction, of a workspace
    // transaction, and of a savepoint inside a transaction that commits.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"database transaction",
         [&] {
             DatabaseTransaction transaction(db);
             db.deleteTableAtCommit("Узел");
             db.createTable(nodeTable());
             addNode("9", "new");
         }},
        {"workspace transaction",
         [&] {
             Transaction transaction(db.workspace());
             db.deleteTableAtCommit("Узел");
             db.createTable(nodeTable());
             transaction.rollback();
         }},
        {"savepoint rolled back, outer commit",
         [&] {
             DatabaseTransaction outer(db);
             {
                 DatabaseTransaction inner(db);
                 db.deleteTableAtCommit("Узел");
             }
             outer.commit();
         }},
    };
    long next = 3;
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        run();
        ASSERT_TRUE(db.tableExists("Узел"));
        EXPECT_EQ(nomerOf("a"), 1);
        EXPECT_EQ(nomerOf("new"), -1);
        // The unique key still refuses a duplicate, the counter goes on.
        EXPECT_EQ(errorOf([&] { addNode("1", "a"); }), jet::kDuplicateKey);
        const std::string uzel = "n" + std::to_string(next);
        addNode("1", uzel);
        EXPECT_EQ(nomerOf(uzel), next++);
        EXPECT_EQ(storedNames("table"), (std::vector<std::string>{"pelta_counters", "Узел"}));
    }
}

TEST_F(DeleteAtCommitTest, WorkspaceCommitAndNoTransactionDeleteToo) {
    addNode("1", "a");
    {
        Transaction transaction(db.workspace());
        db.deleteTableAtCommit("Узел");
        db.createTable(nodeTable("Узел"));
        addNode("2", "b");
        transaction.commit();
    }
    EXPECT_EQ(count("Узел"), 1);
    EXPECT_EQ(nomerOf("b"), 1);
    // Outside a transaction the table goes at once.
    db.deleteTableAtCommit("Узел");
    EXPECT_FALSE(db.tableExists("Узел"));
    EXPECT_EQ(storedNames("table"), std::vector<std::string>{"pelta_counters"});
    EXPECT_EQ(errorOf([&] { db.deleteTableAtCommit("Узел"); }), jet::kTableNotFound);
}

// A small table goes at once, a large one is set aside until the commit.
TEST_F(DeleteAtCommitTest, OnlyALargeTableIsSetAside) {
    const auto setAside = [&] {
        Recordset rs(db);
        rs.open("SELECT count(*) FROM sqlite_master WHERE name LIKE 'pelta_deleted*'",
                RecordsetType::Snapshot);
        return rs.value(0).toLong();
    };
    addNode("1", "a");
    {
        DatabaseTransaction filled(db);
        createLog();
        fillLog(largeLogRows());
        filled.commit();
    }
    DatabaseTransaction transaction(db);
    db.deleteTableAtCommit("Узел");
    EXPECT_EQ(setAside(), 0);
    db.deleteTableAtCommit("Журнал");
    EXPECT_EQ(setAside(), 1);
    transaction.commit();
    EXPECT_EQ(setAside(), 0);
}

// The point of it: rows written after the table is set aside take no pages
// it held, so the journal does not receive them; after the commit its pages
// are free, and the next such rewrite fills them without journaling them.
TEST_F(DeleteAtCommitTest, RewrittenRowsDoNotJournalTheOldPages) {
    const int kRows = largeLogRows();
    {
        DatabaseTransaction transaction(db);
        createLog();
        fillLog(kRows);
        transaction.commit();
    }
    const std::uintmax_t tableBytes = std::filesystem::file_size(path);
    ASSERT_GT(tableBytes, 5u * 4096u * Database::kPagesDeletedAtOnce / 4);
    const auto rewrite = [&](bool atCommit) {
        DatabaseTransaction transaction(db);
        if (atCommit)
            db.deleteTableAtCommit("Журнал");
        else
            db.deleteTable("Журнал");
        createLog();
        fillLog(kRows);
        const std::uintmax_t journal = journalBytes();
        transaction.commit();
        EXPECT_EQ(count("Журнал"), kRows);
        return journal;
    };
    // Deleted at once: the new rows refill the freed pages, each journaled first.
    EXPECT_GT(rewrite(false), tableBytes / 2);
    // Set aside: the new rows go to fresh pages; then, once the set-aside
    // table has freed its pages at the commit, into those. What is journaled
    // then is the freed index and the free list's own pages.
    EXPECT_LT(rewrite(true), tableBytes / 5);
    const std::uintmax_t grown = std::filesystem::file_size(path);
    EXPECT_LT(rewrite(true), tableBytes / 5);
    EXPECT_EQ(std::filesystem::file_size(path), grown);
}

// A small table is deleted at once, a large one set aside: either way the
// name is free at once, a commit leaves nothing of the old table and a
// rollback keeps it with its rows and counter.
TEST_F(DeleteAtCommitTest, SmallAndLargeTablesAlike) {
    for (const int rows : {3, largeLogRows()}) {
        SCOPED_TRACE(rows);
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(commit ? "commit" : "rollback");
            {
                DatabaseTransaction transaction(db);
                createLog();
                fillLog(rows);
                transaction.commit();
            }
            {
                DatabaseTransaction transaction(db);
                db.deleteTableAtCommit("Журнал");
                EXPECT_FALSE(db.tableExists("Журнал"));
                createLog();
                fillLog(1);
                EXPECT_EQ(logNomerOfLastRow(), 1);
                if (commit)
                    transaction.commit();
            }
            EXPECT_EQ(count("Журнал"), commit ? 1 : rows);
            EXPECT_EQ(storedNames("table"), (std::vector<std::string>{"pelta_counters", "Журнал", "Узел"}));
            // The counter goes on from the rows the table keeps.
            fillLog(1);
            EXPECT_EQ(logNomerOfLastRow(), commit ? 2 : rows + 1);
            db.deleteTable("Журнал");
        }
    }
}

} // namespace
} // namespace pelta::dao::test
