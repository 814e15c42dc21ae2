#pragma once
// The arithmetic of printing a scroll view at 1:N over several sheets: the
// orientation, the proposed scale, the page grid, and for each page the
// logical resolution, the insets of the margins and the origin and scale that
// make the view's own drawing land on paper. It works on a description of
// the print target, so a device with different resolutions across and down
// is as easy to check as a PDF.

#include <optional>
#include <string>

#include "view/core/scrollgeometry.h"

namespace pelta::view {

// Page margins in hundredths of a millimetre; none until the profile or page setup gives them.
struct PrintMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PrintMargins&) const = default;
};

// The printer as a page sees it.
struct PrintTarget {
    int dpiX = 600, dpiY = 600; // device units per inch across and down
    PixelRect pageRect;         // the printable area in device units
    int paperWidth = 2100;      // tenths of a millimetre, as the sheet lies
    int paperHeight = 2970;
};

// The usable width and height of the sheet inside the margins, in hundredths
// of a millimetre (paper in tenths).
struct UsableArea {
    int width = 0, height = 0;
    bool valid() const { return width > 0 && height > 0; }
};
UsableArea usableArea(int paperWidth, int paperHeight, const PrintMargins& margins);

// Landscape for an area wider than tall.
bool landscapeFor(const WorldRect& rect);

// The 1:N that fits the area on one usable sheet (world centimetres against
// hundredths of a millimetre).
double proposedScale(const WorldRect& rect, const UsableArea& usable);

// A typed 1:N: a finite number above zero, else none.
std::optional<double> parsePrintScale(const std::string& text);

// The job: the area, the scale the pages are drawn at (the chosen one × 1.05,
// which leaves room on every sheet) and the page grid.
struct PrintJob {
    WorldRect rect; // normalised
    double scale = 0;
    int across = 1, down = 1;
    int pages() const { return across * down; }
};
PrintJob printJob(const WorldRect& rect, double chosenScale, const UsableArea& usable);

// Where one page's picture goes.
struct PagePlacement {
    int logicalDpi = 0;      // the smaller resolution: logical units are square
    double deviceScaleX = 1; // device units per logical unit across and down
    double deviceScaleY = 1;
    PixelRect viewRect; // in logical units
    int insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    int column = 0, row = 0;
    double unitsPerPixel = 0;        // world centimetres per logical unit
    double originX = 0, originY = 0; // world = (logical + origin) × unitsPerPixel
};
// Page `index` (0-based) of the job on the target.
PagePlacement placePage(const PrintTarget& target, const PrintMargins& margins, const PrintJob& job,
                        int index);

} // namespace pelta::view
