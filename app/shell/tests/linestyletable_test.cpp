#include "app/shell/linestyletable.h"
#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

namespace pelta::app {
namespace {

// The four cell formulas worked out by hand for every class, state and placement.
TEST(LineStyleTableTest, ColourCellFormulas) {
    int highest = 0;
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 4; ++p) {
                const auto lc = static_cast<LineClass>(c);
                const auto ls = static_cast<LineState>(s);
                const auto pl = static_cast<Placement>(p);
                EXPECT_EQ(colourCell(ColourButton::UpperSupply, lc, ls, pl), p + 2 * c + 6 * s);
                EXPECT_EQ(colourCell(ColourButton::UpperReturn, lc, ls, pl), p + 2 * c + 6 * s + 24);
                EXPECT_EQ(colourCell(ColourButton::LowerSupply, lc, ls, pl), p + 2 * c + 18);
                EXPECT_EQ(colourCell(ColourButton::LowerReturn, lc, ls, pl), p + 2 * c + 42);
                for (auto b : {ColourButton::UpperSupply, ColourButton::UpperReturn,
                               ColourButton::LowerSupply, ColourButton::LowerReturn})
                    highest = std::max(highest, colourCell(b, lc, ls, pl));
            }
    EXPECT_EQ(highest, 49);
    EXPECT_LT(highest, LineStyleTable::kColourCells);
    // Some worked examples: steam/basement lower return 3+4+42; distribution/channel closed upper return
    // 2+2+12+24.
    EXPECT_EQ(colourCell(ColourButton::LowerReturn, LineClass::Steam, LineState::Loaded, Placement::Basement),
              49);
    EXPECT_EQ(
        colourCell(ColourButton::UpperReturn, LineClass::Distribution, LineState::Closed, Placement::Channel),
        40);
    // Placements above 1 share cells with the next class.
    EXPECT_EQ(colourCell(ColourButton::UpperSupply, LineClass::Trunk, LineState::Loaded, Placement::Channel),
              colourCell(ColourButton::UpperSupply, LineClass::Distribution, LineState::Loaded,
                         Placement::Overground));
}

TEST(LineStyleTableTest, DashesChangeTrunkAndDistributionButNotSteam) {
    LineStyleTable table = LineStyleTable::operationSupport();
    const LineStyleEntry steamBefore = table.entry(LineClass::Steam, Placement::Channelless);
    table.setStyle(LineClass::Distribution, Placement::Channelless, 2.5, 6, true);
    EXPECT_FALSE(table.entry(LineClass::Trunk, Placement::Channelless).solid);
    EXPECT_FALSE(table.entry(LineClass::Distribution, Placement::Channelless).solid);
    EXPECT_EQ(table.entry(LineClass::Steam, Placement::Channelless), steamBefore);
    EXPECT_TRUE(table.dashed(Placement::Channelless));
    // Width and distance only for the class edited.
    EXPECT_EQ(table.entry(LineClass::Distribution, Placement::Channelless).width, 2.5);
    EXPECT_EQ(table.entry(LineClass::Distribution, Placement::Channelless).dashDistance, 6);
    EXPECT_NE(table.entry(LineClass::Trunk, Placement::Channelless).width, 2.5);
    // Other placements keep their dashes.
    EXPECT_FALSE(table.dashed(Placement::Overground));
    EXPECT_EQ(LineStyleTable::entryIndex(LineClass::Steam, Placement::Basement), 11);
}

TEST(LineStyleTableTest, BuiltInSetsDifferAndRestore) {
    LineStyleTable table;
    table.colours[5] = 0x123456;
    table.setStyle(LineClass::Trunk, Placement::Overground, 9, 9, true);
    EXPECT_NE(table, LineStyleTable::standard());
    table = LineStyleTable::standard();
    EXPECT_EQ(table, LineStyleTable::standard());
    EXPECT_NE(LineStyleTable::standard(), LineStyleTable::operationSupport());
}

TEST(LineStyleTableTest, PointSizeAndNodeColourInTheProfile) {
    fs::TempFolder folder("pelta-line-style");
    profile::Profile profile = profile::Profile::atFile((folder.path() / "p.ini").string());
    EXPECT_EQ(readPointObjectSize(profile), 1.0);
    writeLineStyleSettings(profile, 2.5, 0x00ff00);
    EXPECT_EQ(profile.getString("Settings", "ring"), "2.500000");
    EXPECT_EQ(profile.getInt("Settings", "color_uzel"), 0x00ff00);
    EXPECT_EQ(readPointObjectSize(profile), 2.5);
}

} // namespace
} // namespace pelta::app
