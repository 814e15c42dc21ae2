/*
 * Checks the arithmetic between a scheme's world units, the scrolled main view and its miniature.
 * One scale g, in world units per miniature pixel, serves both directions: frames divide by it and
 * clicks multiply by it.
 */
#include <gtest/gtest.h>

#include "app/shell/navigatorgeometry.h"

namespace pelta::app {
namespace {

// A scheme 1000 × 500 world units in a 200 × 200 miniature: g = max(1000/200, 500/200) = 5.
ViewGeometry schemeOf1000By500() {
    ViewGeometry view;
    view.x1 = 0;
    view.y1 = 0;
    view.x2 = 1000;
    view.y2 = 500;
    view.clientWidth = 400;
    view.clientHeight = 300;
    return view;
}

TEST(NavigatorGeometry, MiniatureOf1000By500In200By200) {
    const ViewGeometry view = schemeOf1000By500();
    ASSERT_EQ(miniatureScale(view, 200, 200), 5.0);
    // The 400 × 300 client covers as many world units here, so its frame is 400 / 5 = 80 by 300 /
    // 5 = 60.
    EXPECT_EQ(visibleAreaFrame(view, 5.0), (MiniatureFrame{0, 0, 80, 60}));
    const WorldPoint clicked = worldPointOfClick(view, 5.0, 20, 10);
    EXPECT_EQ(clicked.x, 100.0);
    EXPECT_EQ(clicked.y, 50.0);
    EXPECT_EQ(cursorFrame(view, 5.0, 7, 9), (MiniatureFrame{7, 9, 80, 60}));
}

TEST(NavigatorGeometry, ScrolledAndZoomedViewFramesItsWorldArea) {
    ViewGeometry view = schemeOf1000By500();
    view.x1 = 1000;
    view.y1 = 2000;
    view.x2 = 2000;
    view.y2 = 2500;
    view.scaleX = view.scaleY = 0.5; // zoomed in twice
    view.originX = 2400;             // left world x = 2400 × 0.5 = 1200
    view.originY = 4200;             // top world y = 2100
    // Left (1200 − 1000) / 5 = 40, top (2100 − 2000) / 5 = 20, width 400 × 0.5 / 5 = 40. A click
    // goes back the same way: 1000 + 20 × 5 = 1100.
    EXPECT_EQ(visibleAreaFrame(view, 5.0), (MiniatureFrame{40, 20, 40, 30}));
    const WorldPoint clicked = worldPointOfClick(view, 5.0, 20, 10);
    EXPECT_EQ(clicked.x, 1100.0);
    EXPECT_EQ(clicked.y, 2050.0);
}

TEST(NavigatorGeometry, EmptySchemeOrMiniatureHasNoScale) {
    ViewGeometry empty;
    EXPECT_FALSE(miniatureScale(empty, 200, 200));
    EXPECT_FALSE(miniatureScale(schemeOf1000By500(), 0, 200));
}

} // namespace
} // namespace pelta::app
