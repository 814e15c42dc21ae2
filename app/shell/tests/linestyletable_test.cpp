/*
 * Checks the table that holds the width, offset, solid flag and colours of the network's lines.
 * The first tests cover the arithmetic that maps a colour button, class, state and placement to a
 * cell, and the edits that spread from one class to another. The rest compare the default sets
 * entry by entry and send a table through a profile in a temporary folder. The colour cells are
 * one flat array seen in two ways, by button and by pipe, state, group and role, and the tests
 * check that both views meet in the same cell.
 */
#include "app/shell/linestyletable.h"
#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

namespace pelta::app {
namespace {

// The four cell formulas worked out by hand for every class, state and placement.
TEST(LineStyleTableTest, ColourCellFormulas) {
    // The largest cell comes from the lower return button with p = 3 and c = 2: 3 + 4 + 42 = 49.
    // It has to stay inside the colour array.
    int highest = 0;
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 4; ++p) {
                const auto lc = static_cast<LineClass>(c);
                const auto ls = static_cast<LineState>(s);
                const auto pl = static_cast<Placement>(p);
                EXPECT_EQ(colourCell(ColourButton::UpperSupply, lc, ls, pl), p + 2 * c + 6 * s);
                EXPECT_EQ(colourCell(ColourButton::UpperReturn, lc, ls, pl), p + 2 * c + 6 * s + 24);
                // The lower buttons ignore the state. Their 18 is 3 * 6, the place of a fourth
                // state, and the return pipe lies another 24 cells on, giving 42.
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
    // A copy taken before the edit, since the comparison below needs the old values.
    const LineStyleEntry steamBefore = table.entry(LineClass::Steam, Placement::Channelless);
    // The last argument asks for dashes, which clears solid. It reaches the trunk class too, while
    // 2.5 and 6 stay with the distribution class.
    table.setStyle(LineClass::Distribution, Placement::Channelless, 2.5, 6, true);
    EXPECT_FALSE(table.entry(LineClass::Trunk, Placement::Channelless).solid);
    EXPECT_FALSE(table.entry(LineClass::Distribution, Placement::Channelless).solid);
    EXPECT_EQ(table.entry(LineClass::Steam, Placement::Channelless), steamBefore);
    EXPECT_TRUE(table.dashed(Placement::Channelless));
    // Width and distance only for the class edited.
    EXPECT_EQ(table.entry(LineClass::Distribution, Placement::Channelless).width, 2.5);
    EXPECT_EQ(table.entry(LineClass::Distribution, Placement::Channelless).offset, 6);
    EXPECT_NE(table.entry(LineClass::Trunk, Placement::Channelless).width, 2.5);
    // Other placements keep their dashes.
    EXPECT_FALSE(table.dashed(Placement::Overground));
    // Entries run by class and then by placement, four to a class: 2 * 4 + 3 = 11.
    EXPECT_EQ(LineStyleTable::entryIndex(LineClass::Steam, Placement::Basement), 11);
}

TEST(LineStyleTableTest, BuiltInSetsDifferAndRestore) {
    LineStyleTable table;
    // A changed colour and a changed style together make the table differ from the standard set;
    // assigning that set must undo both.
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
    // An empty profile gives the default size of 1.
    EXPECT_EQ(readPointObjectSize(profile), 1.0);
    writeLineStyleSettings(profile, 2.5, 0x00ff00);
    // The size is stored as text with six decimals. The colour reads the same in either byte
    // order, so this test says nothing about the order.
    EXPECT_EQ(profile.getString("Settings", "ring"), "2.500000");
    EXPECT_EQ(profile.getInt("Settings", "color_uzel"), 0x00ff00);
    EXPECT_EQ(readPointObjectSize(profile), 2.5);
}

// Construction and reset entry by entry; the colours as the code holds them (0xRRGGBB).
TEST(LineStyleTableTest, DefaultsAndResetEntryByEntry) {
    const LineStyleTable table;
    // Indexed by state. The fourth entry is the one the lower buttons use.
    const std::uint32_t supply[4] = {0x7F0000, 0xFF9F9F, 0x008080, 0xFF0000};
    const std::uint32_t back[4] = {0x00007F, 0x9F9FFF, 0x008080, 0x0000FF};
    for (int state = 0; state < 4; ++state)
        for (int group = 0; group < 3; ++group) {
            EXPECT_EQ(table.colour(0, state, group, 0), supply[state]) << state << group;
            EXPECT_EQ(table.colour(1, state, group, 0), back[state]) << state << group;
            EXPECT_EQ(table.colour(0, state, group, 1), 0x00FF00u);
            EXPECT_EQ(table.colour(1, state, group, 1), 0x00FF00u);
        }
    const double widths[3] = {3.0, 1.0, 3.0};
    for (int group = 0; group < 3; ++group)
        for (int laying = 0; laying < 4; ++laying) {
            // A new table has solid lines only for laying 0; the width depends on the group and
            // the offset is 1.5 throughout.
            EXPECT_EQ(table.style(group, laying), (LineStyleEntry{laying == 0, widths[group], 1.5}))
                << group << laying;
        }
    // The cell formulas and the [pipe][state][group][role] layout meet: upper supply of the
    // distribution class, overground, unloaded is cell 1*6 + 1*2 + 0.
    EXPECT_EQ(colourCell(ColourButton::UpperSupply, LineClass::Distribution, LineState::Unloaded,
                         Placement::Overground),
              LineStyleTable::colourIndex(0, 1, 1, 0));
    EXPECT_EQ(
        colourCell(ColourButton::LowerReturn, LineClass::Steam, LineState::Loaded, Placement::Overground),
        LineStyleTable::colourIndex(1, 3, 2, 0));

    LineStyleTable reset;
    // The reset does not return to the constructed values. Its colours depend on the group alone,
    // every line is solid, and laying 0 gets width 1 and offset 1.5 in all groups.
    reset.resetDefaults();
    const std::uint32_t byGroup[3] = {0x003F00, 0x7F0000, 0x7F7F00};
    const double resetWidths[3] = {3.0, 3.0, 5.0};
    for (int pipe = 0; pipe < 2; ++pipe)
        for (int state = 0; state < 4; ++state)
            for (int group = 0; group < 3; ++group)
                for (int role = 0; role < 2; ++role)
                    EXPECT_EQ(reset.colour(pipe, state, group, role), byGroup[group]);
    for (int group = 0; group < 3; ++group)
        for (int laying = 0; laying < 4; ++laying)
            EXPECT_EQ(reset.style(group, laying),
                      (LineStyleEntry{true, laying == 0 ? 1.0 : resetWidths[group], laying == 0 ? 1.5 : 0.0}))
                << group << laying;
    EXPECT_EQ(reset, LineStyleTable::standard());
}

TEST(LineStyleTableTest, SaveAndLoadThroughTheProfile) {
    fs::TempFolder folder("pelta-line-style");
    profile::Profile profile = profile::Profile::atFile((folder.path() / "p.ini").string());
    LineStyleTable table;
    table.entries[LineStyleTable::entryIndex(LineClass::Trunk, Placement::Channel)] = {false, 1.26, 0.74};
    table.colours[LineStyleTable::colourIndex(1, 2, 1, 0)] = 0x123456;
    table.save(profile);
    // The key holds class and placement, here 0 and 2. Writing shortens the width 1.26 to 1.3, so
    // a saved table need not come back exactly equal.
    EXPECT_EQ(profile.getString("Settings", "Style_0_2"), "0 1.3 0.74");
    EXPECT_EQ(profile.getString("Settings", "Style_1_0"), "1 1 1.5");
    // Stored as the old programs' 0x00BBGGRR.
    EXPECT_EQ(profile.getInt("Settings", "Color_1_2_1_0"), 0x563412);
    // The default 0x7F0000 with its red and blue bytes swapped.
    EXPECT_EQ(profile.getInt("Settings", "Color_0_0_0_0"), 0x00007F);

    LineStyleTable read;
    // Moves the table away from the defaults first, so that 0x7F0000 below can only come from the
    // profile; after the reset that cell holds 0x003F00.
    read.resetDefaults();
    read.load(profile);
    EXPECT_EQ(read.style(0, 2), (LineStyleEntry{false, 1.3, 0.74}));
    EXPECT_EQ(read.colour(1, 2, 1, 0), 0x123456u);
    EXPECT_EQ(read.colour(0, 0, 0, 0), 0x7F0000u);

    // Damaged entries keep the current values; widths are held to 0..100; colours to 24 bits.
    struct Case {
        const char* text;
        LineStyleEntry expected;
    };
    const LineStyleEntry current{true, 3.0, 1.5};
    // A line needs three readable numbers, and nan is not accepted as one. Values out of range are
    // pulled to the limit instead of refused, so 250 becomes 100 and -4 becomes 0; text after the
    // third number is ignored.
    const Case cases[] = {{"abc", current},
                          {"1 2", current},
                          {"1 nan 3", current},
                          {"", current},
                          {"0 250 -4", {false, 100.0, 0.0}},
                          {"1 2.5 0.5 trailing", {true, 2.5, 0.5}}};
    for (const Case& c : cases) {
        profile.writeString("Settings", "Style_0_0", c.text);
        LineStyleTable damaged;
        // Differs from what the profile held before, so keeping the current entry can't be
        // confused with reading an older one.
        damaged.entries[0] = current;
        damaged.load(profile);
        EXPECT_EQ(damaged.entries[0], c.expected) << c.text;
    }
    // The top byte is dropped on loading, leaving 0x0000FF, and the swap turns that into 0xFF0000.
    profile.writeInt("Settings", "Color_0_0_0_0", 0x7F0000FF);
    LineStyleTable masked;
    masked.load(profile);
    EXPECT_EQ(masked.colour(0, 0, 0, 0), 0xFF0000u);
}

} // namespace
} // namespace pelta::app
