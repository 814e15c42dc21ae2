#include "model/networkspatialindex.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

#include "gis/core/segmentgeometry.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"

namespace pelta::model {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using NodeEntry = std::pair<Point, ElementRecord*>;
// A segment as its bounds, the link, and which diagonal of the bounds it runs
// along, so that the segment test needs nothing outside the entry.
struct SegmentOf {
    SectionLink* link;
    bool rising; // from (min x, min y) to (max x, max y); else (min x, max y) to (max x, min y)
    bool operator==(const SegmentOf&) const = default;
};
using SegmentEntry = std::pair<Box, SegmentOf>;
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

// Calls f with the bounds of every segment of a link whose two ends have x and
// y non-zero: end A, the intermediate points, end B, each cut to an integer
// toward zero as the segment test cuts them.
template <typename F> void forEachSegment(const SectionLink* link, F&& f) {
    if (!isPlaced(link->end[0]) || !isPlaced(link->end[1]))
        return;
    double previousX = std::trunc(link->end[0]->position.x);
    double previousY = std::trunc(link->end[0]->position.y);
    auto segmentTo = [&](const dbaccess::MapPoint& p) {
        const double px = std::trunc(p.x);
        const double py = std::trunc(p.y);
        if (std::isfinite(px) && std::isfinite(py) && std::isfinite(previousX) && std::isfinite(previousY))
            f(Box(Point(std::min(previousX, px), std::min(previousY, py)),
                  Point(std::max(previousX, px), std::max(previousY, py))),
              (px - previousX) * (py - previousY) >= 0);
        previousX = px;
        previousY = py;
    };
    for (const dbaccess::MapPoint& p : link->shape.points)
        segmentTo(p);
    segmentTo(link->end[1]->position);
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
        for (LinkRef ref : linksOf(&node))
            if (ref.end == 0)
                forEachSegment(ref.link, [&](const Box& box, bool rising) {
                    segmentEntries.emplace_back(box, SegmentOf{ref.link, rising});
                });
    }
    // The packing constructors bulk-load, much faster than one insert at a time.
    trees_->nodes = bgi::rtree<NodeEntry, Parameters>(nodeEntries.begin(), nodeEntries.end());
    trees_->segments = bgi::rtree<SegmentEntry, Parameters>(segmentEntries.begin(), segmentEntries.end());
}

void NetworkSpatialIndex::insertNode(ElementRecord* node) {
    if (isFinite(node->position))
        trees_->nodes.insert(NodeEntry(Point(node->position.x, node->position.y), node));
}

bool NetworkSpatialIndex::eraseNode(ElementRecord* node) {
    if (!isFinite(node->position))
        return true;
    return trees_->nodes.remove(NodeEntry(Point(node->position.x, node->position.y), node)) == 1;
}

void NetworkSpatialIndex::insertLink(SectionLink* link) {
    forEachSegment(link, [&](const Box& box, bool rising) {
        trees_->segments.insert(SegmentEntry(box, SegmentOf{link, rising}));
    });
}

bool NetworkSpatialIndex::eraseLink(SectionLink* link) {
    bool found = true;
    forEachSegment(link, [&](const Box& box, bool rising) {
        found = trees_->segments.remove(SegmentEntry(box, SegmentOf{link, rising})) == 1 && found;
    });
    return found;
}

NetworkSpatialIndex::~NetworkSpatialIndex() = default;

void NetworkSpatialIndex::nodesNear(double x, double y, double radius, std::vector<NodeNear>& out) const {
    out.clear();
    // The visitor query walks the tree without the heap-allocated iterator of qbegin.
    trees_->nodes.query(bgi::intersects(squareAround(x, y, radius)),
                        boost::make_function_output_iterator([&](const NodeEntry& entry) {
                            out.push_back({entry.second, bg::get<0>(entry.first), bg::get<1>(entry.first)});
                        }));
}

void NetworkSpatialIndex::linksPassingNear(double x, double y, double tolerance,
                                           std::vector<SectionLink*>& out) const {
    out.clear();
    // A hair wider than the graph's test, which computes the same line from
    // the other end and may round the other way.
    const double wider = tolerance + (std::fabs(tolerance) + std::fabs(x) + std::fabs(y)) * 1e-12 + 1e-9;
    trees_->segments.query(
        bgi::intersects(squareAround(x, y, tolerance)),
        boost::make_function_output_iterator([&](const SegmentEntry& entry) {
            const Box& b = entry.first;
            const double x1 = b.min_corner().get<0>(), x2 = b.max_corner().get<0>();
            const double low = b.min_corner().get<1>(), high = b.max_corner().get<1>();
            const bool rising = entry.second.rising;
            if (gis::isPointNearSegment(x1, rising ? low : high, x2, rising ? high : low, x, y, wider))
                out.push_back(entry.second.link);
        }));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

} // namespace pelta::model
