#pragma once
// Where a raster plan falls on a view whose pixel maps to the world as
// world = (pixel + origin) × scale (world y downwards; plans keep y upwards),
// which of its blocks the visible rectangle meets, and where each block goes.

#include "gis/raster/rasterfile.h"

#include <optional>

namespace pelta::raster {

struct ViewMapping {
    double originX = 0.0, originY = 0.0;
    double scaleX = 1.0, scaleY = 1.0;
};

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct PlanOnScreen {
    double m = 0.0;    // screen pixels per file pixel
    double left = 0.0; // screen position of the plan's top left corner
    double top = 0.0;
    PixelRect frame; // the red frame
    bool meets = false;
    // Screen position of the block grid's top: above the plan's top when the
    // grid holds fill rows over the picture (files stored bottom up).
    double gridTop = 0.0;
};

PlanOnScreen planOnScreen(const RasterPlacement& placement, const ViewMapping& view,
                          const PixelRect& visible);

// Lifts the grid by `rowsAbove` file pixels of fill over the picture.
void placeGrid(PlanOnScreen& plan, int rowsAbove);

// The blocks a visible rectangle meets, rows counted from the top of the grid,
// and the reduction they are decoded at.
struct CellRange {
    int firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
    double cell = 0.0; // screen pixels per block
    int t = 1;
};

std::optional<CellRange> visibleCells(const PlanOnScreen& plan, int cellPixels, int across, int down,
                                      const PixelRect& visible);

// The screen rectangle of block (column, row from the top); its edges are the
// truncated positions, so neighbours share them.
PixelRect cellRect(const PlanOnScreen& plan, double cell, int column, int row);

} // namespace pelta::raster
