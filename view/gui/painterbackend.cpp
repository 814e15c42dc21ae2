/*
 * Draws the figures of the drawing interface through a QPainter it borrows and does not own. The
 * select calls turn pen, brush and font descriptions into Qt objects and leave them on the
 * painter, where the drawing calls then find them. Text colour and escapement are kept here
 * instead, until text() applies them. Boxes and colours are converted on the way in, and a call
 * that needs other settings for a single figure saves the painter's state and restores it.
 */
#include "view/gui/painterbackend.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelta::view {

namespace {

QPolygon toPolygon(std::span<const Pixel> points) {
    QPolygon polygon(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        polygon.setPoint(static_cast<int>(i), points[i].x, points[i].y);
    return polygon;
}

// The right and bottom of a PixelRect lie just outside it, while a QRect made of two points
// includes both, hence the minus one: left 10 and right 20 give a width of 10.
QRect toRect(const PixelRect& box) {
    return QRect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1));
}

} // namespace

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
QColor toQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                  static_cast<int>((colour >> 16) & 0xFFu));
}

// The alpha of the Qt colour is dropped, and the top byte of the result stays zero.
Colour fromQColor(const QColor& colour) {
    return static_cast<Colour>(colour.red()) | static_cast<Colour>(colour.green()) << 8 |
           static_cast<Colour>(colour.blue()) << 16;
}

PainterBackend::PainterBackend(QPainter& painter, double dpiX) : painter_(painter), dpiX_(dpiX) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, false);
    // Puts the painter into a known state whatever was selected on it before. These settings stay
    // on the painter after this object is gone.
    restorePen();
    restoreBrush();
    restoreFont();
}

void PainterBackend::selectPen(const PenSpec& pen) {
    QPen qpen(toQColor(pen.colour), pen.width);
    if (pen.width > 1) {
        qpen.setCapStyle(Qt::RoundCap);
        qpen.setJoinStyle(Qt::RoundJoin);
    } else {
        qpen.setWidth(0); // cosmetic: one pixel on any target
        qpen.setCapStyle(Qt::SquareCap);
    }
    painter_.setPen(qpen);
}

void PainterBackend::selectBrush(const BrushSpec& brush) {
    painter_.setBrush(brush.hollow ? QBrush(Qt::NoBrush) : QBrush(toQColor(brush.colour)));
}

QFont PainterBackend::toQFont(const FontSpec& font) {
    QFont qfont(QString::fromStdString(font.face));
    // Qt takes only pixel sizes above zero, so the sign is dropped and zero becomes one: -13 gives
    // 13.
    qfont.setPixelSize(std::max(std::abs(font.height), 1));
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
    qfont.setItalic(font.italic);
    qfont.setStyleStrategy(QFont::NoAntialias);
    return qfont;
}

void PainterBackend::selectFont(const FontSpec& font) {
    painter_.setFont(toQFont(font));
    // A QFont holds no angle, so it waits here until text() turns the painter by it.
    escapement_ = font.escapement;
}

void PainterBackend::restorePen() {
    selectPen({});
}

void PainterBackend::restoreBrush() {
    selectBrush({});
}

void PainterBackend::restoreFont() {
    selectFont({});
}

// Drawing the same figure twice in this mode brings the old pixels back: source 0xF0 on 0xAA gives
// 0xA5, and 0xF0 on 0xA5 gives 0xAA again.
void PainterBackend::setXorMode(bool on) {
    xorMode_ = on;
    painter_.setCompositionMode(on ? QPainter::RasterOp_NotSourceXorDestination
                                   : QPainter::CompositionMode_SourceOver);
}

void PainterBackend::polyline(std::span<const Pixel> points) {
    // One point makes no segment, so it is drawn as a point.
    if (points.size() == 1) {
        painter_.drawPoint(points[0].x, points[0].y);
        return;
    }
    painter_.drawPolyline(toPolygon(points));
}

void PainterBackend::polygon(std::span<const Pixel> points) {
    painter_.drawPolygon(toPolygon(points), Qt::OddEvenFill);
}

void PainterBackend::ellipse(const PixelRect& box) {
    painter_.drawEllipse(toRect(box));
}

void PainterBackend::arc(const PixelRect& box, Pixel start, Pixel end) {
    const QRect rect = toRect(box);
    // Equal points stand for the full ellipse. drawEllipse() would fill it with the selected
    // brush, so the brush is off for this one call.
    if (start == end) {
        painter_.save();
        painter_.setBrush(Qt::NoBrush);
        painter_.drawEllipse(rect);
        painter_.restore();
        return;
    }
    // Angles of the rays from the centre; y points down, Qt counts counter-clockwise.
    const QPointF centre = QRectF(rect).center();
    auto angle = [&](Pixel p) {
        return std::atan2(centre.y() - p.y, p.x - centre.x()) * 180 / std::numbers::pi;
    };
    const double from = angle(start);
    double span = angle(end) - from;
    // The arc runs counter-clockwise from start to end, so the span must be positive: from 90 to 0
    // gives -90, which becomes 270.
    if (span <= 0)
        span += 360;
    // Qt takes these angles in sixteenths of a degree: 90 degrees is passed as 1440.
    painter_.drawArc(rect, static_cast<int>(std::lround(from * 16)),
                     static_cast<int>(std::lround(span * 16)));
}

void PainterBackend::pixel(Pixel at, Colour colour) {
    painter_.save();
    painter_.setPen(QPen(toQColor(colour), 0));
    painter_.drawPoint(at.x, at.y);
    painter_.restore();
}

void PainterBackend::text(Pixel at, const std::string& utf8) {
    // The pen, the moved origin and the rotation hold for this text alone; restore() brings the
    // selected pen back.
    painter_.save();
    painter_.setPen(textColour_);
    const QFontMetrics metrics(painter_.font());
    const QString text = QString::fromStdString(utf8);
    // Escapement is in tenths of a degree counter-clockwise; y points down.
    painter_.translate(at.x, at.y);
    // 900 turns the painter by -90 degrees, and the text reads upwards.
    if (escapement_ != 0)
        painter_.rotate(-escapement_ / 10.0);
    // Worked out in the moved and turned axes, so aligned text still turns about its own point.
    const Pixel offset =
        textAlignOffset(textAlign(), metrics.horizontalAdvance(text), metrics.height(), metrics.ascent());
    // drawText() takes the baseline, while the offset is that of the top of the text, so the
    // ascent is added.
    painter_.drawText(QPoint(offset.x, offset.y + metrics.ascent()), text);
    painter_.restore();
}

// Measures with the font now on the painter, so selectFont() has to come first. The escapement
// does not count.
TextExtent PainterBackend::textExtent(const std::string& utf8) const {
    const QFontMetrics metrics(painter_.font());
    return {metrics.horizontalAdvance(QString::fromStdString(utf8)), metrics.height()};
}

} // namespace pelta::view
