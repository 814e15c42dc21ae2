/*
 * Turns drawing calls into stored primitives that can be described, measured and drawn again
 * elsewhere. Selections only change the current state; a drawing call copies that state into a new
 * primitive, adds its own geometry, then logs and stores it, so a later selection leaves earlier
 * primitives as they were. Selections therefore have to come before the drawing they are meant
 * for. Both the primitives and the log only grow.
 */
#include "view/core/recordingbackend.h"

#include <algorithm>
#include <cstdlib>

#include "platform/text/numtext.h"

namespace pelta::view {

// The lowest byte is printed first, so the value 0x112233 reads "332211".
std::string colourText(Colour colour) {
    return text::formatC("%02x%02x%02x", colour & 0xFFu, (colour >> 8) & 0xFFu, (colour >> 16) & 0xFFu);
}

// An estimate on the generous side: an arc counts with its whole box rather than the part it
// sweeps, and text with a guessed width plus slack, since the fonts of another target may run
// wider than the fixed metrics.
PixelRect RecordedPrimitive::bounds() const {
    PixelRect r;
    if (kind == Kind::Ellipse || kind == Kind::Arc) {
        r = {std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
             std::max(box.top, box.bottom)};
    } else if (!points.empty()) {
        // Starting from the first point, not from an empty rectangle, keeps the pixel origin out
        // of the bounds.
        r = {points[0].x, points[0].y, points[0].x, points[0].y};
        for (const Pixel& p : points) {
            r.left = std::min(r.left, p.x);
            r.top = std::min(r.top, p.y);
            r.right = std::max(r.right, p.x);
            r.bottom = std::max(r.bottom, p.y);
        }
    }
    if (kind == Kind::Text) {
        const int height = std::abs(font.height);
        // The same formula as textExtent: four characters at height 12 give 24. Upright top-left
        // text then gets one height of slack on each side, and a second one below for the line
        // itself.
        const int width = characterCount(text) * height / 2;
        if (align == TextAlign::TopLeft && font.escapement == 0) {
            r.right += width + height;
            r.bottom += 2 * height;
            r.left -= height;
            r.top -= height;
        } else {
            // Anchored elsewhere or turned: the text may lie on any side of its anchor.
            const int reach = width + 2 * height;
            r = {r.left - reach, r.top - reach, r.right + reach, r.bottom + reach};
        }
    }
    // A pen width of 0 counts as 1. Half the pen plus one pixel goes on each side, and right and
    // bottom get one more: a single point at 10,10 with pen width 1 gives 9,9,12,12.
    const int margin = std::max(pen.width, 1) / 2 + 1;
    return {r.left - margin, r.top - margin, r.right + margin + 1, r.bottom + margin + 1};
}

std::string RecordedPrimitive::describe() const {
    // Indexed by the value of Kind, so the names must stay in the order of that enum.
    static const char* const names[] = {"polyline", "polygon", "ellipse", "arc", "pixel", "text"};
    std::string line = names[static_cast<int>(kind)];
    if (kind == Kind::Ellipse || kind == Kind::Arc)
        line += text::formatC(" box %d,%d,%d,%d", box.left, box.top, box.right, box.bottom);
    for (const Pixel& p : points)
        line += text::formatC(" %d,%d", p.x, p.y);
    if (kind == Kind::Pixel) {
        line += " colour " + colourText(colour);
    } else if (kind == Kind::Text) {
        // Indexed by the value of TextAlign; a reordered or extended enum needs the same change
        // here.
        static const char* const aligns[] = {"top-left", "bottom-left", "baseline-centre", "top-centre"};
        line += " \"" + text + "\" font " + font.face + text::formatC(" %d", font.height) + " colour " +
                colourText(colour);
        if (align != TextAlign::TopLeft)
            line += std::string(" align ") + aligns[static_cast<int>(align)];
        if (font.escapement != 0)
            line += text::formatC(" angle %d", font.escapement);
    } else {
        line += " pen " + colourText(pen.colour) + text::formatC(" %d", pen.width);
        if (kind == Kind::Polygon || kind == Kind::Ellipse)
            line += brush.hollow ? " brush none" : " brush " + colourText(brush.colour);
    }
    if (xorMode)
        line += " xor";
    return line;
}

// Sets the full state first because whatever the target had selected before is unknown. The
// target's earlier pen, brush, font, colour and alignment are not put back. Arc, pixel and text
// read their points with at(), which throws if a primitive was filled by hand with too few.
void RecordedPrimitive::drawOn(DrawingBackend& target) const {
    target.selectPen(pen);
    target.selectBrush(brush);
    target.selectFont(font);
    target.setTextColour(colour);
    target.setXorMode(xorMode);
    target.setTextAlign(align);
    switch (kind) {
    case Kind::Polyline:
        target.polyline(points);
        break;
    case Kind::Polygon:
        target.polygon(points);
        break;
    case Kind::Ellipse:
        target.ellipse(box);
        break;
    case Kind::Arc:
        target.arc(box, points.at(0), points.at(1));
        break;
    case Kind::Pixel:
        target.pixel(points.at(0), colour);
        break;
    case Kind::Text:
        target.text(points.at(0), text);
        break;
    }
    // Without this, an inverted primitive would leave the target inverting whatever is drawn next.
    target.setXorMode(false);
}

void RecordingBackend::selectPen(const PenSpec& pen) {
    pen_ = pen;
    log_.push_back("pen " + colourText(pen.colour) + text::formatC(" %d", pen.width));
}

void RecordingBackend::selectBrush(const BrushSpec& brush) {
    brush_ = brush;
    log_.push_back(brush.hollow ? "brush none" : "brush " + colourText(brush.colour));
}

void RecordingBackend::selectFont(const FontSpec& font) {
    font_ = font;
    log_.push_back("font " + font.face + text::formatC(" %d", font.height));
}

// Goes back to the default pen, not to the one selected before the current one; brush and font
// behave alike.
void RecordingBackend::restorePen() {
    pen_ = {};
    log_.push_back("restore pen");
}

void RecordingBackend::restoreBrush() {
    brush_ = {};
    log_.push_back("restore brush");
}

void RecordingBackend::restoreFont() {
    font_ = {};
    log_.push_back("restore font");
}

// Only a change of mode is logged. Since drawOn ends by switching the mode off, replaying plain
// primitives adds no xor lines to the log.
void RecordingBackend::setXorMode(bool on) {
    if (on != xorMode_)
        log_.push_back(on ? "xor on" : "xor off");
    xorMode_ = on;
}

// Copies all the current tools, even those the kind does not use, so two equal polylines compare
// unequal if the selected font differed. Alignment is left at its default here and only text()
// fills it in.
RecordedPrimitive RecordingBackend::start(RecordedPrimitive::Kind kind) const {
    RecordedPrimitive primitive;
    primitive.kind = kind;
    primitive.pen = pen_;
    primitive.brush = brush_;
    primitive.font = font_;
    primitive.colour = textColour_;
    primitive.xorMode = xorMode_;
    return primitive;
}

void RecordingBackend::keep(RecordedPrimitive primitive) {
    // The line has to be made before the move, which may leave the primitive's points and text
    // empty.
    log_.push_back(primitive.describe());
    primitives_.push_back(std::move(primitive));
}

void RecordingBackend::polyline(std::span<const Pixel> points) {
    RecordedPrimitive primitive = start(RecordedPrimitive::Kind::Polyline);
    // The span only refers to the caller's points, so they are copied to outlive the call.
    primitive.points.assign(points.begin(), points.end());
    keep(std::move(primitive));
}

void RecordingBackend::polygon(std::span<const Pixel> points) {
    RecordedPrimitive primitive = start(RecordedPrimitive::Kind::Polygon);
    primitive.points.assign(points.begin(), points.end());
    keep(std::move(primitive));
}

void RecordingBackend::ellipse(const PixelRect& box) {
    RecordedPrimitive primitive = start(RecordedPrimitive::Kind::Ellipse);
    primitive.box = box;
    keep(std::move(primitive));
}

void RecordingBackend::arc(const PixelRect& box, Pixel from, Pixel to) {
    RecordedPrimitive primitive = start(RecordedPrimitive::Kind::Arc);
    primitive.box = box;
    // Start first, end second: drawOn reads them back by position.
    primitive.points = {from, to};
    keep(std::move(primitive));
}

void RecordingBackend::pixel(Pixel at, Colour colour) {
    RecordedPrimitive primitive = start(RecordedPrimitive::Kind::Pixel);
    primitive.points = {at};
    // Replaces the text colour that start() put in the same field.
    primitive.colour = colour;
    keep(std::move(primitive));
}

void RecordingBackend::text(Pixel at, const std::string& utf8) {
    RecordedPrimitive primitive = start(RecordedPrimitive::Kind::Text);
    primitive.points = {at};
    primitive.text = utf8;
    primitive.align = textAlign();
    keep(std::move(primitive));
}

// Depends on the font selected at the time of the call. Halves are cut off: three characters at
// height 15 measure 22 wide.
TextExtent RecordingBackend::textExtent(const std::string& utf8) const {
    const int height = std::abs(font_.height);
    return {characterCount(utf8) * height / 2, height};
}

} // namespace pelta::view
