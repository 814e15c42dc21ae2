/*
 * Draws the shapes and labels of map layers, turning world coordinates into view pixels. Shapes
 * are tested against the visible world rectangle and then split at break markers into parts, which
 * become plain or dashed lines, outlines or filled polygons with the pen and brush chosen
 * beforehand. Labels scale a font to the view, give it an escapement from the view rotation or
 * from a segment's direction, and place the text by its measured size. Font and text alignment are
 * state held by the drawing target, so a routine that changes them sets them back after its last
 * text.
 */
#include "view/glyphs/mapdrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dbaccess/numberutils.h"
#include "gis/core/segmentgeometry.h"

namespace pelta::view {

namespace {

// This is 1800 / pi, the factor from radians to tenths of a degree: pi / 2 becomes 900.
constexpr double kTenthsPerRadian = 572.9577951308232;
// This is 1 / 2.54, so multiplying dots per inch by it gives dots per centimetre: 96 becomes about
// 37.8.
constexpr double kInchesPerCentimetre = 0.39370078740157477;
constexpr Colour kDarkGreen = 0x007F00;

// Cuts towards zero instead of rounding, so 2.9 gives 2 and -2.9 gives -2. The value has to fit an
// int.
int toPixel(double value) {
    return static_cast<int>(std::trunc(value));
}

// The result has at least one line, even for empty text, so callers may use front() unchecked.
// Blank lines inside the text are kept: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A line feed at the end starts no line of its own.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The layer's font scaled for the view; false when too small to draw.
bool labelFont(const CBgi& bgi, const MapView& view, const MapLabelStyle& style, double labelScale,
               int cutOff, FontSpec& font) {
    font = style.font;
    const double height = style.font.height * bgi.densityScale() * labelScale / view.symbolScale;
    font.height = toPixel(height);
    // The test uses the height after truncation, so 2.9 counts as 2 and fails a cut-off of 2. The
    // absolute value is needed because font heights may be negative.
    return std::abs(font.height) > cutOff;
}

void drawTextColour(DrawingBackend& target) {
    target.setTextColour(dbaccess::blendWithBackground(0x000000));
}

// The anchor of a label in world units: first point (placement 1) or the label point.
dbaccess::MapPoint anchorOf(const dbaccess::MapShape& shape, int placement) {
    return placement == 1 ? shape.GetFirstPoint() : shape.GetLabelPoint();
}

struct Vec {
    double x, y;
};

// Along the text and down its lines, for a text angle in degrees (counter-clockwise on the screen).
Vec alongOf(double degrees) {
    // Screen y grows downwards, hence the minus: 90 degrees gives (0, -1), text running up the
    // screen.
    const double a = degrees * std::numbers::pi / 180;
    return {std::cos(a), -std::sin(a)};
}
Vec downOf(double degrees) {
    // This is alongOf turned a quarter towards the next line: 0 degrees gives (0, 1), and 90 gives
    // (1, 0), where further lines step to the right.
    const double a = degrees * std::numbers::pi / 180;
    return {std::sin(a), std::cos(a)};
}

Pixel pixelOf(double x, double y) {
    return {toPixel(x), toPixel(y)};
}

} // namespace

// Takes the widest line and the sum of the line heights. The target measures with its current
// font, so the font has to be selected before the call.
TextExtent measureTextBlock(DrawingBackend& target, const std::string& text) {
    TextExtent block;
    for (const std::string& line : splitLines(text)) {
        const TextExtent extent = target.textExtent(line);
        block.width = std::max(block.width, extent.width);
        block.height += extent.height;
    }
    return block;
}

// The font is selected only for the measurement and given back at once, so the caller still has to
// select the font it draws with.
TextExtent measureTextWithFont(DrawingBackend& target, const std::string& text, const FontSpec& font) {
    target.selectFont(font);
    const TextExtent extent = measureTextBlock(target, text);
    target.restoreFont();
    return extent;
}

// The angle is negated because screen y grows downwards while the escapement counts
// counter-clockwise: a direction of (1, -1), up to the right, gives about 450.
int escapementOf(double dx, double dy) {
    return toPixel(-std::atan2(dy, dx) * kTenthsPerRadian);
}

void DrawSegmentDashed(CBgi& bgi, DrawingBackend& target, const MapView& view, double x1, double y1,
                       double x2, double y2, bool dashed) {
    if (x1 == x2 && y1 == y2)
        return;
    const PixelRect& rect = bgi.viewRect();
    // The margin is 20 world units turned into pixels, so it widens as the view zooms in. A
    // segment that misses the widened rectangle is dropped before any dashes are counted.
    if (!gis::clipSegmentToRect(toPixel(rect.left - 20 / view.unitsPerPixelX),
                                toPixel(rect.top - 20 / view.unitsPerPixelY),
                                toPixel(rect.right + 20 / view.unitsPerPixelX),
                                toPixel(rect.bottom + 20 / view.unitsPerPixelY), x1, y1, x2, y2))
        return;
    const double length = std::hypot(x2 - x1, y2 - y1);
    // This is the number of whole dash periods, each at least 20 times the density scale divided
    // by the symbol scale. With both scales 1, a length of 105 gives 5 periods of 21 pixels.
    const double n = std::trunc(length * view.symbolScale / (20 * bgi.densityScale()));
    // Segments too short for two periods are drawn solid. Writing the test as !(n > 1) also sends
    // a NaN this way instead of into the loop.
    if (!dashed || !(n > 1)) {
        bgi.DrawLine(target, toPixel(x1), toPixel(y1), toPixel(x2), toPixel(y2));
        return;
    }
    const double dx = (x2 - x1) / n;
    const double dy = (y2 - y1) / n;
    for (int i = 0; i < static_cast<int>(n); ++i) {
        // A period opens with a gap of 30 percent and ends with the dash, so the last dash
        // finishes at the segment's end. A period of 21 pixels has a gap of 6.3 and a dash of
        // 14.7.
        const double startX = x1 + dx * (i + 0.3), startY = y1 + dy * (i + 0.3);
        const double endX = x1 + dx * (i + 1), endY = y1 + dy * (i + 1);
        bgi.DrawLine(target, toPixel(startX), toPixel(startY), toPixel(endX), toPixel(endY));
    }
}

void DrawAreaOutline(CBgi& bgi, DrawingBackend& target, const MapView& view,
                     const dbaccess::MapShape& shape) {
    const PixelRect& rect = bgi.viewRect();
    std::vector<Vec> ring;
    auto flush = [&] {
        // A part of three or more points is closed here if its ends differ. Two points stay a
        // single line, and one point draws nothing because the loop below starts at 1.
        if (ring.size() > 2 && (ring.front().x != ring.back().x || ring.front().y != ring.back().y))
            ring.push_back(ring.front());
        for (std::size_t i = 1; i < ring.size(); ++i)
            bgi.DrawClippedLine(target, ring[i - 1].x, ring[i - 1].y, ring[i].x, ring[i].y, rect.left - 10,
                                rect.top - 10, rect.right + 10, rect.bottom + 10);
        ring.clear();
    };
    for (const dbaccess::MapPoint& p : shape.points) {
        if (dbaccess::isBreakMarker(p)) {
            flush();
            continue;
        }
        const Vec at{view.pixelX(p.x), view.pixelY(p.y)};
        // A point equal to the one before it is left out, so no zero-length line is drawn.
        if (ring.empty() || ring.back().x != at.x || ring.back().y != at.y)
            ring.push_back(at);
    }
    // The last part has no break marker after it, so it has to be flushed here.
    flush();
}

// Unlike the outline, this leaves closing the ring to DrawPolygon and passes the points unclipped.
// The parts between break markers go out as separate polygons, and those with fewer than three
// points are dropped.
void FillArea(CBgi& bgi, DrawingBackend& target, const MapView& view, const dbaccess::MapShape& shape) {
    std::vector<Pixel> ring;
    auto flush = [&] {
        if (ring.size() > 2)
            bgi.DrawPolygon(target, ring);
        ring.clear();
    };
    for (const dbaccess::MapPoint& p : shape.points) {
        if (dbaccess::isBreakMarker(p)) {
            flush();
            continue;
        }
        ring.push_back(pixelOf(view.pixelX(p.x), view.pixelY(p.y)));
    }
    flush();
}

// The meaning of flag depends on the kind: for an area it asks for the outline instead of the
// fill, for anything else it asks for dashes.
void DrawShape(CBgi& bgi, DrawingBackend& target, const MapView& view, const dbaccess::MapShape& shape,
               int kind, bool flag) {
    const PixelRect& rect = bgi.viewRect();
    const dbaccess::MapBounds bounds = shape.GetBounds();
    // The view rectangle is brought into world units to match the shape's bounds: pixel 0 with an
    // origin of 100 and 0.5 units per pixel is 50.
    const double left = (rect.left + view.originX) * view.unitsPerPixelX;
    const double top = (rect.top + view.originY) * view.unitsPerPixelY;
    const double right = (rect.right + view.originX) * view.unitsPerPixelX;
    const double bottom = (rect.bottom + view.originY) * view.unitsPerPixelY;
    // The comparisons are strict, so a shape that only touches the edge of the view is still
    // drawn.
    if (bounds.right < left || bounds.left > right || bounds.bottom < top || bounds.top > bottom)
        return;
    if (kind == dbaccess::MapShape::Area) {
        if (flag)
            DrawAreaOutline(bgi, target, view, shape);
        else
            FillArea(bgi, target, view, shape);
        return;
    }
    bool havePrevious = false;
    Vec previous{};
    for (const dbaccess::MapPoint& p : shape.points) {
        if (dbaccess::isBreakMarker(p)) {
            // Forgetting the previous point keeps the end of one part from being joined to the
            // start of the next.
            havePrevious = false;
            continue;
        }
        const Vec at{view.pixelX(p.x), view.pixelY(p.y)};
        if (havePrevious)
            DrawSegmentDashed(bgi, target, view, previous.x, previous.y, at.x, at.y, flag);
        previous = at;
        havePrevious = true;
    }
}

void DrawLayerObject(CBgi& bgi, DrawingBackend& target, const MapView& view, const dbaccess::MapShape& shape,
                     int kind, bool mark, bool emphasis, Colour lineColour, Colour fillColour,
                     double lineWidth, bool dashed) {
    const double w = lineWidth / view.symbolScale;
    // A white fill colour stands for no fill. Only the low 24 bits are compared, so anything
    // stored above them does not matter.
    const bool filled = kind == dbaccess::MapShape::Area && (fillColour & 0xFFFFFF) != 0xFFFFFF;
    // Both the fill and the usual emphasis pen are dark green, so a marked shape keeps its own
    // line colour, at width 1, to stand out from the other emphasised ones.
    if (emphasis && filled) {
        if (mark)
            bgi.SelectPen(target, lineColour, 1);
        else
            bgi.SelectPenScaled(target, kDarkGreen, w);
        bgi.SelectBrush(target, kDarkGreen);
        DrawShape(bgi, target, view, shape, kind, false);
        return;
    }
    if (emphasis) {
        // Without a fill the emphasis has to come from the line, so 5 is added to the width before
        // scaling: a width of 2 at symbol scale 2 gives 3.5 instead of 1.
        bgi.SelectPenScaled(target, kDarkGreen, (lineWidth + 5) / view.symbolScale);
    } else if (filled && mark) {
        bgi.SelectPenScaled(target, kDarkGreen, w);
        bgi.SelectBrush(target, kDarkGreen);
        DrawShape(bgi, target, view, shape, kind, false);
        return;
    } else {
        bgi.SelectPenScaled(target, mark ? kDarkGreen : lineColour, w);
        bgi.SelectBrush(target, fillColour);
    }
    const bool dashedKind = kind == 2 || kind == 12;
    // For kinds 2 and 12 the flag carries the caller's dashed setting. For an area of another kind
    // it is true when there is no fill, which makes DrawShape draw the outline.
    DrawShape(bgi, target, view, shape, kind, dashedKind ? dashed : !filled);
}

void DrawLayerObjectStyle1(CBgi& bgi, DrawingBackend& target, const MapView& view,
                           const dbaccess::MapShape& shape, bool mark, Colour colour, int symbol) {
    if (view.beyondZoomLimit || !view.symbols || shape.points.empty())
        return;
    if (mark)
        colour = 0x00FFFF;
    bgi.SelectBrush(target, colour);
    const dbaccess::MapPoint first = shape.GetFirstPoint();
    const double x = view.pixelX(first.x);
    const double y = view.pixelY(first.y);
    // A single point has no direction, so a second point 100 pixels to the right supplies a level
    // one. Built-in glyph 99 is anchored at the start, so that length does not shift it.
    DrawElementSymbol(bgi, target, *view.symbols, 1, x, y, x + 100, y, symbol == 0 ? 99 : symbol, colour,
                      colour, 1, 1, 0, 0);
}

void DrawLayerObjectStyle6(CBgi& bgi, DrawingBackend& target, const MapView& view,
                           const dbaccess::MapShape& shape, bool mark, Colour colour, int symbol) {
    if (view.beyondZoomLimit || !view.symbols || shape.points.size() < 2)
        return;
    SymbolView& symbols = *view.symbols;
    // The symbol view is shared through the pointer in the map view, so its scale has to be put
    // back after drawing. A return added in between would leave the changed scale to later
    // symbols.
    const double kept = symbols.symbolScale;
    // Dots per centimetre times world units per pixel gives the world units in a centimetre of
    // screen, and the last factor is 1 / 750. At 96 dpi and 0.5 units per pixel the scale is about
    // 0.0252.
    symbols.symbolScale =
        target.logicalDpiX() * kInchesPerCentimetre * view.unitsPerPixelX * 0.0013333333333333333;
    if (mark)
        colour = kDarkGreen;
    const dbaccess::MapPoint a = shape.GetFirstPoint();
    const dbaccess::MapPoint b = shape.GetSecondPoint();
    // The direction runs from the first to the second point, not to the last. Negative symbol
    // numbers are replaced here too, whereas DrawLayerObjectStyle1 replaces only 0.
    DrawElementSymbol(bgi, target, symbols, 1, view.pixelX(a.x), view.pixelY(a.y), view.pixelX(b.x),
                      view.pixelY(b.y), symbol > 0 ? symbol : 67, colour, colour, 1, 1, 0, 0);
    symbols.symbolScale = kept;
}

void DrawLayerLabel(CBgi& bgi, DrawingBackend& target, const MapView& view, const dbaccess::MapShape& shape,
                    const std::string& text, double offsetX, double offsetY, double angle, double labelScale,
                    int placement, const MapLabelStyle& style) {
    FontSpec font;
    if (text.empty() || shape.points.empty() || !labelFont(bgi, view, style, labelScale, 2, font))
        return;
    const double r = view.rotation;
    // The offset turns with the view and is still in world units, so it is added to the anchor
    // before the conversion to pixels. A quarter turn takes (10, 0) to (0, 10).
    const double ox = offsetX * std::cos(r) - offsetY * std::sin(r);
    const double oy = offsetX * std::sin(r) + offsetY * std::cos(r);
    // The view rotation is in radians and the label's own angle in degrees, so the rotation is
    // converted before they are added.
    const double textAngle = r * 180 / std::numbers::pi + angle;
    font.escapement = toPixel(-10 * textAngle);
    const dbaccess::MapPoint anchor = anchorOf(shape, placement);
    const double x = view.pixelX(anchor.x + ox);
    const double y = view.pixelY(anchor.y + oy);
    drawTextColour(target);
    target.selectFont(font);
    const std::vector<std::string> lines = splitLines(text);
    if (lines.size() == 1) {
        const TextExtent extent = target.textExtent(lines.front());
        target.setTextAlign(TextAlign::TopCentre);
        // The alignment centres a single line across, and half its height is taken off y, so
        // unturned text has its middle on the anchor.
        target.text(pixelOf(x, y - extent.height / 2.0), lines.front());
    } else {
        const TextExtent block = measureTextBlock(target, text);
        // The block's turned corners about the anchor; the text turns as the font does.
        const Vec along = alongOf(font.escapement / 10.0);
        const Vec down = downOf(font.escapement / 10.0);
        // Steps back from the anchor by half the width along the text and half the height down the
        // lines. For a 40 by 20 block at (100, 50) this gives (80, 40) unturned, and (90, 70) at
        // an escapement of 900.
        const double left = x - block.width / 2.0 * along.x - block.height / 2.0 * down.x;
        const double top = y - block.width / 2.0 * along.y - block.height / 2.0 * down.y;
        const Pixel corners[] = {
            pixelOf(left, top), pixelOf(left + block.width * along.x, top + block.width * along.y),
            pixelOf(left + block.width * along.x + block.height * down.x,
                    top + block.width * along.y + block.height * down.y),
            pixelOf(left + block.height * down.x, top + block.height * down.y), pixelOf(left, top)};
        if (style.frame) {
            // The fifth corner repeats the first to close the polyline, so the polygon takes only
            // four. The frame has to come before the text, or a filled polygon would cover it.
            if (placement == 1)
                bgi.DrawPolygon(target, std::span<const Pixel>(corners, 4));
            else
                bgi.DrawPolyline(target, corners);
        }
        target.setTextAlign(TextAlign::TopLeft);
        double lineX = left, lineY = top;
        for (const std::string& line : lines) {
            target.text(pixelOf(lineX, lineY), line);
            // The step to the next line uses this line's own height, as measureTextBlock does, so
            // the lines together fill the block that was centred.
            const int height = target.textExtent(line).height;
            lineX += height * down.x;
            lineY += height * down.y;
        }
    }
    target.setTextAlign(TextAlign::TopLeft);
    target.restoreFont();
}

void DrawLayerLabelPlain(CBgi& bgi, DrawingBackend& target, const MapView& view,
                         const dbaccess::MapShape& shape, const std::string& text, double angle,
                         double labelScale, int placement, const MapLabelStyle& style) {
    FontSpec font;
    if (text.empty() || shape.points.empty() || !labelFont(bgi, view, style, labelScale, 2, font))
        return;
    font.escapement = toPixel(10 * (view.rotation * 180 / std::numbers::pi + angle));
    const dbaccess::MapPoint anchor = anchorOf(shape, placement);
    drawTextColour(target);
    target.selectFont(font);
    target.setTextAlign(TextAlign::BottomLeft);
    // Only the first line of the text is drawn. The anchor is the lower left corner of the text,
    // and no offset is applied.
    target.text(pixelOf(view.pixelX(anchor.x), view.pixelY(anchor.y)), splitLines(text).front());
    target.setTextAlign(TextAlign::TopLeft);
    target.restoreFont();
}

void DrawTextAlongSegment(CBgi& bgi, DrawingBackend& target, const MapView& view,
                          const dbaccess::MapShape& shape, const std::string& text,
                          const MapLabelStyle& style) {
    FontSpec font;
    // The cut-off is 1 here, so a scaled height of 2 is still drawn, unlike in the two label
    // routines above.
    if (text.empty() || shape.points.size() < 2 || !labelFont(bgi, view, style, 1.0, 1, font))
        return;
    const dbaccess::MapPoint a = shape.GetFirstPoint();
    // The text follows the straight line from the first to the last point, whatever points lie
    // between them.
    const dbaccess::MapPoint b = shape.GetLastPoint();
    const double x1 = view.pixelX(a.x), y1 = view.pixelY(a.y);
    const double x2 = view.pixelX(b.x), y2 = view.pixelY(b.y);
    const double length = std::hypot(x2 - x1, y2 - y1);
    // The length is a divisor just below. The negated test also rejects a NaN.
    if (!(length > 0))
        return;
    const Vec u{(x2 - x1) / length, (y2 - y1) / length};
    // This is the direction turned a quarter, pointing down the lines: (1, 0) gives (0, 1).
    const Vec across{-u.y, u.x};
    font.escapement = escapementOf(x2 - x1, y2 - y1);
    drawTextColour(target);
    target.selectFont(font);
    const std::vector<std::string> lines = splitLines(text);
    const TextExtent block = measureTextBlock(target, text);
    double startX = (x1 + x2) / 2 - block.width / 2.0 * u.x;
    double startY = (y1 + y2) / 2 - block.width / 2.0 * u.y;
    // A single line starts on the segment itself, while several lines are moved back by half the
    // block's height so that they straddle it.
    if (lines.size() > 1) {
        startX -= block.height / 2.0 * across.x;
        startY -= block.height / 2.0 * across.y;
    }
    const int lineHeight = std::abs(font.height);
    if (style.frame) {
        const double w = block.width + 1 / view.symbolScale;
        const double h = lineHeight + 1 / view.symbolScale;
        const Pixel frame[] = {pixelOf(startX, startY), pixelOf(startX + w * u.x, startY + w * u.y),
                               pixelOf(startX + w * u.x + h * across.x, startY + w * u.y + h * across.y),
                               pixelOf(startX + h * across.x, startY + h * across.y),
                               pixelOf(startX, startY)};
        bgi.DrawPolygon(target, frame);
    }
    target.setTextAlign(TextAlign::TopLeft);
    for (std::size_t i = 0; i < lines.size(); ++i)
        target.text(pixelOf(startX + i * lineHeight * across.x, startY + i * lineHeight * across.y),
                    lines[i]);
    target.restoreFont();
}

void DrawLayerLabelAlongObject(CBgi& bgi, DrawingBackend& target, const MapView& view,
                               const dbaccess::MapShape& shape, const std::string& text,
                               const MapLabelStyle& style) {
    if (text.empty() || shape.points.size() < 2)
        return;
    const dbaccess::MapPoint a = shape.GetFirstPoint();
    const dbaccess::MapPoint b = shape.GetLastPoint();
    const double worldLength = std::hypot(b.x - a.x, b.y - a.y);
    const double pixels = worldLength / view.unitsPerPixelX;
    // Segments with fewer than two pixels for each character are skipped before any measuring: ten
    // characters need at least 20 pixels.
    if (pixels < 2.0 * characterCount(text))
        return;
    const double x1 = view.pixelX(a.x), y1 = view.pixelY(a.y);
    const double x2 = view.pixelX(b.x), y2 = view.pixelY(b.y);
    const double length = std::hypot(x2 - x1, y2 - y1);
    FontSpec font = style.font;
    font.escapement = escapementOf(x2 - x1, y2 - y1);
    // The width is measured at the style's own font height, because the scaling below compares it
    // with the length available. It has to be positive, as it becomes a divisor.
    const int width = measureTextWithFont(target, text, font).width;
    if (width <= 0 || !(length > 0))
        return;
    // Stretches the font until the text is about as wide as the segment: height 12 with a measured
    // width of 60 on 120 pixels becomes 24.
    font.height = toPixel(font.height * worldLength / (width * view.unitsPerPixelX));
    if (std::abs(font.height) < 3)
        return;
    const Vec u{(x2 - x1) / length, (y2 - y1) / length};
    const double lift = 2 / view.symbolScale;
    drawTextColour(target);
    target.selectFont(font);
    target.setTextAlign(TextAlign::BaselineCentre);
    // The lift moves the baseline off the line, to the upper side of the letters: for a segment
    // running right, u is (1, 0) and y gets smaller by the lift.
    target.text(pixelOf((x1 + x2) / 2 + lift * u.y, (y1 + y2) / 2 - lift * u.x), text);
    target.setTextAlign(TextAlign::TopLeft);
    target.restoreFont();
    (void)bgi;
}

void DrawTextAtSegmentPoint(CBgi& bgi, DrawingBackend& target, const MapView& view, dbaccess::MapPoint at,
                            dbaccess::MapPoint a, dbaccess::MapPoint b, const std::string& text) {
    // Swapping the ends by world x makes the text run towards larger x, whichever way the segment
    // was drawn. The label point does not depend on this order.
    if (a.x > b.x)
        std::swap(a, b);
    FontSpec font = view.largeFont;
    // The height shrinks as more world units fall on a pixel. With height 12, density 1 and 96
    // dpi, 10 units per pixel give 15 and 20 units give 7.
    font.height = toPixel(view.largeFont.height * bgi.densityScale() /
                          (target.logicalDpiX() * kInchesPerCentimetre * view.unitsPerPixelX * 0.002));
    if (std::abs(font.height) < 3)
        return;
    const double dx = view.pixelX(b.x) - view.pixelX(a.x);
    const double dy = view.pixelY(b.y) - view.pixelY(a.y);
    const double length = std::hypot(dx, dy);
    if (!(length > 0))
        return;
    font.escapement = escapementOf(dx, dy);
    const double lift = 2 / view.symbolScale;
    drawTextColour(target);
    target.selectFont(font);
    target.setTextAlign(TextAlign::BaselineCentre);
    // Here dx and dy are not unit length, so the lift is divided by the length to stay the same
    // for long and short segments.
    target.text(pixelOf(view.pixelX(at.x) + lift * dy / length, view.pixelY(at.y) - lift * dx / length),
                text);
    target.setTextAlign(TextAlign::TopLeft);
    target.restoreFont();
}

void DrawLabelsAlongPolyline(CBgi& bgi, DrawingBackend& target, const MapView& view,
                             const std::vector<dbaccess::MapPoint>& part, const std::string& text) {
    if (text.empty() || part.size() < 2)
        return;
    // The font height is used as a length in world units here, and it sets the spacing of the
    // labels along the line.
    const double h = std::abs(static_cast<double>(view.largeFont.height));
    double length = 0;
    for (std::size_t i = 1; i < part.size(); ++i)
        length += std::hypot(part[i].x - part[i - 1].x, part[i].y - part[i - 1].y);
    // A height of zero would make the step zero and the walk below endless. A line shorter than
    // one letter height gets no label.
    if (!(h > 0) || length < h)
        return;
    // Labels are five letter heights apart, or there is just one in the middle of a shorter line.
    // With height 10, a length of 230 puts them at 25, 75, 125, 175 and 225, and a length of 30 at
    // 15.
    const double step = length < 5 * h ? length : 5 * h;
    const double first = std::max((length - std::floor(length / step) * step) / 2, step / 2);
    double walked = 0;
    double next = first;
    for (std::size_t i = 1; i < part.size() && next < length; ++i) {
        const dbaccess::MapPoint& a = part[i - 1];
        const dbaccess::MapPoint& b = part[i];
        const double segment = std::hypot(b.x - a.x, b.y - a.y);
        // A long segment can take several labels, hence the loop. Segments of zero length are
        // passed over because the length is the divisor for t.
        while (segment > 0 && next < length && next <= walked + segment) {
            // This is the fraction of the segment at which the label sits: for a mark at 125 with
            // 100 walked and a segment of 130, t is 25 / 130, about 0.19.
            const double t = (next - walked) / segment;
            const dbaccess::MapPoint at{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0};
            DrawTextAtSegmentPoint(bgi, target, view, at, a, b, text);
            next += step;
        }
        walked += segment;
    }
}

// The parts between break markers are labelled one by one, so spacing starts afresh in each and no
// label falls in the gap between two. Empty parts, as between two markers in a row, are turned
// away by the size check in DrawLabelsAlongPolyline.
void DrawLayerMultiLineLabel(CBgi& bgi, DrawingBackend& target, const MapView& view,
                             const dbaccess::MapShape& shape, const std::string& text) {
    std::vector<dbaccess::MapPoint> part;
    for (const dbaccess::MapPoint& p : shape.points) {
        if (dbaccess::isBreakMarker(p)) {
            DrawLabelsAlongPolyline(bgi, target, view, part, text);
            part.clear();
            continue;
        }
        part.push_back(p);
    }
    DrawLabelsAlongPolyline(bgi, target, view, part, text);
}

} // namespace pelta::view
