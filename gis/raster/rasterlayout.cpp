/*
 * Turns a plan's world placement into screen positions and then into the blocks to draw, keeping
 * no state beyond the PlanOnScreen passed along. planOnScreen comes first, and placeGrid must
 * follow before visibleCells and cellRect if there are fill rows, because both measure rows from
 * gridTop.
 */
#include "gis/raster/rasterlayout.h"

#include <algorithm>
#include <cmath>

namespace pelta::raster {

PlanOnScreen planOnScreen(const RasterPlacement& p, const ViewMapping& v, const PixelRect& visible) {
    PlanOnScreen s;
    // Nothing can be divided by these zeros, so the default result goes back, with `meets` false.
    if (p.pixelWidth <= 0 || p.pixelHeight <= 0 || v.scaleX == 0.0 || v.scaleY == 0.0)
        return s;
    s.m = p.width / p.pixelWidth / v.scaleX;
    s.left = p.x0 / v.scaleX - v.originX;
    s.top = -(p.y0 + p.height) / v.scaleY - v.originY;
    s.gridTop = s.top;
    s.meets = s.left + p.pixelWidth * s.m > visible.left && s.top + p.pixelHeight * s.m > visible.top &&
              s.left < visible.right && s.top < visible.bottom;
    // Clamped before the cast, since converting a double outside the range of int is undefined.
    auto trunc = [](double value) { return static_cast<int>(std::clamp(std::trunc(value), -1.0e9, 1.0e9)); };
    s.frame = {trunc(p.x0 / v.scaleX - v.originX), trunc(-(p.y0 + p.height) / v.scaleY - v.originY),
               trunc((p.x0 + p.width) / v.scaleX - v.originX), trunc(-p.y0 / v.scaleY - v.originY)};
    return s;
}

void placeGrid(PlanOnScreen& plan, int rowsAbove) {
    // Counted from `top`, so a second call replaces the first lift.
    plan.gridTop = plan.top - rowsAbove * plan.m;
}

std::optional<CellRange> visibleCells(const PlanOnScreen& plan, int cellPixels, int across, int down,
                                      const PixelRect& visible) {
    CellRange range;
    range.t = reductionFactor(plan.m);
    if (range.t == 0 || across <= 0 || down <= 0)
        return std::nullopt;
    range.cell = cellPixels * plan.m;
    auto index = [&](double offset) {
        return static_cast<int>(std::clamp(std::trunc(offset / range.cell), -1.0e9, 1.0e9));
    };
    range.firstColumn = std::max(0, index(visible.left - plan.left));
    // With 64-pixel cells, the plan at 0 and a view from 100 to 300, columns 1 to 4 result. A view
    // wholly left of the plan still gives column 0, so `meets` has to be checked separately.
    range.lastColumn = std::max(range.firstColumn, std::min(across - 1, index(visible.right - plan.left)));
    range.firstRow = std::max(0, index(visible.top - plan.gridTop));
    range.lastRow = std::max(range.firstRow, std::min(down - 1, index(visible.bottom - plan.gridTop)));
    if (range.firstColumn >= across || range.firstRow >= down)
        return std::nullopt;
    return range;
}

PixelRect cellRect(const PlanOnScreen& plan, double cell, int column, int row) {
    // Each edge is truncated from the grid's origin, so rounding does not add up: cells of 42.5
    // from 0 give edges 0, 42 and 85.
    auto edge = [](double value) { return static_cast<int>(std::clamp(std::trunc(value), -1.0e9, 1.0e9)); };
    return {edge(plan.left + cell * column), edge(plan.gridTop + cell * row),
            edge(plan.left + cell * (column + 1)), edge(plan.gridTop + cell * (row + 1))};
}

} // namespace pelta::raster
