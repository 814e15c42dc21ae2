/*
 * Keeps the origin and scale of a view and converts between its pixels and world units. The origin
 * is held in pixels at the current scale, so a change of scale must convert it too; zooming by
 * step, wheel or rectangle therefore ends in SetScale, which also applies the limits. Fitting and
 * centring depend on the client size, and the limits on the resolution factor, so both should be
 * set first.
 */
#include "view/core/scrollgeometry.h"

#include <algorithm>
#include <cmath>

namespace pelta::view {

namespace {

constexpr int kWheelNotch = 120;

// Converting an out-of-range double to int is undefined, so values are held at ±2147483647. The
// negated comparison also catches NaN, which becomes the lower bound.
int truncated(double value) {
    if (!(value > -2147483647.0))
        return -2147483647;
    if (!(value < 2147483647.0))
        return 2147483647;
    return static_cast<int>(value);
}

} // namespace

void ScrollGeometry::setClientSize(int width, int height) {
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
}

void ScrollGeometry::setOrigin(double x, double y) {
    originX_ = x;
    originY_ = y;
}

// A factor that is zero, negative or not finite is ignored, as SetScale divides by it. A new
// factor changes the displayed 1:N at once, but the limits are applied only at the next SetScale.
void ScrollGeometry::setResolutionFactor(double factor) {
    if (factor > 0 && std::isfinite(factor))
        factor_ = factor;
}

WorldPoint ScrollGeometry::ClientToWorld(double x, double y) const {
    return {(x + originX_) * scaleX_, (y + originY_) * scaleY_};
}

// Truncation makes pixel 0 stand for positions on both sides of it, as -0.4 and 0.4 both give 0.
Pixel ScrollGeometry::WorldToClient(double x, double y) const {
    return {truncated(x / scaleX_ - originX_), truncated(y / scaleY_ - originY_)};
}

WorldRect ScrollGeometry::ClientToWorldRect(const PixelRect& rect) const {
    const WorldPoint topLeft = ClientToWorld(rect.left, rect.top);
    const WorldPoint bottomRight = ClientToWorld(rect.right, rect.bottom);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

PixelRect ScrollGeometry::WorldToClientRect(const WorldRect& rect) const {
    const Pixel first = WorldToClient(rect.x1, rect.y1);
    const Pixel second = WorldToClient(rect.x2, rect.y2);
    return {first.x, first.y, second.x, second.y};
}

bool ScrollGeometry::SetScale(double s, double x, double y) {
    // The limits apply to the displayed 1:N, while s is world units per pixel. With a factor of
    // 100, an s of 0.0005 means 1:0.05, so it is raised to 0.001 for the default minimum of 0.1.
    double n = s * factor_;
    const double lo = GetMinScale();
    const double hi = GetMaxScale();
    if (!(n >= lo)) {
        n = lo;
        s = lo / factor_;
    }
    if (n > hi) {
        n = hi;
        s = hi / factor_;
    }
    if (!(n > 0))
        return false;
    // Keeps the world position of the given origin: 100 at scale 2 becomes 50 at scale 4. This
    // must use the clamped s and run before scaleX_ and scaleY_ are overwritten.
    originX_ = x * scaleX_ / s;
    originY_ = y * scaleY_ / s;
    scaleX_ = scaleY_ = s;
    return true;
}

// Moves the origin to the given pixel, rescales there and moves back. With origin 100, pixel 50
// and scale 1, a factor of 1.5 takes 150 to 100 and then 50, and the pixel still shows world 150.
// The move back also undoes the shift when SetScale refuses.
bool ScrollGeometry::zoomAbout(double factor, int x, int y) {
    originX_ += x;
    originY_ += y;
    const bool set = SetScale(scaleX_ * factor, originX_, originY_);
    originX_ -= x;
    originY_ -= y;
    return set;
}

bool ScrollGeometry::ZoomIn() {
    return zoomAbout(2.0 / 3.0, clientWidth_ / 2, clientHeight_ / 2);
}

bool ScrollGeometry::ZoomOut() {
    return zoomAbout(1.5, clientWidth_ / 2, clientHeight_ / 2);
}

bool ScrollGeometry::wheel(int delta, int x, int y) {
    // Parts of a notch add up across calls: three deltas of 50 make one notch and leave 30.
    // Turning the other way first uses up what is left over.
    wheelRemainder_ += delta;
    const int notches = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ -= notches * kWheelNotch;
    if (notches == 0)
        return false;
    const double factor = notches > 0 ? std::pow(2.0 / 3.0, notches) : std::pow(1.5, -notches);
    return zoomAbout(factor, x, y);
}

bool ScrollGeometry::ZoomToRect(double x1, double y1, double x2, double y2) {
    const double width = std::fabs(x2 - x1);
    const double height = std::fabs(y2 - y1);
    if ((width == 0 && height == 0) || clientWidth_ <= 0 || clientHeight_ <= 0)
        return false;
    // The larger ratio fits both axes: 1000 by 300 units in a window of 500 by 300 pixels gives
    // scale 2. A rectangle flat on one axis is still fitted by the other.
    const double s = std::max(width / clientWidth_, height / clientHeight_);
    return SetScale(s, std::min(x1, x2) / scaleX_, std::min(y1, y2) / scaleY_);
}

std::optional<Pixel> ScrollGeometry::ShowWorldRect(double x1, double y1, double x2, double y2) {
    const double left = std::min(x1, x2), right = std::max(x1, x2);
    const double top = std::min(y1, y2), bottom = std::max(y1, y2);
    const double marginX = (right - left) / 4;
    const double marginY = (bottom - top) / 4;
    ZoomToRect(left - marginX, top - marginY, right + marginX, bottom + marginY);
    const double centreX = (left + right) / 2;
    const double centreY = (top + bottom) / 2;
    // The zero origin is a placeholder, as both origins are set just below.
    const bool closest = displayScale() < 500 && SetScale(500 / factor_, 0, 0);
    // Centred: the room the fit leaves over on one axis goes to both sides, so
    // nothing shown lies on the window's edge.
    originX_ = centreX / scaleX_ - clientWidth_ / 2;
    originY_ = centreY / scaleY_ - clientHeight_ / 2;
    if (!closest)
        return std::nullopt;
    // The centre is already in the middle here, so this mainly supplies its pixel.
    return EnsurePointVisible(centreX, centreY);
}

bool ScrollGeometry::ZoomToExtents() {
    const WorldRect& r = schemeFrame_ ? *schemeFrame_ : extents_;
    return ZoomToRect(r.x1, r.y1, r.x2, r.y2);
}

Pixel ScrollGeometry::EnsurePointVisible(double x, double y, bool* recentred) {
    const WorldRect visible = ClientToWorldRect({0, 0, clientWidth_, clientHeight_});
    // Points exactly on an edge count as visible. One axis outside is enough to recentre both.
    const bool outside = x < visible.x1 || x > visible.x2 || y < visible.y1 || y > visible.y2;
    if (outside) {
        originX_ = x / scaleX_ - clientWidth_ / 2;
        originY_ = y / scaleY_ - clientHeight_ / 2;
    }
    if (recentred)
        *recentred = outside;
    return WorldToClient(x, y);
}

Pixel ScrollGeometry::ZoomToPoint(double x, double y) {
    // Zero origins drop the former position, so the point is tested against a window starting at
    // world 0,0 and centred if it lies beyond that.
    SetScale(1500 / factor_, 0, 0);
    return EnsurePointVisible(x, y);
}

void ScrollGeometry::ScrollToWorld(double x, double y) {
    originX_ = x / scaleX_;
    originY_ = y / scaleY_;
}

void ScrollGeometry::ScrollBy(int dx, int dy) {
    originX_ -= dx;
    originY_ -= dy;
}

void ScrollGeometry::SetWorldExtents(double minX, double minY, double maxX, double maxY) {
    // Sorted here because the scroll bar code takes x1 and y1 as the minimum.
    extents_ = {std::min(minX, maxX), std::min(minY, maxY), std::max(minX, maxX), std::max(minY, maxY)};
}

double ScrollGeometry::extentSpan(Axis axis) const {
    return axis == Axis::X ? std::fabs(extents_.x2 - extents_.x1) : std::fabs(extents_.y2 - extents_.y1);
}

ScrollBarState ScrollGeometry::scrollBar(Axis axis) const {
    ScrollBarState bar;
    const double span = extentSpan(axis);
    if (!(span > 0) || !std::isfinite(span)) {
        // A page one larger than the range covers every position from 0 to 30000.
        bar.page = kScrollRange + 1;
        return bar;
    }
    const double scale = axis == Axis::X ? scaleX_ : scaleY_;
    const double origin = axis == Axis::X ? originX_ : originY_;
    const double minimum = axis == Axis::X ? extents_.x1 : extents_.y1;
    const int client = axis == Axis::X ? clientWidth_ : clientHeight_;
    // Thumb units per pixel: a span of 60000 at scale 4 gives 2, so 800 client pixels make a page
    // of 1600 and an origin 500 pixels past the minimum a position of 1000. The position is not
    // clamped and can leave the range when the view is scrolled beyond the extents.
    const double perPixel = scale * kScrollRange / span;
    bar.page = truncated(client * perPixel);
    bar.position = truncated(perPixel * (origin - minimum / scale));
    return bar;
}

// The inverse of scrollBar, signed for ScrollBy, which subtracts it. At 2 thumb units per pixel,
// position 1600 lies 800 pixels past the minimum; from an origin of 500 and a minimum of 0 the
// result is -300, and scrolling by it gives 800. Without a usable span the view goes to the
// minimum.
int ScrollGeometry::scrollDeltaForPosition(Axis axis, int position) const {
    const double span = extentSpan(axis);
    const double scale = axis == Axis::X ? scaleX_ : scaleY_;
    const double origin = axis == Axis::X ? originX_ : originY_;
    const double minimum = axis == Axis::X ? extents_.x1 : extents_.y1;
    const double perPixel = scale * kScrollRange / span;
    const double offset = span > 0 && std::isfinite(span) ? position / perPixel : 0.0;
    return truncated(origin - (offset + minimum / scale));
}

} // namespace pelta::view
