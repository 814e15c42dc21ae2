/*
 * Moves a scroll view's settings between its struct and a profile, and turns typed text into
 * numbers. Reading repairs values by clamping them, while writing stores the fields as they stand.
 * The parsers share one scheme: an offset advances by the characters each number used, and a
 * number that uses none rejects the entire result.
 */
#include "view/core/scrollsettings.h"

#include <algorithm>
#include <cmath>

#include "platform/profile/profile.h"
#include "platform/text/numtext.h"

namespace pelta::view {

namespace {

constexpr const char* kSection = "Settings";

// sscanf's "%lg" at `at`: blanks skipped, then a number; nothing when none starts there.
std::optional<double> readNumber(const std::string& text, std::size_t& at) {
    std::size_t consumed = 0;
    const double value =
        text::parseDouble(std::string_view(text).substr(std::min(at, text.size())), &consumed);
    // The count decides, not the value, because a typed 0 is a valid number.
    if (consumed == 0)
        return std::nullopt;
    at += consumed;
    return value;
}

} // namespace

std::array<int, 4> parseMargins(const std::string& text) {
    std::array<int, 4> margins{};
    std::size_t at = 0;
    for (int& margin : margins) {
        std::size_t consumed = 0;
        const long value =
            text::parseLong(std::string_view(text).substr(std::min(at, text.size())), &consumed);
        // The fresh array drops what was already read: "5 6 x" gives four zeros, not 5 6 0 0.
        if (consumed == 0)
            return {};
        // Bounding the long first keeps the narrowing to int from changing the value.
        margin = static_cast<int>(std::clamp(value, -1000000L, 1000000L));
        at += consumed;
    }
    return margins;
}

ScrollSettings ScrollSettings::read(const profile::Profile& profile) {
    ScrollSettings settings;
    settings.margins = parseMargins(profile.getString(kSection, "Margin"));
    settings.gridStep = std::max(profile.getInt(kSection, "dX", 10), 0);
    settings.frameShown = profile.getInt(kSection, "Ramka", 1) != 0;
    settings.transparency = std::clamp(profile.getInt(kSection, "Transp", 255), 0, 255);
    return settings;
}

void ScrollSettings::write(profile::Profile& profile) const {
    profile.writeString(kSection, "Margin",
                        text::formatC("%d %d %d %d", margins[0], margins[1], margins[2], margins[3]));
    profile.writeInt(kSection, "dX", gridStep);
    profile.writeInt(kSection, "Ramka", frameShown ? 1 : 0);
    profile.writeInt(kSection, "Transp", transparency);
}

std::optional<double> parseTypedScale(const std::string& text) {
    std::size_t at = 0;
    return readNumber(text, at);
}

// Northing is the negated y: the point (12345, -6789) prints as "67.89 123.45".
std::string coordinatesText(WorldPoint point) {
    return text::formatC("%.2f %.2f", -point.y * 0.01, point.x * 0.01);
}

std::optional<WorldPoint> parseCoordinates(const std::string& text) {
    std::size_t at = 0;
    const std::optional<double> northing = readNumber(text, at);
    if (!northing)
        return std::nullopt;
    const std::optional<double> easting = readNumber(text, at);
    // Infinite and NaN inputs are refused here, before they can become a position.
    if (!easting || !std::isfinite(*northing) || !std::isfinite(*easting))
        return std::nullopt;
    return WorldPoint{*easting * 100, *northing * -100};
}

} // namespace pelta::view
