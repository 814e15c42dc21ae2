#include "view/core/printlayout.h"

#include <gtest/gtest.h>

namespace pelta::view {
namespace {

// A4 portrait with 10 mm margins: 210 × 297 mm less 20 mm each way, in hundredths of a millimetre.
constexpr UsableArea kA4{19000, 27700};

TEST(PrintLayout, UsableAreaIsThePaperInsideTheMargins) {
    const UsableArea a = usableArea(2100, 2970, {1000, 1000, 1000, 1000});
    EXPECT_EQ(a.width, 19000);
    EXPECT_EQ(a.height, 27700);
    EXPECT_TRUE(a.valid());
    // Margins of 11 cm each side leave nothing of a 21 cm sheet.
    EXPECT_FALSE(usableArea(2100, 2970, {11000, 1000, 11000, 1000}).valid());
    EXPECT_EQ(proposedScale({0, 0, 100, 100}, usableArea(2100, 2970, {11000, 0, 11000, 0})), 0);
}

TEST(PrintLayout, PageGridAtTheChosenScale) {
    struct Case {
        const char* what;
        WorldRect rect;
        int across, down;
    };
    // At 1:1000 one usable sheet is 19000 × 27700 world centimetres (190 × 277 m).
    const Case cases[] = {
        {"exactly one sheet", {0, 0, 19000, 27700}, 1, 1},
        {"1 % wider", {0, 0, 19190, 1000}, 2, 1},
        {"1 % taller", {0, 0, 1000, 27977}, 1, 2},
        {"two and a half sheets across, reversed corners", {47500, 100, 0, 0}, 3, 1},
        {"a point", {5, 5, 5, 5}, 1, 1},
    };
    for (const Case& c : cases) {
        const PrintJob job = printJob(c.rect, 1000, kA4);
        EXPECT_EQ(job.across, c.across) << c.what;
        EXPECT_EQ(job.down, c.down) << c.what;
        EXPECT_DOUBLE_EQ(job.scale, 1050) << c.what;
        EXPECT_LE(job.rect.x1, job.rect.x2) << c.what;
    }
}

TEST(PrintLayout, ProposedScaleFitsOneSheetAndOrientationFollowsTheArea) {
    EXPECT_DOUBLE_EQ(proposedScale({0, 0, 38000, 1000}, kA4), 2000);
    EXPECT_DOUBLE_EQ(proposedScale({0, 0, 1000, 55400}, kA4), 2000);
    EXPECT_TRUE(landscapeFor({0, 0, 200, 100}));
    EXPECT_FALSE(landscapeFor({0, 0, 100, 100}));
    EXPECT_FALSE(landscapeFor({0, 0, 100, 200}));
}

TEST(PrintLayout, TypedScaleMustBeAFiniteNumberAboveZero) {
    for (const char* bad : {"0", "-5", "abc", "1e400", "", "12x", "nan", "inf"})
        EXPECT_FALSE(parsePrintScale(bad)) << bad;
    EXPECT_EQ(parsePrintScale("2000"), 2000);
    EXPECT_EQ(parsePrintScale("2500.5 "), 2500.5);
}

// A4 at 600 dpi with a 5 mm unprintable border: the paper is 2100 × 600 / 254 = 4960
// by 7015 units, the printable area 4724 × 6779 from (118, 118); the border 118 a side.
PrintTarget a4At600() {
    PrintTarget t;
    t.dpiX = t.dpiY = 600;
    t.pageRect = {118, 118, 118 + 4724, 118 + 6779};
    t.paperWidth = 2100;
    t.paperHeight = 2970;
    return t;
}

TEST(PrintLayout, MarginsInsideTheUnprintableBorderAddNoInset) {
    const PrintJob job = printJob({0, 0, 100, 100}, 1000, kA4);
    // 3 mm margins (70 units) lie within the 118-unit border: no inset there.
    const PagePlacement small = placePage(a4At600(), {300, 300, 300, 300}, job, 0);
    EXPECT_EQ(small.insetLeft, 0);
    EXPECT_EQ(small.insetTop, 0);
    EXPECT_EQ(small.insetRight, 0);
    EXPECT_EQ(small.insetBottom, 0);
    // 10 mm margins are 236 units: 118 of them are the border, 118 the inset.
    const PagePlacement wide = placePage(a4At600(), {1000, 1000, 1000, 1000}, job, 0);
    EXPECT_EQ(wide.insetLeft, 118);
    EXPECT_EQ(wide.insetTop, 118);
    EXPECT_EQ(wide.viewRect, (PixelRect{118 + 118, 118 + 118, 4842 - 118, 6897 - 118}));
}

TEST(PrintLayout, PageOriginsStepByTheViewSize) {
    const PrintJob job = printJob({1000, 2000, 40000, 60000}, 1000, kA4);
    ASSERT_EQ(job.across, 3);
    ASSERT_EQ(job.down, 3);
    const PrintTarget t = a4At600();
    const PagePlacement page = placePage(t, {1000, 1000, 1000, 1000}, job, 4);
    EXPECT_EQ(page.column, 1);
    EXPECT_EQ(page.row, 1);
    // 1050 × 2.54 / 600 world centimetres a unit.
    EXPECT_DOUBLE_EQ(page.unitsPerPixel, 1050 * 2.54 / 600);
    const int width = page.viewRect.right - page.viewRect.left;
    const int height = page.viewRect.bottom - page.viewRect.top;
    EXPECT_DOUBLE_EQ(page.originX, 1000 / page.unitsPerPixel - 118 + width);
    EXPECT_DOUBLE_EQ(page.originY, 2000 / page.unitsPerPixel - 118 + height);
    // The first page's view rectangle starts at the area's corner.
    const PagePlacement first = placePage(t, {1000, 1000, 1000, 1000}, job, 0);
    EXPECT_NEAR((first.viewRect.left + first.originX) * first.unitsPerPixel - 118 * first.unitsPerPixel, 1000,
                1e-9);
}

TEST(PrintLayout, DifferentResolutionsGiveSquareLogicalUnits) {
    PrintTarget t;
    t.dpiX = 600;
    t.dpiY = 300;
    t.paperWidth = 2100;
    t.paperHeight = 2970;
    t.pageRect = {0, 0, 4960, 3507};
    const PrintJob job = printJob({0, 0, 1000, 1000}, 1000, kA4);
    const PagePlacement page = placePage(t, {0, 0, 0, 0}, job, 0);
    EXPECT_EQ(page.logicalDpi, 300);
    EXPECT_DOUBLE_EQ(page.deviceScaleX, 2);
    EXPECT_DOUBLE_EQ(page.deviceScaleY, 1);
    // A circle 100 logical units across lands 200 × 100 device units: 1/3 inch both ways.
    EXPECT_DOUBLE_EQ(100 * page.deviceScaleX / t.dpiX, 100 * page.deviceScaleY / t.dpiY);
    EXPECT_EQ(page.viewRect, (PixelRect{0, 0, 2480, 3507}));
}

} // namespace
} // namespace pelta::view
