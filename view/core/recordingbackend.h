#pragma once
// The recording backend: keeps every primitive with the pen, brush, font and
// mode it was drawn with, in integer pixels, and logs every call as a line of
// text. Its text metrics are fixed (width = characters × height / 2, ascent
// 4/5 of the height), so tests
// of drawing do not depend on the fonts installed. A scroll view also records
// its direct drawings here and replays them over its scene.

#include <string>
#include <vector>

#include "view/core/drawingbackend.h"

namespace pelta::view {

struct RecordedPrimitive {
    enum class Kind { Polyline, Polygon, Ellipse, Arc, Pixel, Text };
    Kind kind = Kind::Polyline;
    std::vector<Pixel> points; // polyline and polygon points; arc start and end; pixel and text position
    PixelRect box;             // ellipse and arc box
    PenSpec pen;
    BrushSpec brush;
    FontSpec font;
    Colour colour = 0; // text colour, or the colour of a pixel
    std::string text;
    TextAlign align = TextAlign::TopLeft; // of a text
    bool xorMode = false;
    bool operator==(const RecordedPrimitive&) const = default;

    // The pixels the primitive may touch, the pen's width included.
    PixelRect bounds() const;
    // One line: kind, coordinates and the state it was drawn with.
    std::string describe() const;
    // Draws the primitive on `target` with its own state.
    void drawOn(DrawingBackend& target) const;
};

class RecordingBackend : public DrawingBackend {
public:
    explicit RecordingBackend(double dpiX = 96.0) : dpiX_(dpiX) {}

    const std::vector<RecordedPrimitive>& primitives() const { return primitives_; }
    // Every call so far, one line each ("pen 0000ff 2", "restore pen", "polyline 0,0 5,5 ...").
    const std::vector<std::string>& log() const { return log_; }
    const PenSpec& currentPen() const { return pen_; }
    const BrushSpec& currentBrush() const { return brush_; }
    const FontSpec& currentFont() const { return font_; }

    double logicalDpiX() const override { return dpiX_; }
    void selectPen(const PenSpec& pen) override;
    void selectBrush(const BrushSpec& brush) override;
    void selectFont(const FontSpec& font) override;
    void restorePen() override;
    void restoreBrush() override;
    void restoreFont() override;
    void setTextColour(Colour colour) override { textColour_ = colour; }
    void setXorMode(bool on) override;
    bool xorMode() const override { return xorMode_; }
    void polyline(std::span<const Pixel> points) override;
    void polygon(std::span<const Pixel> points) override;
    void ellipse(const PixelRect& box) override;
    void arc(const PixelRect& box, Pixel start, Pixel end) override;
    void pixel(Pixel at, Colour colour) override;
    void text(Pixel at, const std::string& utf8) override;
    TextExtent textExtent(const std::string& utf8) const override;

private:
    RecordedPrimitive start(RecordedPrimitive::Kind kind) const;
    void keep(RecordedPrimitive primitive);

    double dpiX_;
    PenSpec pen_;
    BrushSpec brush_;
    FontSpec font_;
    Colour textColour_ = 0;
    bool xorMode_ = false;
    std::vector<RecordedPrimitive> primitives_;
    std::vector<std::string> log_;
};

// "rrggbb" of a stored colour, for logs and test messages.
std::string colourText(Colour colour);

} // namespace pelta::view
