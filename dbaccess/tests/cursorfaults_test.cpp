// Faults of the table cursor and the copies: a failed open leaves no counts of
// the previous table, a refused value fails the Update after it, SELECT texts
// keep their literals and paths, a copy locks only its target.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

#include "dbaccess/dbfile.h"
#include "dbaccess/tablecopy.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

using namespace pelta::dbaccess;
namespace dao = pelta::dao;

namespace {

// Each test gets a fresh temporary folder holding scheme.mdb, whose table plain has three rows,
// (1, 'one'), (2, 'Two') and (3, 'three'), and no index.
class CursorFaults : public ::testing::Test {
protected:
    void SetUp() override {
        path = file("scheme.mdb");
        makeDatabase(path);
    }
    std::string file(const std::string& name) const {
        return (dir.path() + "/" + name.c_str()).toStdString();
    }
    static void makeDatabase(const std::string& at) {
        dao::Database::createDatabase(at);
        dao::Database db;
        db.open(at);
        dao::TableDef plain("plain");
        plain.addField("k", dao::DataType::Long);
        plain.addField(dao::FieldDef::text("t", 10));
        db.createTable(plain);
        db.execute("INSERT INTO plain (k, t) VALUES (1, 'one'), (2, 'Two'), (3, 'three')");
    }
    // Counts through a Database of its own, so the number comes from the stored file and not from
    // the cursor under test.
    static long rows(const std::string& at, const char* table) {
        dao::Database db;
        db.open(at, dao::OpenOptions{false, true, ""});
        dao::Recordset rs(db);
        rs.open(table);
        return rs.recordCount();
    }
    QTemporaryDir dir;
    std::string path;
};

} // namespace

TEST_F(CursorFaults, FailedOpenLeavesNoCountsOfThePreviousTable) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset("plain"), 1);
    EXPECT_EQ(f.GetFieldCount(), 2);
    // This open fails after a good one: the field count must fall from 2 to 0, and MoveTo(2), a
    // valid row in plain, must fail too.
    EXPECT_EQ(f.OpenRecordset("missing", false, false), 0);
    EXPECT_EQ(f.GetFieldCount(), 0);
    EXPECT_EQ(f.MoveTo(2), 0);
}

TEST_F(CursorFaults, RefusedValueFailsTheUpdate) {
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    ASSERT_EQ(f.OpenRecordset("plain"), 1);
    f.AddNew();
    // The refusal is reported here by the result 0 and kept until Update, which throws; the AddNew
    // row is then never stored and the count stays 3.
    EXPECT_EQ(f.SetFieldText(f.FindField("k"), "not a number"), 0);
    EXPECT_EQ(f.SetFieldText(f.FindField("t"), "four"), 1); // a later good value does not undo it
    EXPECT_THROW(f.Update(), dao::DaoException);
    f.CloseDatabase();
    EXPECT_EQ(rows(path, "plain"), 3);
}

TEST_F(CursorFaults, SelectTextsKeepLiteralsAndPaths) {
    const std::string other = file("Другая база.mdb");
    makeDatabase(other);
    CDbFile f;
    ASSERT_EQ(f.OpenDatabase(path, ""), 1);
    // The path has a space and a capital letter inside its brackets, and both must reach the
    // engine unchanged for the file to be found.
    ASSERT_EQ(f.OpenRecordset("select t from [" + other + "].plain where t = 'Two'", true, false), 1);
    EXPECT_EQ(f.GetRecordCount(), 1);
    std::string text;
    f.GetFieldText(1, text);
    EXPECT_EQ(text, "Two");
}

TEST_F(CursorFaults, CopyLocksOnlyTheTarget) {
    const std::string targetPath = file("target.mdb");
    const std::string busyPath = file("busy.mdb");
    dao::Database::createDatabase(targetPath);
    dao::Database::createDatabase(busyPath);
    dao::Database source, target, unrelated;
    source.open(path);
    target.open(targetPath);
    unrelated.open(busyPath); // in the same workspace, written by someone else meanwhile
    // A separate workspace keeps the writer's transaction apart from the one the copies start. It
    // stays open to the end of the test, so a copy that also locked busy.mdb, open in its own
    // workspace, would meet the writer's lock.
    dao::Workspace elsewhere;
    dao::Database writer(elsewhere);
    writer.open(busyPath);
    dao::DatabaseTransaction holding(writer);
    writer.execute("CREATE TABLE x (a LONG)");
    std::string message;
    ASSERT_TRUE(copyTable(source, "plain", target, "plain", true, &message)) << message;
    ASSERT_TRUE(copyRows(source, "plain", target, "plain", true, &message)) << message;
    EXPECT_EQ(rows(targetPath, "plain"), 3);
}
