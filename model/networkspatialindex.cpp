#include "model/networkspatialindex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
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

bool overlaps(const Bounds& a, const Bounds& b) {
    return a.minX <= b.maxX && a.maxX >= b.minX && a.minY <= b.maxY && a.maxY >= b.minY;
}

// A node as indexed: its position and the record (null once erased).
struct NodeItem {
    double x, y;
    ElementRecord* node;
    Bounds bounds() const { return {x, y, x, y}; }
    bool live() const { return node != nullptr; }
    void kill() { node = nullptr; }
    bool operator==(const NodeItem&) const = default;
};

// A segment as indexed: its two ends cut to integers, in the link's order, so
// that the segment test needs nothing outside the item; the link (null once erased).
struct SegmentItem {
    double x1, y1, x2, y2;
    SectionLink* link;
    int segment; // as the graph's test counts it
    Bounds bounds() const { return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}; }
    bool live() const { return link != nullptr; }
    void kill() { link = nullptr; }
    bool operator==(const SegmentItem&) const = default;
};

// The Hilbert curve's index of a cell of a 65536 × 65536 grid.
std::uint32_t hilbertIndex(std::uint32_t x, std::uint32_t y) {
    std::uint32_t d = 0;
    for (std::uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const std::uint32_t rx = (x & s) ? 1 : 0;
        const std::uint32_t ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = 0xFFFF - x;
                y = 0xFFFF - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// A float no greater (`down`) or no less than `v`, so that float bounds only widen.
float roundedOut(double v, bool down) {
    const float f = static_cast<float>(v);
    if (down && static_cast<double>(f) > v)
        return std::nextafter(f, -std::numeric_limits<float>::infinity());
    if (!down && static_cast<double>(f) < v)
        return std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// A static R-tree packed once: the items in Hilbert order of their centres in
// one array, groups of kFanout consecutive items under one box, groups of
// boxes under the next level's, up to one root; every level one flat array.
// A query reads a few contiguous runs instead of chasing node pointers. An
// erased item stays in place, marked dead, until the tree is packed again.
template <typename Item> class PackedTree {
public:
    static constexpr std::size_t kFanout = 16;

    void build(std::vector<Item> items) {
        items_.clear();
        boxes_.clear();
        levels_.clear();
        erased_ = 0;
        std::erase_if(items, [](const Item& item) { return !item.live(); });
        if (items.empty())
            return;
        double minX = std::numeric_limits<double>::infinity(), minY = minX;
        double maxX = -minX, maxY = -minX;
        for (const Item& item : items) {
            const Bounds b = item.bounds();
            minX = std::min(minX, (b.minX + b.maxX) / 2);
            maxX = std::max(maxX, (b.minX + b.maxX) / 2);
            minY = std::min(minY, (b.minY + b.maxY) / 2);
            maxY = std::max(maxY, (b.minY + b.maxY) / 2);
        }
        const double sx = maxX > minX ? 65535.0 / (maxX - minX) : 0.0;
        const double sy = maxY > minY ? 65535.0 / (maxY - minY) : 0.0;
        // A cell of the grid; a centre that overflowed to no number goes to cell 0.
        auto cell = [](double v) { return v >= 0.0 ? static_cast<std::uint32_t>(std::min(v, 65535.0)) : 0u; };
        std::vector<std::pair<std::uint32_t, std::uint32_t>> order(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Bounds b = items[i].bounds();
            order[i] = {hilbertIndex(cell(((b.minX + b.maxX) / 2 - minX) * sx),
                                     cell(((b.minY + b.maxY) / 2 - minY) * sy)),
                        static_cast<std::uint32_t>(i)};
        }
        std::sort(order.begin(), order.end());
        items_.reserve(items.size());
        for (const auto& [key, i] : order)
            items_.push_back(items[i]);

        // Level 0 bounds the groups of items; each level above bounds groups of the one below.
        levels_.push_back(0);
        for (std::size_t first = 0; first < items_.size(); first += kFanout) {
            Bounds b = items_[first].bounds();
            for (std::size_t i = first + 1; i < std::min(first + kFanout, items_.size()); ++i) {
                const Bounds c = items_[i].bounds();
                b = {std::min(b.minX, c.minX), std::min(b.minY, c.minY), std::max(b.maxX, c.maxX),
                     std::max(b.maxY, c.maxY)};
            }
            boxes_.push_back({roundedOut(b.minX, true), roundedOut(b.minY, true), roundedOut(b.maxX, false),
                              roundedOut(b.maxY, false)});
        }
        levels_.push_back(boxes_.size());
        while (levelCount(levels_.size() - 2) > 1) {
            const std::size_t below = levels_[levels_.size() - 2], end = levels_.back();
            for (std::size_t first = below; first < end; first += kFanout) {
                Box b = boxes_[first];
                for (std::size_t i = first + 1; i < std::min(first + kFanout, end); ++i) {
                    const Box c = boxes_[i];
                    b = {std::min(b.minX, c.minX), std::min(b.minY, c.minY), std::max(b.maxX, c.maxX),
                         std::max(b.maxY, c.maxY)};
                }
                boxes_.push_back(b);
            }
            levels_.push_back(boxes_.size());
        }
    }

    // Calls f(index) for every live item whose bounds meet `q`.
    template <typename F> void query(const Bounds& q, F&& f) const {
        if (items_.empty())
            return;
        visit(levels_.size() - 2, 0, q, f);
    }

    template <typename F> void forEachLive(F&& f) const {
        for (const Item& item : items_)
            if (item.live())
                f(item);
    }

    // Marks the first live item equal to `item` dead; false when there is none.
    bool erase(const Item& item) {
        std::size_t found = items_.size();
        query(item.bounds(), [&](std::size_t i) {
            if (found == items_.size() && items_[i] == item)
                found = i;
        });
        if (found == items_.size())
            return false;
        items_[found].kill();
        ++erased_;
        return true;
    }

    const Item& operator[](std::size_t i) const { return items_[i]; }
    std::size_t size() const { return items_.size(); }
    std::size_t erased() const { return erased_; }

private:
    struct Box {
        float minX, minY, maxX, maxY;
    };

    std::size_t levelCount(std::size_t level) const { return levels_[level + 1] - levels_[level]; }

    static bool meets(const Box& b, const Bounds& q) {
        return b.minX <= q.maxX && b.maxX >= q.minX && b.minY <= q.maxY && b.maxY >= q.minY;
    }

    template <typename F> void visit(std::size_t level, std::size_t index, const Bounds& q, F& f) const {
        if (!meets(boxes_[levels_[level] + index], q))
            return;
        const std::size_t first = index * kFanout;
        if (level == 0) {
            const std::size_t end = std::min(first + kFanout, items_.size());
            for (std::size_t i = first; i < end; ++i)
                if (items_[i].live() && overlaps(items_[i].bounds(), q))
                    f(i);
            return;
        }
        const std::size_t end = std::min(first + kFanout, levelCount(level - 1));
        for (std::size_t child = first; child < end; ++child)
            visit(level - 1, child, q, f);
    }

    std::vector<Item> items_;
    std::vector<Box> boxes_;
    std::vector<std::size_t> levels_; // where each level starts in boxes_, and the end
    std::size_t erased_ = 0;
};

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;

// The packed tree, with the items added since it was packed in a small
// dynamic R-tree beside it. When the additions or the dead items grow past a
// share of the packed ones, everything live is packed again.
template <typename Item> class ItemIndex {
public:
    explicit ItemIndex(std::vector<Item> items) { packed_.build(std::move(items)); }

    void insert(const Item& item) {
        const Bounds b = item.bounds();
        recent_.insert({Box(Point(b.minX, b.minY), Point(b.maxX, b.maxY)), item});
        if (recent_.size() > limit())
            repack();
    }

    bool erase(const Item& item) {
        const Bounds b = item.bounds();
        if (!recent_.empty() &&
            recent_.remove({Box(Point(b.minX, b.minY), Point(b.maxX, b.maxY)), item}) == 1)
            return true;
        if (!packed_.erase(item))
            return false;
        if (packed_.erased() > limit())
            repack();
        return true;
    }

    template <typename F> void query(const Bounds& q, F&& f) const {
        packed_.query(q, [&](std::size_t i) { f(packed_[i]); });
        if (!recent_.empty())
            recent_.query(bgi::intersects(Box(Point(q.minX, q.minY), Point(q.maxX, q.maxY))),
                          boost::make_function_output_iterator([&](const Entry& entry) { f(entry.second); }));
    }

    std::size_t recentCount() const { return recent_.size(); }

private:
    using Entry = std::pair<Box, Item>;

    std::size_t limit() const { return std::max<std::size_t>(64, packed_.size() / 8); }

    void repack() {
        std::vector<Item> items;
        items.reserve(packed_.size() - packed_.erased() + recent_.size());
        packed_.forEachLive([&](const Item& item) { items.push_back(item); });
        for (const Entry& entry : recent_)
            items.push_back(entry.second);
        recent_.clear();
        packed_.build(std::move(items));
    }

    PackedTree<Item> packed_;
    bgi::rtree<Entry, bgi::quadratic<16>> recent_;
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
    std::vector<NodeItem> nodeItems;
    std::vector<SegmentItem> segmentItems;
    nodeItems.reserve(graph.nodes().size());
    segmentItems.reserve(graph.nodes().size());
    std::vector<SectionLink*> unbounded;
    for (auto& [key, node] : graph.nodes()) {
        if (isFinite(node.position))
            nodeItems.push_back({node.position.x, node.position.y, &node});
        for (LinkRef ref : linksOf(&node))
            if (ref.end == 0 &&
                !forEachSegment(ref.link, [&](const SegmentItem& item) { segmentItems.push_back(item); }))
                unbounded.push_back(ref.link);
    }
    trees_ =
        std::make_unique<Trees>(Trees{ItemIndex<NodeItem>(std::move(nodeItems)),
                                      ItemIndex<SegmentItem>(std::move(segmentItems)), std::move(unbounded)});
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
