#pragma once
// Web map tiles over the spherical Mercator square: 2^z tiles of 256 pixels on
// each axis at zoom z, x from 180° W eastwards, y from the northern edge
// (ordinate +180°) southwards. The scheme's world while tiles are shown:
// x = longitude × 1e7, y = −(Mercator ordinate in degrees) × 1e7.

#include <cstdint>

namespace pelta::tiles {

// Where tile n at zoom z begins on its axis, in degrees (−180 for n = 0).
double tileEdgeDegrees(std::int64_t n, int z);

// The tile holding a longitude and latitude at zoom z, and the pixel inside it
// (0..256); not clamped, so points beyond the square give tiles outside 0..2^z − 1.
struct TilePosition {
    std::int64_t x = 0, y = 0;
    double pixelX = 0, pixelY = 0;
};
TilePosition tileAt(double longitude, double latitude, int z);

// The zoom of a view: log2(pixelsPerCm × 360 / divisor / degreesPerPixel),
// kept to 7 significant digits. degreesPerPixel is the view's resolution
// factor times its degrees per pixel.
double rawTileZoom(int pixelsPerCm, double divisor, double degreesPerPixel);
// The level drawn: at least 1, at most the source's highest, truncated.
int clampTileZoom(double zoom, int source);
// The divisor of the zoom rule: 128 for WMS, 196 for the tile services.
double tileZoomDivisor(int source);

// Tiles a world span covers on one axis at zoom z, clamped to 0..2^z − 1
// (degrees of the world axis: longitude, or the negated ordinate).
struct TileSpan {
    std::int64_t first = 0, last = -1;
};
TileSpan tileSpan(double fromDegrees, double toDegrees, int z);

// The edges of a tile in longitude and latitude (degrees).
struct GeoBounds {
    double west = 0, east = 0, south = 0, north = 0;
};
GeoBounds tileGeoBounds(std::int64_t x, std::int64_t y, int z);

// Screen pixels per centimetre of a device of `dpi` dots per inch.
int pixelsPerCm(double dpi);

} // namespace pelta::tiles
