#include "model/networkspatialindex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <boost/iterator/iterator_facade.hpp>

#include "gis/core/segmentgeometry.h"
#include "model/floatbounds.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"

namespace pelta::model {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
// Segment ends are cut to integers: held as 32-bit integers, which halves
// the tree's boxes.
using CutPoint = bg::model::point<std::int32_t, 2, bg::cs::cartesian>;
using CutBox = bg::model::box<CutPoint>;

// A node as indexed: its position rounded to the nearest float, which halves
// the tree's boxes, and the record. A query meets every node the doubles
// would; the exact test reads the record's own position. A node with a
// coordinate beyond the float range is kept apart and always tested.
using FloatPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using FloatBox = bg::model::box<FloatPoint>;
using NodeEntry = std::pair<FloatPoint, ElementRecord*>;

bool fitsFloats(const dbaccess::MapPoint& p) {
    return fitsFloat(p.x) && fitsFloat(p.y);
}

NodeEntry nodeEntry(ElementRecord* node) {
    return {FloatPoint(static_cast<float>(node->position.x), static_cast<float>(node->position.y)), node};
}

// The node entries with the same record are one; the point only guides the search.
struct SameNode {
    bool operator()(const NodeEntry& a, const NodeEntry& b) const { return a.second == b.second; }
};

// A segment as the exact test sees it: the bounds of its two ends cut to
// integers, and which diagonal of them it runs along in which direction, so
// that the test gets the ends in the link's order; its number as the graph's
// test counts it.
struct SegmentOf {
    int segment;
    bool rising;   // along (min x, min y)–(max x, max y); else (min x, max y)–(max x, min y)
    bool reversed; // from the second of those ends to the first
};
using SegmentEntry = std::pair<CutBox, SegmentOf>;

// The ends are integers within the range of std::int32_t.
SegmentEntry segmentEntry(double x1, double y1, double x2, double y2, int segment) {
    const bool rising = (x2 - x1) * (y2 - y1) >= 0;
    const double startX = std::min(x1, x2), startY = rising ? std::min(y1, y2) : std::max(y1, y2);
    const auto cut = [](double v) { return static_cast<std::int32_t>(v); };
    return {CutBox(CutPoint(cut(std::min(x1, x2)), cut(std::min(y1, y2))),
                   CutPoint(cut(std::max(x1, x2)), cut(std::max(y1, y2)))),
            SegmentOf{segment, rising, !(x1 == startX && y1 == startY)}};
}

// A link as indexed: the bounds of all its segments and the link. One entry
// a link rather than one a segment keeps the tree a third of the size; a
// query tests the segments of the links whose bounds it meets.
using LinkEntry = std::pair<CutBox, SectionLink*>;

// An R*-tree of entries: bulk-loaded by the packing constructor, then kept in
// step entry by entry.
template <typename Entry, typename Equal = bgi::equal_to<Entry>> class EntryIndex {
public:
    explicit EntryIndex(const std::vector<Entry>& entries) : tree_(entries.begin(), entries.end()) {}
    template <typename Iterator> EntryIndex(Iterator first, Iterator last) : tree_(first, last) {}

    void insert(const Entry& entry) { tree_.insert(entry); }
    bool erase(const Entry& entry) { return tree_.remove(entry) == 1; }

    // Calls f with every entry whose bounds meet `box`. The visitor query
    // walks the tree without the heap-allocated iterator of qbegin.
    template <typename Bounds, typename F> void query(const Bounds& box, F&& f) const {
        tree_.query(bgi::intersects(box), boost::make_function_output_iterator(f));
    }

private:
    bgi::rtree<Entry, bgi::rstar<16>, bgi::indexable<Entry>, Equal> tree_;
};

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

// The integer box that holds every integer point of `box`: a cut box meets
// it exactly when it meets `box`.
CutBox integerBoxIn(const Box& box) {
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    const auto toward = [&](double v) { return static_cast<std::int32_t>(std::clamp(v, low, high)); };
    return CutBox(
        CutPoint(toward(std::ceil(box.min_corner().get<0>())), toward(std::ceil(box.min_corner().get<1>()))),
        CutPoint(toward(std::floor(box.max_corner().get<0>())),
                 toward(std::floor(box.max_corner().get<1>()))));
}

// Calls f with every segment of a link whose two ends have x and y non-zero:
// end A, the intermediate points, end B, each cut to an integer toward zero as
// the segment test cuts them. False, with no call, when a cut coordinate is
// not finite or lies outside the range of std::int32_t.
template <typename F> bool forEachSegment(SectionLink* link, F&& f) {
    if (!isPlaced(link->end[0]) || !isPlaced(link->end[1]))
        return true;
    auto fits = [](const dbaccess::MapPoint& p) {
        constexpr double low = std::numeric_limits<std::int32_t>::min();
        constexpr double high = std::numeric_limits<std::int32_t>::max();
        const double x = std::trunc(p.x), y = std::trunc(p.y);
        return x >= low && x <= high && y >= low && y <= high;
    };
    if (!fits(link->end[0]->position) || !fits(link->end[1]->position) ||
        !std::all_of(link->shape.points.begin(), link->shape.points.end(), fits))
        return false;
    const bool counts = !link->shape.points.empty();
    int segment = 0;
    double previousX = std::trunc(link->end[0]->position.x);
    double previousY = std::trunc(link->end[0]->position.y);
    auto segmentTo = [&](const dbaccess::MapPoint& p) {
        const double px = std::trunc(p.x);
        const double py = std::trunc(p.y);
        segment += counts ? 1 : 0;
        f(segmentEntry(previousX, previousY, px, py, segment));
        previousX = px;
        previousY = py;
    };
    for (const dbaccess::MapPoint& p : link->shape.points)
        segmentTo(p);
    segmentTo(link->end[1]->position);
    return true;
}

// The entry of a link: false when a cut coordinate is not finite or lies
// outside the range of std::int32_t; `entry` left empty (no segment) when an
// end of the link has x or y zero.
bool linkEntry(SectionLink* link, std::optional<LinkEntry>& entry) {
    entry.reset();
    return forEachSegment(link, [&](const SegmentEntry& segment) {
        if (!entry) {
            entry.emplace(segment.first, link);
        } else {
            bg::expand(entry->first, segment.first);
        }
    });
}

// The entries of links that have one, made as the packing reads them: it
// keeps an iterator a link, not a copy of a list of entries.
class LinkEntryReader : public boost::iterator_facade<LinkEntryReader, LinkEntry, std::random_access_iterator_tag,
                                                      LinkEntry> {
public:
    LinkEntryReader() = default;
    explicit LinkEntryReader(SectionLink* const* at) : at_(at) {}

private:
    friend class boost::iterator_core_access;
    LinkEntry dereference() const {
        std::optional<LinkEntry> entry;
        linkEntry(*at_, entry);
        return *entry;
    }
    bool equal(const LinkEntryReader& other) const { return at_ == other.at_; }
    void increment() { ++at_; }
    void decrement() { --at_; }
    void advance(std::ptrdiff_t n) { at_ += n; }
    std::ptrdiff_t distance_to(const LinkEntryReader& other) const { return other.at_ - at_; }

    SectionLink* const* at_ = nullptr;
};

} // namespace

