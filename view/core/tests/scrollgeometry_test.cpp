/*
 * Checks the arithmetic that ties window pixels to world coordinates, and the zooming, fitting and
 * scroll bars built on it. The tests share one model: a scale in world units a pixel and an origin
 * in pixels, so that pixel = world / scale − origin and world = (pixel + origin) × scale. A change
 * of scale needs a new origin if some point is to stay put, which is why the zoom tests convert a
 * point before and after. Fitting and centring also depend on the client size, so it is set before
 * them.
 */
#include "view/core/scrollgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelta::view {
namespace {

// The scheme view's limit: never closer than 1:1.
class SchemeLikeGeometry : public ScrollGeometry {
public:
    // This override alone moves the zoom-in limit: a step in from 1.2 asks for 0.8 and must end at
    // 1.0 here, while the base class goes on down to 0.1.
    double GetMinScale() const override { return 1.0; }
};

// Builds a view in a known state. The origin is set after the scale, because SetScale takes
// position arguments of its own and the tests need exactly the origin they name. A failed SetScale
// is reported with EXPECT, as ASSERT cannot be used in a function that returns a value.
ScrollGeometry geometry(double scale, double originX, double originY, int width = 500, int height = 400) {
    ScrollGeometry g;
    g.setClientSize(width, height);
    EXPECT_TRUE(g.SetScale(scale, 0, 0));
    g.setOrigin(originX, originY);
    return g;
}

TEST(ScrollTransform, WorldToPixelTruncatesTowardZero) {
    struct Case {
        double scale, origin, world;
        int pixel; // world / scale − origin, cut toward zero
    };
    // Negative results with a fraction are the telling rows: for positive or whole results cutting
    // and flooring agree, so those rows alone would pass with either rule.
    const Case cases[] = {
        {2, 10, -25, -22},     // −22.5: floor would give −23
        {2, 10, 25, 2},        // 2.5
        {2, 10, -20, -20},     // exact
        {0.3, -7.5, 10, 40},   // 33.33 + 7.5 = 40.83
        {0.3, -7.5, -10, -25}, // −33.33 + 7.5 = −25.83: floor would give −26
        {2.5, 0.25, -3, -1},   // −1.2 − 0.25 = −1.45
    };
    for (const Case& c : cases) {
        const ScrollGeometry g = geometry(c.scale, c.origin, c.origin);
        const Pixel p = g.WorldToClient(c.world, c.world);
        EXPECT_EQ(p.x, c.pixel) << "scale " << c.scale << " world " << c.world;
        EXPECT_EQ(p.y, c.pixel) << "scale " << c.scale << " world " << c.world;
    }
}

TEST(ScrollTransform, PixelToWorldAndBack) {
    const ScrollGeometry g = geometry(2, 10, -4);
    const WorldPoint w = g.ClientToWorld(3, 7);
    EXPECT_DOUBLE_EQ(w.x, 26); // (3 + 10) × 2
    EXPECT_DOUBLE_EQ(w.y, 6);  // (7 − 4) × 2
    EXPECT_EQ(g.WorldToClient(w.x, w.y), (Pixel{3, 7}));
    // Corners outside the window convert by the same formula: left (−5 + 10) × 2 = 10, top (0 − 4)
    // × 2 = −8.
    const WorldRect r = g.ClientToWorldRect({-5, 0, 20, 30});
    EXPECT_DOUBLE_EQ(r.x1, 10);
    EXPECT_DOUBLE_EQ(r.y1, -8);
    EXPECT_DOUBLE_EQ(r.x2, 60);
    EXPECT_DOUBLE_EQ(r.y2, 52);
    // The way back is exact because a scale of 2 and whole origins give whole numbers; at a scale
    // such as 0.3 the cut toward zero could lose a pixel.
    EXPECT_EQ(g.WorldToClientRect(r), (PixelRect{-5, 0, 20, 30}));
}

TEST(ScrollTransform, DisplayScaleIsScaleTimesFactor) {
    ScrollGeometry g;
    // 96 pixels an inch are 37.8 a centimetre, which turns a scale in world centimetres a pixel
    // into the ratio shown as 1:n.
    g.setResolutionFactor(96 / 2.54);
    ASSERT_TRUE(g.SetScale(2, 0, 0));
    EXPECT_NEAR(g.displayScale(), 75.590551, 1e-6); // 2 × 37.795276
}

TEST(ScrollZoom, StepsStopAtTheLimits) {
    struct Case {
        const char* what;
        bool schemeLike;
        double start;
        bool in;
        double expected;
    };
    // A step in multiplies the scale by 2/3 and a step out by 3/2, and the result is then held to
    // the limits: 0.12 becomes 0.08 and is raised to 0.1, 9e7 becomes 1.35e8 and is cut to 1e8.
    const Case cases[] = {
        {"in from 1:0.12 stops at 1:0.1", false, 0.12, true, 0.1},
        {"in at 1:0.1 stays", false, 0.1, true, 0.1},
        {"in from 1:1.2 in a view whose limit is 1:1", true, 1.2, true, 1.0},
        {"in from 1:3 gives 1:2", false, 3, true, 2},
        {"out from 1:9e7 stops at 1:1e8", false, 9e7, false, 1e8},
        {"out from 1:2 gives 1:3", false, 2, false, 3},
    };
    for (const Case& c : cases) {
        SchemeLikeGeometry schemeLike;
        ScrollGeometry base;
        // The reference binds to the chosen object itself, without a copy, so the override of
        // GetMinScale still applies through the base type.
        ScrollGeometry& g = c.schemeLike ? schemeLike : base;
        g.setClientSize(400, 300);
        ASSERT_TRUE(g.SetScale(c.start, 0, 0)) << c.what;
        // A step reports success even at the limit, where the scale stays as it was.
        EXPECT_TRUE(c.in ? g.ZoomIn() : g.ZoomOut()) << c.what;
        EXPECT_NEAR(g.scale(), c.expected, 1e-9 * c.expected) << c.what;
        // The world point at the window centre (200, 150) stays.
        if (c.expected != c.start) {
            const WorldPoint centre = g.ClientToWorld(200, 150);
            EXPECT_NEAR(centre.x, 200 * c.start, 1e-6 * c.start) << c.what;
            EXPECT_NEAR(centre.y, 150 * c.start, 1e-6 * c.start) << c.what;
        }
    }
}

TEST(ScrollZoom, BadScalesClampToTheLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double asked, expected;
    };
    // NaN compares false with everything, so a clamp made of plain comparisons can let it through;
    // here it must end at the lower limit, like zero and negative scales. SetScale still returns
    // true, since a clamped scale counts as set.
    for (const Case c : {Case{nan, 0.1}, Case{inf, 1e8}, Case{-5, 0.1}, Case{0, 0.1}}) {
        ScrollGeometry g;
        EXPECT_TRUE(g.SetScale(c.asked, 0, 0)) << c.asked;
        EXPECT_DOUBLE_EQ(g.scale(), c.expected) << c.asked;
        EXPECT_TRUE(std::isfinite(g.originX()));
    }
}

