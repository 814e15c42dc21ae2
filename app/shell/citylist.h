#pragma once
// The city list "city.dat": one city a line, "%-34s %.4f %.4f" (the name
// padded to 34 characters, then the longitude and the latitude in degrees),
// UTF-8. The user's copy in the user's data folder is read first, the shipped
// one in the program folder after it; new cities go into the user's copy.
// Scheme coordinates of a city are spherical Mercator in 1e-7 degrees with y
// pointing down.

#include <filesystem>
#include <string>
#include <vector>

#include "dbaccess/mapshape.h"

namespace pelta::app {

inline constexpr std::size_t kCityNameChars = 34;

struct City {
    std::string name; // the first 34 characters of the line, blanks kept
    double longitude = 0.0;
    double latitude = 0.0;
};

// The cities of a file in file order. A line whose numbers do not read, or
// whose latitude is ±90 or beyond, is left out; a byte-order mark and CR
// before LF are ignored. A missing file gives none.
std::vector<City> readCityFile(const std::filesystem::path& path);
// One line of the file, without its line feed; a longer name is cut to 34 characters.
std::string cityLine(const std::string& name, double longitude, double latitude);
// Appends a city to the file, creating it; false with the reason in `error`.
bool appendCity(const std::filesystem::path& path, const std::string& name, double longitude, double latitude,
                std::string& error);

// Scheme point of a geographic point and back.
dbaccess::MapPoint cityPoint(double longitude, double latitude);
void pointToGeographic(double x, double y, double& longitude, double& latitude);

} // namespace pelta::app
