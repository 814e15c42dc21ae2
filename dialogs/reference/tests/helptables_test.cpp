// Help tables as the help editor and the field-display settings write them:
// the user's copy only, one transaction, names bound, nothing without the
// edit permission.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/reference/helptables.h"
#include "dialogs/reference/tests/referencefixture.h"
#include "platform/fs/folders.h"

namespace pelta::dialogs {
namespace {

namespace stdfs = std::filesystem;

// Reads the file in binary mode, so a comparison catches a change of a single byte. A file that
// cannot be opened gives an empty string, so an equality check means something only for a file
// known to exist.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A shipped-like help database (help tables without a show column) and a
// scheme database with the table the help describes.
class HelpTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The edit permission lives in a session shared by the tests, and one of them sets isEdit
        // to 0. Resetting here and in TearDown keeps that from reaching the next test.
        exportSession().reset();
        // The user's copy lies outside the per-test folder, so a copy left by an earlier test
        // would be read in place of the help database made below.
        stdfs::remove_all(fs::userDataFolder(kLibraryProgram));
        help_ = folder.file("Help_Основная.mdb");
        // The one row names only three columns: nomer comes from the counter, and Velichina,
        // Stand_Razmer and Razm stay NULL until a test fills them.
        testing::makeDatabase(
            help_, {"CREATE TABLE [Help_Узел] (nomer COUNTER, stroka TEXT(2), English TEXT(50), "
                    "Russu TEXT(50), Name TEXT(255), Help TEXT(130), HelpShiftF1 MEMO, Razm TEXT(255), "
                    "Velichina TEXT(50), Stand_Razmer TEXT(15))",
                    "INSERT INTO [Help_Узел] (English, Help, HelpShiftF1) VALUES ('geodz', "
                    "'Отметка', 'Геодезическая отметка узла')"});
        scheme_ = folder.file("scheme.mdb");
        // Of these six columns only nomer, geodz and name are offered for display; SHAPE, Kod_p
        // and x1 are skipped. Hence the three entries expected below.
        testing::makeDatabase(scheme_, {"CREATE TABLE [Узел] (nomer LONG, SHAPE LONGBINARY, Kod_p TEXT(6), "
                                        "geodz DOUBLE, name TEXT(20), x1 DOUBLE)"});
    }
    void TearDown() override { exportSession().reset(); }
    // The copy keeps the file name of the shipped database and differs only in its folder, so the
    // two must change together.
    std::string userCopy() const {
        return (fs::userDataFolder(kLibraryProgram) / "Help_Основная.mdb").string();
    }

    testing::Folder folder;
    std::string help_;
    std::string scheme_;
};

TEST(HelpTables, SystemFieldsWithoutRegardToCase) {
    for (const char* name : {"SHAPE", "shape", "Kod_p", "KOD_P", "coef_TEXT", "pr_videlen", "uzel2"})
        EXPECT_TRUE(isSystemField(name)) << name;
    // Whole names are compared: uzel and shape_len are ordinary fields although uzel2 and SHAPE
    // are not.
    for (const char* name : {"kod", "uzel", "shape_len", "geodz", ""})
        EXPECT_FALSE(isSystemField(name)) << name;
}

TEST_F(HelpTablesTest, TheCreationStatementMakesTheLayersTypesWithAShowColumn) {
    dao::Database db;
    db.open(scheme_);
    ensureHelpTable(db, "Help_Новая");
    const dao::TableDef def = db.tableDef("Help_Новая");
    // The ten columns of the fixture's help table plus show.
    ASSERT_EQ(def.fields.size(), 11u);
    EXPECT_EQ(def.field("nomer")->declaredType(), "COUNTER");
    EXPECT_EQ(def.field("stroka")->declaredType(), "TEXT(2)");
    EXPECT_EQ(def.field("HelpShiftF1")->declaredType(), "LONGTEXT");
    EXPECT_EQ(def.field("show")->declaredType(), "SHORT");
    // A closing bracket would end the quoted table name inside the statement, so such a name
    // throws before any SQL is made.
    EXPECT_THROW(helpTableCreateSql("Help_]x"), dao::DaoException);
}