TEST(ScrollZoom, WheelKeepsThePointUnderThePointer) {
    struct Case {
        const char* what;
        std::vector<int> deltas;
        double factor;
    };
    // 120 is one notch. Smaller deltas add up until they make a whole one: nine steps of 12 give
    // 108 and no zoom, the tenth gives 120 and one step. A lone −12 must not be rounded up to a
    // notch in either direction.
    const Case cases[] = {
        {"one notch in", {120}, 2.0 / 3.0},
        {"one notch out", {-120}, 1.5},
        {"two halves act as one notch", {60, 60}, 2.0 / 3.0},
        {"a touchpad step does nothing until the notch is whole", {12, 12, 12, 12, 12, 12, 12, 12, 12}, 1.0},
        {"ten touchpad steps make a notch", {12, 12, 12, 12, 12, 12, 12, 12, 12, 12}, 2.0 / 3.0},
        {"a small step back out does not zoom in", {-12}, 1.0},
        {"two notches at once", {240}, 4.0 / 9.0},
        {"in and out cancel", {60, -60, 120}, 2.0 / 3.0},
    };
    for (const Case& c : cases) {
        // The pointer at (100, 50) is over world (420, 75). One notch in gives scale 2, so the
        // origin has to become 420 / 2 − 100 = 110 and 75 / 2 − 50 = −12.5.
        ScrollGeometry g = geometry(3, 40, -25);
        const WorldPoint before = g.ClientToWorld(100, 50);
        for (int delta : c.deltas)
            g.wheel(delta, 100, 50);
        EXPECT_NEAR(g.scale(), 3 * c.factor, 1e-12) << c.what;
        const WorldPoint after = g.ClientToWorld(100, 50);
        EXPECT_NEAR(after.x, before.x, 1e-9) << c.what;
        EXPECT_NEAR(after.y, before.y, 1e-9) << c.what;
    }
}