struct NetworkSpatialIndex::Trees {
    EntryIndex<NodeEntry, SameNode> nodes;
    std::vector<ElementRecord*> farNodes; // a coordinate beyond the float range
    EntryIndex<LinkEntry> links;
    std::vector<SectionLink*> unbounded; // links with a cut coordinate not finite or past the 32-bit range
};

NetworkSpatialIndex::NetworkSpatialIndex(CNetworkGraph& graph) {
    // Each list is sized once (at most every node, every link) and freed once
    // its tree is packed, so that building at 10^5 costs little beyond the
    // trees themselves.
    std::vector<NodeEntry> nodeEntries;
    nodeEntries.reserve(graph.nodes().size());
    std::vector<ElementRecord*> farNodes;
    for (auto& [key, node] : graph.nodes())
        if (isFinite(node.position)) {
            if (fitsFloats(node.position))
                nodeEntries.push_back(nodeEntry(&node));
            else
                farNodes.push_back(&node);
        }
    // The packing constructors bulk-load, much faster than one insert at a time.
    EntryIndex<NodeEntry, SameNode> nodes(nodeEntries);
    std::vector<NodeEntry>().swap(nodeEntries);

    // Links are listed by pointer, a third of their entries' size.
    std::vector<SectionLink*> entered;
    entered.reserve(graph.linkTotal());
    std::vector<SectionLink*> unbounded;
    std::optional<LinkEntry> entry;
    for (auto& [key, node] : graph.nodes())
        for (LinkRef ref : linksOf(&node)) {
            if (ref.end != 0)
                continue;
            if (!linkEntry(ref.link, entry))
                unbounded.push_back(ref.link);
            else if (entry)
                entered.push_back(ref.link);
        }
    EntryIndex<LinkEntry> links(LinkEntryReader(entered.data()), LinkEntryReader(entered.data() + entered.size()));
    std::vector<SectionLink*>().swap(entered);
    trees_ = std::make_unique<Trees>(
        Trees{std::move(nodes), std::move(farNodes), std::move(links), std::move(unbounded)});
}

