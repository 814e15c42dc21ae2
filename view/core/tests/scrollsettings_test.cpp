/*
 * Checks how view settings and typed text become numbers: entries of the profile, the grid switch,
 * typed scales and coordinates, and the transparency percentage. Settings go from the profile
 * through ScrollSettings::read, which fills in defaults and clamps, and back through write. The
 * parsers take the leading part of the text and report failure by an empty optional, or by zeros
 * for the margins.
 */
#include "view/core/scrollsettings.h"

#include <gtest/gtest.h>

#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"

namespace pelta::view {
namespace {

TEST(ScrollSettings, MarginsReadAllFourOrNone) {
    using M = std::array<int, 4>;
    // Text after the fourth number is ignored and negative margins are kept, but one unreadable or
    // missing number drops the others too.
    EXPECT_EQ(parseMargins(""), (M{0, 0, 0, 0}));
    EXPECT_EQ(parseMargins("1000 500 1000 500"), (M{1000, 500, 1000, 500}));
    EXPECT_EQ(parseMargins(" -5 0 7 8 tail"), (M{-5, 0, 7, 8}));
    EXPECT_EQ(parseMargins("10 20 thirty 40"), (M{0, 0, 0, 0}));
    EXPECT_EQ(parseMargins("10 20 30"), (M{0, 0, 0, 0}));
}

TEST(ScrollSettings, ProfileEntriesWithDefaultsAndClamps) {
    fs::TempFolder folder("view-settings");
    // The file lies in a temporary folder, so the first read finds no entries and shows the
    // defaults. The folder is declared first and therefore outlives the profile.
    auto profile = profile::Profile::atFile((folder.path() / "pelta.ini").string());
    ScrollSettings defaults = ScrollSettings::read(profile);
    EXPECT_EQ(defaults.margins, (std::array<int, 4>{}));
    EXPECT_EQ(defaults.gridStep, 10);
    EXPECT_TRUE(defaults.frameShown);
    EXPECT_EQ(defaults.transparency, 255);

    profile.writeString("Settings", "Margin", "");
    profile.writeInt("Settings", "dX", 5);
    profile.writeInt("Settings", "Ramka", 0);
    // Transparency runs from 0 to 255; 300 is brought down on reading, and −4 below is brought up
    // to 0.
    profile.writeInt("Settings", "Transp", 300);
    ScrollSettings read = ScrollSettings::read(profile);
    EXPECT_EQ(read.margins, (std::array<int, 4>{}));
    EXPECT_EQ(read.gridStep, 5);
    EXPECT_FALSE(read.frameShown);
    EXPECT_EQ(read.transparency, 255);
    profile.writeInt("Settings", "Transp", -4);
    EXPECT_EQ(ScrollSettings::read(profile).transparency, 0);

    read.margins = {100, 200, 300, 400};
    read.transparency = 128;
    // Replaces the −4 stored above, which is why the next read gives 128.
    read.write(profile);
    EXPECT_EQ(profile.getString("Settings", "Margin"), "100 200 300 400");
    const ScrollSettings again = ScrollSettings::read(profile);
    EXPECT_EQ(again.margins, read.margins);
    EXPECT_EQ(again.transparency, 128);
    EXPECT_EQ(again.gridStep, 5);
}

TEST(ScrollSettings, GridSwitch) {
    EXPECT_EQ(toggledGridStep(5), 0);
    EXPECT_EQ(toggledGridStep(0), 10);
    // The earlier step is not remembered: 5 goes to 0 and comes back as 10.
    EXPECT_EQ(toggledGridStep(toggledGridStep(5)), 10);
}

TEST(ScrollSettings, TypedScaleAndCoordinates) {
    EXPECT_EQ(parseTypedScale("500"), 500.0);
    EXPECT_EQ(parseTypedScale(" 2.5e3 м"), 2500.0);
    EXPECT_EQ(parseTypedScale("1:500"), 1.0); // "%lg" stops at the colon
    EXPECT_FALSE(parseTypedScale(""));
    EXPECT_FALSE(parseTypedScale("пятьсот"));

    const std::optional<WorldPoint> point = parseCoordinates("100.5 200.25");
    ASSERT_TRUE(point);
    // The axes swap and one turns round: the second number times 100 is x, the first times −100 is
    // y. coordinatesText has to undo both.
    EXPECT_DOUBLE_EQ(point->x, 20025);
    EXPECT_DOUBLE_EQ(point->y, -10050);
    EXPECT_FALSE(parseCoordinates("100.5"));
    EXPECT_FALSE(parseCoordinates("север 1"));
    // Number parsing accepts "nan" as a value, so it has to be refused separately.
    EXPECT_FALSE(parseCoordinates("nan 5"));
    EXPECT_EQ(coordinatesText({20025, -10050}), "100.50 200.25");
}

TEST(ScrollSettings, TransparencyPercentInIntegers) {
    // Both directions cut the fraction, so a trip there and back can lose one: 128 gives 50 %,
    // which gives 127.
    EXPECT_EQ(transparencyPercent(128), 50);     // 12800 / 255 = 50.2
    EXPECT_EQ(transparencyFromPercent(50), 127); // 12750 / 100 = 127.5
    EXPECT_EQ(transparencyPercent(255), 100);
    EXPECT_EQ(transparencyFromPercent(100), 255);
    EXPECT_EQ(transparencyPercent(0), 0);
}

} // namespace
} // namespace pelta::view
