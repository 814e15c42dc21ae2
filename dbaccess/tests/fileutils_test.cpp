/*
 * Checks path splitting, right trimming, line reading and program file lookup against fixed
 * expected values. The path helpers are plain string functions and are run from tables of cases.
 * The trimming and reading tests pass a build policy on each call, because the same text gives a
 * different return value under different policies. The reading tests share a fixture that owns a
 * temporary stream, and successive reads continue from where the last one stopped. The lookup test
 * changes the program folder, which outlives the test body, and so resets it at the end.
 */
#include "dbaccess/fileutils.h"
#include "dbaccess/tests/programpolicies.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

using namespace pelta::dbaccess;
using namespace pelta::dbaccess::testing;

namespace {

// One input path with the expected result of each helper. The extension is expected without its
// dot and the parent without a trailing separator.
struct PathCase {
    const char* path;
    const char* parent;
    const char* name;
    const char* title;
    const char* withoutExt;
    const char* ext;
};

// Either slash kind separates folders and the last one decides: "mixed\\x/y.txt" has the parent
// "mixed\\x". A path without a separator comes back whole as its own parent, so a caller can't
// take a non-empty parent as proof of a folder. For "name." the extension is empty and both the
// title and the path without extension lose the dot.
TEST(PathSplitting, EachHelperOnTheSamePaths) {
    const PathCase cases[] = {
        // a dotted folder and a name without extension: nothing is an extension
        {"C:\\a.b\\c", "C:\\a.b", "c", "c", "C:\\a.b\\c", ""},
        {"C:\\Сети\\Район 1.mdb", "C:\\Сети", "Район 1.mdb", "Район 1", "C:\\Сети\\Район 1", "mdb"},
        {"/home/u/a.b/scheme.v2.mdb", "/home/u/a.b", "scheme.v2.mdb", "scheme.v2", "/home/u/a.b/scheme.v2",
         "mdb"},
        {"dir/only/slashes", "dir/only", "slashes", "slashes", "dir/only/slashes", ""},
        {"mixed\\x/y.txt", "mixed\\x", "y.txt", "y", "mixed\\x/y", "txt"},
        {"plain", "plain", "plain", "plain", "plain", ""},
        {"name.", "name.", "name.", "name", "name", ""},
        {"", "", "", "", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(getParentFolder(c.path), c.parent);
        EXPECT_EQ(getFileName(c.path), c.name);
        EXPECT_EQ(getFileTitle(c.path), c.title);
        EXPECT_EQ(removeExtension(c.path), c.withoutExt);
        EXPECT_EQ(getFileExt(c.path), c.ext);
    }
    EXPECT_EQ(getFileTitleUnderscored("/x/Район 1 юг.mdb"), "Район_1_юг");
}

// Two leading backslashes mark a network path, and the first of them is replaced by N. One
// backslash alone is too short for that and stays as it is.
TEST(PathSplitting, ProfileSectionMarksNetworkPaths) {
    EXPECT_EQ(profileSectionOfPath("\\\\server\\share\\a.mdb"), "N\\server\\share\\a.mdb");
    EXPECT_EQ(profileSectionOfPath("C:\\data\\a.mdb"), "C:\\data\\a.mdb");
    EXPECT_EQ(profileSectionOfPath("/home/u/a.mdb"), "/home/u/a.mdb");
    EXPECT_EQ(profileSectionOfPath("\\"), "\\");
}

// The windowed policy returns an index in characters, not bytes: "Узел 1" has six characters and
// gives 5. A text of blanks gives -1, but an empty one gives 0.
TEST(TrimRight, ReturnsIndexOfLastKeptCharacterInPelta) {
    struct Case {
        const char* in;
        const char* out;
        int index;
    };
    const Case cases[] = {
        {"abc  ", "abc", 2}, {"   ", "", -1}, {"", "", 0}, {"Узел 1 ", "Узел 1", 5}, {"a b", "a b", 2},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(trimRight(s, windowedPolicy()), c.index) << c.in;
        EXPECT_EQ(s, c.out);
        std::string t = c.in;
        // The engine policy trims the same way but returns 0 for all these inputs, so its result
        // says nothing about the length.
        EXPECT_EQ(trimRight(t, enginePolicy()), 0);
        EXPECT_EQ(t, c.out);
    }
}

class ReadLineTest : public ::testing::Test {
protected:
    // The returned stream belongs to the fixture, and a second call replaces it, so an earlier
    // pointer must not be used afterwards. The rewind is required between writing and reading one
    // stream.
    std::FILE* open(const std::string& content) {
        file.reset(std::tmpfile());
        std::fwrite(content.data(), 1, content.size(), file.get());
        std::rewind(file.get());
        return file.get();
    }
    FilePtr file;
};

// With size 5 a call keeps four characters, and the fifth, 'e', is consumed and lost, so the next
// call starts at 'f'.
TEST_F(ReadLineTest, LongLineLosesTheSizethCharacter) {
    std::FILE* f = open("abcdefg\nxy");
    std::string line;
    EXPECT_EQ(readLine(line, 5, f, windowedPolicy()), 4);
    EXPECT_EQ(line, "abcd");
    EXPECT_EQ(readLine(line, 5, f, windowedPolicy()), 2);
    EXPECT_EQ(line, "fg");
    EXPECT_EQ(readLine(line, 5, f, windowedPolicy()), 2);
    EXPECT_EQ(line, "xy");
    EXPECT_EQ(readLine(line, 5, f, windowedPolicy()), 0);
    EXPECT_EQ(line, "");
}

TEST_F(ReadLineTest, StopsAtNulAndDropsCarriageReturn) {
    // The explicit length 7 is needed, since a plain literal would end at the NUL and lose "cd".
    std::FILE* f = open(std::string("ab\0cd\r\n", 7));
    std::string line;
    EXPECT_EQ(readLine(line, 100, f, windowedPolicy()), 2);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(readLine(line, 100, f, windowedPolicy()), 2);
    EXPECT_EQ(line, "cd");
}

// Both the result and the size limit count characters. With size 3 "Ёж" is kept, "и" is dropped
// and the next call gives "кX".
TEST_F(ReadLineTest, CountsCharactersNotBytes) {
    std::FILE* f = open("Узел№5\n");
    std::string line;
    EXPECT_EQ(readLine(line, 100, f, windowedPolicy()), 6);
    EXPECT_EQ(line, "Узел№5");
    f = open("ЁжикX");
    EXPECT_EQ(readLine(line, 3, f, windowedPolicy()), 2);
    EXPECT_EQ(line, "Ёж");
    EXPECT_EQ(readLine(line, 3, f, windowedPolicy()), 2);
    EXPECT_EQ(line, "кX");
}

// Here the result is a character code, not a length. The last call returns EOF although the line
// holds "fg", so a caller that stops on EOF before looking at the line loses the final text.
TEST_F(ReadLineTest, ConsoleBuildsReturnTheLastCharacterRead) {
    std::FILE* f = open("ab\ncdefg");
    std::string line;
    const BuildPolicy trelk = enginePolicy();
    EXPECT_EQ(readLine(line, 10, f, trelk), '\n');
    EXPECT_EQ(readLine(line, 3, f, trelk), 'e');
    EXPECT_EQ(line, "cd");
    EXPECT_EQ(readLine(line, 10, f, trelk), EOF);
    EXPECT_EQ(line, "fg");
}

TEST(ProgramFiles, FoundWithoutRegardToCase) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directories(root + "/Excel/SQL");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(root + "/Excel/SQL/Температуры.sql") << "select 1\n";
    setProgramFolder(root);
    EXPECT_EQ(getProgramFolder(), root + "/");
    // The result carries the spelling found on disk, with backslashes accepted as separators and
    // Cyrillic letters matched without regard to case.
    EXPECT_EQ(programFilePath("excel\\sql\\температуры.SQL"), root + "/Excel/SQL/Температуры.sql");
    FilePtr f = openProgramFile("EXCEL/sql/Температуры.sql", "r");
    ASSERT_TRUE(f);
    std::string line;
    readLine(line, 100, f.get(), windowedPolicy());
    EXPECT_EQ(line, "select 1");
    EXPECT_FALSE(openProgramFile("missing.txt", "r"));
    EXPECT_TRUE(fileExists(root + "/Excel"));
    EXPECT_FALSE(fileExists(root + "/nothing"));
    // An empty folder drops the explicit setting. Without this reset later code in the process
    // would keep a folder that is deleted together with `dir`.
    setProgramFolder("");
    EXPECT_NE(getProgramFolder(), root + "/");
    EXPECT_EQ(getProgramFolder().back(), '/');
}

} // namespace
