// The files of a window's database numbers, the read-only retry of a locked
// file, the files shared outside the window's transaction and the user's
// copy of a database the library writes.

#include "dialogs/framework/databaseset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/framework/tests/testenvironment.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

class DatabaseSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = stdfs::path(testing::privateHome()) /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        stdfs::remove_all(folder_);
        stdfs::create_directories(folder_);
        scheme_ = (folder_ / "scheme.mdb").string();
        make(scheme_);
    }
    static void make(const stdfs::path& path) {
        dao::Database::createDatabase(path.string());
        dao::Database db;
        db.open(path.string());
        db.execute("CREATE TABLE [T] (a LONG)");
    }
    stdfs::path folder_;
    std::string scheme_;
};

int errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const dao::DaoException& e) {
        return e.errorCode();
    }
    return 0;
}

TEST_F(DatabaseSetTest, NumbersNameTheirFiles) {
    make(folder_ / "справочная.MDB"); // found without regard to case
    CDatabaseSet set;
    set.Open("Узел", folder_.string(), scheme_, "", "");
    EXPECT_EQ(set.filePath(SchemeDatabase), scheme_);
    EXPECT_EQ(set.filePath(MagDatabase), scheme_);
    EXPECT_EQ(set.filePath(256), scheme_); // only the low byte counts
    EXPECT_EQ(set.filePath(ReferenceDatabase), folder_ / "справочная.MDB");
    EXPECT_EQ(set.filePath(StandardEquipmentDatabase), folder_ / "СтандОбор.mdb");
    EXPECT_EQ(&set.database(ReferenceDatabase), &set.database(ReferenceDatabase));
    EXPECT_EQ(errorOf([&] { set.database(13); }), dao::jet::kInvalidArgument);
    EXPECT_EQ(errorOf([&] { set.database(MapDatabase); }), dao::jet::kFileNotFound);
    EXPECT_EQ(errorOf([&] { set.database(StandardEquipmentDatabase); }), dao::jet::kFileNotFound);
    EXPECT_FALSE(stdfs::exists(folder_ / "СтандОбор.mdb"));

    CDatabaseSet mag;
    const std::string other = (folder_ / "other.mdb").string();
    mag.Open("Узел", folder_.string(), scheme_, other, scheme_);
    EXPECT_EQ(mag.filePath(MagDatabase), other);
    EXPECT_EQ(mag.filePath(MapDatabase), scheme_);
}

TEST_F(DatabaseSetTest, ALockedFileIsReadOnce) {
    make(folder_ / "Справочная.mdb");
    dao::Database holder;
    dao::OpenOptions exclusive;
    exclusive.exclusive = true;
    holder.open((folder_ / "Справочная.mdb").string(), exclusive);
    CDatabaseSet set;
    set.Open("Узел", folder_.string(), scheme_);
    set.BeginTrans();
    dao::Database& reference = set.database(ReferenceDatabase);
    EXPECT_TRUE(reference.isReadOnly());
    set.Rollback();
}

// A database opened after the transaction began takes part in it.
TEST_F(DatabaseSetTest, ADatabaseOpenedInsideTheTransactionRollsBackWithIt) {
    CDatabaseSet set;
    set.Open("Узел", folder_.string(), scheme_);
    set.BeginTrans();
    set.database(SchemeDatabase).execute("INSERT INTO [T] (a) VALUES (1)");
    set.Rollback();
    set.Close();
    EXPECT_EQ(testing::dumpDatabase(scheme_), "");
}

// The files of the program folder are shared by every window and user: a
// window reads them without a write lock, so another user writes to them
// while it is open, and its own write to one is committed at once, apart
// from the window's transaction on its scheme.
TEST_F(DatabaseSetTest, SharedFilesStayOutsideTheWindowTransaction) {
    const stdfs::path reference = folder_ / "Справочная.mdb";
    const stdfs::path auxiliary = folder_ / "Вспомогат.mdb";
    make(reference);
    make(auxiliary);
    CDatabaseSet set;
    set.Open("Узел", folder_.string(), scheme_);
    set.BeginTrans();
    set.database(SchemeDatabase).execute("INSERT INTO [T] (a) VALUES (1)");
    for (const int number : {ReferenceDatabase, AuxiliaryDatabase}) {
        dao::Recordset rs(set.database(number));
        rs.open("SELECT * FROM [T]");
        EXPECT_TRUE(rs.isEOF());
    }
    for (const stdfs::path& file : {reference, auxiliary}) {
        dao::Database other;
        other.open(file.string());
        EXPECT_EQ(errorOf([&] { other.execute("INSERT INTO [T] (a) VALUES (2)"); }), 0) << file;
    }
    set.database(ReferenceDatabase).execute("INSERT INTO [T] (a) VALUES (3)");
    EXPECT_EQ(testing::dumpDatabase(reference.string()), "T|2\nT|3\n");
    set.Rollback();
    set.Close();
    EXPECT_EQ(testing::dumpDatabase(scheme_), "");
    EXPECT_EQ(testing::dumpDatabase(reference.string()), "T|2\nT|3\n");
    EXPECT_EQ(testing::dumpDatabase(auxiliary.string()), "T|2\n");
}

TEST_F(DatabaseSetTest, TheLibraryWritesItsOwnCopy) {
    const stdfs::path shipped = folder_ / "Единицы.mdb";
    make(shipped);
    const stdfs::path own = fs::userDataFolder(kLibraryProgram) / "Единицы.mdb";
    stdfs::remove(own);
    {
        CDatabaseSet set;
        set.Open("Узел", folder_.string(), scheme_);
        EXPECT_EQ(set.filePath(UnitsDatabase), shipped);
        set.BeginTrans();
        set.writableDatabase(UnitsDatabase).execute("INSERT INTO [T] (a) VALUES (5)");
        EXPECT_EQ(set.filePath(UnitsDatabase), own);
        set.CommitTrans();
    }
    EXPECT_EQ(testing::dumpDatabase(shipped.string()), "");
    EXPECT_EQ(testing::dumpDatabase(own.string()), "T|5\n");
    // The scheme database is written where it is.
    CDatabaseSet set;
    set.Open("Узел", folder_.string(), scheme_);
    EXPECT_EQ(set.writableDatabase(SchemeDatabase).path(), scheme_);
}

} // namespace
} // namespace pelta::dialogs
