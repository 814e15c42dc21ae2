// dbpassword as a process on a copy of the demo network: setting, changing
// and removing the password keep every table; the protected file shows none
// of its texts, and the sqlite3 tool neither reads nor edits it.

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"
#include "platform/fs/tempfolder.h"
#include "testsupport/processrun.h"
#include "testsupport/tabledump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace stdfs = std::filesystem;
using pelta::testing::ProcessResult;

// A copy of this file is what the tests change; the original is read and never written here.
const std::string kDemo = std::string(PELTA_PROGRAM_DIR) + "/demo.mdb";
const std::string kSqliteTool = "/usr/bin/sqlite3";

// Reads in binary mode so that the comparisons see the exact bytes on disk.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sends the two passwords as two lines, present first. An empty password is still sent as an empty
// line, so the second line keeps its meaning.
ProcessResult dbpassword(const std::string& path, const std::string& present, const std::string& wanted) {
    return pelta::testing::runProcessWithInput(DBPASSWORD_PROGRAM, {path}, present + "\n" + wanted + "\n", {},
                                               true);
}

// Runs the stock SQLite shell, which goes past the dao layer and knows no password, with one batch
// of SQL.
ProcessResult sqliteTool(const std::string& path, const std::string& sql) {
    return pelta::testing::runProcess(kSqliteTool, {"-batch", path, sql}, {}, true);
}

// The names of the demo's nodes long enough (six bytes and more) that random
// bytes do not hold them by chance.
std::vector<std::string> longNodeNames(const std::string& path) {
    pelta::dao::Database db;
    db.open(path, pelta::dao::OpenOptions{false, true, ""});
    pelta::dao::Recordset rs(db);
    rs.open("SELECT DISTINCT uzel FROM [Узел]", pelta::dao::RecordsetType::Snapshot);
    std::vector<std::string> names;
    // size() counts UTF-8 bytes, so three Cyrillic letters already reach the limit of six.
    for (; !rs.isEOF(); rs.moveNext())
        if (const std::string name = rs.value(0).toText(); name.size() >= 6)
            names.push_back(name);
    return names;
}

// Gives each test its own copy of the demo network, together with the table dumps and node names
// taken while the copy is still plain. Those are the reference for what must survive encryption
// and what must vanish from the bytes.
class DbPasswordProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once and the test body does not run, so a build without the
        // demo reports a skip and no failure.
        if (!stdfs::exists(kDemo))
            GTEST_SKIP() << "no demo network in the program folder";
        stdfs::copy_file(kDemo, path);
        // Both readings open the file without a password and so have to come before the first call
        // of dbpassword.
        plain = pelta::testing::tableDumps(path);
        names = longNodeNames(path);
    }
    // What is in the copy's folder besides the copy.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : stdfs::directory_iterator(folder.path()))
            if (entry.path() != stdfs::path(path))
                found.push_back(entry.path().filename().string());
        return found;
    }
    // Must stay above path, whose initializer uses it: members are initialized in the order of
    // their declaration.
    pelta::fs::TempFolder folder{"dbpassword-"};
    const std::string path = (folder.path() / "Сеть.mdb").string();
    std::map<std::string, std::string> plain;
    std::vector<std::string> names;
};

