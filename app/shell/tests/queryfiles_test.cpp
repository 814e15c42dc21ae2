// Query files and lists: a file read whole up to 1 MB and refused beyond;
// list lines of at most 254 characters, an empty line ending the list; code
// page 1251 read as UTF-8.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "app/shell/queryfiles.h"

namespace pelta::app {
namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(QueryFiles, AFileIsReadWholeUpToOneMegabyte) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    // Longer than the 10240 bytes an older reader kept: the tail still belongs to the statement.
    std::string statement = "SELECT * FROM [Узел] WHERE [uzel] IN (";
    while (statement.size() < 12000)
        statement += "\"ТК1\", ";
    statement += "\"П1\")\r\n";
    write(folder / "long.que", statement);
    std::string error;
    EXPECT_EQ(readQueryFile(folder / "long.que", error), statement);

    write(folder / "huge.que", std::string(kQueryFileLimit + 1, ' '));
    EXPECT_FALSE(readQueryFile(folder / "huge.que", error));
    EXPECT_NE(error.find("huge.que"), std::string::npos) << error;
    write(folder / "edge.que", std::string(kQueryFileLimit, ' '));
    EXPECT_TRUE(readQueryFile(folder / "edge.que", error));
    EXPECT_FALSE(readQueryFile(folder / "missing.que", error));
    EXPECT_NE(error.find("missing.que"), std::string::npos) << error;
}

TEST(QueryFiles, AListEndsAtItsFirstEmptyLineAndCutsLongLines) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const std::string name254 = std::string(250, 'q') + ".que";
    ASSERT_EQ(name254.size(), kQueryListLine);
    // A line of 300 Cyrillic characters: 254 of them, then the other 46 as the next line.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i)
        cyrillic += "ж";
    write(folder / "list.lst", name254 + "\r\n/abs/one.que\n" + cyrillic + "\n\nafter.que\n");
    std::string error;
    const auto files = readQueryList(folder / "list.lst", error);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 4u);
    EXPECT_EQ((*files)[0], folder / name254);
    EXPECT_EQ((*files)[1], std::filesystem::path("/abs/one.que"));
    std::string first254, rest46;
    for (int i = 0; i < 254; ++i)
        first254 += "ж";
    for (int i = 0; i < 46; ++i)
        rest46 += "ж";
    EXPECT_EQ((*files)[2], folder / first254);
    EXPECT_EQ((*files)[3], folder / rest46);
    EXPECT_FALSE(readQueryList(folder / "none.lst", error));
    EXPECT_NE(error.find("none.lst"), std::string::npos);
}

// Files saved by older tools are in code page 1251: they are read as the same
// Cyrillic text, a statement and a list alike.
TEST(QueryFiles, CodePage1251FilesReadAsTheirCyrillicText) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    // "Узел" and "узел" in code page 1251.
    write(folder / "old.que", "SELECT * FROM [\xD3\xE7\xE5\xEB]\r\n");
    std::string error;
    EXPECT_EQ(readQueryFile(folder / "old.que", error), "SELECT * FROM [Узел]\r\n");
    write(folder / "old.lst", "\xF3\xE7\xE5\xEB.que\r\n");
    const auto files = readQueryList(folder / "old.lst", error);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ((*files)[0], folder / "узел.que");
}

TEST(QueryFiles, TextsOfTheComposerAndTheSavedQuery) {
    EXPECT_EQ(withoutLineBreaks("SELECT *\r\nFROM [Узел]\nWHERE 1"), "SELECT *FROM [Узел]WHERE 1");
    EXPECT_EQ(composerStartQuery("/data/сеть.v2.mdb", "Узел"), "SELECT * FROM `/data/сеть.v2`.`Узел` `Узел`");
    EXPECT_EQ(schemeConnectionText("/data/a.mdb"), "DSN=База данных MS Access;DBQ=/data/a.mdb");
    EXPECT_TRUE(isSelectText("select * from [x]"));
    EXPECT_FALSE(isSelectText(" SELECT * FROM [x]"));
    EXPECT_FALSE(isSelectText("SELECT\t*"));
    QTemporaryDir dir;
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "saved.que";
    ASSERT_TRUE(writeQueryFile(path, ""));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    ASSERT_TRUE(writeQueryFile(path, "SELECT 1"));
    std::string error;
    EXPECT_EQ(readQueryFile(path, error), "SELECT 1");
    EXPECT_FALSE(writeQueryFile(std::filesystem::path(dir.path().toStdString()) / "no" / "x.que", "x"));
}

} // namespace
} // namespace pelta::app
