#pragma once
// A light picture of a scheme database for the window that stands in for the
// scheme view: the pipe sections as polylines and the nodes as points, in
// world coordinates, with their extent.

#include <stdexcept>
#include <string>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::app {

struct SketchPoint {
    double x = 0, y = 0;
};

struct SchemeSketch {
    std::vector<std::vector<SketchPoint>> sections; // pipe sections
    std::vector<SketchPoint> nodes;
    double minX = 0, minY = 0, maxX = 0, maxY = 0; // extent of everything; all 0 when empty

    bool empty() const { return sections.empty() && nodes.empty(); }
    // Reads "Участок теплопровода" (COORD) and "Узел" (x, y); a missing table
    // or column gives nothing for it.
    static SchemeSketch read(dao::Database& scheme);
};

// The points of a COORD text "x y x y ..."; reading stops at the first text
// that is not a number, and an odd last number is dropped.
std::vector<SketchPoint> parseCoordText(const std::string& text);

} // namespace pelta::app

namespace pelta::app {

// The sketch of the scheme database at `path`, opened read-only (nothing of
// the file changes). Throws SchemeFileError when the file does not open or is
// no scheme database (it has no table "Расчетная схема").
class SchemeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
SchemeSketch loadSchemeSketch(const std::string& path);

} // namespace pelta::app
