#pragma once
// The arithmetic and the texts of the piezometric graph, apart from any
// painter: the layout of the plot, the value pairs of the data rows, the
// floors of a building and the texts of the info window.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "view/piezo/piezoprofile.h"

namespace pelta::piezo {

// What the graph shows, and how far it is zoomed.
struct PiezoSwitches {
    int zoom = 1;           // drawing width = zoom × client width, 1 to 10
    int currentSection = 0; // shown in the info window and marked under the plot
    bool heads = true;
    bool marks = true;
    bool buildings = true;
    bool infoWindow = true;
    bool staticHead = true;
    bool measured = false;
    bool doubleGraph = false;
    bool supply = true;
    bool returns = true;
    std::array<bool, 5> infoRows{true, true, true, true, true}; // D, G, L, R, Pуд
    int infoRowCount() const;
};

inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 10;

// The plot's edges in pixels of the target device; s is the device factor.
struct PiezoLayout {
    double s = 1.0;
    double width = 0.0;  // drawing width
    double height = 0.0; // drawing height
    int left = 0;
    int top = 0;
    double right = 0.0;
    double bottom = 0.0;
    double plotWidth() const { return right - left; }
    double plotHeight() const { return bottom - top; }
};

struct LayoutInput {
    int zoom = 1;
    double clientWidth = 0.0;
    double clientHeight = 0.0;
    double s = 1.0;
    int infoRows = 0;
    double zeroHeight = 0.0; // height of "0" before the graph's fonts are made
    double nameHeight = 0.0; // greatest height of the node names in the vertical font
};

PiezoLayout computeLayout(const LayoutInput& input);

// Where a point and a value lie on the plot (scrolled by the origin). A
// profile of length 0 puts every point at the left edge; an empty range puts
// every value on the bottom edge.
double pointX(const PiezoLayout& layout, const PiezoProfile& profile, std::size_t index, double scrollX);
double valueY(const PiezoLayout& layout, const PiezoProfile& profile, double value, double scrollY);
// Pixel width of a section: W × its supply length / total length (0 for length 0).
double sectionWidth(const PiezoLayout& layout, const PiezoProfile& profile, std::size_t section);

// "D=100,80 мм" for two values that differ, "D=100 мм" for equal ones;
// `format` is a printf conversion of one double.
std::string formatValuePair(const std::string& name, double first, double second, const char* format,
                            const std::string& unit);
// "%.1f" when both flows are below 10 in absolute value, else "%.0f".
const char* flowFormat(double supplyFlow, double returnFlow);
// The data rows under section i that the switches leave on, in order.
std::vector<std::string> sectionDataRows(const PiezoProfile& profile, std::size_t section,
                                         const PiezoSwitches& switches);

// The filled floors of a building of height h (whole metres): from l to
// l + 1.5 for l = 0, 3, 6 ... below h, the last cut at the top.
std::vector<std::pair<double, double>> buildingFloors(int height);

// The caption of the info window for a section: the element kind's name of
// its supply link, else of its return link; empty when it has no link.
std::string sectionInfoCaption(const PiezoProfile& profile, std::size_t section);
// The info window's text for a section ("\r\n" line ends); empty when the
// section does not exist.
std::string sectionInfoText(const PiezoProfile& profile, std::size_t section, bool doubleGraph);

// The title of the graph.
std::string graphTitle(const PiezoProfile& profile);

} // namespace pelta::piezo
