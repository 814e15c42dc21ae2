/*
 * Finds the node and link under a world point and rounds points to the grid. The indexed and the
 * scanning search share one walk over the graphs and differ just in the two callables they pass
 * for nodes and links. The walk stops at the first graph that yields something visible, so the
 * shown scheme hides what lies behind it.
 */
#include "view/tools/hittest.h"

#include <cmath>
#include <limits>

#include "dbaccess/numberutils.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"

namespace pelta::view {

namespace {

template <typename NodeTest, typename LinkTest>
ObjectHit firstHit(model::CNetworkGraph* shown, std::span<model::CNetworkGraph* const> behind,
                   NodeTest&& nearestNode, LinkTest&& nearLink) {
    auto inGraph = [&](model::CNetworkGraph* graph) {
        ObjectHit hit;
        if (!graph)
            return hit;
        hit.node = nearestNode(*graph);
        if (hit.node && hit.node->hidden)
            hit.node = nullptr;
        // The link is looked for even when a node was found, so a hit can carry both, and callers
        // decide which comes first.
        hit.link = nearLink(*graph);
        if (hit.link && hit.link.link->hidden)
            hit.link = {};
        if (hit.any())
            hit.graph = graph;
        return hit;
    };
    if (ObjectHit hit = inGraph(shown); hit.any())
        return hit;
    for (model::CNetworkGraph* graph : behind)
        if (ObjectHit hit = inGraph(graph); hit.any())
            return hit;
    return {};
}

} // namespace

ObjectHit findObjectAt(model::CNetworkGraph* shown, std::span<model::CNetworkGraph* const> behind, double x,
                       double y, double tolerance) {
    return firstHit(
        shown, behind, [&](model::CNetworkGraph& g) { return g.NearestNode(x, y, tolerance); },
        [&](model::CNetworkGraph& g) { return g.LinkNearPoint(x, y, tolerance); });
}

ObjectHit findObjectAtByScan(model::CNetworkGraph* shown, std::span<model::CNetworkGraph* const> behind,
                             double x, double y, double tolerance) {
    return firstHit(
        shown, behind, [&](model::CNetworkGraph& g) { return g.NearestNodeByScan(x, y, tolerance); },
        [&](model::CNetworkGraph& g) { return g.LinkNearPointByScan(x, y, tolerance); });
}

dbaccess::MapPoint snapToGrid(double x, double y, int step) {
    auto snap = [step](double value) {
        // roundToStep works in whole units of an int.
        constexpr double limit = std::numeric_limits<int>::max() / 2.0;
        // Without a usable step, or for a value that is not finite or too large, the coordinate is
        // returned unrounded. With step 10, 127.0 becomes 130.0.
        if (step <= 0 || !std::isfinite(value) || std::fabs(value) > limit)
            return value;
        return static_cast<double>(dbaccess::roundToStep(value, step));
    };
    return {snap(x), snap(y), 0.0};
}

} // namespace pelta::view
