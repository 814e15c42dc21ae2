/*
 * Turns points and rectangles about a stored centre, and points back again. setSchemeRotation
 * computes the sine and cosine once, and the const methods reuse them, so angle and factors must
 * change together. An angle of exactly 0 skips the arithmetic.
 */
#include "dbaccess/schemerotation.h"

#include <algorithm>
#include <cmath>

namespace pelta::dbaccess {

void SchemeRotation::setSchemeRotation(double centreX, double centreY, double angle) {
    centreX_ = centreX;
    centreY_ = centreY;
    angle_ = angle;
    cos_ = std::cos(angle);
    sin_ = std::sin(angle);
}

MapPoint SchemeRotation::rotatePoint(double x, double y, double third) const {
    if (angle_ == 0.0)
        return {x, y, third};
    const double dx = x - centreX_;
    const double dy = y - centreY_;
    // With the centre at the origin and a quarter turn (cosine 0, sine 1), (1, 0) goes to (0, 1).
    return {centreX_ + dx * cos_ - dy * sin_, centreY_ + dy * cos_ + dx * sin_, 0.0};
}

MapPoint SchemeRotation::unrotatePoint(double x, double y, double third) const {
    if (angle_ == 0.0)
        return {x, y, third};
    const double dx = x - centreX_;
    const double dy = y - centreY_;
    // The same turn with the sine negated: (0, 1) comes back to (1, 0).
    return {centreX_ + dy * sin_ + dx * cos_, centreY_ + dy * cos_ - dx * sin_, 0.0};
}

SchemeRect SchemeRotation::rotateRect(long left, long top, long right, long bottom) const {
    if (angle_ == 0.0)
        return {left, top, right, bottom};
    // All four corners are needed, as any of them can become an extreme after the turn.
    const MapPoint corners[4] = {
        rotatePoint(static_cast<double>(left), static_cast<double>(top)),
        rotatePoint(static_cast<double>(right), static_cast<double>(top)),
        rotatePoint(static_cast<double>(right), static_cast<double>(bottom)),
        rotatePoint(static_cast<double>(left), static_cast<double>(bottom)),
    };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const MapPoint& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // -2.7 becomes -2 and 2.7 becomes 2.
    return {static_cast<long>(std::trunc(minX)), static_cast<long>(std::trunc(minY)),
            static_cast<long>(std::trunc(maxX)), static_cast<long>(std::trunc(maxY))};
}

} // namespace pelta::dbaccess
