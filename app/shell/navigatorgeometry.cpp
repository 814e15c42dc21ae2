/*
 * Converts between world coordinates, scheme view pixels and miniature pixels. miniatureScale
 * comes first: the frame functions divide by its result, so they need a positive scale.
 */
#include "app/shell/navigatorgeometry.h"

#include <algorithm>
#include <cmath>

namespace pelta::app {

std::optional<double> miniatureScale(const ViewGeometry& view, int width, int height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // The larger ratio makes both axes fit: an extent of 1000 x 300 in 100 x 100 pixels gives
    // max(10, 3) = 10 and fills 100 x 30.
    const double scale =
        std::max(std::fabs(view.x2 - view.x1) / width, std::fabs(view.y2 - view.y1) / height);
    // Written as a negation so that a NaN scale is refused too.
    if (!(scale > 0))
        return std::nullopt;
    return scale;
}

MiniatureFrame visibleAreaFrame(const ViewGeometry& view, double scale) {
    MiniatureFrame frame;
    frame.left = static_cast<int>((view.originX * view.scaleX - view.x1) / scale);
    frame.top = static_cast<int>((view.originY * view.scaleY - view.y1) / scale);
    frame.width = static_cast<int>(view.clientWidth * view.scaleX / scale);
    frame.height = static_cast<int>(view.clientHeight * view.scaleY / scale);
    return frame;
}

MiniatureFrame cursorFrame(const ViewGeometry& view, double scale, int x, int y) {
    MiniatureFrame frame = visibleAreaFrame(view, scale);
    frame.left = x;
    frame.top = y;
    return frame;
}

WorldPoint worldPointOfClick(const ViewGeometry& view, double scale, int x, int y) {
    return {view.x1 + scale * x, view.y1 + scale * y};
}

} // namespace pelta::app
