#include "gis/core/segmentgeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using pelta::gis::isPointNearSegment;

struct Case {
    const char* what;
    double x1, y1, x2, y2, px, py, tolerance;
    bool near;
};

TEST(IsPointNearSegment, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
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

} // namespace
