// A hot rollback journal beside a file: the file's own journal (a writer that
// died mid-transaction) is rolled back as SQLite always did; a journal of
// another file copied beside it never destroys the file; a live journal of a
// writer that still holds the file is left alone.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dao/tests/testdb.h"

using namespace pelta::dao;
using namespace pelta::dao::test;

namespace {

namespace stdfs = std::filesystem;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void rawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A file of `rows` rows in "Блоб" (id, v), each v `width` bytes of one letter.
void makeBlobFile(const std::string& path, int rows, int width, char letter) {
    rawExec(path, "CREATE TABLE \"Блоб\"(id INTEGER PRIMARY KEY, v BLOB);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(rows) + ") INSERT INTO \"Блоб\" SELECT i, substr(replace(hex(zeroblob(" +
                      std::to_string(width) + ")), '0', '" + std::string(1, letter) + "'), 1, " +
                      std::to_string(width) + ") FROM n");
}

// A writer that rewrites every row of "Блоб" and more, then dies before it
// commits: with a small page cache its journal is synced and part of its
// pages are already in the file, so the journal is hot.
void killWriterMidTransaction(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            ::_exit(2);
        const int rc =
            sqlite3_exec(db,
                         "PRAGMA cache_size = 4; BEGIN; UPDATE \"Блоб\" SET v = zeroblob(length(v)); "
                         "INSERT INTO \"Блоб\"(v) SELECT v FROM \"Блоб\";",
                         nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 3); // no commit, no close: the process dies mid-transaction
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(stdfs::exists(path + "-journal"));
}

std::string blobSummary(Database& db) {
    Recordset rs(db);
    rs.open("SELECT count(*) & ':' & sum(length(v)) & ':' & min(hex(substr(v, 1, 1))) FROM [Блоб]",
            RecordsetType::Snapshot);
    return rs.value(0).toText();
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class HotJournal : public ::testing::Test {
protected:
    TempDir dir;
};

} // namespace

TEST_F(HotJournal, TheFilesOwnJournalIsRolledBackAndNoCopyStays) {
    const std::string path = dir.file("own.mdb");
    makeBlobFile(path, 600, 900, 'a');
    killWriterMidTransaction(path);
    Database db;
    db.open(path);
    EXPECT_EQ(blobSummary(db), "600:540000:61"); // as before the transaction
    db.close();
    EXPECT_EQ(filesIn(dir.file("")), std::vector<std::string>{"own.mdb"});
}

TEST_F(HotJournal, AJournalOfAnotherFileNeverDestroysTheFile) {
    const std::string path = dir.file("scheme.mdb");
    const std::string other = dir.file("other.mdb");
    makeBlobFile(path, 300, 700, 'b');
    makeBlobFile(other, 900, 1000, 'c');
    killWriterMidTransaction(other);
    stdfs::copy_file(other + "-journal", path + "-journal");
    const std::string found = fileBytes(path);
    const std::string journal = fileBytes(path + "-journal");

    Database db;
    std::string message;
    try {
        db.open(path);
    } catch (const DaoException& e) {
        EXPECT_EQ(e.errorCode(), jet::kCannotOpen);
        message = e.description();
    }
    ASSERT_FALSE(message.empty()) << "the foreign journal was taken";
    const std::string kept = path + "-journal.before-rollback";
    EXPECT_NE(message.find("возвращён в прежний вид"), std::string::npos) << message;
    EXPECT_NE(message.find(kept), std::string::npos) << message;
    // The file is byte for byte as it was; the journal is kept and no longer hot.
    EXPECT_TRUE(fileBytes(path) == found);
    EXPECT_FALSE(stdfs::exists(path + "-journal"));
    EXPECT_TRUE(fileBytes(kept) == journal);
    EXPECT_FALSE(stdfs::exists(path + ".before-rollback"));
    // The next open reads the file as it was found.
    db.open(path);
    EXPECT_EQ(blobSummary(db), "300:210000:62");
}

TEST_F(HotJournal, ALiveJournalOfAWriterIsLeftAlone) {
    const std::string path = dir.file("live.mdb");
    makeBlobFile(path, 200, 500, 'd');
    Database writer;
    writer.open(path);
    writer.beginTrans();
    writer.execute("UPDATE [Блоб] SET [v] = 'x' WHERE [id] <= 100");
    ASSERT_TRUE(stdfs::exists(path + "-journal"));
    {
        Database reader;
        OpenOptions readOnly;
        readOnly.readOnly = true;
        reader.open(path, readOnly);
        EXPECT_EQ(blobSummary(reader), "200:100000:64"); // the writer's rows are not yet committed
    }
    Database second;
    second.open(path); // read-write: sees the writer's lock and leaves its journal alone
    writer.commitTrans();
    EXPECT_EQ(blobSummary(second), "200:50100:64");
    EXPECT_EQ(filesIn(dir.file("")), std::vector<std::string>{"live.mdb"});
}
