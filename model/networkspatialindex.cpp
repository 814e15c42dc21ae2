#include "model/networkspatialindex.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "model/networkgraph.h"
#include "model/sectionlink.h"

namespace pelta::model {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using NodeEntry = std::pair<Point, ElementRecord*>;
using SegmentEntry = std::pair<Box, SectionLink*>;
using Parameters = bgi::rstar<16>;

bool isFinite(const dbaccess::MapPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool isPlaced(const ElementRecord* node) {
    return node->position.x != 0.0 && node->position.y != 0.0;
}

// A query square a little wider than asked, so that rounding of the bounds
// never drops an object the exact test would accept.
Box squareAround(double x, double y, double radius) {
    const double r = radius + (std::fabs(radius) + std::fabs(x) + std::fabs(y)) * 1e-12 + 1e-9;
    return Box(Point(x - r, y - r), Point(x + r, y + r));
}

} // namespace

struct NetworkSpatialIndex::Trees {
    bgi::rtree<NodeEntry, Parameters> nodes;
    bgi::rtree<SegmentEntry, Parameters> segments;
};

NetworkSpatialIndex::NetworkSpatialIndex(CNetworkGraph& graph) : trees_(std::make_unique<Trees>()) {
    std::vector<NodeEntry> nodeEntries;
    std::vector<SegmentEntry> segmentEntries;
    nodeEntries.reserve(graph.nodes().size());
    for (auto& [key, node] : graph.nodes()) {
        if (isFinite(node.position))
            nodeEntries.emplace_back(Point(node.position.x, node.position.y), &node);
        if (!isPlaced(&node))
            continue;
        for (LinkRef ref : linksOf(&node)) {
            if (ref.end != 0 || !isPlaced(ref.other()))
                continue;
            SectionLink* link = ref.link;
            double previousX = std::trunc(node.position.x);
            double previousY = std::trunc(node.position.y);
            auto addSegment = [&](const dbaccess::MapPoint& p) {
                const double px = std::trunc(p.x);
                const double py = std::trunc(p.y);
                if (std::isfinite(px) && std::isfinite(py) && std::isfinite(previousX) &&
                    std::isfinite(previousY)) {
                    segmentEntries.emplace_back(Box(Point(std::min(previousX, px), std::min(previousY, py)),
                                                    Point(std::max(previousX, px), std::max(previousY, py))),
                                                link);
                }
                previousX = px;
                previousY = py;
            };
            for (const dbaccess::MapPoint& p : link->shape.points)
                addSegment(p);
            addSegment(ref.other()->position);
        }
    }
    // The packing constructors bulk-load, much faster than one insert at a time.
    trees_->nodes = bgi::rtree<NodeEntry, Parameters>(nodeEntries.begin(), nodeEntries.end());
    trees_->segments = bgi::rtree<SegmentEntry, Parameters>(segmentEntries.begin(), segmentEntries.end());
}

NetworkSpatialIndex::~NetworkSpatialIndex() = default;

void NetworkSpatialIndex::nodesNear(double x, double y, double radius,
                                    std::vector<ElementRecord*>& out) const {
    out.clear();
    const Box box = squareAround(x, y, radius);
    for (auto it = trees_->nodes.qbegin(bgi::intersects(box)); it != trees_->nodes.qend(); ++it)
        out.push_back(it->second);
}

void NetworkSpatialIndex::linksNear(double x, double y, double radius, std::vector<SectionLink*>& out) const {
    out.clear();
    const Box box = squareAround(x, y, radius);
    for (auto it = trees_->segments.qbegin(bgi::intersects(box)); it != trees_->segments.qend(); ++it)
        out.push_back(it->second);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

} // namespace pelta::model