TEST_F(HelpTablesTest, SavingTwiceLeavesOneRowWithANewNomerInTheUsersCopy) {
    const std::string shipped = bytesOf(help_);
    HelpRowText row;
    // No user's copy exists yet, so this read falls back to the shipped file.
    ASSERT_TRUE(loadHelpRowText(help_, "Help_Узел", "geodz", row));
    EXPECT_EQ(row.help, "Отметка");
    EXPECT_EQ(row.helpShiftF1, "Геодезическая отметка узла");
    // The trailing blanks are there to be dropped: the stored text ends at the last letter.
    row.help = "Отметка земли   ";
    ASSERT_TRUE(saveHelpRow(help_, "Help_Узел", row).written);
    const auto first =
        testing::rows(userCopy(), "SELECT nomer, Help FROM [Help_Узел] WHERE English = 'geodz'");
    ASSERT_EQ(first.size(), 1u);
    // A row comes back as its columns joined by bars. The nomer before the first bar is not known
    // in advance, so only the part from the bar on is compared.
    EXPECT_EQ(first[0].substr(first[0].find('|')), "|Отметка земли");
    ASSERT_TRUE(saveHelpRow(help_, "Help_Узел", row).written);
    const auto second = testing::rows(userCopy(), "SELECT nomer FROM [Help_Узел] WHERE English = 'geodz'");
    ASSERT_EQ(second.size(), 1u);
    // The second query selects nomer alone, so its whole row is set against the part of the first
    // before the bar. A different number shows that the save replaced the row instead of updating
    // it in place.
    EXPECT_NE(second[0], first[0].substr(0, first[0].find('|')));
    // The program folder's file is read no more and never written.
    EXPECT_TRUE(bytesOf(help_) == shipped);
    // The same call as at the start, with the shipped path, now answers from the user's copy.
    ASSERT_TRUE(loadHelpRowText(help_, "Help_Узел", "geodz", row));
    EXPECT_EQ(row.help, "Отметка земли");
}

TEST_F(HelpTablesTest, AnEditKeepsTheQuantityStoredUnitAndShowFlagOfTheRow) {
    // Written to the shipped file before the first save, so that the user's copy starts out with
    // both values.
    testing::execute(
        help_, "UPDATE [Help_Узел] SET Velichina = 'Длина', Stand_Razmer = 'м' WHERE English = 'geodz'");
    // This first save makes the user's copy and stores show = 0. The row save further down
    // replaces the row and has to carry that flag over.
    ASSERT_TRUE(saveFieldDisplay(help_, "Help_Узел", {{"geodz", "", false}}).written);
    HelpRowText row;
    ASSERT_TRUE(loadHelpRowText(help_, "Help_Узел", "geodz", row));
    row.help = "Отметка земли";
    row.razm = "м";
    ASSERT_TRUE(saveHelpRow(help_, "Help_Узел", row).written);
    // Help and Razm come from the edit; Velichina, Stand_Razmer and show come from the row it
    // replaced. A lost flag would read NULL or 1 here instead of 0.
    EXPECT_EQ(testing::rows(userCopy(), "SELECT Help, Razm, Velichina, Stand_Razmer, show FROM [Help_Узел] "
                                        "WHERE English = 'geodz'"),
              std::vector<std::string>{"Отметка земли|м|Длина|м|0"});
}

TEST_F(HelpTablesTest, NamesWithQuotesAreBoundAndABracketIsRefused) {
    HelpRowText row;
    row.english = "a'b\"c";
    row.help = "кавычки";
    // No database has this table yet: the save creates it, with the apostrophe in its name, before
    // writing the row.
    ASSERT_TRUE(saveHelpRow(help_, "Help_О'Нил", row).written);
    EXPECT_EQ(testing::rows(userCopy(), "SELECT English, Help FROM [Help_О'Нил]"),
              std::vector<std::string>{"a'b\"c|кавычки"});
    // Taken after the successful save, so the comparison below covers a copy that exists and has
    // content.
    const std::string before = bytesOf(userCopy());
    EXPECT_FALSE(saveHelpRow(help_, "Help_]; DROP TABLE [Help_Узел", row).written);
    EXPECT_TRUE(bytesOf(userCopy()) == before);
}

