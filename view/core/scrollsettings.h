#pragma once
// The per-user settings of a scroll view (profile section "Settings": Margin,
// dX, Ramka, Transp) and the texts the user types into its prompts: the scale
// and the coordinates, read in the C locale.

#include <array>
#include <optional>
#include <string>

#include "view/core/scrollgeometry.h"

namespace pelta::profile {
class Profile;
}

namespace pelta::view {

struct ScrollSettings {
    std::array<int, 4> margins{}; // left, top, right, bottom, hundredths of a millimetre
    int gridStep = 10;            // snap step in world units; 0 = off
    bool frameShown = true;       // frame of the active scheme
    int transparency = 255;       // weight of the background layers, 0..255

    // Reads the four entries; a damaged Margin gives four zeros, Transp is clamped to 0..255.
    static ScrollSettings read(const profile::Profile& profile);
    void write(profile::Profile& profile) const;
};

// "%d %d %d %d": all four, or four zeros.
std::array<int, 4> parseMargins(const std::string& text);

// The grid step after the grid switch: 10 when it was off, else off.
inline int toggledGridStep(int step) {
    return step == 0 ? 10 : 0;
}

// The scale typed as N of 1:N ("%lg"): nothing when no number starts the text.
std::optional<double> parseTypedScale(const std::string& text);

// The prompt's text of a world point: northing then easting in metres, "%.2f %.2f".
std::string coordinatesText(WorldPoint point);
// The world point of typed "northing easting" in metres ("%lg %lg"): x =
// easting × 100, y = northing × −100; nothing unless both read.
std::optional<WorldPoint> parseCoordinates(const std::string& text);

// Transparency weight 0..255 as the percent shown, and back (integer arithmetic).
inline int transparencyPercent(int weight) {
    return weight * 100 / 255;
}
inline int transparencyFromPercent(int percent) {
    return percent * 255 / 100;
}

} // namespace pelta::view
