// Rebuilding a scheme database on the template.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "model/templatecopy.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/database.h"

namespace pelta::model {
namespace {

namespace stdfs = std::filesystem;
using testing::SchemeFixture;

// Each test gets its own temporary folder with a copy of the template, so a rebuild that writes
// into the template cannot touch the file in the program directory. SetUp leaves the source
// closed; a test that dumps it has to reopen it first.
class TemplateCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.path().toStdString();
        templateFile = folder + "/Основная.mdb";
        stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / "Основная.mdb", templateFile);
        source.addNode("Узел", "1", "A", " ", 1, 1);
        source.addNode("Узел", "1", "B", " ", 2, 2);
        // A table with a row that the template lacks, which the rebuild has to report in leftOut.
        source.addTable("Лишняя", {{"code", "LONG"}});
        source.exec("INSERT INTO [Лишняя] ([code]) VALUES (1)");
        // The opposite case: the template has this table and the source does not, so its rows in
        // the new file can come only from the template.
        source.db().deleteTable("Организация");
        source.close();
    }
    // Opens a connection of its own for each call and lets it go on return. The query has no ORDER
    // BY, so comparing with {"A", "B"} relies on rows coming back as they were inserted.
    std::vector<std::string> column(const std::string& path, const std::string& table,
                                    const std::string& field) {
        dao::Database db;
        db.open(path);
        std::vector<std::string> values;
        dao::Recordset rs(db);
        rs.open(dao::SqlText("SELECT ").field(field).sql(" FROM ").table(table), dao::RecordsetType::Snapshot,
                dao::ReadOnly);
        for (; !rs.isEOF(); rs.moveNext())
            values.push_back(rs.value(0).toText());
        return values;
    }
    QTemporaryDir dir;
    std::string folder, templateFile;
    SchemeFixture source;
};

TEST_F(TemplateCopyTest, TheNewFileHoldsTheSourceRowsAndListsTablesTheTemplateLacks) {
    const std::string target = folder + "/Новая.mdb";
    // A stale journal beside an old file of that name must not come back.
    { std::ofstream(target) << "old"; }
    { std::ofstream(target + "-journal") << "stale journal"; }
    // The template is named in lower case while the copy on disk starts with a capital, so on a
    // case-sensitive file system the lookup has to ignore case.
    const DatabaseRebuild rebuild = createEmptyDatabaseCopy(folder + "/основная.mdb", source.path(), target);
    ASSERT_TRUE(rebuild.rebuilt) << rebuild.error;
    ASSERT_EQ(rebuild.leftOut.size(), 1u);
    // rfind with position 0 is a "starts with" test: the table name and colon are fixed, the
    // reason after them is free.
    EXPECT_EQ(rebuild.leftOut[0].rfind("Лишняя: ", 0), 0u);
    EXPECT_FALSE(stdfs::exists(target + "-journal"));
    EXPECT_EQ(column(target, "Узел", "uzel"), (std::vector<std::string>{"A", "B"}));
    // The template's organisation row stays where the source has no such table.
    EXPECT_EQ(column(target, "Организация", "nomer_owner").size(),
              column(templateFile, "Организация", "nomer_owner").size());
    EXPECT_FALSE(column(target, "Организация", "nomer_owner").empty());
    dao::Database rebuilt;
    rebuilt.open(target);
    EXPECT_FALSE(rebuilt.tableExists("Лишняя"));
}

TEST_F(TemplateCopyTest, TheTemplateAsNewFileIsWrittenInPlaceAndTheSourceIsNeverReplaced) {
    struct stat before {};
    ASSERT_EQ(::stat(templateFile.c_str(), &before), 0);
    const DatabaseRebuild inPlace = createEmptyDatabaseCopy(templateFile, source.path(), templateFile);
    ASSERT_TRUE(inPlace.rebuilt) << inPlace.error;
    struct stat after {};
    ASSERT_EQ(::stat(templateFile.c_str(), &after), 0);
    // The inode identifies the file itself, so it tells a write into the existing file from
    // another file put under the same name.
    EXPECT_EQ(after.st_ino, before.st_ino); // written, not copied over
    EXPECT_EQ(column(templateFile, "Узел", "uzel"), (std::vector<std::string>{"A", "B"}));
    // The same file under another spelling is the template too.
    const DatabaseRebuild respelt =
        createEmptyDatabaseCopy(templateFile, source.path(), folder + "/./Основная.mdb");
    // Comparing the two paths as plain strings would miss this match.
    ASSERT_TRUE(respelt.rebuilt) << respelt.error;
    ASSERT_EQ(::stat(templateFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    source.reopen();
    const std::string dump = source.dump();
    source.close();
    const DatabaseRebuild refused = createEmptyDatabaseCopy(templateFile, source.path(), source.path());
    EXPECT_FALSE(refused.rebuilt);
    EXPECT_NE(refused.error.find("не может заменить"), std::string::npos) << refused.error;
    source.reopen();
    // The refusal must come before the source is altered, hence the full dump.
    EXPECT_EQ(source.dump(), dump);

    // A missing template is reported through the result and not thrown.
    EXPECT_FALSE(createEmptyDatabaseCopy(folder + "/нет.mdb", source.path(), folder + "/x.mdb").rebuilt);
}

} // namespace
} // namespace pelta::model
