#pragma once
// A rectangle of doubles: smallest x and y, largest x and y. The bounds of a
// graph, of a link or of a loaded scheme.

namespace pelta::model {

struct DRect {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    bool operator==(const DRect&) const = default;
};

// The starting value of a bounds walk: what an empty graph reports.
inline constexpr DRect kEmptyBounds{2147483647.0, 2147483647.0, -2147483647.0, -2147483647.0};

} // namespace pelta::model
