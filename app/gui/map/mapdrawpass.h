#pragma once
// What a drawing pass of the digital map or the geobase is given: the
// transform from world units to the device being painted, and which of the two
// draws. Pixel (x, y) of the device shows world point
// (originX + x × unitsPerPixel, originY + y × unitsPerPixel).

namespace pelta::app {

struct MapDrawTransform {
    enum class Source { Map, Geobase };
    double originX = 0;       // world x at the device's left edge
    double originY = 0;       // world y at the device's top edge
    double unitsPerPixel = 1; // world units per device pixel
    int width = 0;            // device size in pixels
    int height = 0;
    Source source = Source::Map; // the scheme database's map, or the process-wide geobase
};

// Pass numbers as the map services tell them apart. The view's own map
// (Source::Map, the geobase of its scheme database) is drawn with −1 below
// the scheme and 6 above it; the application's map (Source::Geobase, the
// geobase files) with −2 below the scheme and 1, 6 and 33 above it, which
// `passId` gives as 100 + the map's mode so that the two passes 6 stay apart.
namespace mappass {
inline constexpr int OwnBelow = -1;
inline constexpr int OwnAbove = 6;
inline constexpr int GeobaseBelow = -2;
inline constexpr int GeobasePoints = 101;
inline constexpr int GeobaseOriented = 106;
inline constexpr int GeobaseTexts = 133;
} // namespace mappass

inline int passId(const MapDrawTransform& transform, int pass) {
    return transform.source == MapDrawTransform::Source::Geobase && pass > 0 ? 100 + pass : pass;
}

} // namespace pelta::app
