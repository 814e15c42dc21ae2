#pragma once
// Twips (1/1440 inch), the unit of the grids' stored column widths.

namespace pelta::dbaccess {

constexpr int kTwipsPerInch = 1440;

// `twips` in pixels at `dpi`.
constexpr int twipsToPixels(int twips, int dpi) {
    return twips * dpi / kTwipsPerInch;
}

} // namespace pelta::dbaccess
