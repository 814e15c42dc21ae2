#pragma once
// The hit test of the scheme view's tools: the node and the link under a
// world point, in the shown graph first, then in each scheme drawn behind it,
// through the graphs' spatial indexes. Objects the drawing hides are never
// found.

#include <span>

#include "dbaccess/mapshape.h"
#include "model/elementrecord.h"

namespace pelta::model {
class CNetworkGraph;
}

namespace pelta::view {

// Pixels around the pointer a click reaches.
inline constexpr double kHitPixels = 8.0;

struct ObjectHit {
    model::ElementRecord* node = nullptr;
    model::LinkRef link;
    model::CNetworkGraph* graph = nullptr; // the graph that held what was found
    bool any() const { return node || link; }
};

// The nearest node and the first link near (x, y) within `tolerance` world
// units: in `shown`, then in each of `behind` in order, until a graph yields
// a node or a link.
ObjectHit findObjectAt(model::CNetworkGraph* shown, std::span<model::CNetworkGraph* const> behind, double x,
                       double y, double tolerance);

// The same by walking every node of each graph (what the index is checked against).
ObjectHit findObjectAtByScan(model::CNetworkGraph* shown, std::span<model::CNetworkGraph* const> behind,
                             double x, double y, double tolerance);

// x and y each rounded to the nearest multiple of the grid step (none for
// step 0, nor for a coordinate no whole number of steps can hold); z 0.
dbaccess::MapPoint snapToGrid(double x, double y, int step);

} // namespace pelta::view
