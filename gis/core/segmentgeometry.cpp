/*
 * Tests a point against a segment along a single axis, and cuts a segment to a rectangle by
 * narrowing a parameter interval. The clip passes one interval, starting at 0..1, through the same
 * helper for x and then y. The ends move only after both axes have accepted, so a rejected segment
 * keeps its coordinates.
 */
#include "gis/core/segmentgeometry.h"

#include <algorithm>
#include <cmath>

namespace pelta::gis {

bool isPointNearSegment(double x1, double y1, double x2, double y2, double px, double py, double tolerance) {
    if (x1 == x2 && y1 == y2)
        return false;
    const double dx = std::fabs(x2 - x1);
    const double dy = std::fabs(y2 - y1);
    if (dy <= dx) {
        // dx > 0 here, since the ends differ and dy <= dx.
        if (px < std::min(x1, x2) || px > std::max(x1, x2))
            return false;
        const double ys = y1 + (px - x1) * (y2 - y1) / (x2 - x1);
        return ys - tolerance < py && py < ys + tolerance;
    }
    // Here dy > dx, so y2 - y1 is not zero and can serve as the divisor.
    if (py < std::min(y1, y2) || py > std::max(y1, y2))
        return false;
    const double xs = x1 + (py - y1) * (x2 - x1) / (y2 - y1);
    return xs - tolerance < px && px < xs + tolerance;
}

namespace {

// Narrows [t0, t1] to the part of `start + t × delta` that lies within low..high;
// false when that part is empty.
bool clipAxis(double start, double delta, double low, double high, double& t0, double& t1) {
    // A segment that does not move along this axis is in or out as a whole; returning here also
    // keeps the divisions below away from zero.
    if (delta == 0)
        return start >= low && start <= high;
    if (delta > 0) {
        if (start + delta * t1 < low || start + delta * t0 > high)
            return false;
        if (start + delta * t0 < low)
            t0 = (low - start) / delta;
        if (start + delta * t1 > high)
            t1 = (high - start) / delta;
        return true;
    }
    if (start + delta * t0 < low || start + delta * t1 > high)
        return false;
    if (start + delta * t1 < low)
        t1 = (low - start) / delta;
    if (start + delta * t0 > high)
        t0 = (high - start) / delta;
    return true;
}

} // namespace

bool clipSegmentToRect(int xmin, int ymin, int xmax, int ymax, double& x1, double& y1, double& x2,
                       double& y2) {
    // An infinite end would give an infinite delta, and 0 × infinity is NaN, which passes the
    // comparisons in clipAxis.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return false;
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (!clipAxis(x1, dx, xmin, xmax, t0, t1) || !clipAxis(y1, dy, ymin, ymax, t0, t1))
        return false;
    if (t0 > t1)
        return false;
    // The far end moves first, because both formulas measure from the original x1, y1, which the
    // next block overwrites.
    if (t1 < 1) {
        x2 = x1 + dx * t1;
        y2 = y1 + dy * t1;
    }
    if (t0 > 0) {
        x1 = x1 + dx * t0;
        y1 = y1 + dy * t0;
    }
    return true;
}

} // namespace pelta::gis
