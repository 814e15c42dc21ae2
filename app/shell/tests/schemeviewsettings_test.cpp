/*
 * Checks how the view settings of a scheme travel to and from a profile file, and which rights
 * then allow a mode, an edit or a table. Each profile test has its own file in a temporary folder,
 * writes some texts, and expects missing or unusable ones to be replaced by a default or by the
 * current value. Values that belong to one database sit in a section derived from its path. The
 * permission tests need no profile and run through tables of cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/schemeviewsettings.h"
#include "app/shell/userrights.h"
#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"

namespace pelta::app {
namespace {

// Members are initialised in the order of declaration, and each needs the one before it: the path
// is built from the folder and the profile is opened at the path. Reordering them would use a
// member before it exists.
struct ProfileFile {
    fs::TempFolder folder{"viewsettings"};
    std::string path = (folder.path() / "pelta.ini").string();
    profile::Profile profile = profile::Profile::atFile(path);
    // Gives the text on disk. The profile is synced first, since the file is read through a
    // separate stream that sees only what has been written out.
    std::string text() {
        profile.sync();
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST(SchemeViewSettings, AnEmptyProfileGivesEveryDefault) {
    ProfileFile file;
    SchemeViewShared shared;
    SchemeViewSwitches s;
    // The flag says whether the user has the right to the full mode; the later call with false
    // shows what changes without it.
    readSchemeViewSettings(file.profile, true, shared, s);
    EXPECT_EQ(shared.menuMode, 1);
    EXPECT_EQ(shared.isMas, 0);
    EXPECT_EQ(shared.masPic, 1500.0);
    EXPECT_EQ(shared.masPodp, 5000.0);
    EXPECT_EQ(s.isPodp, 1);
    EXPECT_EQ(s.isRezhim, 1);
    EXPECT_EQ(s.isPodpPO, 0);
    EXPECT_EQ(s.isPodpRes, 0);
    EXPECT_EQ(s.isPribor, 1);
    EXPECT_EQ(s.isPicture, 0);
    EXPECT_EQ(s.isGeobaza, 1);
    EXPECT_EQ(s.isPeltaInf, 0);
    EXPECT_EQ(s.isVelmo, 1);
    EXPECT_EQ(s.isGeoGeodez, 1);
    EXPECT_EQ(s.isNaprDav, 1);
    // Holds while no info switch is on; the next test turns on IsInfo7 alone and expects false.
    EXPECT_TRUE(s.noInfoSwitch());
    EXPECT_EQ(s.backgroundColour, 16777215);
    EXPECT_EQ(s.rasterFolder, "BMP");
    EXPECT_EQ(s.ring, 1.0);
    EXPECT_EQ(s.ringColour, 16777215);
    EXPECT_EQ(s.timeoutSeconds, 1);
    EXPECT_EQ(mapCacheFolder(file.profile, "/home/u/.local/share"), "/home/u/.local/share");
    // Without the right the default mode is the minimum one.
    readSchemeViewSettings(file.profile, false, shared, s);
    EXPECT_EQ(shared.menuMode, 2);
}

TEST(SchemeViewSettings, RegimeFollowsLabelsAndBadTextsFallBack) {
    ProfileFile file;
    // IsRezhim is not written, so its default is taken from the IsPodp value read before it.
    // Reading the two in the other order would lose this link.
    file.profile.writeInt("Settings", "IsPodp", 0);
    file.profile.writeString("Settings", "ring", "");
    file.profile.writeString("Settings", "timeout", "-5");
    // A text that is no number gives the default 1500 here, while the empty ring above is read as
    // 0 and not as its default 1.
    file.profile.writeString("Settings", "MasPic", "abc");
    file.profile.writeString("Settings", "MasPodp", "2500.5");
    file.profile.writeInt("Settings", "IsInfo7", 1);
    SchemeViewShared shared;
    SchemeViewSwitches s;
    readSchemeViewSettings(file.profile, true, shared, s);
    EXPECT_EQ(s.isPodp, 0);
    EXPECT_EQ(s.isRezhim, 0); // the value IsPodp had just before
    EXPECT_EQ(s.ring, 0.0);   // atof of an empty text
    EXPECT_EQ(s.timeoutSeconds, 1);
    EXPECT_EQ(shared.masPic, 1500.0);
    EXPECT_EQ(shared.masPodp, 2500.5);
    EXPECT_FALSE(s.noInfoSwitch());
    // Zero is raised to one second, just as -5 was, so the refresh interval cannot become zero.
    file.profile.writeInt("Settings", "timeout", 0);
    readSchemeViewSettings(file.profile, true, shared, s);
    EXPECT_EQ(s.timeoutSeconds, 1);
    // The longest refresh the timer's milliseconds hold.
    file.profile.writeInt("Settings", "timeout", 2147484);
    readSchemeViewSettings(file.profile, true, shared, s);
    // 2147483 s is 2147483000 ms and fits a signed 32-bit integer, whose largest value is
    // 2147483647. One second more, 2147484000 ms, would overflow, so the value is cut.
    EXPECT_EQ(s.timeoutSeconds, 2147483);
}

TEST(SchemeViewSettings, AFullModeWrittenByAnAdministratorIsMinimumForAUserWithoutTheRight) {
    ProfileFile file;
    SchemeViewShared shared;
    SchemeViewSwitches s;
    readSchemeViewSettings(file.profile, true, shared, s);
    writeSchemeViewSettings(file.profile, shared, s);
    // The full mode is stored as 1. The lowering to 2 happens on reading, so the same file gives
    // each user the mode that fits the right passed in.
    EXPECT_EQ(file.profile.getInt("Settings", "idMenu", 0), 1);
    readSchemeViewSettings(file.profile, false, shared, s);
    EXPECT_EQ(shared.menuMode, 2);
    // Mode 4 is passed on unchanged even without the right, so the lowering is not applied to
    // every stored mode.
    file.profile.writeInt("Settings", "idMenu", 4);
    readSchemeViewSettings(file.profile, false, shared, s);
    EXPECT_EQ(shared.menuMode, 4);
}

TEST(SchemeViewSettings, MasThatIsNotPositiveGives500) {
    ProfileFile file;
    SchemeDatabaseValues current;
    current.mas = 2000;
    current.originX = 12.5;
    current.originY = -3;
    const std::string db = "/data/a.mdb";
    // With nothing stored the current value 2000 is kept. This differs from a stored text that is
    // not a positive number, which gives the fixed 500 in the loop below.
    EXPECT_EQ(readDatabaseValues(file.profile, db, current).mas, 2000.0);
    for (const char* text : {"0", "-3", "abc", ""}) {
        file.profile.writeString(db, "mas", text);
        EXPECT_EQ(readDatabaseValues(file.profile, db, current).mas, 500.0) << text;
    }
    file.profile.writeString(db, "mas", "1234.5");
    // An origin is treated differently from mas: an unusable text keeps the current coordinate
    // instead of giving a fixed number.
    file.profile.writeString(db, "m_bx", "x");
    file.profile.writeString(db, "m_by", "77");
    const SchemeDatabaseValues read = readDatabaseValues(file.profile, db, current);
    EXPECT_EQ(read.mas, 1234.5);
    EXPECT_EQ(read.originX, 12.5); // "x" leaves the current origin
    EXPECT_EQ(read.originY, 77.0);
}

TEST(SchemeViewSettings, ANetworkPathKeepsItsSectionAndNoPasswordIsWritten) {
    ProfileFile file;
    const std::string db = "\\\\server\\share\\a.mdb";
    // Without the C++ escapes the path begins with two backslashes, and the section begins with N
    // and one. The first backslash is replaced, so the name keeps its length and the rest of the
    // path.
    EXPECT_EQ(databaseSection(db), "N\\server\\share\\a.mdb");
    SchemeDatabaseValues values;
    values.mas = 750;
    values.originX = 1.25;
    // A coordinate this large checks that the text form of a number loses nothing on the way to
    // the file and back.
    values.originY = 1e7;
    values.picture = "/pics/plan.bmp";
    writeDatabaseValues(file.profile, db, values);
    // The section name is built here by hand, while the read at the end passes the plain path.
    // Both must meet in the same section, so readDatabaseValues has to derive the name itself.
    file.profile.writeString(databaseSection("/a/b\\c/d.mdb"), "mas", "321");
    const std::string text = file.text();
    EXPECT_EQ(text.find("Password"), std::string::npos) << text;
    // Opens the file anew so that the values come from disk and not from memory. This relies on
    // text() above having synced the profile first.
    file.profile = profile::Profile::atFile(file.path);
    const SchemeDatabaseValues read = readDatabaseValues(file.profile, db, {});
    EXPECT_EQ(read.mas, 750.0);
    EXPECT_EQ(read.originX, 1.25);
    EXPECT_EQ(read.originY, 1e7);
    EXPECT_EQ(read.picture, "/pics/plan.bmp");
    EXPECT_EQ(readDatabaseValues(file.profile, "/a/b\\c/d.mdb", {}).mas, 321.0);
}

TEST(SchemeViewSettings, AdditionalSchemeListsShrinkWithoutLosingEntries) {
    ProfileFile file;
    const std::string db = "/data/own.mdb";
    writeAdditionalSchemes(file.profile, db, {"/a.mdb", "/b.mdb", "/c.mdb"});
    // The shorter list takes the first place and sets the count to 1. Entries 1 and 2 of the
    // longer list stay in the file beyond the count, where reading does not reach them.
    writeAdditionalSchemes(file.profile, db, {"/x.mdb"});
    EXPECT_EQ(readAdditionalSchemes(file.profile, db), std::vector<std::string>{"/x.mdb"});
    EXPECT_EQ(file.profile.getInt(db, "NDop", -1), 1);
    EXPECT_EQ(file.profile.getString(db, "Dop 1"), "/b.mdb");
    EXPECT_EQ(file.profile.getString(db, "Dop 2"), "/c.mdb");
    // A count larger than the entries reads those that exist; a negative one none.
    file.profile.writeInt(db, "NDop", 7);
    // The entries found are /x.mdb from the second write and /b.mdb and /c.mdb left from the
    // first, so a count of 7 gives three.
    EXPECT_EQ(readAdditionalSchemes(file.profile, db).size(), 3u);
    file.profile.writeInt(db, "NDop", -2);
    EXPECT_TRUE(readAdditionalSchemes(file.profile, db).empty());
}

TEST(SchemeViewSettings, SameFileFollowsLinksAndRelativePaths) {
    fs::TempFolder folder{"samefile"};
    const auto own = folder.path() / "own.mdb";
    // The stream is a temporary that closes at the end of the statement, so the file exists and is
    // complete before the link to it is made.
    std::ofstream(own) << "x";
    std::ofstream(folder.path() / "other.mdb") << "x";
    std::filesystem::create_symlink(own, folder.path() / "link.mdb");
    // Worked out from the current folder, so the test holds wherever it is started.
    const auto relative = std::filesystem::relative(own, std::filesystem::current_path());
    EXPECT_TRUE(sameFile(own.string(), (folder.path() / "link.mdb").string()));
    EXPECT_TRUE(sameFile(own.string(), relative.string()));
    EXPECT_TRUE(sameFile(own.string(), (folder.path() / "." / "own.mdb").string()));
    EXPECT_FALSE(sameFile(own.string(), (folder.path() / "other.mdb").string()));
    // A file that does not exist is the same as no other, and two empty paths are not the same
    // file although their texts are equal.
    EXPECT_FALSE(sameFile(own.string(), (folder.path() / "missing.mdb").string()));
    EXPECT_FALSE(sameFile("", ""));
}

// Asking for a mode: (user rights, file right, read-only) decide.
TEST(SchemeViewPermissions, MenuModeStepByRightsAndFile) {
    // The fields stand in the order in which menuModeStep takes them. A fileRight of 1 is a
    // working file and 0 a file of the mode group, as the groups of cases below show.
    struct Case {
        int mode;
        bool readOnly;
        int fileRight;
        bool administrator;
        bool modeGroup;
        MenuModeStep step;
    };
    using enum MenuModeStep;
    // For mode 1 on a read-only file the right is matched with the file: administrator with 1 or
    // mode group with 0 switches, a crossed pair asks for a copy. A user with both rights on a 0
    // file is asked too, so there the administrator's right weighs more than the group's.
    const Case cases[] = {
        // "Просмотр схемы" is never refused nor asked.
        {2, true, 0, false, false, Switch},
        {2, true, 1, true, true, Switch},
        // A writable scheme switches for anyone (the command checks the login first).
        {1, false, 1, false, false, Switch},
        // Read-only: no rights are refused.
        {1, true, 1, false, false, Refuse},
        {1, true, 0, false, false, Refuse},
        // The mode group on a working file, the administrator on a mode-group file: a copy.
        {1, true, 1, false, true, AskCopy},
        {1, true, 0, true, false, AskCopy},
        {1, true, 0, true, true, AskCopy},
        // The administrator on a working file switches without the question.
        {1, true, 1, true, false, Switch},
        // The mode group on a mode-group file switches too.
        {1, true, 0, false, true, Switch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menuModeStep(c.mode, c.readOnly, c.fileRight, c.administrator, c.modeGroup), c.step)
            << c.mode << c.readOnly << c.fileRight << c.administrator << c.modeGroup;
}

TEST(SchemeViewPermissions, ReadOnlyModeAndRights) {
    struct Case {
        bool readOnly;
        int mode;
        bool edit;
        bool registry;
    };
    // Editing needs a writable scheme in mode 1. The registry also opens in modes 3 and 4, mode 2
    // allows neither, and a read-only scheme refuses both in each of the four modes.
    const Case cases[] = {
        {false, 1, true, true},  {false, 2, false, false}, {false, 3, false, true}, {false, 4, false, true},
        {true, 1, false, false}, {true, 2, false, false},  {true, 3, false, false}, {true, 4, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canEdit(c.readOnly, c.mode), c.edit) << c.readOnly << " " << c.mode;
        EXPECT_EQ(canEditInRegistry(c.readOnly, c.mode), c.registry) << c.readOnly << " " << c.mode;
    }
    // Rights word: acts granted when bit 3 is clear, geobase when bit 2 is clear.
    struct Rights {
        int word;
        bool acts;
        bool geobase;
    };
    // Bits are counted from zero, so 4 sets bit 2 and takes away geobase, 8 sets bit 3 and takes
    // away acts, and 12 takes away both. A set bit removes a right, so the word 0 grants the most.
    for (const Rights r :
         {Rights{0, true, true}, Rights{4, true, false}, Rights{8, false, true}, Rights{12, false, false}}) {
        UserSession session;
        session.logIn("u", r.word);
        for (const char* table : {"Акт", "АКТ", "Акты_раздела"})
            EXPECT_EQ(hasTableRight(table, session), r.acts) << table << r.word;
        // The match depends on case: "акт" in small letters does not count as an act and falls
        // under the geobase right, as do an empty name and other tables.
        for (const char* table : {"акт", "", "Здания"})
            EXPECT_EQ(hasTableRight(table, session), r.geobase) << table << r.word;
    }
}

} // namespace
} // namespace pelta::app
