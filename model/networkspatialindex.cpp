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

struct Bounds {
    double minX, minY, maxX, maxY;
};

// A node as indexed: its position and the record.
struct NodeItem {
    double x, y;
    ElementRecord* node;
    Bounds bounds() const { return {x, y, x, y}; }
    bool operator==(const NodeItem&) const = default;
};

// A segment as indexed: its two ends cut to integers, in the link's order, so
// that the segment test reads no record; the link, and the segment's number.
struct SegmentItem {
    double x1, y1, x2, y2;
    SectionLink* link;
    int segment; // as the graph's test counts it
    Bounds bounds() const { return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}; }
    bool operator==(const SegmentItem&) const = default;
};

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;

// An R*-tree of items under their bounds: bulk-loaded by the packing
// constructor, then kept in step item by item.
template <typename Item> class ItemIndex {
public:
    using Entry = std::pair<Box, Item>;

    static Entry entryOf(const Item& item) {
        const Bounds b = item.bounds();
        return {Box(Point(b.minX, b.minY), Point(b.maxX, b.maxY)), item};
    }

    explicit ItemIndex(const std::vector<Entry>& entries) : tree_(entries.begin(), entries.end()) {}

    void insert(const Item& item) { tree_.insert(entryOf(item)); }
    bool erase(const Item& item) { return tree_.remove(entryOf(item)) == 1; }

    // Calls f with every item whose bounds meet `q`. The visitor query walks
    // the tree without the heap-allocated iterator of qbegin.
    template <typename F> void query(const Bounds& q, F&& f) const {
        tree_.query(bgi::intersects(Box(Point(q.minX, q.minY), Point(q.maxX, q.maxY))),
                    boost::make_function_output_iterator([&](const Entry& entry) { f(entry.second); }));
    }

private:
    bgi::rtree<Entry, bgi::rstar<16>> tree_;
};

bool isFinite(const dbaccess::MapPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool isPlaced(const ElementRecord* node) {
    return node->position.x != 0.0 && node->position.y != 0.0;
}

// A query square a little wider than asked, so that rounding of the bounds
// never drops an object the exact test would accept.
Bounds squareAround(double x, double y, double radius) {
    const double r = radius + (std::fabs(radius) + std::fabs(x) + std::fabs(y)) * 1e-12 + 1e-9;
    return {x - r, y - r, x + r, y + r};
}

// Calls f with every segment of a link whose two ends have x and y non-zero:
// end A, the intermediate points, end B, each cut to an integer toward zero as
// the segment test cuts them. False, with no call, when a cut coordinate is
// not finite.
template <typename F> bool forEachSegment(SectionLink* link, F&& f) {
    if (!isPlaced(link->end[0]) || !isPlaced(link->end[1]))
        return true;
    auto finite = [](const dbaccess::MapPoint& p) {
        return std::isfinite(std::trunc(p.x)) && std::isfinite(std::trunc(p.y));
    };
    if (!finite(link->end[0]->position) || !finite(link->end[1]->position) ||
        !std::all_of(link->shape.points.begin(), link->shape.points.end(), finite))
        return false;
    const bool counts = !link->shape.points.empty();
    int segment = 0;
    double previousX = std::trunc(link->end[0]->position.x);
    double previousY = std::trunc(link->end[0]->position.y);
    auto segmentTo = [&](const dbaccess::MapPoint& p) {
        const double px = std::trunc(p.x);
        const double py = std::trunc(p.y);
        segment += counts ? 1 : 0;
        f(SegmentItem{previousX, previousY, px, py, link, segment});
        previousX = px;
        previousY = py;
    };
    for (const dbaccess::MapPoint& p : link->shape.points)
        segmentTo(p);
    segmentTo(link->end[1]->position);
    return true;
}

} // namespace

struct NetworkSpatialIndex::Trees {
    ItemIndex<NodeItem> nodes;
    ItemIndex<SegmentItem> segments;
    std::vector<SectionLink*> unbounded; // links with a coordinate that is not finite
};

NetworkSpatialIndex::NetworkSpatialIndex(CNetworkGraph& graph) {
    using Nodes = ItemIndex<NodeItem>;
    using Segments = ItemIndex<SegmentItem>;
    std::vector<Nodes::Entry> nodeEntries;
    std::vector<Segments::Entry> segmentEntries;
    nodeEntries.reserve(graph.nodes().size());
    segmentEntries.reserve(graph.nodes().size());
    std::vector<SectionLink*> unbounded;
    for (auto& [key, node] : graph.nodes()) {
        if (isFinite(node.position))
            nodeEntries.push_back(Nodes::entryOf({node.position.x, node.position.y, &node}));
        for (LinkRef ref : linksOf(&node))
            if (ref.end == 0 && !forEachSegment(ref.link, [&](const SegmentItem& item) {
                    segmentEntries.push_back(Segments::entryOf(item));
                }))
                unbounded.push_back(ref.link);
    }
    // The packing constructors bulk-load, much faster than one insert at a time.
    trees_ =
        std::make_unique<Trees>(Trees{Nodes(nodeEntries), Segments(segmentEntries), std::move(unbounded)});
}

void NetworkSpatialIndex::insertNode(ElementRecord* node) {
    if (isFinite(node->position))
        trees_->nodes.insert({node->position.x, node->position.y, node});
}

bool NetworkSpatialIndex::eraseNode(ElementRecord* node) {
    if (!isFinite(node->position))
        return true;
    return trees_->nodes.erase({node->position.x, node->position.y, node});
}

void NetworkSpatialIndex::insertLink(SectionLink* link) {
    if (!forEachSegment(link, [&](const SegmentItem& item) { trees_->segments.insert(item); }))
        trees_->unbounded.push_back(link);
}

bool NetworkSpatialIndex::eraseLink(SectionLink* link) {
    bool found = true;
    if (forEachSegment(link, [&](const SegmentItem& item) { found = trees_->segments.erase(item) && found; }))
        return found;
    std::vector<SectionLink*>& unbounded = trees_->unbounded;
    const auto at = std::find(unbounded.begin(), unbounded.end(), link);
    if (at == unbounded.end())
        return false;
    unbounded.erase(at);
    return true;
}

NetworkSpatialIndex::~NetworkSpatialIndex() = default;

void NetworkSpatialIndex::nodesNear(double x, double y, double radius, std::vector<NodeNear>& out) const {
    out.clear();
    trees_->nodes.query(squareAround(x, y, radius), [&](const NodeItem& item) {
        out.push_back({item.node, item.x, item.y});
    });
}

void NetworkSpatialIndex::linksNear(double x, double y, double tolerance, std::vector<LinkNear>& out) const {
    out.clear();
    trees_->segments.query(squareAround(x, y, std::max(tolerance, 0.0)), [&](const SegmentItem& item) {
        if (gis::isPointNearSegment(item.x1, item.y1, item.x2, item.y2, x, y, tolerance))
            out.push_back({item.link, item.segment});
    });
    for (SectionLink* link : trees_->unbounded)
        out.push_back({link, -1});
    // Each link once, with its first passing segment.
    std::sort(out.begin(), out.end(), [](const LinkNear& a, const LinkNear& b) {
        return a.link != b.link ? a.link < b.link : a.segment < b.segment;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const LinkNear& a, const LinkNear& b) { return a.link == b.link; }),
              out.end());
}

} // namespace pelta::model
