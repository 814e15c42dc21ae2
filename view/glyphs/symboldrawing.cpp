/*
 * Draws element symbols, arrows and node glyphs by running glyph programs against a drawing
 * target. DrawElementSymbol clips the segment to the view, draws the line or its dashes, picks a
 * program and hands it to DrawGlyph, which turns and scales it along the segment; DrawNodeGlyph
 * places a program at a point without turning it. Coordinates stay double until toPixel truncates
 * and limits them. Pen and brush are state of the target, so each routine selects its own before
 * drawing. The point buffer and the arrow cache are static and shared by all calls.
 */
#include "view/glyphs/symboldrawing.h"

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "dbaccess/numberutils.h"
#include "gis/core/segmentgeometry.h"

namespace pelta::view {

namespace {

constexpr Colour kBlack = 0x000000;
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kLightGrey = 0xBFBFBF;
constexpr Colour kYellow = 0x00FFFF;
// Pixel coordinates are held within this range when truncated, so that a
// coordinate near ±2^31 in a glyph cannot overflow.
constexpr double kPixelLimit = 1 << 24;

int toPixel(double value) {
    // The negated comparison also catches NaN, which ends up at the lower limit instead of in an
    // undefined conversion.
    if (!(value > -kPixelLimit))
        return static_cast<int>(-kPixelLimit);
    if (!(value < kPixelLimit))
        return static_cast<int>(kPixelLimit);
    return static_cast<int>(value); // truncated toward zero
}

Pixel toPixel(const GlyphPoint& point) {
    return {toPixel(point.x), toPixel(point.y)};
}

// The colour of a colour code; `keep` for a code that changes nothing.
Colour codeColour(std::int32_t code, Colour colour, Colour background, Colour keep) {
    switch (code) {
    case 'C':
        return dbaccess::blendColor(colour, 30, kWhite);
    case 'b':
        return kBlack;
    case 'c':
        return colour;
    case 'w':
        return background;
    default:
        return keep;
    }
}

// A pen one target pixel wide whatever the density.
void selectThinPen(CBgi& bgi, DrawingBackend& target, Colour colour) {
    bgi.SelectPenScaled(target, colour, 1.0 / bgi.densityScale());
}

// Point lists are gathered here: no allocation once it has grown.
std::vector<Pixel>& pointBuffer() {
    // One buffer serves all callers: a list must be handed to the target before the next call,
    // which empties it, and two threads must not draw at once.
    static std::vector<Pixel> points;
    points.clear();
    return points;
}

} // namespace

// Glyph x runs along the segment from (x1, y1) to (x2, y2). Nothing is drawn without a program,
// with a scale not above 0, or for a segment shorter than one pixel, whose direction would be
// unreliable; the negated tests reject NaN too.
void DrawGlyph(CBgi& bgi, DrawingBackend& target, int lineWidth, double x1, double y1, double x2, double y2,
               Colour colour, Colour secondColour, Colour background, const GlyphProgram* program,
               double symbolScale) {
    if (!program || !(symbolScale > 0))
        return;
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::hypot(dx, dy);
    if (!(length >= 1))
        return;
    const double cos = dx / length, sin = dy / length;
    const double density = bgi.densityScale();
    // Glyph units per target pixel: a symbol scale of 2 at density 4 gives 0.5, so one glyph unit
    // covers 2 target pixels.
    const double divisor = symbolScale / density;
    const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    auto resolve = [&](std::int32_t x, std::int32_t y) {
        return toPixel(resolveGlyphPoint(x, y, x1, y1, x2, y2, divisor, cos, sin));
    };
    // The current pen colour is only remembered here, because the pen width depends on the
    // operation and the pen is selected anew for each shape. The brush stays selected until the
    // next colour operation.
    Colour pen = colour;
    bgi.SelectBrush(target, colour);
    for (const GlyphOperation& operation : program->operations()) {
        const auto v = program->operands(operation);
        switch (operation.code) {
        case kGlyphLeadStart:
        case kGlyphLeadEnd: {
            bgi.SelectPenScaled(target, pen, lineWidth / symbolScale);
            const double gx = v[0], gy = v[1];
            // Lead lines end at an offset from the segment's midpoint. On a segment running right
            // (cos 1, sin 0) a positive gy is subtracted from the pixel y and so points up.
            const Pixel to{toPixel(mx + (gx * cos + gy * sin) / divisor),
                           toPixel(my + (gx * sin - gy * cos) / divisor)};
            const bool start = operation.code == kGlyphLeadStart;
            bgi.DrawLine(target, toPixel(start ? x1 : x2), toPixel(start ? y1 : y2), to.x, to.y);
            break;
        }
        case kGlyphColour: {
            pen = codeColour(v[0], colour, background, pen);
            // `pen` already holds the new colour here, so an unknown brush code fills with the pen
            // colour of the same operation.
            bgi.SelectBrush(target, v[1] == 'x' ? secondColour : codeColour(v[1], colour, background, pen));
            break;
        }
        case kGlyphPolygon:
        case kGlyphPolyline: {
            if (v.empty())
                break;
            auto& points = pointBuffer();
            for (std::size_t i = 0; i + 1 < v.size(); i += 2)
                points.push_back(resolve(v[i], v[i + 1]));
            if (operation.code == kGlyphPolygon) {
                selectThinPen(bgi, target, pen);
                target.polygon(points);
            } else {
                bgi.SelectPenScaled(target, pen, 1);
                target.polyline(points);
            }
            break;
        }
        case kGlyphDisc:
        case kGlyphRing: {
            bgi.SelectPenScaled(target, pen, 1);
            const Pixel centre = resolve(v[0], v[1]);
            const int radius = toPixel(v[2] / divisor);
            if (operation.code == kGlyphDisc)
                bgi.DrawEllipse(target, centre.x, centre.y, radius, radius);
            else
                bgi.DrawCircle(target, centre.x, centre.y, radius, radius);
            break;
        }
        case kGlyphArc: {
            bgi.SelectPenScaled(target, pen, 1);
            const GlyphPoint centre = resolveGlyphPoint(v[0], v[1], x1, y1, x2, y2, divisor, cos, sin);
            const double radius = v[2] / divisor;
            // The corners are computed from the untruncated centre and radius, so rounding happens
            // once per corner and does not add up.
            const PixelRect box{toPixel(centre.x - radius), toPixel(centre.y - radius),
                                toPixel(centre.x + radius), toPixel(centre.y + radius)};
            target.arc(box, resolve(v[3], v[4]), resolve(v[5], v[6]));
            break;
        }
        default:
            break;
        }
    }
}

// A triangle that grows with the line width: width 1 gives (12, 2), (16, 0), (12, -2); width 6
// gives (20, 5), (24, 0), (20, -5).
const GlyphProgram& arrowProgram(double width) {
    const int tip = static_cast<int>(std::trunc(std::max(16.0, 4 * width)));
    const int upper = static_cast<int>(std::trunc(0.5 * width + 2));
    const int lower = static_cast<int>(std::trunc(-2 - 0.5 * width));
    // Keyed by the truncated sizes, so close widths share one program. Entries are not removed and
    // map nodes do not move, which keeps the returned references valid.
    static std::map<std::array<int, 3>, GlyphProgram> arrows;
    const std::array<int, 3> key{tip, upper, lower};
    auto found = arrows.find(key);
    if (found == arrows.end()) {
        const std::int32_t values[] = {kGlyphPolygon, tip - 4, upper,         tip,      0,
                                       tip - 4,       lower,   kGlyphListEnd, kGlyphEnd};
        found = arrows.emplace(key, GlyphProgram::parse(values)).first;
    }
    return found->second;
}

bool ClipSymbolSegment(const PixelRect& rect, const SymbolView& view, double& x1, double& y1, double& x2,
                       double& y2) {
    if (!(view.symbolScale > 0) || !(view.unitsPerPixelX > 0) || !(view.unitsPerPixelY > 0))
        return false;
    // The margin grows as the view is zoomed in: with 0.5 units per pixel it is 40 pixels on each
    // side.
    const int left = toPixel(rect.left - 20 / view.unitsPerPixelX);
    const int top = toPixel(rect.top - 20 / view.unitsPerPixelY);
    const int right = toPixel(rect.right + 20 / view.unitsPerPixelX);
    const int bottom = toPixel(rect.bottom + 20 / view.unitsPerPixelY);
    if (!gis::clipSegmentToRect(left, top, right, bottom, x1, y1, x2, y2))
        return false;
    // A segment reduced to one point is refused. DrawElementSymbol relies on this and on the scale
    // check above when it divides by the length and the symbol scale.
    return !(x1 == x2 && y1 == y2);
}

// The ends are taken by value, so the caller's coordinates stay unclipped; `from` and `to` are
// written only on success.
bool PlainSymbolLine(const PixelRect& rect, const SymbolView& view, double x1, double y1, double x2, double y2,
                     Pixel& from, Pixel& to) {
    if (!ClipSymbolSegment(rect, view, x1, y1, x2, y2))
        return false;
    from = {toPixel(x1), toPixel(y1)};
    to = {toPixel(x2), toPixel(y2)};
    return true;
}

void DrawElementSymbol(CBgi& bgi, DrawingBackend& target, SymbolView& view, double lineWidth, double x1,
                       double y1, double x2, double y2, int kind, Colour colour, Colour secondColour,
                       int mode, int forward, int arrow, int arrowExtra) {
    // For kind 0 the whole segment is reversed. Other kinds keep their direction here, and only
    // their extra arrow is turned, further down.
    if (forward == 0 && kind == 0) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (mode == 1 && kind == 0 && arrowExtra == 0)
        return;
    if (!ClipSymbolSegment(bgi.viewRect(), view, x1, y1, x2, y2))
        return;
    auto line = [&](double ax, double ay, double bx, double by) {
        bgi.DrawLine(target, toPixel(ax), toPixel(ay), toPixel(bx), toPixel(by));
    };
    const double width = lineWidth / view.symbolScale;
    if (kind < 0) {
        bgi.SelectPenScaled(target, kLightGrey, width);
        line(x1, y1, x2, y2);
        return;
    }
    bgi.SelectPenScaled(target, colour, width);
    bgi.SelectBrush(target, colour);
    if (mode == -1 && kind != 0) {
        line(x1, y1, x2, y2);
        return;
    }
    const double length = std::hypot(x2 - x1, y2 - y1);
    if (mode != 1 && kind == 0) {
        // Length in glyph units decides the number of dashes: 100 pixels at scale 2 with a period
        // of 30 give trunc(200 / 30) = 6. With fewer than two periods, or a period not above 0,
        // the line is drawn solid.
        const double glyphLength = length * view.symbolScale;
        const double period = view.dashPeriod;
        const double n = period > 0 ? std::trunc(glyphLength / period) : 0;
        if (n > 1) {
            const double dx = x2 - x1, dy = y2 - y1;
            // The cap keeps the conversion to int in range.
            const int count = static_cast<int>(std::min(n, 1e6));
            for (int i = 0; i < count; ++i) {
                const double from = i / n;
                // A dash fills 70% of its share and leaves a gap, except the last, which runs on
                // to the exact end so that the line visibly reaches it.
                const double to = i + 1 == count ? 1.0 : (i + 0.7) / n;
                line(x1 + dx * from, y1 + dy * from, i + 1 == count ? x2 : x1 + dx * to,
                     i + 1 == count ? y2 : y1 + dy * to);
            }
        } else {
            line(x1, y1, x2, y2);
        }
    }
    // The symbol.
    const GlyphProgram* program = view.pictograms ? view.pictograms->find(kind) : nullptr;
    // A pictogram of the view takes precedence over the built-in glyph of the same kind.
    if (!program)
        program = glyphOfElementType(kind);
    const GlyphProgram& arrowGlyph = arrowProgram(lineWidth);
    const double saved = view.symbolScale;
    // A larger scale means a smaller symbol. On a segment of 10 pixels at scale 1, an extent of 40
    // raises the scale to 4, so the symbol just fits. Without a program the negative extent leaves
    // the scale alone.
    const int extent = kind == 0 ? arrowGlyph.extent() : program ? program->extent() : -100000;
    if (length * view.symbolScale < extent)
        view.symbolScale = extent / length;
    const int penWidth = static_cast<int>(std::trunc(lineWidth));
    // The program may still be null here; DrawGlyph then returns at once.
    if (kind != 0 || arrow == 1)
        DrawGlyph(bgi, target, penWidth, x1, y1, x2, y2, colour, secondColour, view.background, program,
                  view.symbolScale);
    // The arrow is drawn over the symbol, and the ends are swapped after the symbol is done so
    // that only the arrow turns round.
    if (kind != 0 && arrow == 1 && arrowExtra == 1) {
        if (forward == 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        DrawGlyph(bgi, target, penWidth, x1, y1, x2, y2, colour, secondColour, view.background, &arrowGlyph,
                  view.symbolScale);
    }
    // The view belongs to the caller and its scale was changed for this one symbol. A return added
    // after the change must restore it too, or later elements would shrink.
    view.symbolScale = saved;
}

void DrawNodeGlyph(CBgi& bgi, DrawingBackend& target, const SymbolView& view, double x, double y, int number,
                   Colour colour) {
    // A negative number gives a dot of fixed radius 4, independent of the symbol scale; yellow is
    // kept as its fill and other colours become light grey.
    if (number < 0) {
        selectThinPen(bgi, target, kBlack);
        bgi.SelectBrush(target, colour == kYellow ? kYellow : kLightGrey);
        bgi.DrawEllipse(target, toPixel(x), toPixel(y), 4, 4);
        return;
    }
    const GlyphProgram* program = nodeGlyphProgram(number);
    if (!program || !(view.symbolScale > 0))
        return;
    selectThinPen(bgi, target, colour);
    bgi.SelectBrush(target, colour);
    // Target pixels per glyph unit, the inverse of the divisor in DrawGlyph with the node
    // magnification added: density 2, magnification 3 and scale 4 give 1.5.
    const double u = bgi.densityScale() * view.nodeMagnification / view.symbolScale;
    auto at = [&](std::int32_t gx, std::int32_t gy) {
        // Glyph y is added, so it grows downwards with the pixels, unlike the lead lines in
        // DrawGlyph.
        return Pixel{toPixel(x + gx * u), toPixel(y + gy * u)};
    };
    Colour pen = colour;
    for (const GlyphOperation& operation : program->operations()) {
        const auto v = program->operands(operation);
        switch (operation.code) {
        case kGlyphColour:
            pen = codeColour(v[0], colour, view.background, pen);
            selectThinPen(bgi, target, pen);
            // Code 'x' takes the view's node colour here, where DrawGlyph takes the second colour
            // of the element.
            bgi.SelectBrush(target,
                            v[1] == 'x' ? view.nodeColour : codeColour(v[1], colour, view.background, pen));
            break;
        case kGlyphPolygon:
        case kGlyphPolyline: {
            auto& points = pointBuffer();
            for (std::size_t i = 0; i + 1 < v.size(); i += 2)
                points.push_back(at(v[i], v[i + 1]));
            if (points.empty())
                break;
            if (operation.code == kGlyphPolygon)
                target.polygon(points);
            else
                target.polyline(points);
            break;
        }
        case kGlyphDisc: {
            const Pixel centre = at(v[0], v[1]);
            const int radius = toPixel(v[2] * u);
            bgi.DrawEllipse(target, centre.x, centre.y, radius, radius);
            break;
        }
        // Operations other than colour, polygon, polyline and disc draw nothing for a node.
        default:
            break;
        }
    }
}

// Paints white over what was already drawn outside the view rectangle, so it has to come after the
// drawing it trims.
void MaskOutsideFrame(CBgi& bgi, DrawingBackend& target, int width, int height) {
    bgi.SelectBrush(target, kWhite);
    bgi.SelectPen(target, kWhite, 1);
    const PixelRect& r = bgi.viewRect();
    // One outline holds both rectangles: the inner one, a bridge to (-1, -1), then the outer one;
    // closing the polygon runs back along the same bridge. The two are traced in opposite
    // directions, which leaves the inner one unfilled under either the alternate or the winding
    // rule. Changing the order of the points could fill the view itself.
    const Pixel points[] = {{r.left, r.top},     {r.left, r.bottom},
                            {r.right, r.bottom}, {r.right, r.top},
                            {r.left, r.top},     {-1, -1},
                            {width + 1000, -1},  {width + 1000, height + 1000},
                            {-1, height + 1000}, {-1, -1}};
    target.polygon(points);
}

} // namespace pelta::view
