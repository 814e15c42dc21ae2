/*
 * Checks the bar size arithmetic with fixed numbers: the sizes derived from a sheet, then the
 * result of dragging an edge.
 */
#include <gtest/gtest.h>

#include "app/shell/dockingbarsizes.h"

namespace pelta::app {
namespace {

TEST(DockingBarSizes, ASheetOf300GivesHeight309AndWidth259) {
    const DockingBarSizes sizes = DockingBarSizes::forSheet(300);
    // Both docked sizes are the floating ones plus 9: 300 + 9 = 309 and 250 + 9 = 259.
    EXPECT_EQ(sizes.horizontalHeight, 309);
    EXPECT_EQ(sizes.verticalWidth, 259);
    EXPECT_EQ(sizes.floatingWidth, 250);
    EXPECT_EQ(sizes.floatingHeight, 300);
}

TEST(DockingBarSizes, EdgeDragsGrowTowardsTheClientAreaAndStopAtTheMinimum) {
    struct Case {
        DockSide side;
        int delta;
        int expected;
    };
    const Case cases[] = {
        {DockSide::Left, 50, 250},         {DockSide::Left, -1000, 32}, {DockSide::Right, -50, 250},
        {DockSide::Right, 50, 150},        {DockSide::Top, 30, 230},    {DockSide::Bottom, -30, 230},
        {DockSide::Left, 5000, 200 + 800}, // at most the current size plus the frame's width
        {DockSide::Floating, 50, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        // Left and Top grow with a positive delta, Right and Bottom with a negative one, so -50 on
        // the right gives 200 + 50 = 250.
        EXPECT_EQ(resizedByEdge(200, c.delta, c.side, 800), c.expected);
    }
}

} // namespace
} // namespace pelta::app
