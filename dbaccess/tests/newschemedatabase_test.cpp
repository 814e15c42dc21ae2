// The one routine that makes a new scheme database from the template under a
// temporary name and renames it over the final file: the replaced file's
// journal files go with it, nothing is left without commit, bad final paths
// and a missing template are refused.

#include "dbaccess/newschemedatabase.h"
#include "platform/fs/filereplace.h"
#include "platform/fs/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pelta::dbaccess {
namespace {

namespace stdfs = std::filesystem;

// The fixture starts a test with a private folder that holds just template.mdb, so names() can be
// compared with an exact list.
class NewSchemeDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { write(dir_ / "template.mdb", "template bytes"); }

    // The stream is a temporary that closes at the end of the statement, so the bytes can be read
    // back on the next line. An existing file is truncated.
    static void write(const stdfs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // A file that is missing reads as an empty string, so comparing with non-empty text also
    // checks that the file exists.
    static std::string read(const stdfs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Sorted because directory iteration has no defined order. Subfolders are listed too.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : stdfs::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Must stay above dir_, which is initialised from it.
    fs::TempFolder folder_{"newdb-"};
    const stdfs::path dir_ = folder_.path();
};

TEST_F(NewSchemeDatabaseTest, CommitReplacesTheFileAndItsJournals) {
    write(dir_ / "x.mdb", "old");
    // Going by the library's own suffix list keeps this test in step when a suffix is added there.
    for (const char* suffix : fs::DatabaseSideSuffixes)
        write(dir_ / (std::string("x.mdb") + suffix), "stale");
    {
        // The inner block destroys the object before the checks, so they see the folder as it
        // stays after both commit and destruction.
        NewSchemeDatabase db(dir_ / "x.mdb", dir_ / "template.mdb", "prog");
        EXPECT_NE(db.path().parent_path(), dir_) << "written in the private run folder";
        EXPECT_EQ(read(db.path()), "template bytes");
        write(db.path(), "new database");
        db.commit();
    }
    EXPECT_EQ(read(dir_ / "x.mdb"), "new database");
    EXPECT_EQ(names(), (std::vector<std::string>{"template.mdb", "x.mdb"}));
}

TEST_F(NewSchemeDatabaseTest, WithoutCommitNothingChanges) {
    write(dir_ / "x.mdb", "old");
    write(dir_ / "x.mdb-wal", "its wal");
    {
        NewSchemeDatabase db(dir_ / "x.mdb", dir_ / "template.mdb", "prog");
        write(db.path(), "half written");
    }
    EXPECT_EQ(read(dir_ / "x.mdb"), "old");
    EXPECT_EQ(read(dir_ / "x.mdb-wal"), "its wal");
    EXPECT_EQ(names(), (std::vector<std::string>{"template.mdb", "x.mdb", "x.mdb-wal"}));
}

TEST_F(NewSchemeDatabaseTest, BadPathsAndAMissingTemplateAreRefused) {
    // A folder with a database's name exists, yet is not a regular file.
    stdfs::create_directory(dir_ / "folder.mdb");
    struct Case {
        stdfs::path finalPath;
        stdfs::path templatePath;
        const char* message;
    };
    // The path dir_ / "" ends in a separator and so has no file name. The last two rows pair a
    // good final path with a bad template.
    const std::vector<Case> cases = {
        {dir_ / ".mdb", dir_ / "template.mdb", "Недопустимое имя выходного файла"},
        {dir_ / "", dir_ / "template.mdb", "Недопустимое имя выходного файла"},
        {dir_ / "missing" / "x.mdb", dir_ / "template.mdb", "Нет папки"},
        {dir_ / "folder.mdb", dir_ / "template.mdb", "не является обычным файлом"},
        {dir_ / "x.mdb", dir_ / "absent.mdb", "absent.mdb"},
        {dir_ / "x.mdb", dir_, "не является обычным файлом"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finalPath.string());
        try {
            NewSchemeDatabase db(c.finalPath, c.templatePath, "prog");
            ADD_FAILURE() << "accepted";
        } catch (const NewDatabaseError& e) {
            // Looks for a fragment only, so the rest of the wording may change.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // A refusal must leave nothing behind: neither x.mdb nor the folder "missing" may appear.
        EXPECT_EQ(names(), (std::vector<std::string>{"folder.mdb", "template.mdb"}));
    }
}

} // namespace
} // namespace pelta::dbaccess