TEST(ScrollZoom, TypedScaleKeepsTheTopLeftPoint) {
    ScrollGeometry g = geometry(3, 40, -25);
    g.setResolutionFactor(2);
    const WorldPoint corner = g.ClientToWorld(0, 0);
    // The typed number is a display scale, so it is divided by the factor first: 500 / 2 = 250.
    // The corner is at world (120, −75), which at 250 a pixel needs an origin of (0.48, −0.3).
    ASSERT_TRUE(g.SetScale(500 / g.resolutionFactor(), g.originX(), g.originY()));
    EXPECT_DOUBLE_EQ(g.displayScale(), 500);
    EXPECT_NEAR(g.ClientToWorld(0, 0).x, corner.x, 1e-9);
    EXPECT_NEAR(g.ClientToWorld(0, 0).y, corner.y, 1e-9);
}

TEST(ScrollZoom, FittingRectangles) {
    ScrollGeometry g = geometry(1, 0, 0, 500, 500);
    ASSERT_TRUE(g.ZoomToRect(1000, 2000, 1100, 2010));
    // The larger of the two ratios wins, as the smaller one would push the wide side out of the
    // window.
    EXPECT_DOUBLE_EQ(g.scale(), 0.2); // 100 / 500 beats 10 / 500
    // The minimum corner at the top left; the lower part of the window spare.
    EXPECT_EQ(g.WorldToClient(1000, 2000), (Pixel{0, 0}));
    EXPECT_EQ(g.WorldToClient(1100, 2010), (Pixel{500, 50}));

    EXPECT_FALSE(g.ZoomToRect(5, 5, 5, 5)); // empty: nothing
    EXPECT_DOUBLE_EQ(g.scale(), 0.2);

    // A minimised window keeps the scale instead of dividing by zero.
    g.setClientSize(0, 0);
    EXPECT_FALSE(g.ZoomToRect(0, 0, 100, 100));
    EXPECT_DOUBLE_EQ(g.scale(), 0.2);
}

TEST(ScrollZoom, ShowingATinyRectangleEndsAt500Centred) {
    // With no fixed limit the fit would come out far closer than 1:500; the returned pixel is
    // where the rectangle's centre landed, and it is returned only when the view was moved to that
    // scale.
    ScrollGeometry g = geometry(1, 0, 0, 500, 400);
    const std::optional<Pixel> pointer = g.ShowWorldRect(1000, 1000, 1010, 1004);
    EXPECT_DOUBLE_EQ(g.displayScale(), 500);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(*pointer, (Pixel{250, 200}));
    EXPECT_EQ(g.WorldToClient(1005, 1002), (Pixel{250, 200}));

    // A large rectangle is fitted with its quarter margins, centred, and not moved to 1:500:
    // 600000 high at 3000 a pixel is 200 pixels of the 400, 100 left over above and below.
    const std::optional<Pixel> none = g.ShowWorldRect(0, 0, 1000000, 400000);
    EXPECT_FALSE(none);
    EXPECT_DOUBLE_EQ(g.scale(), 1500000.0 / 500); // 1000000 + 2 × 250000 over 500 pixels
    // (a third of a pixel's origin: the corner falls on 100 less a rounding)
    const Pixel corner = g.WorldToClient(-250000, -100000);
    EXPECT_EQ(corner.x, 0);
    EXPECT_NEAR(corner.y, 100, 1);
    EXPECT_EQ(g.WorldToClient(500000, 200000), (Pixel{250, 200}));

    // One point (a single node selected) at 1:2000 is centred at the scale it has.
    g.SetScale(2000 / g.resolutionFactor(), 0, 0);
    EXPECT_FALSE(g.ShowWorldRect(70000, 90000, 70000, 90000));
    EXPECT_DOUBLE_EQ(g.displayScale(), 2000);
    EXPECT_EQ(g.WorldToClient(70000, 90000), (Pixel{250, 200}));
}

