/*
 * Turns mouse clicks into a map shape and hands it to the write chosen for the layer. press() asks
 * the resolver for a target and either stores a point at once or starts an entry in the shared
 * tool state. entryClick() then gathers points there, and finish() trims them, checks their number
 * and passes them to add(). The target chosen at the press is kept in target_ until the entry
 * ends, so later clicks do not resolve it again.
 */
#include "app/gui/map/shapeentrytool.h"

#include <cmath>

#include "gis/map/mapclassifier.h"

namespace pelta::app {

namespace {

// Points of an entry closer than this many pixels to the one before them are
// the same point clicked again (the two clicks of a double click).
constexpr double kSamePointPixels = 4.0;

// Kinds that need more than one click. KindPoint is left out because press() stores it before this
// test.
bool entersPoints(int kind) {
    return kind == gismap::KindLine || kind == gismap::KindArea || kind == gismap::KindLine2 ||
           kind == gismap::KindOrientedPoint;
}

} // namespace

bool ShapeEntryTool::press(view::SchemeTools& tools, const dbaccess::MapPoint&) {
    std::optional<ShapeEntryTarget> target = resolve_(tools);
    if (!target)
        return false;
    target_ = std::move(*target);
    // The snapped position is used, not the raw one passed to press(), so the first point follows
    // the same snapping as those given to entryClick().
    const dbaccess::MapPoint at = tools.snapped();
    if (target_.kind == gismap::KindPoint)
        return add(tools, {at});
    if (!entersPoints(target_.kind)) {
        tools.tell("Объекты слоя " + target_.layer + " не вводятся мышью");
        return false;
    }
    view::ToolState& state = tools.state();
    // The state decides how the entry ends: SecondPoint makes the next click finish it, while
    // LineEntry goes on until finishEntry().
    state.mouseState = target_.kind == gismap::KindOrientedPoint ? view::MouseState::SecondPoint
                                                                 : view::MouseState::LineEntry;
    state.enteredPoints = {at};
    state.rubberFrom = state.rubberTo = at;
    tools.host().overlayChanged();
    return true;
}

bool ShapeEntryTool::entryClick(view::SchemeTools& tools, const dbaccess::MapPoint& snapped) {
    view::ToolState& state = tools.state();
    state.enteredPoints.push_back(snapped);
    state.rubberFrom = state.rubberTo = snapped;
    tools.host().overlayChanged();
    if (state.mouseState == view::MouseState::SecondPoint)
        return finish(tools);
    return true;
}

bool ShapeEntryTool::finish(view::SchemeTools& tools) {
    view::ToolState& state = tools.state();
    std::vector<dbaccess::MapPoint> points = std::move(state.enteredPoints);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly. The state is
    // reset before any check, so a refused object also leaves the tool idle.
    state.enteredPoints.clear();
    state.mouseState = view::MouseState::Idle;
    tools.host().overlayChanged();
    tools.host().statusText(0, "");
    // The pixel limit becomes world units, so it feels the same at any zoom. At 0.5 units per
    // pixel it is 2 units: of (0,0), (10,0), (11,0) the last is dropped, being 1 away, and the
    // loop stops at a distance of 10.
    const double same = kSamePointPixels * tools.host().unitsPerDevicePixel();
    while (points.size() >= 2 && std::hypot(points.back().x - points[points.size() - 2].x,
                                            points.back().y - points[points.size() - 2].y) <= same)
        points.pop_back();
    const std::size_t least = target_.kind == gismap::KindArea ? 3 : 2;
    if (points.size() < least) {
        tools.tell(target_.kind == gismap::KindArea
                       ? "Для площадного объекта нужны три разные точки: объект не добавлен"
                       : "Для линейного объекта нужны две разные точки: объект не добавлен");
        return false;
    }
    return add(tools, points);
}

bool ShapeEntryTool::add(view::SchemeTools& tools, const std::vector<dbaccess::MapPoint>& points) {
    dbaccess::MapShape shape;
    // Lines of both kinds and oriented symbols are all stored as Line; for a symbol that is a line
    // of its two clicks.
    shape.kind = target_.kind == gismap::KindArea    ? dbaccess::MapShape::Area
                 : target_.kind == gismap::KindPoint ? dbaccess::MapShape::Point
                                                     : dbaccess::MapShape::Line;
    for (const dbaccess::MapPoint& p : points)
        shape.AddPoint(p.x, p.y);
    // A target without a write function counts as a failed add.
    return target_.add && target_.add(tools, shape);
}

} // namespace pelta::app
