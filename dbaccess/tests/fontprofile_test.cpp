/*
 * Checks how a font description and its colour are stored in a profile section and read back. Each
 * test works on its own ini file in a temporary folder. The reading tests fill the outputs with
 * odd values first, so that it shows whether a call overwrites them or leaves them alone. What
 * happens without a face name depends on the function called and on the build policy passed to it.
 */
#include "dbaccess/fontprofile.h"
#include "dbaccess/tests/programpolicies.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/profile/profile.h"

using namespace pelta::dbaccess;
using namespace pelta::dbaccess::testing;
using pelta::profile::Profile;

namespace {

// The folder must be declared before the profile, because members are initialised in order and the
// profile's path is taken from the folder. GoogleTest builds a new fixture for each test, so no
// section carries over.
class FontProfileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Profile profile = Profile::atFile((dir.path() + "/fonts.ini").toStdString());
};

// Under the windowed policy a missing section is a success. The weight 700 and the colour set
// beforehand must be replaced by 0, which shows that defaults are written over the caller's
// values.
TEST_F(FontProfileTest, EmptySectionGivesArialDefaults) {
    FontDescription font;
    font.weight = 700;
    ColourRef colour = 0x123456;
    EXPECT_TRUE(readFontProfile(profile, "Font Pelta", font, colour, windowedPolicy()));
    EXPECT_EQ(font.faceName, "Arial");
    EXPECT_EQ(font.height, 10);
    EXPECT_EQ(font.charSet, 1);
    EXPECT_EQ(font.weight, 0);
    EXPECT_EQ(colour, 0u);
}

// The values differ from the defaults seen for an empty section, so a field that was not stored or
// read would show. The negative height must keep its sign.
TEST_F(FontProfileTest, WrittenFontReadsBackWhole) {
    FontDescription font;
    font.faceName = "Times New Roman";
    font.height = -13;
    font.width = 2;
    font.escapement = 900;
    font.orientation = 900;
    font.weight = 700;
    font.italic = 1;
    font.underline = 1;
    font.strikeOut = 1;
    font.charSet = 204;
    font.outPrecision = 3;
    font.clipPrecision = 2;
    font.quality = 1;
    font.pitchAndFamily = 34;
    writeFontProfile(profile, "Font Grid 2", font, 0x00FF8040);
    FontDescription back;
    ColourRef colour = 0;
    ASSERT_TRUE(readFontProfile(profile, "Font Grid 2", back, colour, windowedPolicy()));
    EXPECT_EQ(back.faceName, font.faceName);
    EXPECT_EQ(back.height, -13);
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.escapement, 900);
    EXPECT_EQ(back.orientation, 900);
    EXPECT_EQ(back.weight, 700);
    EXPECT_EQ(back.italic + back.underline + back.strikeOut, 3);
    EXPECT_EQ(back.charSet, 204);
    EXPECT_EQ(back.outPrecision, 3);
    EXPECT_EQ(back.clipPrecision, 2);
    EXPECT_EQ(back.quality, 1);
    EXPECT_EQ(back.pitchAndFamily, 34);
    EXPECT_EQ(colour, 0x00FF8040u);
}

// A face name that is present but empty is not the same as a missing one: the read fails. The
// outputs are still reset, and the stored height 20 is not used, as the height ends at 10.
TEST_F(FontProfileTest, EmptyFaceNameFailsAfterReset) {
    profile.writeString("Font Pjezo", "FaceName", "");
    profile.writeInt("Font Pjezo", "Height", 20);
    FontDescription font;
    font.faceName = "Courier";
    ColourRef colour = 7;
    EXPECT_FALSE(readFontProfile(profile, "Font Pjezo", font, colour, windowedPolicy()));
    EXPECT_EQ(font.faceName, "");
    EXPECT_EQ(font.height, 10);
    EXPECT_EQ(colour, 0u);
}

// The face name decides whether anything is read. Once it exists the whole font is replaced, so
// the caller's height 33 becomes the default 10 even though the section holds no height.
TEST_F(FontProfileTest, IfSetLeavesValuesWhenAbsent) {
    FontDescription font;
    font.faceName = "Courier";
    font.height = 33;
    ColourRef colour = 7;
    EXPECT_FALSE(readFontProfileIfSet(profile, "Dialog New", font, colour, windowedPolicy()));
    EXPECT_EQ(font.faceName, "Courier");
    EXPECT_EQ(font.height, 33);
    EXPECT_EQ(colour, 7u);
    profile.writeString("Dialog New", "FaceName", "Tahoma");
    EXPECT_TRUE(readFontProfileIfSet(profile, "Dialog New", font, colour, windowedPolicy()));
    EXPECT_EQ(font.faceName, "Tahoma");
    EXPECT_EQ(font.height, 10);
}

// The same empty section that gives Arial under the windowed policy fails here and leaves font and
// colour untouched, so the caller must set its own defaults first.
TEST_F(FontProfileTest, StrovaKeepsCallerValuesWithoutFaceName) {
    FontDescription font;
    font.faceName = "Courier";
    font.height = 33;
    ColourRef colour = 7;
    EXPECT_FALSE(readFontProfile(profile, "Font Pelta", font, colour, dialogLibraryPolicy()));
    EXPECT_EQ(font.faceName, "Courier");
    EXPECT_EQ(font.height, 33);
    EXPECT_EQ(colour, 7u);
}

} // namespace