TEST_F(DbPasswordProcess, SetChangeAndRemoveKeepEveryTable) {
    // With an empty demo the loops and comparisons below would pass without checking anything.
    ASSERT_GT(plain.size(), 40u);
    ASSERT_GT(names.size(), 10u);
    const std::string plainBytes = fileBytes(path);
    for (const std::string& name : names)
        ASSERT_NE(plainBytes.find(name), std::string::npos) << name; // the check below can fail

    // The old password is empty because the file is plain at this point.
    ProcessResult r = dbpassword(path, "", "Пароль сети 1");
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const std::string bytes = fileBytes(path);
    for (const std::string& name : names)
        EXPECT_EQ(bytes.find(name), std::string::npos) << name;
    EXPECT_EQ(bytes.find("Участок теплопровода"), std::string::npos);
    // Counting the schema table is about the least a reader can ask; the failure shows that not
    // even the file header is recognised.
    const ProcessResult read = sqliteTool(path, "SELECT count(*) FROM sqlite_master");
    EXPECT_NE(read.exitStatus, 0);
    EXPECT_NE(read.output.find("file is not a database"), std::string::npos) << read.output;
    // differingTables lists the tables whose dumps differ, so an empty list means that all came
    // through unchanged.
    EXPECT_EQ(pelta::testing::differingTables(plain, pelta::testing::tableDumps(path, "Пароль сети 1")),
              std::vector<std::string>{});

    // Both kinds of quotes in one password would break it if it were pasted into SQL text without
    // escaping.
    r = dbpassword(path, "Пароль сети 1", "другой'\"пароль");
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(pelta::testing::differingTables(plain, pelta::testing::tableDumps(path, "другой'\"пароль")),
              std::vector<std::string>{});

    r = dbpassword(path, "другой'\"пароль", "");
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(pelta::testing::differingTables(plain, pelta::testing::tableDumps(path)),
              std::vector<std::string>{});
    // A plain file again, for any SQLite tool.
    const ProcessResult count = sqliteTool(path, "SELECT count(*) > 0 FROM \"Узел\"");
    EXPECT_EQ(count.exitStatus, 0) << count.output;
    // The comparison yields 1 when the table has rows, and the shell ends its output with a line
    // break.
    EXPECT_EQ(count.output, "1\n");
    // Re-encrypting must not leave a working copy beside the database, least of all a plain one.
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(DbPasswordProcess, AWrongPasswordChangesNothing) {
    ASSERT_EQ(dbpassword(path, "", "верный").exitStatus, 0);
    const std::string encrypted = fileBytes(path);
    // Three ways to be wrong: another word, no password for a protected file, and the right word
    // with a capital first letter.
    for (const auto& [present, what] :
         {std::pair<std::string, const char*>{"неверный", "wrong"}, {"", "none"}, {"Верный", "case"}}) {
        const ProcessResult r = dbpassword(path, present, "новый");
        // Status 1 is a refused password or other database error; a wrong command line would give
        // 2.
        EXPECT_EQ(r.exitStatus, 1) << what;
        EXPECT_NE(r.output.find("Недопустимый пароль"), std::string::npos) << what << ": " << r.output;
        EXPECT_EQ(fileBytes(path), encrypted) << what;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Without the key no tool gets at the rows, the password gate or the schema:
// every edit fails and the file stays byte for byte as it was.
TEST_F(DbPasswordProcess, NoEditFromOutsideRemovesThePassword) {
    ASSERT_EQ(dbpassword(path, "", "тайна").exitStatus, 0);
    const std::string encrypted = fileBytes(path);
    // Covers rows, a whole table, the schema table itself, and two commands that rewrite the file
    // or its header without naming a table.
    for (const char* edit :
         {"DELETE FROM pelta_security", "DROP TABLE \"Узел\"", "UPDATE \"Узел\" SET uzel = 'x'",
          "PRAGMA writable_schema = ON; DELETE FROM sqlite_master", "VACUUM", "PRAGMA user_version = 1"}) {
        const ProcessResult r = sqliteTool(path, edit);
        EXPECT_NE(r.exitStatus, 0) << edit << ": " << r.output;
        EXPECT_EQ(fileBytes(path), encrypted) << edit;
    }
    pelta::dao::Database db;
    try {
        // Opened with the default options, so no password is given and the dao layer has to refuse
        // with its own error code.
        db.open(path);
        ADD_FAILURE() << "opened without its password";
    } catch (const pelta::dao::DaoException& e) {
        EXPECT_EQ(e.errorCode(), pelta::dao::jet::kWrongPassword);
    }
    // The right password still opens the file after the failed edits, and the tables match the
    // plain original.
    EXPECT_EQ(pelta::testing::differingTables(plain, pelta::testing::tableDumps(path, "тайна")),
              std::vector<std::string>{});
}

} // namespace
