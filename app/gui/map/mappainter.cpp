/*
 * Draws the objects and labels of map layers through a QPainter. begin() comes first in a pass: it
 * stores the view and derives from it the scales and origin that the drawing methods share. Most
 * methods then only translate their arguments and pass them to the functions of the `view`
 * namespace, with the label font made by styleOf(). Point symbols of style 1 are the exception:
 * they are painted here from glyph images kept per code and colour.
 */
#include "app/gui/map/mappainter.h"

#include <QPaintDevice>

#include <cmath>
#include <cstdlib>

#include "gis/map/mapclassifier.h"

namespace pelta::app {

// A painter that is not active has no device; 96 dpi is then assumed.
double painterDpi(const QPainter& painter) {
    return painter.device() ? painter.device()->logicalDpiX() : 96.0;
}

// `symbols` may be null, and points of style 1 are then drawn as small squares. The painter and
// the font are not owned and must outlive the canvas.
PainterMapCanvas::PainterMapCanvas(QPainter& painter, const RasterSymbolFont* symbols)
    : painter_(painter), symbols_(symbols), target_(painter, painterDpi(painter)) {}

void PainterMapCanvas::begin(const gismap::MapDrawView& view) {
    drawView_ = view;
    bgi_.AttachDC(target_);
    bgi_.SetViewRect(view.left, view.top, view.right, view.bottom);
    view_.unitsPerPixelX = view.sx;
    view_.unitsPerPixelY = view.sy;
    view_.originX = view.originX;
    view_.originY = view.originY;
    // A text scale of zero or less would make symbols vanish or flip, so it counts as 1.
    view_.symbolScale = view.textScale > 0 ? view.textScale : 1.0;
    view_.beyondZoomLimit = view.beyondSymbolLimit();
    // Points at a member of this same object, so the symbol scales set just below are seen through
    // view_ as well.
    view_.symbols = &symbolView_;
    symbolView_.unitsPerPixelX = view.sx;
    symbolView_.unitsPerPixelY = view.sy;
}

// Without a layer the style keeps its defaults. Otherwise gaps are filled: no face gives Arial,
// and a weight of 0 gives 400, the normal weight. A font height may be negative, as in Windows
// font records, so -12 becomes 12.
view::MapLabelStyle PainterMapCanvas::styleOf(const gismap::MapLabelFont& font) const {
    view::MapLabelStyle style;
    if (const gismap::CMapLayer* layer = font.layer) {
        style.font.face = layer->font.faceName.empty() ? "Arial" : layer->font.faceName;
        style.font.height = std::abs(layer->font.height);
        style.font.weight = layer->font.weight > 0 ? layer->font.weight : 400;
        style.font.italic = layer->font.italic != 0;
        style.frame = layer->labelFrame != 0;
    }
    return style;
}

void PainterMapCanvas::DrawLayerObject(const dbaccess::MapShape& shape, int kind, bool selected,
                                       bool highlight, std::uint32_t lineColor, std::uint32_t fillColor,
                                       int width, int dashed) {
    view::DrawLayerObject(bgi_, target_, view_, shape, kind, selected, highlight, lineColor, fillColor, width,
                          dashed != 0);
}

void PainterMapCanvas::DrawLayerObjectStyle1(const dbaccess::MapShape& shape, bool highlight,
                                             std::uint32_t colour, int symbol) {
    // Past the zoom limit symbols are left out altogether, and an empty shape has no first point
    // to stand on.
    if (view_.beyondZoomLimit || shape.points.empty())
        return;
    if (highlight)
        colour = 0x00FFFF;
    const dbaccess::MapPoint at = shape.GetFirstPoint();
    const int x = drawView_.pixelX(at.x);
    const int y = drawView_.pixelY(at.y);
    const QColor qcolour = view::toQColor(colour);
    if (!symbols_) {
        // The square covers one pixel to each side of the point, so it stays centred on it.
        painter_.fillRect(x - 1, y - 1, 3, 3, qcolour);
        return;
    }
    // Symbol 0 means the default, 99. The mask comes after that test and keeps the index within 0
    // to 255: 300 gives 44, while 256 gives record 0 and not the default.
    const int code = (symbol == 0 ? 99 : symbol) & 0xFF;
    const SymbolRecord& glyph = symbols_->records[static_cast<std::size_t>(code)];
    // The first two header values are the glyph's anchor: with 8 and 8, a point at pixel (50, 40)
    // puts the image's corner at (42, 32).
    painter_.drawImage(x - glyph.header[0], y - glyph.header[1], glyphImage(code, qcolour.rgb()));
}

// Needs a font, which the caller has checked. The key does not name the font, so its records must
// not change while the canvas is in use.
const QImage& PainterMapCanvas::glyphImage(int code, QRgb colour) {
    const auto key = std::make_pair(code, colour);
    auto found = glyphs_.find(key);
    if (found != glyphs_.end())
        return found->second;
    return glyphs_.emplace(key, symbolGlyphImage(*symbols_, code, colour)).first->second;
}

// Sets the glyph's marked bits to `colour` and leaves the rest transparent. The premultiplied
// format stores the value as given, so a colour with partial alpha would have to come
// premultiplied; QColor::rgb() gives full alpha, where both forms are equal.
QImage symbolGlyphImage(const RasterSymbolFont& symbols, int code, QRgb colour) {
    const SymbolRecord& glyph = symbols.records[static_cast<std::size_t>(code & 0xFF)];
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the background must be cleared before the bits are
    // set.
    image.fill(Qt::transparent);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            if (glyph.bit(column, row))
                image.setPixel(column, row, colour);
    return image;
}

void PainterMapCanvas::DrawLayerObjectStyle6(const dbaccess::MapShape& shape, bool highlight,
                                             std::uint32_t colour, int symbol) {
    view::DrawLayerObjectStyle6(bgi_, target_, view_, shape, highlight, colour, symbol);
}

// Only mode 3 is passed on as such; any other counts as 1, so mode 6 is drawn as 1.
void PainterMapCanvas::DrawLayerLabel(const dbaccess::MapShape& shape, const gismap::MapLabel& label,
                                      int mode, const gismap::MapLabelFont& font) {
    view::DrawLayerLabel(bgi_, target_, view_, shape, label.text, label.x, label.y, label.angle, label.scale,
                         mode == 3 ? 3 : 1, styleOf(font));
}

// The label's own position, angle and scale are not used: only its text goes on, with the shape to
// follow.
void PainterMapCanvas::DrawLayerLabelAlongObject(const dbaccess::MapShape& shape,
                                                 const gismap::MapLabel& label,
                                                 const gismap::MapLabelFont& font) {
    view::DrawLayerLabelAlongObject(bgi_, target_, view_, shape, label.text, styleOf(font));
}

void PainterMapCanvas::DrawLayerLabelPlain(const dbaccess::MapShape& shape, const gismap::MapLabel& label,
                                           const gismap::MapLabelFont& font) {
    view::DrawLayerLabelPlain(bgi_, target_, view_, shape, label.text, label.angle, label.scale, 1,
                              styleOf(font));
}

void PainterMapCanvas::DrawLayerMultiLineLabel(const dbaccess::MapShape& shape, const gismap::MapLabel& label,
                                               const gismap::MapLabelFont& font) {
    // This call takes its font from the view, so a copy carries it and view_ stays unchanged for
    // the next labels.
    view::MapView along = view_;
    along.largeFont = styleOf(font).font;
    view::DrawLayerMultiLineLabel(bgi_, target_, along, shape, label.text);
}

void PainterMapCanvas::DrawTextAlongSegment(const dbaccess::MapShape& shape, const gismap::MapLabel& label,
                                            const gismap::MapLabelFont& font) {
    view::DrawTextAlongSegment(bgi_, target_, view_, shape, label.text, styleOf(font));
}

// The coordinates are handed on as they are: no origin or scale of the view is applied here.
void PainterMapCanvas::DrawPixel(int x, int y, std::uint32_t colour) {
    bgi_.DrawPixel(target_, x, y, colour);
}

} // namespace pelta::app
