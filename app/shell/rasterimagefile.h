#pragma once
// A Windows bitmap file taken into a scene: its size in pixels from the file's
// headers and the place where the picture lies in world coordinates. The
// pixels are never read here.

#include <stdexcept>
#include <string>

namespace pelta::app {

// A bitmap file that cannot be taken: missing, unreadable, not a bitmap, or
// shorter than its two headers.
class RasterImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RasterImageFile {
public:
    // Reads the 14-byte file header and the 40-byte information header of `path`.
    explicit RasterImageFile(std::string path);
    virtual ~RasterImageFile() = default;

    int state = 0;
    // Extent of the picture in world coordinates.
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    // Size in pixels as the information header gives it (a top-down bitmap
    // keeps its negative height).
    int width = 0;
    int height = 0;
    std::string path;
    // Placement as the creating view gives it: the corner and two extents.
    double cornerX = 300000.0, cornerY = 300000.0;
    double extentA = 0.0, extentB = 0.0;

    // Stores the corner and the extents, and sets the world extent to
    // x .. x + max(a, b) and y .. y + max(a, b), ordered.
    void place(double x, double y, double a, double b);
};

} // namespace pelta::app
