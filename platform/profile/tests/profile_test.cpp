/*
 * Checks that profile entries survive the INI file under awkward names and values, that numbers
 * follow atoi, and that a damaged file stays untouched. Most tests work on one INI file in a
 * temporary folder, written either through Profile or as raw text, and then look at it through
 * Profile, QSettings or its bytes. The last test points the user's settings folder at the
 * temporary one to reach profiles by program name.
 */
#include "platform/profile/profile.h"

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using pelta::profile::Profile;

namespace {

// Each test gets its own folder, deleted with the fixture, so no test sees another's file.
class ProfileTest : public ::testing::Test {
protected:
    std::string iniPath() const { return (dir.path() + "/test.ini").toStdString(); }
    std::string fileText() const {
        std::ifstream in(iniPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The stream closes on return, so the text is in the file before a Profile opens it.
    void writeFile(const std::string& text) const {
        std::ofstream out(iniPath(), std::ios::binary);
        out << text;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ProfileTest, RoundTripThroughTheFileWithPathNamedSections) {
    struct Case {
        std::string section, entry, value;
    };
    // The names "a/b", "a\b" and "a%2Fb" would collide if the percent sign were not encoded as
    // well. Other rows try a section called General, which INI files of QSettings treat specially,
    // an empty value, and values with commas, quotes and outer blanks that need escaping.
    const Case cases[] = {
        {"Settings", "PS_FILE", "/home/user/Сети/PS.mdb"},
        {"/home/user/Сети/Район 1.mdb", "Password", "секрет"},
        {"/home/user/Сети/Район 1.mdb", "hide_tn", "1"},
        {"N\\server\\share\\Сеть.mdb", "Password", "x"},
        {"C:\\Сети\\Сеть", "hide_num", ""},
        {"a/b", "k", "slash"},
        {"a\\b", "k", "backslash"},
        {"a%2Fb", "k", "percent"},
        {"General", "K", "general section"},
        {"Settings", "Geobaza 0", "/карты/a.geo, /карты/b.geo"},
        {"Settings", "path/entry", "entry with a slash"},
        {"Settings", "odd", "  @spaces; = # \"quoted\"  "},
        {"Font Pelta 2", "FaceName", "Arial"},
    };
    {
        // The writing profile is synced and destroyed before a new one reads.
        Profile p = Profile::atFile(iniPath());
        for (const Case& c : cases)
            p.writeString(c.section, c.entry, c.value);
        p.sync();
        EXPECT_EQ(p.lastError(), "");
    }
    Profile p = Profile::atFile(iniPath());
    for (const Case& c : cases) {
        EXPECT_TRUE(p.contains(c.section, c.entry)) << c.section << " / " << c.entry;
        // The default differs from each stored value, so the empty text of hide_num must come back
        // as empty and not as absent.
        EXPECT_EQ(p.getString(c.section, c.entry, "missing"), c.value) << c.section << " / " << c.entry;
    }
    // Case is kept as written: another case is another entry.
    EXPECT_EQ(p.getString("Settings", "ps_file", "missing"), "missing");

    // No section nests another: every group of the file is a top-level one
    // with entries only.
    QSettings raw(QString::fromStdString(iniPath()), QSettings::IniFormat);
    const QStringList groups = raw.childGroups();
    // The thirteen cases use nine different sections, as Settings occurs four times and the path
    // of one database twice.
    EXPECT_EQ(groups.size(), 9) << groups.join(" | ").toStdString();
    for (const QString& g : groups) {
        raw.beginGroup(g);
        EXPECT_TRUE(raw.childGroups().isEmpty()) << g.toStdString();
        // Without this the next group would be looked up inside the current one.
        raw.endGroup();
    }
}

TEST_F(ProfileTest, IntegersReadAsAtoiDoesAndHandEditedTextsAsWritten) {
    writeFile("[Settings]\nplain=12\nblank= -7\nword=abc\nfraction=3.9\ntail=25px\nlist=a, b\n");
    Profile p = Profile::atFile(iniPath());
    struct Case {
        const char* entry;
        int def, expected;
    };
    // The default 5 may appear only for the absent entry: "abc" gives 0, 3.9 stops at the point
    // and 25px at the letter.
    const Case cases[] = {
        {"plain", 5, 12},   {"blank", 5, -7}, {"word", 5, 0},
        {"fraction", 5, 3}, {"tail", 5, 25},  {"absent", 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.getInt("Settings", c.entry, c.def), c.expected) << c.entry;

    // A hand-edited text with an unquoted comma reads back as it stands.
    EXPECT_EQ(p.getString("Settings", "list"), "a, b");

    p.writeInt("Settings", "Tn", -25);
    EXPECT_EQ(p.getInt("Settings", "Tn"), -25);
    EXPECT_EQ(p.getString("Settings", "Tn"), "-25");
}

TEST_F(ProfileTest, RemovingEntriesAndSections) {
    Profile p = Profile::atFile(iniPath());
    p.writeString("/data/a.mdb", "Password", "p");
    p.writeString("/data/a.mdb", "hide_tn", "1");
    p.writeString("/data", "Password", "q");
    // Removing one entry must leave its neighbour, which then goes with the whole section.
    p.removeEntry("/data/a.mdb", "Password");
    EXPECT_FALSE(p.contains("/data/a.mdb", "Password"));
    EXPECT_TRUE(p.contains("/data/a.mdb", "hide_tn"));
    p.removeSection("/data/a.mdb");
    EXPECT_FALSE(p.contains("/data/a.mdb", "hide_tn"));
    // The section named after the folder is its own, not the parent of the other.
    EXPECT_EQ(p.getString("/data", "Password"), "q");
}

TEST_F(ProfileTest, DamagedFileIsNeverWrittenOver) {
    // One line has no equals sign and one group header no closing bracket, while A=1 is still
    // readable: a rewrite would keep only such remains.
    const std::string damaged = "[Settings]\nA=1\nthis line is junk\n[Other\nB=2\n";
    writeFile(damaged);
    {
        // The scope matters: QSettings may also write when destroyed, so the bytes are compared
        // after both the sync and the destruction.
        Profile p = Profile::atFile(iniPath());
        EXPECT_NE(p.lastError(), "");
        p.writeString("Settings", "Z", "new");
        p.writeInt("Settings", "N", 1);
        p.removeEntry("Settings", "A");
        p.sync();
    }
    EXPECT_EQ(fileText(), damaged);
}

TEST_F(ProfileTest, ProgramProfilesAreSeparateFilesUnderTheOrganisation) {
    // Must come before the first named profile, since QSettings objects that already exist keep
    // their path.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    {
        Profile pelta("pelta");
        Profile strova("Strova");
        pelta.writeString("Settings", "PS_FILE", "/a/PS.mdb");
        strova.writeString("Settings", "PS_FILE", "/b/PS.mdb");
        EXPECT_EQ(pelta.fileName(), (dir.path() + "/Orvest LTD/pelta.ini").toStdString());
        EXPECT_EQ(strova.fileName(), (dir.path() + "/Orvest LTD/Strova.ini").toStdString());
    }
    // The shared profile is created by the next call and kept for the process, so it too relies on
    // the path set above.
    pelta::profile::setProgramName("Strova");
    EXPECT_EQ(pelta::profile::programProfile().getString("Settings", "PS_FILE"), "/b/PS.mdb");
    // The program name steers programProfile alone; a profile constructed by name still opens its
    // own file.
    EXPECT_EQ(Profile("pelta").getString("Settings", "PS_FILE"), "/a/PS.mdb");
}
