#pragma once
// The QPainter backend of the drawing interface: screen, image, and later the
// printer and SVG. It keeps the look of the old drawing: no antialiasing,
// round caps and joins on pens wider than one pixel, odd-even polygon fill,
// and NOT (pen XOR screen) for the overlays.

#include <QColor>
#include <QFont>
#include <QPen>

#include "view/core/drawingbackend.h"

class QPainter;

namespace pelta::view {

// The one conversion of a stored colour (0x00BBGGRR) into Qt's, and back.
QColor toQColor(Colour colour);
Colour fromQColor(const QColor& colour);

class PainterBackend : public DrawingBackend {
public:
    // Draws on `painter`, whose device has `dpiX` logical dots per inch.
    PainterBackend(QPainter& painter, double dpiX);

    double logicalDpiX() const override { return dpiX_; }
    void selectPen(const PenSpec& pen) override;
    void selectBrush(const BrushSpec& brush) override;
    void selectFont(const FontSpec& font) override;
    void restorePen() override;
    void restoreBrush() override;
    void restoreFont() override;
    void setTextColour(Colour colour) override { textColour_ = toQColor(colour); }
    void setXorMode(bool on) override;
    bool xorMode() const override { return xorMode_; }
    void polyline(std::span<const Pixel> points) override;
    void polygon(std::span<const Pixel> points) override;
    void ellipse(const PixelRect& box) override;
    void arc(const PixelRect& box, Pixel start, Pixel end) override;
    void pixel(Pixel at, Colour colour) override;
    void text(Pixel at, const std::string& utf8) override;
    TextExtent textExtent(const std::string& utf8) const override;

    // Qt's font of a font description.
    static QFont toQFont(const FontSpec& font);
    // The painter drawn on, for pictures drawn by Qt directly (backgrounds).
    QPainter& painter() const { return painter_; }

private:
    QPainter& painter_;
    double dpiX_;
    bool xorMode_ = false;
    int escapement_ = 0; // of the font selected last
    QColor textColour_ = Qt::black;
};

} // namespace pelta::view
