#pragma once
// The drawing interface of the graphic views: a target that draws primitives
// in device pixels with a current pen, brush and font. One backend paints
// through QPainter (screen, image, printer, SVG); the recording backend keeps
// every primitive for tests and for the overlay of a view.

#include <cstdint>
#include <span>
#include <string>

#include "dbaccess/numberutils.h"

namespace pelta::view {

// Colours are 0x00BBGGRR, as stored.
using Colour = dbaccess::ColourRef;

struct Pixel {
    int x = 0, y = 0;
    bool operator==(const Pixel&) const = default;
};

// A rectangle of device pixels, right and bottom exclusive.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixelRect&) const = default;
    bool empty() const { return right <= left || bottom <= top; }
};

struct PenSpec {
    Colour colour = 0;
    int width = 1; // pixels; 0 draws one pixel wide
    bool operator==(const PenSpec&) const = default;
};

struct BrushSpec {
    Colour colour = 0xFFFFFF;
    bool hollow = false; // no fill
    bool operator==(const BrushSpec&) const = default;
};

struct FontSpec {
    std::string face = "Arial";
    int height = 12; // character height in pixels
    int weight = 400;
    bool italic = false;
    int escapement = 0; // tenths of a degree, counter-clockwise
    bool operator==(const FontSpec&) const = default;
};

struct TextExtent {
    int width = 0, height = 0;
};

// Where a text's anchor point lies on it. The text turns about the anchor by
// the font's escapement.
enum class TextAlign {
    TopLeft,        // the top left corner
    BottomLeft,     // the left end of the bottom (descent) line
    BaselineCentre, // the middle of the baseline
    TopCentre       // the middle of the top line
};

// A drawing target. Every primitive uses the pen, brush and font selected last;
// the restore operations select the target's own objects back (black one-pixel
// pen, white brush, default font).
class DrawingBackend {
public:
    virtual ~DrawingBackend() = default;

    // Logical pixels per inch along x.
    virtual double logicalDpiX() const = 0;

    virtual void selectPen(const PenSpec& pen) = 0;
    virtual void selectBrush(const BrushSpec& brush) = 0;
    virtual void selectFont(const FontSpec& font) = 0;
    virtual void restorePen() = 0;
    virtual void restoreBrush() = 0;
    virtual void restoreFont() = 0;
    virtual void setTextColour(Colour colour) = 0;
    // Pens draw as NOT (pen XOR screen) while on: drawing a figure twice erases it.
    virtual void setXorMode(bool on) = 0;
    virtual bool xorMode() const = 0;

    virtual void polyline(std::span<const Pixel> points) = 0;
    // Filled with the brush (odd-even rule) and outlined with the pen.
    virtual void polygon(std::span<const Pixel> points) = 0;
    // Filled ellipse in the box.
    virtual void ellipse(const PixelRect& box) = 0;
    // Counter-clockwise arc of the ellipse in the box from the ray to `start` to
    // the ray to `end`; equal points give the whole outline.
    virtual void arc(const PixelRect& box, Pixel start, Pixel end) = 0;
    virtual void pixel(Pixel at, Colour colour) = 0;
    // Text anchored at `at` by the alignment set last, turned by the font's escapement.
    virtual void text(Pixel at, const std::string& utf8) = 0;
    // Unturned width and height of a text in the current font.
    virtual TextExtent textExtent(const std::string& utf8) const = 0;

    void setTextAlign(TextAlign align) { textAlign_ = align; }
    TextAlign textAlign() const { return textAlign_; }

private:
    TextAlign textAlign_ = TextAlign::TopLeft;
};

// The offset from the anchor to the unturned text's top left corner.
Pixel textAlignOffset(TextAlign align, int width, int height, int ascent);

// Number of characters of a UTF-8 text.
int characterCount(const std::string& utf8);

} // namespace pelta::view
