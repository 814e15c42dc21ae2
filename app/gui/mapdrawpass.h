#pragma once
// One drawing pass of the maps under and over the scheme, as the scheme view
// asks its map services for it.

namespace pelta::app {

// World → device transform of a pass: device pixel = (world − origin) / scale.
struct MapDrawTransform {
    double scale = 1.0;   // world units per device pixel
    double originX = 0.0; // world point at the device's top left corner
    double originY = 0.0;
    int width = 0; // device size, pixels
    int height = 0;
};

// Pass numbers. The view's own map (the geobase of its scheme database) is
// drawn with −1 below the scheme and 6 above it; the application's map (the
// geobase files) with −2 below the scheme and 1, 6 and 33 above it. Its
// passes above the scheme are asked as 100 + the map's mode, so that the two
// passes 6 stay apart.
namespace mappass {
inline constexpr int OwnBelow = -1;
inline constexpr int OwnAbove = 6;
inline constexpr int GeobaseBelow = -2;
inline constexpr int GeobasePoints = 101;
inline constexpr int GeobaseOriented = 106;
inline constexpr int GeobaseTexts = 133;
} // namespace mappass

} // namespace pelta::app