TEST_F(HelpTablesTest, NothingIsWrittenWithoutTheEditPermissionOrASource) {
    exportSession().isEdit = 0;
    HelpRowText row;
    row.english = "geodz";
    const HelpWrite refused = saveHelpRow(help_, "Help_Узел", row);
    EXPECT_FALSE(refused.written);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_FALSE(saveFieldDisplay(help_, "Help_Узел", {{"geodz", "", false}}).written);
    // The refusal comes before the copying: not even an unchanged user's copy is left behind.
    EXPECT_FALSE(stdfs::exists(userCopy()));

    // With the permission back, the missing source file is the only reason left for the next save
    // to fail.
    exportSession().isEdit = 1;
    EXPECT_FALSE(saveHelpRow(folder.file("Help_Нет.mdb"), "Help_Узел", row).written);
    // A missing help database shows nothing and lists fields without help.
    EXPECT_FALSE(loadHelpRowText(folder.file("Help_Нет.mdb"), "Help_Узел", "geodz", row));
    // The field list comes from the scheme database, so it is complete even when there is no help
    // to show beside it.
    const auto entries = fieldDisplayEntries(scheme_, "Узел", folder.file("Help_Нет.mdb"), "Help_Узел");
    EXPECT_EQ(entries.size(), 3u);
}

TEST_F(HelpTablesTest, AReadOnlyCopyIsNotWrittenAndKeepsItsBytes) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes read-only files";
    HelpRowText row;
    row.english = "geodz";
    // The first save makes the copy; only an existing file can then be set read-only.
    ASSERT_TRUE(saveHelpRow(help_, "Help_Узел", row).written);
    stdfs::permissions(userCopy(), stdfs::perms::owner_read);
    const std::string before = bytesOf(userCopy());
    row.help = "другое";
    EXPECT_FALSE(saveHelpRow(help_, "Help_Узел", row).written);
    // EXPECT_FALSE lets the test go on after a failure, so the write permission is restored in
    // either case.
    stdfs::permissions(userCopy(), stdfs::perms::owner_read | stdfs::perms::owner_write);
    EXPECT_TRUE(bytesOf(userCopy()) == before);
}

TEST_F(HelpTablesTest, FieldDisplaySkipsTechnicalColumnsAndWritesShowFlags) {
    // A help row for x1 does not bring the technical column into the list; it is there to show
    // that saving leaves such a row alone.
    testing::execute(help_, "INSERT INTO [Help_Узел] (English, Help) VALUES ('x1', 'Координата')");
    auto entries = fieldDisplayEntries(scheme_, "Узел", help_, "Help_Узел");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].field, "nomer");
    EXPECT_TRUE(entries[0].show);
    // nomer has no help row: it is still listed, shown, with an empty help text.
    EXPECT_EQ(entries[0].help, "");
    EXPECT_EQ(entries[1].field, "geodz");
    EXPECT_EQ(entries[1].help, "Отметка");
    // A shipped row has no show column: it is shown.
    EXPECT_TRUE(entries[1].show);
    EXPECT_EQ(entries[2].field, "name");

    entries[1].show = false;
    entries[2].show = false;
    ASSERT_TRUE(saveFieldDisplay(help_, "Help_Узел", entries).written);
    // geodz had a row, so only its flag changes and Name stays NULL. x1 was not among the entries
    // and keeps a NULL flag. nomer and name had no rows: they are added after the others, with the
    // field name as both Name and Help.
    EXPECT_EQ(testing::rows(userCopy(), "SELECT English, Name, Help, show FROM [Help_Узел] ORDER BY nomer"),
              (std::vector<std::string>{"geodz|NULL|Отметка|0", "x1|NULL|Координата|NULL",
                                        "nomer|nomer|nomer|1", "name|name|name|0"}));
    entries = fieldDisplayEntries(scheme_, "Узел", help_, "Help_Узел");
    EXPECT_TRUE(entries[0].show);
    EXPECT_FALSE(entries[1].show);
    EXPECT_FALSE(entries[2].show);
}

} // namespace
} // namespace pelta::dialogs
