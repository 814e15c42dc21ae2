/*
 * Checks the text form of a placement by itself, then saves and reads numbered entries through the
 * profile of a fixture folder. The entry test depends on its order, since each read changes what
 * the later ones find.
 */
#include <gtest/gtest.h>

#include "app/shell/shellsettings.h"
#include "app/shell/windowplacement.h"
#include "fixtures.h"

namespace pelta::app {
namespace {

TEST(WindowPlacement, TenNumbersWithFlagsAndShowCommandInHex) {
    // Show command 31 must come out as 1f without a prefix, while the negative coordinates stay
    // decimal.
    WindowPlacement p{kRestoreToMaximized, 0x1f, -1, -1, -8, -8, 10, 20, 810, 620};
    EXPECT_EQ(formatPlacement(p), "2 1f -1 -1 -8 -8 10 20 810 620");
    EXPECT_EQ(parsePlacement("2 1f -1 -1 -8 -8 10 20 810 620"), p);
}

TEST(WindowPlacement, DamagedTextsAreNoPlacement) {
    // Covers an empty text, nine numbers, a letter as the tenth, no hex digit at the start and
    // five numbers.
    for (const char* text :
         {"", "2 1 -1 -1 -8 -8 10 20 810", "2 1 -1 -1 -8 -8 10 20 810 x", "zz", "1 1 1 1 1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parsePlacement(text).has_value());
    }
}

TEST(WindowPlacement, EntriesAreConsumedAsTheyAreRead) {
    testing::ShellFixtureFolder folder;
    auto& profile = folder.profile();
    const WindowPlacement main{0, kShowNormal, -1, -1, -1, -1, 0, 0, 800, 600};
    saveWindowPlacement(profile, 0, "Main", main);
    saveWindowPlacement(profile, 1, "/data/a.mdb", main);
    profile.writeString(kSettingsSection, "WindowName 2", "/data/b.mdb");
    profile.writeString(kSettingsSection, "WindowPos 2", "0 1 -1 -1 -1 -1 0 0 800"); // nine numbers

    const auto first = readWindowPlacement(profile, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Main");
    EXPECT_EQ(first->placement, main);
    EXPECT_TRUE(readWindowPlacement(profile, 1));
    // The name is present but the position is one number short; both keys must still be gone
    // afterwards.
    EXPECT_FALSE(readWindowPlacement(profile, 2)); // stops the reopening
    EXPECT_FALSE(readWindowPlacement(profile, 0)); // read once only
    EXPECT_FALSE(profile.contains(kSettingsSection, "WindowName 2"));
    EXPECT_FALSE(profile.contains(kSettingsSection, "WindowPos 2"));
}

} // namespace
} // namespace pelta::app
