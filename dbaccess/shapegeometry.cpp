/*
 * Measures distances, projections and crossings with free functions that keep no state.
 * distanceMetres and pointDistance turn centimetres into metres, while the segment distances stay
 * in the units of their input. Geographic points pass through geoToGaussKruger before they are
 * measured.
 */
#include "dbaccess/shapegeometry.h"

#include <algorithm>
#include <cmath>

#include "gis/core/gausskruger.h"
#include "gis/core/mercator.h"

namespace pelta::dbaccess {

double distanceMetres(double x1, double y1, double x2, double y2) {
    return std::hypot(x1 - x2, y1 - y2) * 0.01;
}

MapPoint geoToGaussKruger(double x, double y) {
    // y is stored negated, so its sign is turned back before the Mercator ordinate becomes a
    // latitude. An x of 370000000 is longitude 37.
    const double latitude = gis::mercatorLatitude(-y * 1e-7);
    const double longitude = x * 1e-7;
    double north = 0.0;
    double east = 0.0;
    gis::gaussKrugerForward(-1, latitude, longitude, north, east);
    return {north * 100.0, east * 100.0, 0.0};
}

double pointDistance(const MapPoint& a, const MapPoint& b, bool geographic) {
    if (!geographic)
        return distanceMetres(a.x, a.y, b.x, b.y);
    const MapPoint ga = geoToGaussKruger(a.x, a.y);
    const MapPoint gb = geoToGaussKruger(b.x, b.y);
    return distanceMetres(ga.x, ga.y, gb.x, gb.y);
}

double pointSegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double o = std::hypot(px - ax, py - ay);
    const double u = std::hypot(px - bx, py - by);
    const double v = std::hypot(ax - bx, ay - by);
    // By Pythagoras, the first test holds when the angle at B is acute, the second when the one at
    // A is. For A (0, 0), B (10, 0), P (3, 4) both hold and the result is 40 / 10 = 4.
    if (std::hypot(u, v) > o && std::hypot(o, v) > u) {
        // Both base angles acute, so v > 0.
        const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        return std::fabs(cross) / v;
    }
    return std::min(o, u);
}

bool intersectHorizontal(double x1, double y1, double x2, double y2, double h, double& x) {
    // A vertex at h shared by one edge going up and one going down counts once: for h = 5, ends 5
    // and 9 give no crossing at 4, ends 5 and 1 do.
    if (h == y1 || h == y2)
        h -= 1.0;
    // A horizontal segment has both ends on one side and leaves here, which avoids dividing by
    // zero below.
    if ((y1 > h && y2 > h) || (y1 < h && y2 < h))
        return false;
    x = x1 + (x2 - x1) * (h - y1) / (y2 - y1);
    return x >= std::min(x1, x2) && x <= std::max(x1, x2);
}

int compareDoubles(const void* a, const void* b) {
    const double da = *static_cast<const double*>(a);
    const double db = *static_cast<const double*>(b);
    // Compared rather than subtracted, since a difference of 0.5 would become 0 as an int.
    return da < db ? -1 : (da > db ? 1 : 0);
}

MapPoint projectPointOnLine(double px, double py, const MapPoint& a, const MapPoint& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0.0)
        return a;
    // t is 0 at A and 1 at B and is not clamped, so the foot may lie beyond either end.
    const double t = ((px - a.x) * dx + (py - a.y) * dy) / len2;
    return {a.x + t * dx, a.y + t * dy, 0.0};
}

double pointSegmentDistance2(double px, double py, const MapPoint& a, const MapPoint& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // Left undivided and compared with 0 and len2. When A = B it is 0, so the first return is
    // taken before the division by the length.
    const double t = (px - a.x) * dx + (py - a.y) * dy;
    if (t <= 0.0)
        return std::hypot(px - a.x, py - a.y);
    const double len2 = dx * dx + dy * dy;
    if (t >= len2)
        return std::hypot(px - b.x, py - b.y);
    return (dx * (py - a.y) - dy * (px - a.x)) / std::sqrt(len2);
}

bool isNearSegmentOnAxis(double px, double py, double ax, double ay, double bx, double by, double tolerance) {
    const double w = bx - ax, h = by - ay;
    if (w == 0.0 && h == 0.0)
        return false;
    // Dividing by the longer extent keeps the divisor from zero. For (0, 0) to (2, 10) and py = 5,
    // x is 1, so px = 1.4 is near with tolerance 0.5.
    if (std::abs(h) > std::abs(w)) {
        if (py < std::min(ay, by) || py > std::max(ay, by))
            return false;
        const double x = ax + (py - ay) * w / h;
        return std::abs(px - x) < tolerance;
    }
    if (px < std::min(ax, bx) || px > std::max(ax, bx))
        return false;
    const double y = ay + (px - ax) * h / w;
    return std::abs(py - y) < tolerance;
}

} // namespace pelta::dbaccess
