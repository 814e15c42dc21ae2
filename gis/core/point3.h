#pragma once
// A plane point as the scheme and the map hand it around: x, y and a third
// value that the plane geometry carries along but does not use.

namespace pelta::gis {

struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0; // carried along, never used by the plane operations
};

} // namespace pelta::gis
