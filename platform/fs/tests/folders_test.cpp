/*
 * Checks the folder lookups against real files in temporary folders. One test runs a table of
 * requested names through the case-blind search; the other points the user data location at a
 * temporary folder and follows a data file from the program folder to the user's copy.
 */
#include "platform/fs/folders.h"
#include "platform/fs/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace pelta::fs;
namespace stdfs = std::filesystem;

namespace {

void touch(const stdfs::path& p) {
    stdfs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

} // namespace

TEST(Folders, FileNamesFoundWithoutRegardToCase) {
    TempFolder folder("fs-test");
    const stdfs::path root = folder.path();
    // "a.txt" and "A.TXT" must exist side by side, so the temporary folder has to be on a
    // case-sensitive file system.
    for (const char* name : {"Основная.mdb", "Help_Map.mdb", "pics/Узел.png", "ёлка.txt", "a.txt", "A.TXT"})
        touch(root / name);
    struct Case {
        const char* asked;
        const char* found; // nullptr: not found
    };
    // "A.txt" equals neither stored spelling, so byte order decides and "A.TXT" wins, as 'A' sorts
    // before 'a'. "елка.txt" finds nothing because Е and Ё are different letters.
    const Case cases[] = {
        {"Основная.mdb", "Основная.mdb"},
        {"основная.MDB", "Основная.mdb"},
        {"HELP_MAP.MDB", "Help_Map.mdb"},
        {"PICS/узел.PNG", "pics/Узел.png"},
        {"pics//УЗЕЛ.png", "pics/Узел.png"},
        {"ЁЛКА.TXT", "ёлка.txt"},
        {"елка.txt", nullptr},
        {"a.txt", "a.txt"},
        {"A.txt", "A.TXT"},
        {"Справочная.mdb", nullptr},
        {"pics", "pics"},
        {"", nullptr},
        {".", nullptr},
        {"../", nullptr},
        {"pics/../Основная.mdb", nullptr},
        {"/etc/passwd", nullptr},
    };
    for (const Case& c : cases) {
        const auto found = findNoCase(root, c.asked);
        if (!c.found)
            EXPECT_FALSE(found) << c.asked << " -> " << found.value_or("");
        else
            EXPECT_EQ(found.value_or(""), root / c.found) << c.asked;
    }
}

TEST(Folders, ProgramAndUserDataFolders) {
    // The folder of this test program.
    EXPECT_TRUE(stdfs::exists(programFolder() / "platform_fs_tests"));

    // The variable is set before the first userDataFolder call below and stays set for the rest of
    // the process.
    TempFolder home("fs-test");
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    EXPECT_EQ(userDataFolder("trelk"), home.path() / "Orvest LTD" / "trelk");
    EXPECT_FALSE(stdfs::exists(userDataFolder("trelk")));
    const stdfs::path made = makeUserDataFolder("trelk");
    EXPECT_TRUE(stdfs::is_directory(made));

    // A data file comes from the user's folder first, then from the program folder.
    EXPECT_EQ(locateDataFile("trelk", "PLATFORM_FS_TESTS").value_or(""),
              programFolder() / "platform_fs_tests");
    // Created only after the lookup above, which needs the user's folder empty to reach the
    // program folder. The different spelling shows that the result carries the name on disk, not
    // the one asked for.
    touch(made / "Platform_Fs_Tests");
    EXPECT_EQ(locateDataFile("trelk", "platform_fs_tests").value_or(""), made / "Platform_Fs_Tests");
    EXPECT_FALSE(locateDataFile("trelk", "no such file"));
}