TEST(ScrollZoom, ZoomToPointAndEnsureVisible) {
    ScrollGeometry g = geometry(10, 0, 0, 400, 300);
    // Starts as true so that the check below proves the call writes false, and does not just leave
    // the flag alone.
    bool recentred = true;
    EXPECT_EQ(g.EnsurePointVisible(1000, 500, &recentred), (Pixel{100, 50}));
    EXPECT_FALSE(recentred);
    // At scale 10 this point falls on pixel (−100, 500), outside the 400 × 300 window, so the view
    // is moved to put it in the middle.
    EXPECT_EQ(g.EnsurePointVisible(-1000, 5000, &recentred), (Pixel{200, 150}));
    EXPECT_TRUE(recentred);
    EXPECT_EQ(g.ZoomToPoint(-30000, 45000), (Pixel{200, 150}));
    EXPECT_DOUBLE_EQ(g.displayScale(), 1500);
}

TEST(ScrollBars, RangePageAndPosition) {
    struct Case {
        const char* what;
        WorldRect extents;
        double scale, originX;
        ScrollBarState expected;
    };
    // The expected states read minimum, maximum, page, position. Page and position are cut to
    // whole numbers, and the position is not held to the range: an origin left of the extents
    // gives −4500. With no width to divide by, the page is one more than the maximum and so covers
    // every position from 0 to 30000.
    const Case cases[] = {
        // page = 300 × 1 × 30000 / 30000; position = 1 × 30000 / 30000 × (100 − 0)
        {"one pixel a step", {0, 0, 30000, 30000}, 1, 100, {0, 30000, 300, 100}},
        // page = 300 × 2 × 30000 / 60000 = 300; position = 1 × (500 − 10000 / 2) = −4500
        {"origin left of the extents", {10000, 0, 70000, 10}, 2, 500, {0, 30000, 300, -4500}},
        // per pixel 0.5 × 30000 / 7000 = 2.142857: page 642.857, position (20 − 0) × 2.142857 = 42.857
        {"truncated", {0, 0, 7000, 10}, 0.5, 20, {0, 30000, 642, 42}},
        {"equal extents: a full page at 0", {50, 0, 50, 10}, 1, 77, {0, 30000, 30001, 0}},
        {"reversed extents are normalised", {30000, 0, 0, 10}, 1, 100, {0, 30000, 300, 100}},
    };
    for (const Case& c : cases) {
        ScrollGeometry g = geometry(c.scale, c.originX, 0, 300, 200);
        g.SetWorldExtents(c.extents.x1, c.extents.y1, c.extents.x2, c.extents.y2);
        const ScrollBarState bar = g.scrollBar(ScrollGeometry::Axis::X);
        EXPECT_EQ(bar, c.expected) << c.what << ": page " << bar.page << " position " << bar.position;
    }
}

TEST(ScrollBars, ThumbPositionScrollsTheOrigin) {
    ScrollGeometry g = geometry(2, 500, 0, 300, 200);
    g.SetWorldExtents(10000, 0, 70000, 10);
    // Position 3000: 3000 / (2 × 30000 / 60000) + 10000 / 2 = 8000; origin 500 − 8000.
    const int d = g.scrollDeltaForPosition(ScrollGeometry::Axis::X, 3000);
    // The delta is the old origin less the new one, and ScrollBy subtracts it: 500 − (−7500) =
    // 8000. Changing the sign in one of the two alone would scroll the wrong way.
    EXPECT_EQ(d, -7500);
    g.ScrollBy(d, 0);
    EXPECT_DOUBLE_EQ(g.originX(), 8000);
    EXPECT_EQ(g.scrollBar(ScrollGeometry::Axis::X).position, 3000);
}

} // namespace
} // namespace pelta::view
