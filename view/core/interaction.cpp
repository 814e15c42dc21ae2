/*
 * Turns mouse input and key commands into world-space gestures and reports their results to the
 * host. Each handler switches on state_: a press places a point or starts a drag, a move updates
 * current_, and a release, a further press or a double click ends the gesture. anchor_, current_,
 * shape_ and vertex_ are shared between gestures, so their meaning depends on the state.
 * DrawTracking reads the same fields to paint the rubber figure, which is why a handler that
 * alters what is shown calls changed() after it has set them.
 */
#include "view/core/interaction.h"

#include <algorithm>
#include <cmath>

#include "dbaccess/numberutils.h"
#include "dbaccess/shapegeometry.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "view/core/bgi.h"

namespace pelta::view {

// Finds the corners from the side lengths. With m the diagonal, r2 is the squared side q1–p2 and
// e2 * r2 the squared side p1–q1; a is how far along the diagonal q1 lies from p1, and h how far
// off it. For (0,0), (5,0) and ratio 2: r2 = 5, a = 4, h = 2, so q1 = (4,-2) and q2 = (1,2), with
// sides √20 and √5. A zero diagonal has no direction and would divide by zero, so it gives none,
// as does one that is not finite.
std::optional<std::array<WorldPoint, 2>> rectangleFromDiagonal(WorldPoint p1, WorldPoint p2, double ratio) {
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    const double m = std::hypot(dx, dy);
    if (m == 0.0 || !std::isfinite(m))
        return std::nullopt;
    const double e2 = ratio * ratio;
    const double r2 = m * m / (e2 + 1.0);
    const double a = (e2 * r2 - r2 + m * m) / (2.0 * m);
    // Rounding can leave h² a hair below zero for a flat rectangle.
    const double h = std::sqrt(std::max(e2 * r2 - a * a, 0.0));
    const double ux = dx / m, uy = dy / m;
    const double nx = uy, ny = -ux;
    return std::array<WorldPoint, 2>{WorldPoint{p1.x + a * ux + h * nx, p1.y + a * uy + h * ny},
                                     WorldPoint{p2.x - a * ux - h * nx, p2.y - a * uy - h * ny}};
}

prompt::Prompter& InteractionHost::gesturePrompter() {
    return prompt::prompter();
}

namespace {

// Tells doLeftPress whether a press in the idle state starts a rubber rectangle; with another tool
// the press goes to the host as a point.
bool isZoomTool(int tool) {
    return tool == gesture::zoomBoxTool || tool == gesture::zoomBoxTool2 || tool == gesture::copyFragment;
}

// The states whose rubber line runs from the anchor to the pointer.
bool hasRubberLine(int state) {
    using namespace istate;
    // Both move() and DrawTracking ask this, so a state added here gets its line and the repaint
    // on each pointer step together.
    return state == polyline || state == measuring || state == area || state == polygon ||
           state == lineInsertion || state == rotateFirst || state == rotateSecond;
}

// The states that show the tracked shape.
bool showsShape(int state) {
    using namespace istate;
    // Idle is absent, so points still held in shape_ after a gesture has ended are not drawn.
    return state == polyline || state == measuring || state == area || state == polygon ||
           state == polygonShown || state == vertexMoving || state == diagonalRect || state == cornerMoving ||
           state == lineInsertion || state == draggingFragment || state == moveArmed;
}

} // namespace

void ScrollInteraction::clearFragment() {
    // With neither flag set nothing on screen would change, so no repaint is asked for.
    if (!fragmentSelected_ && !printFixed_)
        return;
    fragmentSelected_ = false;
    printFixed_ = false;
    changed();
}

Pixel ScrollInteraction::toPixel(WorldPoint point) const {
    return host_.geometry().WorldToClient(point.x, point.y);
}

// Gives the pending world point once in place of the pixel's own position, then forgets it.
// Converting a pixel back to world units could not reproduce an exact point set through
// setPendingPoint.
WorldPoint ScrollInteraction::pointOf(Pixel at) {
    if (pending_) {
        const WorldPoint point = *pending_;
        pending_.reset();
        return point;
    }
    return host_.geometry().ClientToWorld(at.x, at.y);
}

WorldPoint ScrollInteraction::snapped(WorldPoint point) const {
    const int step = host_.gridStep();
    // Step 0 means no grid.
    if (step == 0)
        return point;
    return {static_cast<double>(dbaccess::roundToStep(point.x, step)),
            static_cast<double>(dbaccess::roundToStep(point.y, step))};
}

void ScrollInteraction::append(WorldPoint point) {
    // The newest point becomes the anchor, so the next rubber line starts from it.
    anchor_ = current_ = point;
    shape_.AddPoint(point.x, point.y);
}

// Scale is world units per pixel, so the pick radius keeps its size on screen at any zoom: scale 5
// with factor 1 gives 40, with factor 2 gives 20. A factor of zero or less counts as 1 and cannot
// divide by zero.
double ScrollInteraction::pickTolerance() const {
    const ScrollGeometry& g = host_.geometry();
    return 8.0 * g.scale() / (g.resolutionFactor() > 0 ? g.resolutionFactor() : 1.0);
}

// Converts the drag from world units to whole pixels, dropping the fraction, with a separate scale
// for y. In other states anchor_ and current_ do not describe a dragged picture, hence the zero
// shift.
Pixel ScrollInteraction::dragShift() const {
    if (state_ != istate::panning && state_ != istate::draggingFragment)
        return {};
    const ScrollGeometry& g = host_.geometry();
    return {static_cast<int>((current_.x - anchor_.x) / g.scale()),
            static_cast<int>((current_.y - anchor_.y) / g.scaleY())};
}

void ScrollInteraction::leftPress(Pixel at) {
    // The press is held back for the double-click interval, because a double click must be able to
    // cancel it before the host sees a point.
    if (state_ == istate::idle && tool_ == gesture::propertiesTool) {
        delayed_ = at;
        host_.startDelayedClick(host_.doubleClickInterval());
        return;
    }
    doLeftPress(at);
}

void ScrollInteraction::delayedClickTimeout() {
    if (!delayed_)
        return;
    const Pixel at = *delayed_;
    // Cleared before the press is carried out, so a second timeout finds nothing to do. The stored
    // pixel is converted to world units only now, with the geometry and state of this moment.
    delayed_.reset();
    host_.stopDelayedClick();
    doLeftPress(at);
}

void ScrollInteraction::doLeftPress(Pixel at) {
    using namespace istate;
    WorldPoint point = pointOf(at);
    switch (state_) {
    case idle:
        if (isZoomTool(tool_)) {
            savedState_ = idle;
            state_ = zoomRect;
            anchor_ = current_ = point;
            host_.SetToolCursor(gesture::zoomBoxTool);
            changed();
        } else {
            host_.OnToolPoint(point);
        }
        return;
    case lineInsertion:
    case elementInsertion:
        host_.OnToolPoint(point);
        return;
    case fragmentArmed:
        savedState_ = fragmentArmed;
        state_ = fragmentRect;
        // The old fragment shares anchor_ with the new rectangle, so it must be deselected before
        // anchor_ is overwritten.
        fragmentSelected_ = false;
        anchor_ = current_ = point;
        host_.SetToolCursor(gesture::zoomBoxTool);
        changed();
        return;
    case polylineArmed:
    case polyline:
        // Polyline points go to the grid; the measuring, area and polygon points below are kept as
        // clicked.
        append(snapped(point));
        state_ = polyline;
        changed();
        return;
    case measureArmed:
    case measuring:
        append(point);
        state_ = measuring;
        changed();
        return;
    case areaArmed:
    case area:
        append(point);
        state_ = area;
        changed();
        return;
    case polygonArmed:
    case polygon:
        append(point);
        state_ = polygon;
        changed();
        return;
    case polygonShown:
        if (shape_.GetPointCount() > 0)
            pickOrInsertVertex(point);
        return;
    case diagonalRect:
        if (shape_.GetPointCount() > 0)
            pickRectangleCorner(point);
        return;
    case vertexMoving:
    case cornerMoving:
        point = snapped(point);
        current_ = point;
        // The shape changes only at this second press; until then the moved point exists just in
        // current_. The maximum keeps an unset vertex_ of -1 from turning into a huge index.
        shape_.SetPointAt(static_cast<std::size_t>(std::max(vertex_, 0)), point.x, point.y);
        state_ = state_ == vertexMoving ? polygonShown : diagonalRect;
        changed();
        return;
    case panArmed:
        state_ = panning;
        anchor_ = current_ = snapped(point);
        host_.beginPanPicture();
        return;
    case moveArmed:
        state_ = draggingFragment;
        anchor_ = current_ = snapped(point);
        host_.beginPanPicture();
        return;
    case rotateCentre:
        anchor_ = current_ = point;
        state_ = rotateFirst;
        changed();
        return;
    case rotateFirst:
        second_ = current_ = point;
        state_ = rotateSecond;
        changed();
        return;
    case rotateSecond: {
        current_ = point;
        state_ = idle;
        // Three presses define the turn: the centre in anchor_, the first ray's point in second_
        // and the second ray's point in current_.
        const double angle =
            dbaccess::angleBetween(anchor_.x, anchor_.y, second_.x, second_.y, current_.x, current_.y);
        host_.SetRotation(anchor_.x, anchor_.y, angle);
        tool_ = gesture::propertiesTool;
        changed();
        host_.Redraw(true);
        return;
    }
    case printFragment:
        fragmentSelected_ = true;
        printFixed_ = true;
        state_ = idle;
        anchor_ = point;
        // The sheet grows from the clicked point towards larger x and y. Millimetres times scale
        // times 0.1 gives world units: 210 mm at 1:1000 is 21000. DrawTracking uses the same
        // formula for the preview, so the two must change together.
        corner_ = {point.x + printScale_ * paperWidth_ * 0.1, point.y + printScale_ * paperHeight_ * 0.1};
        changed();
        return;
    default:
        return;
    }
}

void ScrollInteraction::pickOrInsertVertex(WorldPoint point) {
    vertex_ = -1;
    double best = 0;
    const std::uint32_t n = shape_.GetPointCount();
    int nearest = -1;
    for (std::uint32_t i = 0; i < n; ++i) {
        const dbaccess::MapPoint& v = shape_.points[i];
        const double d = dbaccess::distanceMetres(point.x, point.y, v.x, v.y);
        // The strict comparison keeps the lower index when two vertices are equally near.
        if (nearest < 0 || d < best) {
            best = d;
            nearest = static_cast<int>(i);
        }
    }
    if (nearest >= 0 && best < pickTolerance()) {
        const dbaccess::MapPoint& v = shape_.points[static_cast<std::size_t>(nearest)];
        current_ = {v.x, v.y};
        vertex_ = nearest;
        state_ = istate::vertexMoving;
        changed();
        return;
    }
    // Vertices of a kind 6 shape can be moved, but no new ones are inserted.
    if (shape_.kind == 6)
        return;
    const double tolerance = 9.0 * host_.geometry().scale();
    const bool closed = shape_.kind == dbaccess::MapShape::Area;
    // An area has one more segment than an open line, from the last point back to the first. With
    // n = 4 the segment i = 3 joins points 3 and 0, and a vertex inserted on it goes to the end,
    // at index 4.
    const std::uint32_t segments = closed ? n : (n > 0 ? n - 1 : 0);
    for (std::uint32_t i = 0; i < segments; ++i) {
        const dbaccess::MapPoint& a = shape_.points[i];
        const dbaccess::MapPoint& b = shape_.points[(i + 1) % n];
        if (!isNearSegmentOnAxis(point.x, point.y, a.x, a.y, b.x, b.y, tolerance))
            continue;
        // The insertion may reallocate the points, so a and b must not be used after it. The new
        // vertex is picked up at once and the next press places it.
        shape_.points.insert(shape_.points.begin() + i + 1, dbaccess::MapPoint{point.x, point.y, 0.0});
        vertex_ = static_cast<int>(i) + 1;
        state_ = istate::vertexMoving;
        current_ = point;
        changed();
        return;
    }
}

void ScrollInteraction::pickRectangleCorner(WorldPoint point) {
    // The two points are the ends of the diagonal. The first one within tolerance is taken, even
    // if the other is nearer.
    if (shape_.GetPointCount() != 2)
        return;
    for (int i = 0; i < 2; ++i) {
        const dbaccess::MapPoint& v = shape_.points[static_cast<std::size_t>(i)];
        if (dbaccess::distanceMetres(point.x, point.y, v.x, v.y) < pickTolerance()) {
            current_ = {v.x, v.y};
            vertex_ = i;
            state_ = istate::cornerMoving;
            changed();
            return;
        }
    }
}

void ScrollInteraction::leftRelease(Pixel at) {
    using namespace istate;
    const WorldPoint point = pointOf(at);
    switch (state_) {
    case idle:
    case lineInsertion:
        host_.OnToolRect(point);
        break;
    case zoomRect:
        // The state is left before the zoom, so the rubber rectangle is no longer part of the
        // overlay when the view is redrawn. The rectangle ends at the last move, not at the
        // release point.
        state_ = idle;
        changed();
        host_.ZoomToRect(anchor_.x, anchor_.y, current_.x, current_.y);
        host_.Redraw(true);
        break;
    case panning: {
        const ScrollGeometry& g = host_.geometry();
        // Measured before EndPan, which may shift the origin. At scale 5 a release 503 units from
        // the anchor gives 100 pixels.
        const int dx = static_cast<int>((point.x - anchor_.x) / g.scale());
        const int dy = static_cast<int>((point.y - anchor_.y) / g.scaleY());
        state_ = panArmed;
        host_.endPanPicture();
        host_.EndPan(dx, dy);
        break;
    }
    case draggingFragment: {
        // The state stays draggingFragment while the question is open, so dragShift still reports
        // the shift. Whatever the answer, the picture is let go, the shape emptied and the state
        // set to idle; only Yes moves the fragment, in world units rather than pixels.
        const bool yes = host_.gesturePrompter().messageBox("Передвинуть фрагмент?", "",
                                                            prompt::Buttons::YesNo, prompt::Icon::Question,
                                                            prompt::Answer::No) == prompt::Answer::Yes;
        host_.endPanPicture();
        if (yes)
            host_.MoveFragment(point.x - anchor_.x, point.y - anchor_.y);
        shape_.RemoveAll();
        state_ = idle;
        changed();
        host_.Redraw(true);
        break;
    }
    case fragmentRect:
        current_ = point;
        fragmentSelected_ = true;
        corner_ = current_;
        state_ = idle;
        changed();
        break;
    default:
        break;
    }
    // Reached from every state: a finished pan stays armed and keeps its cursor, otherwise the
    // current tool's cursor comes back.
    host_.SetToolCursor(state_ == panArmed ? gesture::panTool : tool_);
}

void ScrollInteraction::move(Pixel at) {
    using namespace istate;
    // A pending point holds only while the pointer stays on the pixel it maps to; moving off that
    // pixel means the user is aiming elsewhere.
    if (pending_ && toPixel(*pending_) != at)
        pending_.reset();
    const WorldPoint point = host_.geometry().ClientToWorld(at.x, at.y);
    const WorldPoint before = current_;
    current_ = point;
    if (state_ == polyline || state_ == measuring || state_ == area || state_ == lineInsertion) {
        const bool geo = host_.geographicWorld();
        // The total covers the points already placed; the stretch from the anchor to the pointer
        // is reported separately and not added.
        const double total = shape_.GetLengthGeo(geo);
        const double last =
            dbaccess::pointDistance({anchor_.x, anchor_.y, 0.0}, {current_.x, current_.y, 0.0}, geo);
        host_.statusText(0, text::formatC("  Полная длина %.2lf, Длина %.2lf", total, last));
    }
    // Only a figure or a dragged picture that follows the pointer needs painting again.
    const bool follows = state_ == zoomRect || state_ == fragmentRect || hasRubberLine(state_) ||
                         state_ == vertexMoving || state_ == cornerMoving || state_ == elementInsertion ||
                         state_ == printFragment || state_ == panning || state_ == draggingFragment;
    if (follows && (before.x != current_.x || before.y != current_.y))
        changed();
}

void ScrollInteraction::middlePress(Pixel at) {
    // A middle-button pan can start from any state, so the state is saved for middleRelease to put
    // back. A left-button pan returns to panArmed instead.
    savedState_ = state_;
    host_.SetToolCursor(gesture::panTool);
    anchor_ = current_ = snapped(pointOf(at));
    host_.beginPanPicture();
    state_ = istate::panning;
}

void ScrollInteraction::middleRelease(Pixel at) {
    if (state_ == istate::panning) {
        const WorldPoint point = host_.geometry().ClientToWorld(at.x, at.y);
        const ScrollGeometry& g = host_.geometry();
        const int dx = static_cast<int>((point.x - anchor_.x) / g.scale());
        const int dy = static_cast<int>((point.y - anchor_.y) / g.scaleY());
        // The saved state is back before the host is called, so the host sees the state in which
        // the pan began.
        state_ = savedState_;
        host_.endPanPicture();
        host_.EndPan(dx, dy);
    }
    host_.SetToolCursor(state_ == istate::panArmed ? gesture::panTool : tool_);
}

void ScrollInteraction::doubleClick() {
    // Drops the held-back single click, so a double click with the properties tool does not also
    // count as a press.
    if (delayed_) {
        delayed_.reset();
        host_.stopDelayedClick();
    }
    finishInteraction();
}

void ScrollInteraction::finishInteraction() {
    using namespace istate;
    switch (state_) {
    case polyline:
        // The host must be told before the points are removed, as it can still read them through
        // shape() here.
        host_.OnToolPolylineDone();
        shape_.RemoveAll();
        state_ = idle;
        host_.Redraw(true);
        host_.SetToolCursor(tool_);
        break;
    case polygonShown:
    case diagonalRect:
        if (shape_.GetPointCount() > 0 && tool_ != gesture::polygonFragmentTool) {
            // Idle is set before the callback, so a state the host sets inside it survives. The
            // shape is left in place. With the polygon fragment tool the polygon stays open for
            // editing.
            state_ = idle;
            host_.OnToolPolygonDone();
            host_.SetToolCursor(tool_);
        }
        break;
    case measureArmed:
    case measuring:
        shape_.RemoveAll();
        state_ = idle;
        host_.SetToolCursor(tool_);
        break;
    case areaArmed:
    case area:
        // Here idle is set after both host calls and replaces any state they set; the points are
        // kept.
        host_.OnToolPolygonSelect();
        host_.Redraw(true);
        state_ = idle;
        host_.SetToolCursor(tool_);
        break;
    case polygon:
        tool_ = gesture::polygonFragmentTool;
        // Closes the ring with a copy of the first point: three clicked points become four. An
        // empty shape has no first point to copy.
        if (shape_.GetPointCount() > 0) {
            const dbaccess::MapPoint first = shape_.GetFirstPoint();
            shape_.AddPoint(first.x, first.y);
        }
        state_ = polygonShown;
        break;
    default:
        return;
    }
    changed();
}

void ScrollInteraction::OnStepBack() {
    using namespace istate;
    fragmentSelected_ = false;
    switch (state_) {
    case polyline:
    case measuring:
    case area:
    case polygon:
    case lineInsertion:
        // Takes back one point and moves the anchor to the one before, so the rubber line starts
        // there again. When the last point goes, the gesture ends.
        if (shape_.GetPointCount() > 0)
            shape_.RemovePointAt(shape_.GetPointCount() - 1);
        if (shape_.GetPointCount() > 0) {
            const dbaccess::MapPoint last = shape_.GetLastPoint();
            anchor_ = {last.x, last.y};
        } else {
            state_ = idle;
        }
        break;
    case polygonShown:
    case diagonalRect:
        shape_.RemoveAll();
        state_ = idle;
        host_.SetToolCursor(tool_);
        break;
    case vertexMoving:
        shape_.RemoveAll();
        state_ = polygonShown;
        break;
    case cornerMoving:
        shape_.RemoveAll();
        state_ = diagonalRect;
        break;
    default:
        shape_.RemoveAll();
        state_ = idle;
        break;
    }
    printFixed_ = false;
    changed();
}

void ScrollInteraction::OnDeleteVertex() {
    // A vertex can be deleted only while it is being moved, and at least two points must remain.
    // The index is checked as well, since shape() lets the host alter the points in between.
    if (state_ != istate::vertexMoving || shape_.GetPointCount() <= 2 || vertex_ < 0 ||
        vertex_ >= static_cast<int>(shape_.GetPointCount()))
        return;
    shape_.RemovePointAt(static_cast<std::size_t>(vertex_));
    vertex_ = -1;
    state_ = istate::polygonShown;
    changed();
}

bool ScrollInteraction::command(int id) {
    switch (id) {
    case gesture::stepBack:
        OnStepBack();
        return true;
    case gesture::deleteVertex:
        OnDeleteVertex();
        return true;
    case gesture::clickAtCursor:
        // Goes through leftPress, so the properties tool's delay applies to the key as well.
        leftPress(host_.pointerPixel());
        return true;
    case gesture::rightClickAtCursor:
        host_.OnRightPress(host_.pointerPixel());
        return true;
    case gesture::measure:
        state_ = istate::measureArmed;
        return true;
    case gesture::selectFragment:
        state_ = istate::fragmentArmed;
        host_.SetToolCursor(gesture::zoomBoxTool);
        return true;
    case gesture::printFragment: {
        const std::optional<PrintFragmentChoice> choice = host_.askPrintFragment();
        // A cancelled dialog still counts as a handled command and leaves the state as it was.
        if (!choice)
            return true;
        printScale_ = choice->scale;
        paperWidth_ = choice->paperWidth;
        paperHeight_ = choice->paperHeight;
        state_ = istate::printFragment;
        const Pixel at = host_.pointerPixel();
        // Puts the sheet's outline at the pointer at once, without waiting for the first move.
        anchor_ = current_ = host_.geometry().ClientToWorld(at.x, at.y);
        changed();
        return true;
    }
    default:
        return false;
    }
}

void ScrollInteraction::DrawTracking(DrawingBackend& target) const {
    using namespace istate;
    // Remembered so that the target leaves with the mode it came with. The hollow brush keeps
    // figures from being filled over the picture.
    const bool wasXor = target.xorMode();
    target.setXorMode(true);
    target.selectBrush({0xFFFFFF, true});
    auto rect = [&](Pixel a, Pixel b) {
        const Pixel ring[] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
        target.polyline(ring);
    };
    auto line = [&](Pixel a, Pixel b) {
        const Pixel pair[] = {a, b};
        target.polyline(pair);
    };
    auto mark = [&](Pixel at) { rect({at.x - 3, at.y - 3}, {at.x + 3, at.y + 3}); };
    auto diagonal = [&](Pixel a, Pixel b) {
        // Works on pixels, so the ratio holds on screen; corners are rounded to the nearest pixel.
        // Coinciding ends draw nothing.
        const auto corners =
            rectangleFromDiagonal({double(a.x), double(a.y)}, {double(b.x), double(b.y)}, ratio_);
        if (!corners)
            return;
        const Pixel q1{static_cast<int>(std::lround((*corners)[0].x)),
                       static_cast<int>(std::lround((*corners)[0].y))};
        const Pixel q2{static_cast<int>(std::lround((*corners)[1].x)),
                       static_cast<int>(std::lround((*corners)[1].y))};
        const Pixel ring[] = {a, q1, b, q2, a};
        target.polyline(ring);
    };
    const Pixel a = toPixel(anchor_), c = toPixel(current_);
    if (fragmentSelected_) {
        target.selectPen({kOverlayGrey, 3});
        rect(a, toPixel(corner_));
    }
    target.selectPen({kOverlayGrey, 1});
    // The tracked shape.
    const std::uint32_t n = shape_.GetPointCount();
    if (n > 0 && showsShape(state_)) {
        // While a corner is being moved only the marks are drawn here; the rectangle follows
        // further down, built from the fixed corner and the pointer.
        if (state_ == diagonalRect || state_ == cornerMoving) {
            if (n >= 2 && state_ == diagonalRect)
                diagonal(toPixel(shape_.points[0]), toPixel(shape_.points[1]));
        } else {
            std::vector<Pixel> pixels;
            for (const dbaccess::MapPoint& p : shape_.points)
                pixels.push_back(toPixel(p));
            // With two points the closing line would run back over the only segment, and in XOR
            // mode drawing it twice erases it.
            if (shape_.kind == dbaccess::MapShape::Area && n > 2)
                pixels.push_back(pixels.front());
            if (pixels.size() > 1)
                target.polyline(pixels);
        }
        for (const dbaccess::MapPoint& p : shape_.points)
            mark(toPixel(p));
    }
    switch (state_) {
    case zoomRect:
    case fragmentRect:
        target.selectPen({kOverlayGrey, 3});
        rect(a, c);
        break;
    case vertexMoving: {
        const int count = static_cast<int>(n);
        if (count == 0 || vertex_ < 0)
            break;
        const bool closed = shape_.kind == dbaccess::MapShape::Area;
        // The remainder wraps both neighbours round the ring: for vertex 0 of 4 they are 3 and 1.
        // An open line has no neighbour beyond its ends, so the checks below leave out the wrapped
        // line there.
        const int previous = (vertex_ + count - 1) % count, next = (vertex_ + 1) % count;
        if (closed || vertex_ != 0)
            line(toPixel(shape_.points[static_cast<std::size_t>(previous)]), c);
        if (closed || vertex_ != count - 1)
            line(toPixel(shape_.points[static_cast<std::size_t>(next)]), c);
        target.selectPen({kOverlayGrey, 3});
        mark(c);
        break;
    }
    case cornerMoving:
        if (n == 2 && vertex_ >= 0) {
            // With two points, 1 - vertex_ is the index of the corner that stays fixed.
            diagonal(toPixel(shape_.points[static_cast<std::size_t>(1 - vertex_)]), c);
            target.selectPen({kOverlayGrey, 3});
            mark(c);
        }
        break;
    case elementInsertion:
        host_.DrawElementSymbol(target, a, c);
        break;
    case printFragment:
        rect(c, toPixel(WorldPoint{current_.x + paperWidth_ * printScale_ / 10.0,
                                   current_.y + paperHeight_ * printScale_ / 10.0}));
        break;
    default:
        if (hasRubberLine(state_))
            line(a, c);
        break;
    }
    target.restorePen();
    target.restoreBrush();
    target.setXorMode(wasXor);
}

std::vector<RecordedPrimitive> ScrollInteraction::overlay() const {
    // Runs the same drawing code into a recorder, so the list matches what DrawTracking paints.
    RecordingBackend recording;
    DrawTracking(recording);
    return recording.primitives();
}

} // namespace pelta::view
