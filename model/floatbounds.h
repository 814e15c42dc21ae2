#pragma once
// Coordinates held as floats by the spatial indexes, which halves their
// boxes: a bound is rounded outward, so that a float box holds every double
// point it stands for, and the few objects near a query's edge take the
// exact test on their own doubles.

#include <cmath>
#include <limits>

namespace pelta::model {

// The largest float not above v (v not NaN; below the float range: -inf).
inline float floatAtOrBelow(double v) {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) > v)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

// The smallest float not below v (v not NaN; above the float range: +inf).
inline float floatAtOrAbove(double v) {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// True when v, rounded to the nearest float, stays finite.
inline bool fitsFloat(double v) {
    return std::isfinite(static_cast<float>(v));
}

} // namespace pelta::model
