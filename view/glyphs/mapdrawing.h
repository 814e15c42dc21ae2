#pragma once
// Drawing of map objects (points, polylines, areas of several parts split by
// break markers) and of their labels on a view: world coordinates become
// pixels by the view's transform, fonts and symbols follow the drawing density
// and the symbol scale, texts turn with the view's rotation. The digital map,
// the scheme rendering and the exports share these operations.

#include <string>
#include <vector>

#include "dbaccess/mapshape.h"
#include "view/glyphs/symboldrawing.h"

namespace pelta::view {

// The view a map object is drawn on.
struct MapView {
    double unitsPerPixelX = 1.0; // world units per pixel
    double unitsPerPixelY = 1.0;
    double originX = 0.0; // pixel = world / unitsPerPixel - origin
    double originY = 0.0;
    double symbolScale = 1.0; // glyph units per screen pixel
    double rotation = 0.0;    // radians
    bool beyondZoomLimit = false;
    FontSpec largeFont;            // "Font Pelta Mag": its height in world units
    SymbolView* symbols = nullptr; // for the point and symbol objects

    double pixelX(double x) const { return x / unitsPerPixelX - originX; }
    double pixelY(double y) const { return y / unitsPerPixelY - originY; }
};

// A layer's label style: its font (height in pixels before scaling) and the frame switch.
struct MapLabelStyle {
    FontSpec font;
    bool frame = false;
};

// Widest line and total height of a text of lines split at line feeds.
TextExtent measureTextBlock(DrawingBackend& target, const std::string& text);
TextExtent measureTextWithFont(DrawingBackend& target, const std::string& text, const FontSpec& font);
// Escapement (tenths of a degree) of a text along pixel direction (dx, dy).
int escapementOf(double dx, double dy);

void DrawSegmentDashed(CBgi& bgi, DrawingBackend& target, const MapView& view, double x1, double y1,
                       double x2, double y2, bool dashed);
void DrawAreaOutline(CBgi& bgi, DrawingBackend& target, const MapView& view, const dbaccess::MapShape& shape);
void FillArea(CBgi& bgi, DrawingBackend& target, const MapView& view, const dbaccess::MapShape& shape);
// Kind 3: outline (flag set: no fill) or filled rings; other kinds: the parts' segments (flag: dashed).
void DrawShape(CBgi& bgi, DrawingBackend& target, const MapView& view, const dbaccess::MapShape& shape,
               int kind, bool flag);
// Pens and brush by mark and emphasis, then the shape. A fill of 0xFFFFFF is none.
void DrawLayerObject(CBgi& bgi, DrawingBackend& target, const MapView& view, const dbaccess::MapShape& shape,
                     int kind, bool mark, bool emphasis, Colour lineColour, Colour fillColour,
                     double lineWidth, bool dashed);
// The symbol (99 when 0) of a point object at its first point.
void DrawLayerObjectStyle1(CBgi& bgi, DrawingBackend& target, const MapView& view,
                           const dbaccess::MapShape& shape, bool mark, Colour colour, int symbol);
// The symbol (67 when not above 0) along the first segment, sized by the map scale.
void DrawLayerObjectStyle6(CBgi& bgi, DrawingBackend& target, const MapView& view,
                           const dbaccess::MapShape& shape, bool mark, Colour colour, int symbol);

// A framed, turned label of one or more lines at the first point (placement 1)
// or the label point, moved by the offset (world units, turned with the view).
void DrawLayerLabel(CBgi& bgi, DrawingBackend& target, const MapView& view, const dbaccess::MapShape& shape,
                    const std::string& text, double offsetX, double offsetY, double angle, double labelScale,
                    int placement, const MapLabelStyle& style);
// One line, bottom-aligned, at the first point or the label point.
void DrawLayerLabelPlain(CBgi& bgi, DrawingBackend& target, const MapView& view,
                         const dbaccess::MapShape& shape, const std::string& text, double angle,
                         double labelScale, int placement, const MapLabelStyle& style);
// Turned along the first-to-last direction, centred on the span.
void DrawTextAlongSegment(CBgi& bgi, DrawingBackend& target, const MapView& view,
                          const dbaccess::MapShape& shape, const std::string& text,
                          const MapLabelStyle& style);
// Sized to fill the first-to-last span; nothing when the span has fewer than 2 pixels a character.
void DrawLayerLabelAlongObject(CBgi& bgi, DrawingBackend& target, const MapView& view,
                               const dbaccess::MapShape& shape, const std::string& text,
                               const MapLabelStyle& style);
// The text repeated along every part of a polyline.
void DrawLayerMultiLineLabel(CBgi& bgi, DrawingBackend& target, const MapView& view,
                             const dbaccess::MapShape& shape, const std::string& text);
// Copies every 5 large-font heights along one part (world points), upright.
void DrawLabelsAlongPolyline(CBgi& bgi, DrawingBackend& target, const MapView& view,
                             const std::vector<dbaccess::MapPoint>& part, const std::string& text);
// One copy at world point `at` on the segment a–b (taken left to right).
void DrawTextAtSegmentPoint(CBgi& bgi, DrawingBackend& target, const MapView& view, dbaccess::MapPoint at,
                            dbaccess::MapPoint a, dbaccess::MapPoint b, const std::string& text);

} // namespace pelta::view
