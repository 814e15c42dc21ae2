#include "gis/tiles/tilemath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gis/core/mercator.h"
#include "gis/tiles/tilesources.h"

namespace pelta::tiles {

double tileEdgeDegrees(std::int64_t n, int z) {
    return static_cast<double>(n) * 360.0 / std::ldexp(1.0, z) - 180.0;
}

TilePosition tileAt(double longitude, double latitude, int z) {
    const double tiles = std::ldexp(1.0, z);
    const double column = tiles * (longitude + 180.0) / 360.0;
    const double row = tiles * (180.0 - gis::mercatorOrdinate(latitude)) / 360.0;
    TilePosition position;
    position.x = static_cast<std::int64_t>(std::floor(column));
    position.y = static_cast<std::int64_t>(std::floor(row));
    position.pixelX = (column - static_cast<double>(position.x)) * 256.0;
    position.pixelY = (row - static_cast<double>(position.y)) * 256.0;
    return position;
}

double rawTileZoom(int pixelsPerCm, double divisor, double degreesPerPixel) {
    const double zoom = std::log2(pixelsPerCm * 360.0 / divisor / degreesPerPixel);
    char text[64];
    std::snprintf(text, sizeof text, "%.7g", zoom);
    return std::strtod(text, nullptr);
}

int clampTileZoom(double zoom, int source) {
    if (!(zoom >= 1.0))
        zoom = 1.0;
    if (source == kWms) {
        zoom = std::min(zoom, 21.0);
    } else {
        zoom = std::min(zoom, 18.0);
        if (source == kYandexMap || source == kYandexSatellite || source == kOpenStreetMap)
            zoom = std::min(zoom, 17.0);
    }
    return static_cast<int>(zoom);
}

double tileZoomDivisor(int source) {
    return source == kWms ? 128.0 : 196.0;
}

TileSpan tileSpan(double fromDegrees, double toDegrees, int z) {
    const double tiles = std::ldexp(1.0, z);
    const auto index = [&](double degrees) {
        if (!std::isfinite(degrees))
            return degrees > 0 ? static_cast<std::int64_t>(tiles) : std::int64_t{-1};
        const double value = std::clamp(tiles * (degrees + 180.0) / 360.0, -1.0, tiles);
        return static_cast<std::int64_t>(value);
    };
    const std::int64_t last = static_cast<std::int64_t>(tiles) - 1;
    return {std::max<std::int64_t>(0, index(std::min(fromDegrees, toDegrees))),
            std::min(last, index(std::max(fromDegrees, toDegrees)))};
}

GeoBounds tileGeoBounds(std::int64_t x, std::int64_t y, int z) {
    const double span = 360.0 / std::ldexp(1.0, z);
    GeoBounds bounds;
    bounds.west = tileEdgeDegrees(x, z);
    bounds.east = bounds.west + span;
    bounds.south = gis::mercatorLatitude(-tileEdgeDegrees(y + 1, z));
    bounds.north = gis::mercatorLatitude(-tileEdgeDegrees(y + 1, z) + span);
    return bounds;
}

int pixelsPerCm(double dpi) {
    return static_cast<int>(dpi * 0.39370078740157477);
}

} // namespace pelta::tiles
