#pragma once
// The arithmetic of the navigator: the whole scheme drawn to fit the
// miniature, the frame of the part the scheme window shows, and the world
// point of a click.

#include <optional>

namespace pelta::app {

// What a scheme view tells the navigator. A world coordinate is
// (pixel + origin) × scale on each axis.
struct ViewGeometry {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // world extent of the scheme
    double originX = 0, originY = 0;       // origin in pixels
    double scaleX = 1, scaleY = 1;         // world units per pixel
    int clientWidth = 0, clientHeight = 0; // the view's client size
};

// A rectangle in miniature pixels: left, top, width, height.
struct MiniatureFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const MiniatureFrame&) const = default;
};

struct WorldPoint {
    double x = 0, y = 0;
};

// World units per miniature pixel for a miniature of width × height: the
// larger of |x2 − x1| / width and |y2 − y1| / height; nothing for an empty
// miniature or an empty scheme.
std::optional<double> miniatureScale(const ViewGeometry& view, int width, int height);

// The frame of the visible area, each value cut to a whole number.
MiniatureFrame visibleAreaFrame(const ViewGeometry& view, double scale);

// The cursor frame with its top left corner at (x, y): the size of the visible area.
MiniatureFrame cursorFrame(const ViewGeometry& view, double scale, int x, int y);

// The world point of the miniature pixel (x, y); the scheme view scrolls it to its top left corner.
WorldPoint worldPointOfClick(const ViewGeometry& view, double scale, int x, int y);

} // namespace pelta::app
