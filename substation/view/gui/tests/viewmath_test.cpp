// The scheme view's arithmetic, worked by hand from the formulas.

#include "substation/view/gui/tests/shemefixture.h"
#include "substation/view/gui/viewmath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelta::substation;

namespace {

// A world of 200 x 150 units shown 4 pixels a unit in a client of 800 x 600.
SchemeScreenBlock fixture() {
    return pelta::substation::testing::fixtureScreen();
}

TEST(ViewMath, ScreenAndWorldConversionsFollowTheVisibleRectangleAndTheScroll) {
    const SchemeScreenBlock s = fixture();
    struct Case {
        int scrollX, scrollY;
        double px, py;
        double wx, wy;
    };
    // pan = -2 x scroll x half world / pixel size: scroll (80, -60) gives pan (-20, 15).
    const Case cases[] = {
        {0, 0, 0, 0, -100, 75},    {0, 0, 400, 300, 0, 0},    {0, 0, 800, 600, 100, -75},
        {0, 0, 2, 2, -99.5, 74.5}, {80, -60, 0, 0, -120, 60}, {80, -60, 400, 300, -20, -15},
    };
    for (const Case& c : cases) {
        const ViewPan pan = panFromScroll(s, c.scrollX, c.scrollY);
        EXPECT_DOUBLE_EQ(ScreenToWorldX(s, pan, 800, c.px), c.wx) << c.px;
        EXPECT_DOUBLE_EQ(ScreenToWorldY(s, pan, 600, c.py), c.wy) << c.py;
        EXPECT_EQ(WorldToScreenX(s, pan, 800, c.wx), static_cast<int>(c.px));
        EXPECT_EQ(WorldToScreenY(s, pan, 600, c.wy), static_cast<int>(c.py));
    }
    // World to screen truncates: 0.3 units right of the left edge is pixel 1 (1.2).
    EXPECT_EQ(WorldToScreenX(s, {}, 800, -99.7), 1);
    // A zero client size gives 0 and divides by nothing.
    for (int size : {0, -5}) {
        EXPECT_EQ(ScreenToWorldX(s, {}, size, 10), 0);
        EXPECT_EQ(ScreenToWorldY(s, {}, size, 10), 0);
        EXPECT_EQ(WorldToScreenX(s, {}, size, 10), 0);
        EXPECT_EQ(WorldToScreenY(s, {}, size, 10), 0);
    }
}

TEST(ViewMath, FitKeepsTheAspectAndTheScaleAndAResizeRefits) {
    SchemeScreenBlock s = fixture();
    s.currentStep = 9;
    // 1000 x 600: s = min(1000 / 200, 600 / 150) = 4, Width 800, Height 600;
    // the visible world is 2 x 100 x 1000 / 800 = 250 wide, 150 high.
    FitToClient(s, 1000, 600);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
    EXPECT_DOUBLE_EQ(s.wrWidth, 250);
    EXPECT_DOUBLE_EQ(s.wrHeight, 150);
    EXPECT_EQ(s.currentStep, 9);
    // A resize to 300 x 450: s = min(1.5, 3) = 1.5, Width 300, Height 225, world 200 x 300 visible.
    ResizeToClient(s, 300, 450);
    EXPECT_EQ(s.width, 300);
    EXPECT_EQ(s.height, 225);
    EXPECT_DOUBLE_EQ(s.wrWidth, 200);
    EXPECT_DOUBLE_EQ(s.wrHeight, 300);
    // An empty client area leaves the block.
    const SchemeScreenBlock before = s;
    FitToClient(s, 0, 450);
    ResizeToClient(s, 300, 0);
    EXPECT_EQ(s, before);
}

TEST(ViewMath, ZoomOutTakesTheHistoryOrAFifthOfTheOriginalScaleAndRefusesBelowTwo) {
    SchemeScreenBlock s = fixture();
    std::vector<int> history;
    s.currentStep = 10;
    s.originalStep = 40;
    EXPECT_EQ(ZoomOutStep(s, history), 2); // trunc(10 - 8)
    s.currentStep = 9;
    EXPECT_EQ(ZoomOutStep(s, history), -1); // trunc(9 - 8) = 1
    history = {7, 3};
    EXPECT_EQ(ZoomOutStep(s, history), 3);
    EXPECT_EQ(history, std::vector<int>{7});
    history = {1};
    EXPECT_EQ(ZoomOutStep(s, history), -1);
    EXPECT_EQ(history, std::vector<int>{1});

    // ZoomAt 2 around (10, 20) in 800 x 600: visible 400 x 300 centred there.
    ZoomAt(s, 2, 10, 20, 800, 600);
    EXPECT_EQ(s.currentStep, 2);
    EXPECT_EQ(s.width, 400);
    EXPECT_EQ(s.height, 300);
    EXPECT_DOUBLE_EQ(s.wrWidth, 400);
    EXPECT_DOUBLE_EQ(s.wrHeight, 300);
    EXPECT_DOUBLE_EQ(s.wrLeft, -190);
    EXPECT_DOUBLE_EQ(s.wrTop, 170);
}

TEST(ViewMath, ZoomInToARectangleOfAtMostOneUnitIsRefused) {
    SchemeScreenBlock s = fixture();
    std::vector<int> history;
    for (auto [w, h] : {std::pair{1.0, 1.0}, std::pair{0.5, 0.75}, std::pair{0.0, 0.0}}) {
        EXPECT_FALSE(ZoomInTo(s, history, w, h, 800, 600));
        EXPECT_EQ(s, fixture());
        EXPECT_TRUE(history.empty());
    }
    // 50 x 37.5 units: scale trunc(800 / 50) = 16, the old scale kept for zooming out.
    EXPECT_TRUE(ZoomInTo(s, history, 50, 37.5, 800, 600));
    EXPECT_EQ(s.currentStep, 16);
    EXPECT_EQ(s.width, 3200);
    EXPECT_EQ(s.height, 2400);
    EXPECT_DOUBLE_EQ(s.wrWidth, 50);
    EXPECT_DOUBLE_EQ(s.wrHeight, 37.5);
    EXPECT_EQ(history, std::vector<int>{4});
    EXPECT_EQ(ZoomOutStep(s, history), 4);
}

TEST(ViewMath, AnEmptyScreenBlockTakesTheDefaultWorld) {
    SchemeScreenBlock empty;
    EXPECT_TRUE(ensureWorld(empty));
    EXPECT_EQ(empty.worldWidth2, 500);
    EXPECT_EQ(empty.worldHeight2, 500);
    EXPECT_EQ(empty.currentStep, 1);
    EXPECT_EQ(empty.back, (Rgb{255, 255, 255}));
    EXPECT_EQ(empty.fore, (Rgb{0, 0, 0}));
    FitToClient(empty, 640, 480);
    EXPECT_TRUE(std::isfinite(ScreenToWorldX(empty, panFromScroll(empty, 3, 4), 640, 100)));
    EXPECT_DOUBLE_EQ(ScreenToWorldY(empty, {}, 480, 240), 0);

    SchemeScreenBlock zeroStep = fixture();
    zeroStep.currentStep = 0;
    EXPECT_TRUE(ensureWorld(zeroStep));
    SchemeScreenBlock fine = fixture();
    EXPECT_FALSE(ensureWorld(fine));
    EXPECT_EQ(fine, fixture());
}

TEST(ViewMath, TheProjectionBoxStartsAtTheWorldsTopLeftWithoutScroll) {
    const SchemeScreenBlock s = fixture();
    const OrthoBox box = projectionBox(s, {});
    EXPECT_DOUBLE_EQ(box.left, -100);
    EXPECT_DOUBLE_EQ(box.right, 100);
    EXPECT_DOUBLE_EQ(box.top, 75);
    EXPECT_DOUBLE_EQ(box.bottom, -75);
    EXPECT_FALSE(labelDragAllowed(10, 300, 800, 600));
    EXPECT_TRUE(labelDragAllowed(11, 11, 800, 600));
    EXPECT_FALSE(labelDragAllowed(400, 590, 800, 600));
}

} // namespace
