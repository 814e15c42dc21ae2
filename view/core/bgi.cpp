/*
 * Keeps track of the pen, brush and font a view has selected into a drawing target, and draws
 * simple shapes there in device pixels. A paint starts with AttachDC, which sets the density scale
 * and forgets earlier selections; a direct drawing starts with BeginClientDraw, which does the
 * same on a target the derived view creates. The Select methods then fill the slots, and
 * EndClientDraw uses them to know what to restore before it hands the target back.
 */
#include "view/core/bgi.h"

#include <cmath>
#include <utility>
#include <vector>

#include "gis/core/segmentgeometry.h"

namespace pelta::view {

// The source guard is emptied, so its destructor does not end the drawing that has moved on.
CBgi::ClientDrawing::ClientDrawing(ClientDrawing&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), target_(std::exchange(other.target_, nullptr)) {}

CBgi::ClientDrawing& CBgi::ClientDrawing::operator=(ClientDrawing&& other) noexcept {
    if (this != &other) {
        // A drawing this guard already holds is ended before it takes the other; the
        // self-assignment test keeps it from ending its own.
        end();
        owner_ = std::exchange(other.owner_, nullptr);
        target_ = std::exchange(other.target_, nullptr);
    }
    return *this;
}

void CBgi::ClientDrawing::end() {
    if (owner_ && target_)
        owner_->EndClientDraw(target_);
    // Cleared so that the destructor does nothing after an explicit end().
    owner_ = nullptr;
    target_ = nullptr;
}

void CBgi::AttachDC(DrawingBackend& target) {
    // A 600 dpi printer against a 96 dpi screen gives 6.25.
    densityScale_ = target.logicalDpiX() / screenDpiX_;
    pen_.reset();
    brush_.reset();
    font_.reset();
}

CBgi::ClientDrawing CBgi::BeginClientDraw() {
    // One direct drawing at a time: a nested call gets a null guard, whose end leaves the outer
    // drawing open.
    if (clientTarget_)
        return {};
    PixelRect client;
    std::unique_ptr<DrawingBackend> target = createClientTarget(client);
    if (!target)
        return {};
    clientTarget_ = std::move(target);
    viewRect_ = client;
    AttachDC(*clientTarget_);
    return {this, clientTarget_.get()};
}

void CBgi::EndClientDraw(DrawingBackend* target) {
    // Also makes a second call for the same drawing harmless, as clientTarget_ is null by then.
    if (!target || target != clientTarget_.get())
        return;
    // The target's own objects go back in before the view's are dropped.
    if (pen_)
        target->restorePen();
    pen_.reset();
    if (brush_)
        target->restoreBrush();
    brush_.reset();
    if (font_)
        target->restoreFont();
    font_.reset();
    releaseClientTarget(std::move(clientTarget_));
    clientTarget_.reset();
}

void CBgi::SelectPen(DrawingBackend& target, Colour colour, int width) {
    // The density is cut to a whole number before multiplying: at 6.25 a width of 4 gives 24,
    // where SelectPenScaled gives 25. A density below 1 gives width 0.
    const PenSpec pen{dbaccess::blendWithBackground(colour),
                      width * static_cast<int>(std::trunc(densityScale_))};
    // The slot tells whether a pen of the view is still selected; it is taken out before the next
    // goes in.
    if (pen_)
        target.restorePen();
    target.selectPen(pen);
    pen_ = pen;
    currentColour_ = colour;
}

void CBgi::SelectPenScaled(DrawingBackend& target, Colour colour, double width) {
    const PenSpec pen{dbaccess::blendWithBackground(colour),
                      static_cast<int>(std::trunc(width * densityScale_))};
    if (pen_)
        target.restorePen();
    target.selectPen(pen);
    pen_ = pen;
    currentColour_ = colour;
}

void CBgi::SelectBrush(DrawingBackend& target, Colour colour) {
    const BrushSpec brush{dbaccess::blendWithBackground(colour), false};
    if (brush_)
        target.restoreBrush();
    target.selectBrush(brush);
    brush_ = brush;
}

void CBgi::SelectFont(DrawingBackend& target, const FontSpec& font) {
    if (font_)
        target.restoreFont();
    target.selectFont(font);
    font_ = font;
}

void CBgi::DrawRect(DrawingBackend& target, int x1, int y1, int x2, int y2) {
    // The first corner is repeated because a polyline does not close itself.
    const Pixel points[] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    target.polyline(points);
}

void CBgi::FillRectPolygon(DrawingBackend& target, int x1, int y1, int x2, int y2) {
    const Pixel points[] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    target.polygon(points);
}

void CBgi::DrawXorRect(DrawingBackend& target, int x1, int y1, int x2, int y2) {
    // The former mode is put back afterwards, so the call can stand among ordinary drawing.
    const bool was = target.xorMode();
    target.setXorMode(true);
    DrawRect(target, x1, y1, x2, y2);
    target.setXorMode(was);
}

void CBgi::DrawXorLine(DrawingBackend& target, int x1, int y1, int x2, int y2) {
    const bool was = target.xorMode();
    target.setXorMode(true);
    DrawLine(target, x1, y1, x2, y2);
    target.setXorMode(was);
}

void CBgi::DrawEllipse(DrawingBackend& target, int x, int y, int rx, int ry) {
    target.ellipse({x - rx, y - ry, x + rx, y + ry});
}

void CBgi::DrawCircle(DrawingBackend& target, int x, int y, int rx, int ry) {
    target.arc({x - rx, y - ry, x + rx, y + ry}, {x - rx, 0}, {x - rx, 0});
}

void CBgi::DrawPixel(DrawingBackend& target, int x, int y, Colour colour) {
    target.pixel({x, y}, colour);
}

void CBgi::DrawLine(DrawingBackend& target, int x1, int y1, int x2, int y2) {
    const Pixel points[] = {{x1, y1}, {x2, y2}};
    target.polyline(points);
}

void CBgi::DrawClippedLine(DrawingBackend& target, double x1, double y1, double x2, double y2, int left,
                           int top, int right, int bottom) {
    // The clipping moves the ends in place, so the line below runs between the clipped points.
    if (!gis::clipSegmentToRect(left, top, right, bottom, x1, y1, x2, y2))
        return;
    DrawLine(target, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
}

void CBgi::DrawPolygon(DrawingBackend& target, std::span<const Pixel> points) {
    const std::vector<Pixel> copy(points.begin(), points.end());
    target.polygon(copy);
}

void CBgi::DrawPolyline(DrawingBackend& target, std::span<const Pixel> points) {
    target.polyline(points);
}

void CBgi::DrawTextAt(DrawingBackend& target, int x, int y, const std::string& utf8) {
    target.text({x, y}, utf8);
}

int CBgi::SetViewCursor(bool fromModule, int cursorId) {
    // An unchanged cursor does not reach applyViewCursor, which keeps repeated calls cheap.
    if (fromModule == cursorFromModule_ && cursorId == cursorId_)
        return 0;
    cursorFromModule_ = fromModule;
    cursorId_ = cursorId;
    applyViewCursor(fromModule, cursorId);
    return 1;
}

} // namespace pelta::view
