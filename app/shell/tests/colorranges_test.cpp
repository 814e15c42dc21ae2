/*
 * Checks how values are sorted into three coloured ranges and how the ranges are kept in the
 * profile. Stored text is used only when it is complete and numeric; otherwise the defaults apply
 * as a whole. The storage test reuses one profile, so each step sees what the earlier ones wrote.
 */
#include "app/shell/colorranges.h"
#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

namespace pelta::app {
namespace {

TEST(ColourRanges, ClassificationAgainstTheLimits) {
    struct Case {
        double value;
        int number;
    };
    // Each limit belongs to the range below it: 6.0 is still range 1 and 15.0 still range 2. The
    // first range has no lower end, so -1 falls into it.
    for (const Case c : {Case{6.0, 1}, Case{6.01, 2}, Case{15.0, 2}, Case{15.5, 3}, Case{-1, 1}})
        EXPECT_EQ(rangeColourNumber(c.value, 6.0, 15.0), c.number) << c.value;
    const RangeGroups a18 = defaultRanges(RangeDialogKind::Pipes, "a18");
    EXPECT_EQ(rangeColour(a18[0], 15.5), 0x0000FFu);
    EXPECT_EQ(rangeColour(a18[1], 6.01), 0x00FF00u);
}

TEST(ColourRanges, StoredValuesAllOrNothing) {
    fs::TempFolder folder("pelta-ranges");
    profile::Profile profile = profile::Profile::atFile((folder.path() / "p.ini").string());
    // Only the limits are set here; the colours keep the type's own defaults, which the loaded
    // groups must match too.
    RangeGroup expected;
    expected.limits = {200, 400, 0};
    // Nothing is stored yet, so this first load shows the defaults for a missing entry.
    EXPECT_EQ(loadRanges(profile, RangeDialogKind::Pipes, "a8"), (RangeGroups{expected, expected}));
    // Damaged: 11 numbers, text, a value that is no number.
    for (const char* text :
         {"1 255 2 65280 3 16711680 4 255 5 65280 6", "1 255 2 x 3 16711680 4 255 5 65280 6 7",
          "nan 255 2 65280 3 16711680 4 255 5 65280 6 7", "abc"}) {
        profile.writeString("ColorAn", "a8", text);
        EXPECT_EQ(loadRanges(profile, RangeDialogKind::Pipes, "a8"), (RangeGroups{expected, expected}))
            << text;
    }
    // Twelve numbers: read, colours from 0x00BBGGRR, bits above 24 dropped.
    profile.writeString("ColorAn", "a8", "1 255 2 65280 3 16711680 4 16777471 5 65280 6 16711680 ");
    // The text holds pairs of limit and colour, three pairs to a group, so the second group starts
    // at the seventh number.
    const RangeGroups read = loadRanges(profile, RangeDialogKind::Pipes, "a8");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].limits, (std::array<double, 3>{4, 5, 6}));
    // 16777471 is 0x010000FF: dropping the top byte leaves 0x0000FF, and exchanging red and blue
    // gives 0xFF0000.
    EXPECT_EQ(read[1].colours, (std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}));
    // One group: six numbers are enough; unknown names take parameter 0's limits.
    profile.writeString("ColorAn1", "dop20", "0.1 255 0.2 65280 0.3 16711680");
    EXPECT_EQ(loadRanges(profile, RangeDialogKind::Consumers, "dop20")[0].limits,
              (std::array<double, 3>{0.1, 0.2, 0.3}));
    EXPECT_EQ(defaultRanges(RangeDialogKind::Consumers, "other")[0].limits, (std::array<double, 3>{0, 1, 0}));
    saveRanges(profile, RangeDialogKind::Consumers, "dop20",
               defaultRanges(RangeDialogKind::Consumers, "dop20"));
    // Saving replaces the text written above: limits get six decimals, colours return to the
    // stored byte order, and a blank follows the last number.
    EXPECT_EQ(profile.getString("ColorAn1", "dop20"), "0.000000 255 0.200000 65280 0.000000 16711680 ");
    // No call here sets the last field directly; it follows from saving "dop20".
    EXPECT_EQ(lastRangeField(profile, RangeDialogKind::Consumers), "dop20");
}

} // namespace
} // namespace pelta::app
