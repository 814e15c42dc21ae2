/*
 * Reads and writes the fixed-width city list and converts between degrees and scheme coordinates.
 * Reading cuts the name by characters and then takes two numbers from what is left; writing pads
 * the name to the same width, so an appended line reads back. Lines that do not fit the form are
 * passed over without a report.
 */
#include "app/shell/citylist.h"

#include <charconv>
#include <cmath>
#include <fstream>

#include "gis/core/mercator.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::app {

namespace {

// Longer lines are cut to this many characters before they are parsed, so numbers beyond it are
// not seen.
constexpr std::size_t kLineChars = 255;
// Reads a number as "%lg" does after blanks; false when none.
bool readNumber(std::string_view& text, double& value) {
    std::size_t used = 0;
    value = text::parseDouble(text, &used);
    if (used == 0 || !std::isfinite(value))
        return false;
    // The number is taken off the front of the caller's text, so the next call continues behind
    // it; on failure the text stays as it was.
    text.remove_prefix(used);
    return true;
}

// to_chars writes a point whatever the locale is, so 37.5 gives "37.5000". A value too long for
// the buffer falls back to zero text.
std::string fixed4(double value) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.0000");
}

} // namespace

std::vector<City> readCityFile(const std::filesystem::path& path) {
    std::vector<City> cities;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // The byte-order mark can stand only at the start of the file, hence the check on the
        // first line alone.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = text::cutChars(line, kLineChars);
        // A line of 34 characters or fewer has no room for numbers after the name.
        if (text::charLength(line) <= kCityNameChars)
            continue;
        City city;
        city.name = text::cutChars(line, kCityNameChars);
        // The offset is in bytes, not characters: a name of 34 Cyrillic letters takes 68 bytes in
        // UTF-8.
        std::string_view rest = std::string_view(line).substr(city.name.size());
        // The order of the calls matters, as the longitude comes first in the line. The Mercator
        // ordinate has no finite value at the poles, so a latitude of 90 degrees or more is
        // refused.
        if (!readNumber(rest, city.longitude) || !readNumber(rest, city.latitude) ||
            std::abs(city.latitude) >= 90.0)
            continue;
        cities.push_back(std::move(city));
    }
    return cities;
}

std::string cityLine(const std::string& name, double longitude, double latitude) {
    return text::padChars(text::cutChars(name, kCityNameChars), kCityNameChars) + " " + fixed4(longitude) +
           " " + fixed4(latitude);
}

bool appendCity(const std::filesystem::path& path, const std::string& name, double longitude, double latitude,
                std::string& error) {
    // A failure to create the folder is not reported here; the file then fails to open and the
    // check below catches it.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << cityLine(name, longitude, latitude) << '\n';
    // Flushed before the state is tested, because a write error may show only when the buffer goes
    // out.
    out.flush();
    if (!out) {
        error = "Файл " + path.string() + " не записывается";
        return false;
    }
    return true;
}

dbaccess::MapPoint cityPoint(double longitude, double latitude) {
    // The latitude is negated because y points down; a longitude of 37.5 gives x = 375000000.
    return {longitude * 1e7, gis::mercatorOrdinate(-latitude) * 1e7, 0.0};
}

// The inverse of cityPoint: scale back to degrees first, then undo the projection and the sign.
void pointToGeographic(double x, double y, double& longitude, double& latitude) {
    longitude = x * 1e-7;
    latitude = -gis::mercatorLatitude(y * 1e-7);
}

} // namespace pelta::app
