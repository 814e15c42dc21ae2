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
    int addressSearch = 0;       // the address search's mode (geobase passes)
};

} // namespace pelta::app
