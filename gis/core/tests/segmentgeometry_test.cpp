/*
 * Runs the hit test and the clipping through tables of named cases, so a failure names the
 * situation that broke. The hit test cases look mainly at strict and inclusive limits and at the
 * choice of axis. The clipping cases use one square from 0 to 10 and compare the moved ends only
 * where a part of the segment stays visible.
 */
#include "gis/core/segmentgeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using pelta::gis::clipSegmentToRect;
using pelta::gis::isPointNearSegment;

// One row of the hit test: the segment's two ends, the point, the tolerance and the expected
// answer.
struct Case {
    const char* what;
    double x1, y1, x2, y2, px, py, tolerance;
    bool near;
};

TEST(IsPointNearSegment, Cases) {
    // With a NaN x both range checks compare false and let the point through; it is the final
    // comparison with the tolerance that fails and gives the answer.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Labels take y as growing upwards. In the steep rows the segment has x = 1 at y = 5, so a
    // tolerance of 0.5 allows 0.5 to 1.5: 1.4 is near and 1.6 is not. In the flat row y is 2 at x
    // = 5, and 2.9 lies within 1 to 3.
    const Case cases[] = {
        {"horizontal, within tolerance", 0, 0, 10, 0, 5, 0.5, 1, true},
        {"horizontal, at the tolerance (strict)", 0, 0, 10, 0, 5, 1, 1, false},
        {"horizontal, below at the tolerance", 0, 0, 10, 0, 5, -1, 1, false},
        {"horizontal, beyond the right end", 0, 0, 10, 0, 11, 0, 1, false},
        {"horizontal, on the left end", 0, 0, 10, 0, 0, 0.9, 1, true},
        {"horizontal, on the right end", 0, 0, 10, 0, 10, 0, 1, true},
        {"horizontal, just before the left end", 0, 0, 10, 0, -0.01, 0, 1, false},
        {"reversed ends", 10, 0, 0, 0, 5, 0.5, 1, true},
        {"vertical, within tolerance", 3, 0, 3, 10, 3.5, 5, 1, true},
        {"vertical, at the tolerance", 3, 0, 3, 10, 4, 5, 1, false},
        {"vertical, above the top end", 3, 0, 3, 10, 3, 10.5, 1, false},
        {"vertical, on the bottom end", 3, 10, 3, 0, 3, 0, 1, true},
        {"steep: x of the segment at the point's y", 0, 0, 2, 10, 1.4, 5, 0.5, true},
        {"steep: the test is along x, not a distance", 0, 0, 2, 10, 1.6, 5, 0.5, false},
        {"flat: y of the segment at the point's x", 0, 0, 10, 4, 5, 2.9, 1, true},
        {"diagonal (dy = dx) is tested along y", 0, 0, 10, 10, 5, 5.9, 1, true},
        {"diagonal, outside the x range", 0, 0, 10, 10, 10.5, 10.5, 1, false},
        {"zero length, point on it", 0, 0, 0, 0, 0, 0, 1, false},
        {"zero length away from the origin", 7, -3, 7, -3, 7, -3, 100, false},
        {"zero tolerance never holds", 0, 0, 10, 0, 5, 0, 0, false},
        {"NaN point", 0, 0, 10, 0, nan, 0, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPointNearSegment(c.x1, c.y1, c.x2, c.y2, c.px, c.py, c.tolerance), c.near) << c.what;
}

// One row of the clipping test; the last four figures count only when `visible` is true, and rows
// that expect false simply repeat the input there.
struct ClipCase {
    const char* what;
    double x1, y1, x2, y2;
    bool visible;
    double cx1, cy1, cx2, cy2; // the ends after clipping to 0, 0, 10, 10
};

TEST(ClipSegmentToRect, Cases) {
    const double inf = std::numeric_limits<double>::infinity();
    // Labels take y as growing downwards here, so "above" means y < 0 and "bottom" means y = 10.
    // For the first row dx is 20, so the segment enters at t = 5 / 20 = 0.25 and leaves at t =
    // 0.75. Where it only touches a corner, both limits are 0.5 and the result shrinks to one
    // point, which still counts as visible.
    const ClipCase cases[] = {
        {"crossing left to right", -5, 5, 15, 5, true, 0, 5, 10, 5},
        {"crossing right to left", 15, 5, -5, 5, true, 10, 5, 0, 5},
        {"wholly left", -5, 1, -1, 9, false, -5, 1, -1, 9},
        {"wholly right", 11, 1, 20, 9, false, 11, 1, 20, 9},
        {"wholly above", 1, -5, 9, -1, false, 1, -5, 9, -1},
        {"wholly below, going up", 9, 20, 1, 11, false, 9, 20, 1, 11},
        {"inside is unchanged", 1, 2, 8, 9, true, 1, 2, 8, 9},
        {"touching the right edge", 10, -3, 10, 3, true, 10, 0, 10, 3},
        {"vertical through the box", 4, -10, 4, 30, true, 4, 0, 4, 10},
        {"vertical beside it", 10.5, -10, 10.5, 30, false, 10.5, -10, 10.5, 30},
        // From (-5, -5) to (15, 15): enters at t = 0.25 and leaves at t = 0.75.
        {"diagonal through both corners", -5, -5, 15, 15, true, 0, 0, 10, 10},
        // From (-10, 0) to (10, 20): x reaches 0 at t = 0.5 (y 10); y leaves at t = 0.5 too.
        {"diagonal touching the bottom left corner", -10, 0, 10, 20, true, 0, 10, 0, 10},
        // Passes beside the corner: at x = 0 y is already 11.
        {"diagonal missing the corner", -10, 1, 10, 21, false, -10, 1, 10, 21},
        // (0, -2) to (20, 8): y = 0 at t = 0.2 (x 4), x = 10 at t = 0.5 (y 3).
        {"top to right", 0, -2, 20, 8, true, 4, 0, 10, 3},
        // (0, -5) to (12, 19): y = 0 at t = 5/24 (x 2.5), y = 10 at t = 15/24 (x 7.5).
        {"top to bottom", 0, -5, 12, 19, true, 2.5, 0, 7.5, 10},
        {"a point inside", 3, 3, 3, 3, true, 3, 3, 3, 3},
        {"an infinite end", -inf, 5, 5, 5, false, -inf, 5, 5, 5},
    };
    for (const ClipCase& c : cases) {
        // Fresh copies for each case, because the function moves the ends in place.
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        EXPECT_EQ(clipSegmentToRect(0, 0, 10, 10, x1, y1, x2, y2), c.visible) << c.what;
        if (!c.visible)
            continue;
        // A tolerance is needed, since a moved end is computed as start plus delta times t and may
        // miss the border by a rounding error.
        EXPECT_NEAR(x1, c.cx1, 1e-9) << c.what;
        EXPECT_NEAR(y1, c.cy1, 1e-9) << c.what;
        EXPECT_NEAR(x2, c.cx2, 1e-9) << c.what;
        EXPECT_NEAR(y2, c.cy2, 1e-9) << c.what;
    }
}

} // namespace
