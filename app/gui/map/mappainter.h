#pragma once
// The digital map's drawing operations on a painter: objects, areas and
// labels through the map drawing of the scheme drawing base, point symbols
// from the raster symbol font "flibrt.ras".

#include <QImage>
#include <QPainter>

#include <map>
#include <utility>

#include "app/shell/drawingresourcefiles.h"
#include "gis/map/mapcanvas.h"
#include "view/glyphs/mapdrawing.h"
#include "view/gui/painterbackend.h"

namespace pelta::app {

// Symbol `code` of the raster symbol font as a 16 × 16 picture in `colour`
// on a transparent ground.
QImage symbolGlyphImage(const RasterSymbolFont& symbols, int code, QRgb colour);

// The painter's device's logical dots per inch; 96 without a device.
double painterDpi(const QPainter& painter);

class PainterMapCanvas : public gismap::MapCanvas {
public:
    // `symbols` null: point symbols are small squares.
    PainterMapCanvas(QPainter& painter, const RasterSymbolFont* symbols);

    void begin(const gismap::MapDrawView& view) override;
    void DrawLayerObject(const dbaccess::MapShape& shape, int kind, bool selected, bool highlight,
                         std::uint32_t lineColor, std::uint32_t fillColor, int width, int dashed) override;
    void DrawLayerObjectStyle1(const dbaccess::MapShape& shape, bool highlight, std::uint32_t colour,
                               int symbol) override;
    void DrawLayerObjectStyle6(const dbaccess::MapShape& shape, bool highlight, std::uint32_t colour,
                               int symbol) override;
    void DrawLayerLabel(const dbaccess::MapShape& shape, const gismap::MapLabel& label, int mode,
                        const gismap::MapLabelFont& font) override;
    void DrawLayerLabelAlongObject(const dbaccess::MapShape& shape, const gismap::MapLabel& label,
                                   const gismap::MapLabelFont& font) override;
    void DrawLayerLabelPlain(const dbaccess::MapShape& shape, const gismap::MapLabel& label,
                             const gismap::MapLabelFont& font) override;
    void DrawLayerMultiLineLabel(const dbaccess::MapShape& shape, const gismap::MapLabel& label,
                                 const gismap::MapLabelFont& font) override;
    void DrawTextAlongSegment(const dbaccess::MapShape& shape, const gismap::MapLabel& label,
                              const gismap::MapLabelFont& font) override;
    void DrawPixel(int x, int y, std::uint32_t colour) override;

private:
    view::MapLabelStyle styleOf(const gismap::MapLabelFont& font) const;
    // The glyph `code` in `colour` on a transparent ground, made once per canvas.
    const QImage& glyphImage(int code, QRgb colour);

    QPainter& painter_;
    const RasterSymbolFont* symbols_;
    view::PainterBackend target_;
    view::GlyphCanvas bgi_;
    view::SymbolView symbolView_;
    view::MapView view_;
    gismap::MapDrawView drawView_;
    std::map<std::pair<int, QRgb>, QImage> glyphs_;
};

} // namespace pelta::app
