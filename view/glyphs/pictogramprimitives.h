#pragma once
// The primitives of the pictogram editor: shapes held in editor pixels on a
// grid of 12 pixels per glyph unit with the origin at pixel (252, 288), y of
// the glyph upwards. They turn into a glyph program (every coordinate anchored
// at the start point) and back.

#include <array>
#include <cstdint>
#include <vector>

#include "view/core/drawingbackend.h"
#include "view/glyphs/glyphprogram.h"

namespace pelta::view {

inline constexpr int kPictogramWidth = 504;
inline constexpr int kPictogramHeight = 576;
inline constexpr int kPictogramStep = 12;
inline constexpr int kPictogramOriginX = 252;
inline constexpr int kPictogramOriginY = 288;
// The most values a pictogram file holds.
inline constexpr std::size_t kPictogramValueLimit = 256;

enum PictogramKind {
    kPictogramPolyline = 0,
    kPictogramCircle = 1,
    kPictogramArc = 2,
    kPictogramDisc = 3,
    kPictogramPolygon = 4
};

struct PictogramPrimitive {
    int kind = kPictogramPolyline;
    std::int32_t pen = 'c';
    std::int32_t brush = 'c';
    // Polyline, polygon: the points; circle, disc: centre and a point of the
    // ring; arc: two corners of the square round its circle, start, end.
    std::vector<Pixel> points;
    bool operator==(const PictogramPrimitive&) const = default;
};

// Glyph units of an editor pixel, and back.
int pictogramUnitX(int px);
int pictogramUnitY(int py);
Pixel pictogramPixel(int x, int y);

// Radius of a circle or disc in glyph units (truncated).
int pictogramRadius(const PictogramPrimitive& circle);
// The four points of the arc given by the clicks centre, start (its distance
// is the radius) and end: centre − (r, r), centre + (r, r), start, end.
std::array<Pixel, 4> arcFromClicks(Pixel centre, Pixel start, Pixel end);

// The glyph program of the primitives, ending with 113.
std::vector<std::int32_t> pictogramValues(const std::vector<PictogramPrimitive>& primitives);
// The primitives of a program (lead lines are not shapes of the editor).
std::vector<PictogramPrimitive> parsePictogram(const GlyphProgram& program);
// The primitive under an editor pixel (the one drawn last wins), or −1.
int pictogramPrimitiveAt(const std::vector<PictogramPrimitive>& primitives, Pixel at);

} // namespace pelta::view
