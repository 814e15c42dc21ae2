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
                  Point(std::max(previousX, px), std::max(previousY, py))));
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
                forEachSegment(ref.link, [&](const Box& box) { segmentEntries.emplace_back(box, ref.link); });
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
    forEachSegment(link, [&](const Box& box) { trees_->segments.insert(SegmentEntry(box, link)); });
}

bool NetworkSpatialIndex::eraseLink(SectionLink* link) {
    bool found = true;
    forEachSegment(link, [&](const Box& box) {
        found = trees_->segments.remove(SegmentEntry(box, link)) == 1 && found;
    });
    return found;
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
