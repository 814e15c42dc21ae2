#pragma once
// What the digital map draws on: the view transform of one drawing and the
// drawing operations the map calls (layer objects, point and oriented-point
// symbols, the label placements, one pixel). The windows implement them with
// a painter; the tests record the calls.

#include <cstdint>
#include <string>

#include "dbaccess/mapshape.h"

namespace pelta::gismap {

class CMapLayer;

// Pixels per centimetre of a device from its logical dots per inch.
inline constexpr double kCentimetresPerInch = 0.39370078740157477;
inline constexpr double pixelsPerCentimetre(double dpi) {
    return dpi * kCentimetresPerInch;
}

// Point and oriented symbols are left out when ppc × sx reaches this.
inline constexpr double kSymbolLimit = 5000;

// The transform of one drawing: a world point (X, Y) lies at pixel
// (X / sx − originX, Y / sy − originY), truncated toward zero.
struct MapDrawView {
    int left = 0, top = 0, right = 0, bottom = 0; // client rectangle, pixels
    double originX = 0, originY = 0;              // pixels
    double sx = 1, sy = 1;                        // world units per pixel
    double ppc = 96 * kCentimetresPerInch;        // device pixels per centimetre
    double textScale = 0;                         // set by the drawing: ppc × sx × 0.002
    bool colouredText = true;                     // off: labels in black

    int pixelX(double x) const { return static_cast<int>(x / sx - originX); }
    int pixelY(double y) const { return static_cast<int>(y / sy - originY); }
    bool beyondSymbolLimit() const { return ppc * sx >= kSymbolLimit; }
};

// A label's text and placement as a layer's table keeps them.
struct MapLabel {
    std::string text;
    double x = 0, y = 0; // offset, world units
    double angle = 0;    // degrees
    double scale = 1.0;
    std::int16_t align = 0;
};

// The font and colour a label is drawn in: the layer's font at `height` pixels.
struct MapLabelFont {
    const CMapLayer* layer = nullptr; // its font (LOGFONT) and frame switch
    double height = 0;                // lfHeight / textScale
    std::uint32_t colour = 0;         // COLORREF
};

class MapCanvas {
public:
    virtual ~MapCanvas() = default;

    // Set by the map before an object is drawn: the view of this drawing.
    virtual void begin(const MapDrawView& view) = 0;

    // A polyline or polygon; width in classifier units, divided by textScale.
    virtual void DrawLayerObject(const dbaccess::MapShape& shape, int kind, bool selected, bool highlight,
                                 std::uint32_t lineColor, std::uint32_t fillColor, int width, int dashed) = 0;
    // Point symbol `symbol` (99 when 0) of the raster symbol font at the first point.
    virtual void DrawLayerObjectStyle1(const dbaccess::MapShape& shape, bool highlight, std::uint32_t colour,
                                       int symbol) = 0;
    // Oriented symbol `symbol` (67 when 0 or less) along the first two points.
    virtual void DrawLayerObjectStyle6(const dbaccess::MapShape& shape, bool highlight, std::uint32_t colour,
                                       int symbol) = 0;
    // Placement of an area's label (mode 3) or of a line label.
    virtual void DrawLayerLabel(const dbaccess::MapShape& shape, const MapLabel& label, int mode,
                                const MapLabelFont& font) = 0;
    virtual void DrawLayerLabelAlongObject(const dbaccess::MapShape& shape, const MapLabel& label,
                                           const MapLabelFont& font) = 0;
    // Plain text beside a point, bottom-aligned.
    virtual void DrawLayerLabelPlain(const dbaccess::MapShape& shape, const MapLabel& label,
                                     const MapLabelFont& font) = 0;
    virtual void DrawLayerMultiLineLabel(const dbaccess::MapShape& shape, const MapLabel& label,
                                         const MapLabelFont& font) = 0;
    virtual void DrawTextAlongSegment(const dbaccess::MapShape& shape, const MapLabel& label,
                                      const MapLabelFont& font) = 0;
    virtual void DrawPixel(int x, int y, std::uint32_t colour) = 0;
};

} // namespace pelta::gismap
