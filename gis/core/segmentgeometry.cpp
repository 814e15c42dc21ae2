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
    if (py < std::min(y1, y2) || py > std::max(y1, y2))
        return false;
    const double xs = x1 + (py - y1) * (x2 - x1) / (y2 - y1);
    return xs - tolerance < px && px < xs + tolerance;
}

} // namespace pelta::gis