void NetworkSpatialIndex::insertNode(ElementRecord* node) {
    if (!isFinite(node->position))
        return;
    if (fitsFloats(node->position))
        trees_->nodes.insert(nodeEntry(node));
    else
        trees_->farNodes.push_back(node);
}

bool NetworkSpatialIndex::eraseNode(ElementRecord* node) {
    if (!isFinite(node->position))
        return true;
    if (fitsFloats(node->position))
        return trees_->nodes.erase(nodeEntry(node));
    std::vector<ElementRecord*>& far = trees_->farNodes;
    const auto at = std::find(far.begin(), far.end(), node);
    if (at == far.end())
        return false;
    far.erase(at);
    return true;
}

void NetworkSpatialIndex::insertLink(SectionLink* link) {
    std::optional<LinkEntry> entry;
    if (!linkEntry(link, entry))
        trees_->unbounded.push_back(link);
    else if (entry)
        trees_->links.insert(*entry);
}

bool NetworkSpatialIndex::eraseLink(SectionLink* link) {
    std::optional<LinkEntry> entry;
    if (linkEntry(link, entry))
        return !entry || trees_->links.erase(*entry);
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
    const Box square = squareAround(x, y, radius);
    const double left = square.min_corner().get<0>(), top = square.min_corner().get<1>();
    const double right = square.max_corner().get<0>(), bottom = square.max_corner().get<1>();
    auto take = [&](ElementRecord* node) {
        const dbaccess::MapPoint& p = node->position;
        if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom)
            out.push_back({node, p.x, p.y});
    };
    const FloatBox around(FloatPoint(floatAtOrBelow(left), floatAtOrBelow(top)),
                          FloatPoint(floatAtOrAbove(right), floatAtOrAbove(bottom)));
    trees_->nodes.query(around, [&](const NodeEntry& entry) { take(entry.second); });
    for (ElementRecord* node : trees_->farNodes)
        take(node);
}

void NetworkSpatialIndex::linksNear(double x, double y, double tolerance, std::vector<LinkNear>& out) const {
    out.clear();
    const CutBox around = integerBoxIn(squareAround(x, y, std::max(tolerance, 0.0)));
    trees_->links.query(around, [&](const LinkEntry& entry) {
        SectionLink* const link = entry.second;
        // The first passing segment of the link, each tested on its cut ends
        // as an entry of its own would be.
        bool found = false;
        forEachSegment(link, [&](const SegmentEntry& segment) {
            if (found || !bg::intersects(segment.first, around))
                return;
            const CutBox& b = segment.first;
            const SegmentOf& at = segment.second;
            const double lowX = b.min_corner().get<0>(), highX = b.max_corner().get<0>();
            const double lowY = at.rising ? b.min_corner().get<1>() : b.max_corner().get<1>();
            const double highY = at.rising ? b.max_corner().get<1>() : b.min_corner().get<1>();
            found = at.reversed ? gis::isPointNearSegment(highX, highY, lowX, lowY, x, y, tolerance)
                                : gis::isPointNearSegment(lowX, lowY, highX, highY, x, y, tolerance);
            if (found)
                out.push_back({link, at.segment, link->end[0]});
        });
    });
    for (SectionLink* link : trees_->unbounded)
        out.push_back({link, -1, link->end[0]});
    // Each link once, with its first passing segment.
    std::sort(out.begin(), out.end(), [](const LinkNear& a, const LinkNear& b) {
        return a.link != b.link ? a.link < b.link : a.segment < b.segment;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const LinkNear& a, const LinkNear& b) { return a.link == b.link; }),
              out.end());
}

} // namespace pelta::model
