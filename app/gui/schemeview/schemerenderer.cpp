/*
 * Draws one frame of a network scheme and keeps the spatial index that spares it a walk of the
 * whole graph. An index packs nodes and links into r*-trees with ranks in key order, listens to
 * its graph to follow additions and removals, and goes stale when it cannot; the renderer then
 * builds another. A frame runs in three steps: underlays, the network, then the top layers.
 * Setting the symbol scale and font must come before links and nodes, since pipe offsets, label
 * tests and the plain drawing of small scales depend on them. Links go through a batch that joins
 * lines of one pen, and at small scales their strokes may be prepared on worker threads while the
 * calling thread paints them in order.
 */
#include "app/gui/schemeview/schemerenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <future>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <system_error>
#include <type_traits>

#include <QLine>
#include <QPainter>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <boost/iterator/iterator_facade.hpp>

#include "app/gui/schemeview/peltaview.h"
#include "app/shell/schemehighlight.h"
#include "app/shell/stylesample.h"
#include "dbaccess/labeltext.h"
#include "dbaccess/numberutils.h"
#include "model/drect.h"
#include "model/floatbounds.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/profile/profile.h"
#include "view/core/sectionlabels.h"
#include "view/glyphs/mapdrawing.h"
#include "view/gui/painterbackend.h"

namespace pelta::app {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;

// Red sits in the low byte and blue in the high one, so 0x0000FF is red. Colours from the style
// table and the value bands come in the other byte order and pass through swapRedBlue before they
// are used with these.
constexpr view::Colour kBlack = 0x000000;
constexpr view::Colour kGreen = 0x00FF00;
constexpr view::Colour kDarkGreen = 0x007F00;
constexpr view::Colour kRed = 0x0000FF;
// A selected link (magenta: apart from both pipes' colours).
constexpr view::Colour kSelectedLink = 0xFF00FF;
// Pixel coordinates are held within this range before truncation.
constexpr double kPixelLimit = 1e7;
// The 800 × 600 screen of the node density.
constexpr double kScreenPixels = 800.0 * 600.0;
// Colours of node symbols by row: plain, without results, selected; +4 without a supply row.
constexpr view::Colour kNodeRows[8] = {0x000000, 0x7F7F7F, 0xFF0000, 0x000000,
                                       0x404040, 0x9F9F9F, 0xFF4040, 0x404040};

// Zero in either coordinate counts as not placed, so (0, 500) fails here. The far end of a link is
// held to a weaker test, x alone, in linkIndexed and in the full walk; the two places must agree
// or the index and the walk would draw different links.
bool placedXY(const model::ElementRecord& node) {
    return node.position.x != 0.0 && node.position.y != 0.0;
}

// NaN and infinity are kept out of the trees and of pixel conversion: a NaN passes through
// std::clamp unchanged, and turning it into an int is undefined.
bool finite(const dbaccess::MapPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// An int conversion of a double beyond the int range is undefined, hence the clamp first; the
// fraction is then dropped towards zero, so 12.9 gives 12 and -12.9 gives -12.
int clampPixel(double value) {
    return static_cast<int>(std::clamp(value, -kPixelLimit, kPixelLimit));
}

// Touching edges count as meeting, so a link that is exactly horizontal or vertical, whose box has
// no height or width, is still found.
bool meets(const view::WorldRect& a, const view::WorldRect& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

// The result is the second index of resolved_, which has four entries a group; an unknown letter
// falls to entry 0.
int layingIndex(char32_t laying) {
    switch (laying) {
    case U'Б':
        return 1;
    case U'К':
        return 2;
    case U'П':
        return 3;
    default:
        return 0;
    }
}

// An orifice without a positive diameter from its sizing: the side the link is drawn for.
bool orificeClosed(const model::SectionLink& link) {
    // The supply side decides whenever it has a row, and also when neither side has one; the
    // return side decides only when it alone has a row.
    const model::PipeData& side =
        link.supplyRow >= 0 || link.returnRow < 0 ? link.supplyData : link.returnData;
    // Written as a negation so that a NaN diameter counts as closed too.
    return !(side.dru_home > 0);
}

// snprintf cuts at the buffer's size, so a value of very many digits loses its tail instead of
// running past the end.
std::string format1(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string format3(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

} // namespace

// Draw index ----------------------------------------------------------------------

namespace {

// Ranks of the first build: key order with this much room between nodes.
constexpr std::uint64_t kRankStep = std::uint64_t{1} << 32;
// Neighbours in key order looked at for a new node's rank before a rebuild.
constexpr int kRankWalk = 256;

// Nodes are indexed by their point rounded to the nearest float, links by
// the box of their ends rounded outward to floats: half the room of doubles.
// A query meets every entry the doubles would meet; those near its edges
// take the exact test on the element's own doubles. An element with a
// coordinate beyond the float range is kept apart and always tested.
using FPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using FBox = bg::model::box<FPoint>;
// A node takes one float point and a link a float box, so node entries are smaller than link
// entries.
template <class T> using Place = std::conditional_t<std::is_same_v<T, model::ElementRecord>, FPoint, FBox>;
// What a tree stores. The element is not owned: the graph owns it, so an entry must go before its
// element does, which the removal calls and markStale see to.
template <class T> struct Ranked {
    Place<T> box;
    T* element;
    std::uint64_t rank; // the node's (the first end's) place in key order
};
// Tells the tree where an entry's place is. It returns a reference, so the tree's many comparisons
// copy no boxes.
template <class T> struct RankedBox {
    using result_type = const Place<T>&;
    result_type operator()(const Ranked<T>& v) const { return v.box; }
};
// The tree uses this to find the entry to remove. Rank takes no part, so a removal may pass 0 for
// it; the box must still be the one the entry was stored with, because the tree descends by it.
template <class T> struct SameElement {
    bool operator()(const Ranked<T>& a, const Ranked<T>& b) const { return a.element == b.element; }
};
template <class T> using RankTree = bgi::rtree<Ranked<T>, bgi::rstar<16>, RankedBox<T>, SameElement<T>>;

// Holds for the nodes the full walk would draw, so both ways of drawing a frame agree. Ranks are
// handed out by this same test in both passes of the build.
bool nodeIndexed(const model::ElementRecord& node) {
    return placedXY(node) && finite(node.position);
}

// The full walk draws a link from its first end when both ends are placed.
bool linkIndexed(const model::SectionLink& link) {
    // The first end needs both coordinates nonzero, the other end only x, exactly as the full walk
    // tests them.
    const model::ElementRecord* first = link.end[0];
    const model::ElementRecord* other = link.end[1];
    return first && other && placedXY(*first) && other->position.x != 0.0 && finite(first->position) &&
           finite(other->position);
}

// The box of the two ends only: bends of the path may reach outside it. Both ends must be there,
// so linkIndexed has to hold first.
Box linkBox(const model::SectionLink& link) {
    const auto& a = link.end[0]->position;
    const auto& b = link.end[1]->position;
    return Box(Point(std::min(a.x, b.x), std::min(a.y, b.y)), Point(std::max(a.x, b.x), std::max(a.y, b.y)));
}

// The coordinates must pass fitsFloats first: converting a double beyond the float range is
// undefined.
FPoint placeOf(const model::ElementRecord& node) {
    return FPoint(static_cast<float>(node.position.x), static_cast<float>(node.position.y));
}
// Above 16,777,216 floats lie 2 apart, so an edge at 20,000,001 becomes 20,000,000 on the low side
// and 20,000,002 on the high side. The stored box thus contains the exact one, and a query can
// return too much but not too little.
FBox placeOf(const model::SectionLink& link) {
    const Box box = linkBox(link);
    return FBox(FPoint(model::floatAtOrBelow(box.min_corner().get<0>()),
                       model::floatAtOrBelow(box.min_corner().get<1>())),
                FPoint(model::floatAtOrAbove(box.max_corner().get<0>()),
                       model::floatAtOrAbove(box.max_corner().get<1>())));
}

// A box without area, for asking the tree about the entries at exactly this float point.
FBox pointBox(const model::ElementRecord& node) {
    const FPoint p = placeOf(node);
    return FBox(p, p);
}

// Whether an element's place is held in floats (else it is kept apart).
bool fitsFloats(const model::ElementRecord& node) {
    return model::fitsFloat(node.position.x) && model::fitsFloat(node.position.y);
}
// One end beyond the float range is enough to keep the link apart. Both ends are read without a
// null test, so linkIndexed comes first.
bool fitsFloats(const model::SectionLink& link) {
    return fitsFloats(*link.end[0]) && fitsFloats(*link.end[1]);
}

// The exact tests, on the element's own doubles, against a rectangle (edges included).
struct Rect {
    // In world units, with top the smaller y and bottom the larger.
    double left, top, right, bottom;
};
bool meetsRect(const model::ElementRecord& node, const Rect& r) {
    const auto& p = node.position;
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
// Compares boxes, not the line itself: a slanting link whose box overlaps a corner of the
// rectangle is accepted though its line may miss it.
bool meetsRect(const model::SectionLink& link, const Rect& r) {
    const Box box = linkBox(link);
    return box.min_corner().get<0>() <= r.right && r.left <= box.max_corner().get<0>() &&
           box.min_corner().get<1>() <= r.bottom && r.top <= box.max_corner().get<1>();
}
// True when every double the entry stands for lies in the rectangle: the
// element meets it without being read. `inner` is the rectangle's edges
// rounded inward to floats. A node's doubles lie strictly between the floats
// either side of its nearest one, so that float must lie strictly inside.
bool surelyIn(const FPoint& p, const FBox& inner) {
    // With a left edge at 20,000,001.5 the inner edge is 20,000,002. A node at 20,000,001.2 also
    // rounds to 20,000,002 though it lies outside, so equality must not be enough; such a node is
    // left to the exact test.
    return p.get<0>() > inner.min_corner().get<0>() && p.get<0>() < inner.max_corner().get<0>() &&
           p.get<1>() > inner.min_corner().get<1>() && p.get<1>() < inner.max_corner().get<1>();
}
// Equality is enough here, unlike for a point: the stored box was rounded outward, so the exact
// box lies within it.
bool surelyIn(const FBox& b, const FBox& inner) {
    return b.min_corner().get<0>() >= inner.min_corner().get<0>() &&
           b.max_corner().get<0>() <= inner.max_corner().get<0>() &&
           b.min_corner().get<1>() >= inner.min_corner().get<1>() &&
           b.max_corner().get<1>() <= inner.max_corner().get<1>();
}

// An element and its rank, from which the packing makes its entry.
template <class T> struct RankOf {
    T* element;
    std::uint64_t rank;
};

// The entries made as the packing reads them: it keeps an iterator an entry,
// not a copy of a list of whole entries.
template <class T>
class EntryReader
    : public boost::iterator_facade<EntryReader<T>, Ranked<T>, std::random_access_iterator_tag, Ranked<T>> {
public:
    // Needed because the packing makes and assigns iterators of its own; the pointer is then null
    // until one is assigned.
    EntryReader() = default;
    explicit EntryReader(const RankOf<T>* at) : at_(at) {}

private:
    friend class boost::iterator_core_access;
    // Makes the entry on the spot and returns it by value, so no reference to an entry outlives
    // the expression. The element is read here, which means its position must not change while the
    // tree is being packed.
    Ranked<T> dereference() const { return {placeOf(*at_->element), at_->element, at_->rank}; }
    bool equal(const EntryReader& other) const { return at_ == other.at_; }
    void increment() { ++at_; }
    void decrement() { --at_; }
    void advance(std::ptrdiff_t n) { at_ += n; }
    // The sign matters: the facade expects the steps from this iterator to the other, not the
    // reverse.
    std::ptrdiff_t distance_to(const EntryReader& other) const { return other.at_ - at_; }

    const RankOf<T>* at_ = nullptr;
};

} // namespace

// Pointers in the trees and in the far lists belong to the graph. An element is in its tree or in
// its far list, not in both, and fitsFloats decides which; insertion, lookup and removal must all
// ask it the same way.
struct SchemeDrawIndex::Trees {
    RankTree<model::ElementRecord> nodes;
    RankTree<model::SectionLink> links;
    // Elements with a coordinate beyond the float range, with their ranks.
    std::vector<RankOf<model::ElementRecord>> farNodes;
    std::vector<RankOf<model::SectionLink>> farLinks;
};

namespace {
// Takes an element out of a list kept apart: false when it is not there.
template <class T> bool eraseFar(std::vector<RankOf<T>>& list, const T* element) {
    // A linear search, acceptable while few elements have coordinates outside the float range.
    // Comparing pointers is enough, since an element is entered once.
    const auto at =
        std::find_if(list.begin(), list.end(), [&](const RankOf<T>& v) { return v.element == element; });
    if (at == list.end())
        return false;
    list.erase(at);
    return true;
}
} // namespace

namespace {
// Atomic because an index may be built on another thread, as SchemeDocument does while the results
// are read.
std::atomic<long> indexesBuilt{0};
} // namespace

long SchemeDrawIndex::builtInProcess() {
    // Relaxed order is enough: the number is a count and no other data is published through it.
    return indexesBuilt.load(std::memory_order_relaxed);
}

// The graph is taken as const but kept as mutable, since listening to it and handing out its
// elements for drawing both need that. The graph must not change during the build: the walks and
// the packing read it without a lock, and changes are heard only once the listener is added.
SchemeDrawIndex::SchemeDrawIndex(const model::CNetworkGraph& graph)
    : graph_(&const_cast<model::CNetworkGraph&>(graph)), bounds_(model::kEmptyBounds),
      trees_(std::make_unique<Trees>()) {
    indexesBuilt.fetch_add(1, std::memory_order_relaxed);
    // The lists hold the element and its rank only, sized once (at most every
    // node, every link), and each is freed once its tree is packed; the
    // packing reads the entries from them in the same order.
    {
        // The block ends the list's life before the links are gathered, so the two temporary lists
        // do not exist together.
        std::vector<RankOf<model::ElementRecord>> nodeRanks;
        nodeRanks.reserve(graph_->nodes().size());
        std::uint64_t rank = 0;
        // nodes() is walked in key order, and the ranks freeze that order: results sorted by rank
        // are drawn in the order a full walk would draw them.
        for (auto& [key, node] : graph_->nodes())
            if (nodeIndexed(node)) {
                // The first indexed node gets 2^32, the second twice that. Zero stays unused and
                // serves nodeAdded as the bound before the first node. Nodes kept apart take a
                // rank from the same series, so they sort into place among the others.
                rank += kRankStep;
                (fitsFloats(node) ? nodeRanks : trees_->farNodes).push_back({&node, rank});
            }
        // Building from a range packs the tree in one go instead of inserting entries one by one.
        // An empty list gives two equal iterators and an empty tree.
        trees_->nodes = RankTree<model::ElementRecord>(EntryReader<model::ElementRecord>(nodeRanks.data()),
                                                       EntryReader<model::ElementRecord>(nodeRanks.data() +
                                                                                         nodeRanks.size()));
    }
    {
        std::vector<RankOf<model::SectionLink>> linkRanks;
        linkRanks.reserve(graph_->linkTotal());
        std::uint64_t rank = 0;
        // The same walk finds the graph's bounds and its placed nodes.
        for (auto& [key, node] : graph_->nodes()) {
            model::CNetworkGraph::WidenBounds(bounds_, node);
            // Counts by x alone, so this number may exceed the number of indexed nodes; nodeAdded
            // and nodeRemoving count by the same test.
            if (node.position.x != 0.0)
                ++placed_;
            if (!nodeIndexed(node))
                continue;
            // Must step on exactly the nodes the first walk ranked, so that a link's rank equals
            // that of its first end. linkAdded later takes the rank from the node and relies on
            // the two being equal.
            rank += kRankStep;
            // A link hangs on both of its ends; taking it where its end number is 0 enters it
            // once. Links of one node share a rank, and linksIn puts them back in list order.
            for (model::LinkRef ref : model::linksOf(&node))
                if (ref.end == 0 && linkIndexed(*ref.link))
                    (fitsFloats(*ref.link) ? linkRanks : trees_->farLinks).push_back({ref.link, rank});
        }
        trees_->links = RankTree<model::SectionLink>(EntryReader<model::SectionLink>(linkRanks.data()),
                                                     EntryReader<model::SectionLink>(linkRanks.data() +
                                                                                     linkRanks.size()));
    }
    // Comes last: an exception earlier in the build leaves no listener behind in the graph, since
    // the destructor does not run for an object whose constructor threw.
    graph_->addListener(this);
}

// Leaves every graph watched so far and then joins the new list, so calling it again with the same
// graphs is harmless. Null pointers are skipped and a repeated graph is joined once, which keeps
// one removal enough for each.
void LivePlacesWatch::watch(const std::vector<model::CNetworkGraph*>& graphs) {
    for (model::CNetworkGraph* graph : graphs_)
        graph->removeListener(this);
    graphs_.clear();
    for (model::CNetworkGraph* graph : graphs)
        if (graph && std::find(graphs_.begin(), graphs_.end(), graph) == graphs_.end()) {
            graph->addListener(this);
            graphs_.push_back(graph);
        }
}

// The callback runs for every invalidation, since the live places hold pointers to nodes and links
// that may be about to go.
void LivePlacesWatch::graphInvalidated(bool destroyed) {
    dropped_();
    // Which graph goes is not said: every graph is left (the one going still
    // answers while it tells); the next frame watches the graphs it draws.
    if (destroyed)
        watch({});
}

// Does nothing for the graph already followed, so the remembered bounds survive repeated calls.
// For another graph they are forgotten, being those of the old one.
void GraphBoundsMemo::follow(model::CNetworkGraph* graph) {
    if (graph_ == graph)
        return;
    if (graph_)
        graph_->removeListener(this);
    graph_ = graph;
    known_ = false;
    if (graph_)
        graph_->addListener(this);
}

// Walks the graph at the first question after a change and answers later ones from memory; walks_
// counts those full walks.
model::DRect GraphBoundsMemo::of(const model::CNetworkGraph& graph) {
    follow(&const_cast<model::CNetworkGraph&>(graph));
    if (!known_) {
        bounds_ = graph.Bounds();
        known_ = true;
        ++walks_;
    }
    return bounds_;
}

// Takes bounds the caller already has and spares a walk. follow comes first because it clears
// known_ when the graph is a new one.
void GraphBoundsMemo::know(const model::CNetworkGraph& graph, const model::DRect& bounds) {
    follow(&const_cast<model::CNetworkGraph&>(graph));
    bounds_ = bounds;
    known_ = true;
}

// Any invalidation forgets the bounds. When the graph itself goes, the pointer is dropped as well,
// so that follow does not later call into a destroyed graph.
void GraphBoundsMemo::graphInvalidated(bool destroyed) {
    known_ = false;
    // A graph going clears its listeners itself.
    if (destroyed)
        graph_ = nullptr;
}

// graph_ is null when the graph went first; otherwise the listener must be taken off, or the graph
// would call into a destroyed index.
SchemeDrawIndex::~SchemeDrawIndex() {
    if (graph_)
        graph_->removeListener(this);
}

// A one-way step: no code here clears the mark again. Later notices return early, and
// SchemeRenderer::indexOf replaces a stale index at the next frame that needs it.
void SchemeDrawIndex::markStale() {
    stale_ = true;
    // No entry may outlive its element: the entries go now.
    trees_->nodes.clear();
    trees_->links.clear();
    trees_->farNodes.clear();
    trees_->farLinks.clear();
}

// Sets told_, as the other four listener calls do before they decide whether anything changes.
void SchemeDrawIndex::graphInvalidated(bool destroyed) {
    told_ = true;
    markStale();
    if (destroyed)
        graph_ = nullptr;
}

// Gives the rank through the parameter and returns false, leaving it untouched, when the node has
// no entry. The node must still be at the position it was indexed at, since the search starts from
// that point.
bool SchemeDrawIndex::rankOf(const model::ElementRecord& node, std::uint64_t& rank) const {
    if (!fitsFloats(node)) {
        for (const auto& v : trees_->farNodes)
            if (v.element == &node) {
                rank = v.rank;
                return true;
            }
        return false;
    }
    bool found = false;
    // Several nodes may round to the same float point, so the query can visit more than one entry
    // and the pointer picks the right one.
    trees_->nodes.query(bgi::intersects(pointBox(node)),
                        boost::make_function_output_iterator([&](const Ranked<model::ElementRecord>& v) {
                            if (v.element == &node) {
                                rank = v.rank;
                                found = true;
                            }
                        }));
    return found;
}

// Growing is done in place. Once the bounds are marked for a recount there is no use in widening
// them, and a coordinate that is not finite is left to the graph's own computation.
void SchemeDrawIndex::widenBounds(double x, double y) {
    if (boundsDirty_)
        return;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        boundsDirty_ = true;
        return;
    }
    bounds_.left = std::min(bounds_.left, x);
    bounds_.top = std::min(bounds_.top, y);
    bounds_.right = std::max(bounds_.right, x);
    bounds_.bottom = std::max(bounds_.bottom, y);
}

// With bounds from 0 to 100 in both directions, taking away (50, 50) changes nothing, while (100,
// 50) may have held the right edge, so a recount is due. The negated test marks a recount for NaN
// as well.
void SchemeDrawIndex::touchBounds(double x, double y) {
    // A point taken away inside the bounds leaves them as they are.
    if (!(x > bounds_.left && x < bounds_.right && y > bounds_.top && y < bounds_.bottom))
        boundsDirty_ = true;
}

// The recount waits until someone asks, so removing many nodes costs one walk of the graph rather
// than one a node. With the graph gone, the last known bounds are returned.
const dbaccess::MapBounds& SchemeDrawIndex::bounds() const {
    if (boundsDirty_ && graph_) {
        bounds_ = graph_->Bounds();
        boundsDirty_ = false;
    }
    return bounds_;
}

// Places the new node between its indexed neighbours in key order by giving it a rank halfway
// between theirs; existing ranks stay as they are. Where that cannot be done, the index goes stale
// and is built anew.
void SchemeDrawIndex::nodeAdded(model::ElementRecord& node) {
    told_ = true;
    if (stale_)
        return;
    if (node.position.x != 0.0) {
        ++placed_;
        widenBounds(node.position.x, node.position.y);
    }
    if (!nodeIndexed(node))
        return;
    auto& nodes = graph_->nodes();
    // The node must already be in the graph's map, since its neighbours are found by walking from
    // its place there. If the key leads to another object, its order is unknown and the index
    // gives up.
    const auto at = nodes.find(node.key);
    if (at == nodes.end() || &at->second != &node)
        return markStale();
    // The ranks of the nearest indexed nodes before and after it in key order
    // (0 and the largest rank when there is none).
    std::uint64_t low = 0, high = std::numeric_limits<std::uint64_t>::max();
    bool found = false;
    int steps = 0;
    // Walks back over nodes that are not indexed until one with a rank is found. Reaching the
    // beginning is a success too: low stays 0. After 256 nodes without a rank the walk stops with
    // found still false, and a rebuild is left to do the work.
    for (auto it = at;;) {
        if (it == nodes.begin()) {
            found = true;
            break;
        }
        if (steps++ == kRankWalk)
            break;
        --it;
        if (nodeIndexed(it->second)) {
            // An indexed neighbour that has no entry means the trees and the graph disagree; found
            // becomes false and the index goes stale.
            found = rankOf(it->second, low);
            break;
        }
    }
    if (!found)
        return markStale();
    found = false;
    steps = 0;
    // The same walk forwards; reaching the end leaves high at the largest rank.
    for (auto it = std::next(at);; ++it) {
        if (it == nodes.end()) {
            found = true;
            break;
        }
        if (steps++ == kRankWalk)
            break;
        if (nodeIndexed(it->second)) {
            found = rankOf(it->second, high);
            break;
        }
    }
    if (!found)
        return markStale();
    // A new rank must lie strictly between the two, so they have to differ by at least 2.
    if (high - low < 2)
        return markStale(); // no room left between the neighbours
    // Between ranks 2^32 and 2·2^32 the node gets 2^32 + 2^31. Adding again and again beside the
    // same neighbour halves the gap, so 32 nodes fit before a rebuild is needed. Halving the
    // difference, not the sum, avoids overflow.
    const std::uint64_t rank = low + (high - low) / 2;
    if (fitsFloats(node))
        trees_->nodes.insert({placeOf(node), &node, rank});
    else
        trees_->farNodes.push_back({&node, rank});
}

// Called while the node is still whole: its position tells where its entry is and whether it
// counted as placed.
void SchemeDrawIndex::nodeRemoving(model::ElementRecord& node) {
    told_ = true;
    if (stale_)
        return;
    if (node.position.x != 0.0) {
        --placed_;
        touchBounds(node.position.x, node.position.y);
    }
    // The rank of 0 is only a filler, as entries are compared by element. An entry that is not
    // found means the position changed since it was stored; the remaining entry could then outlive
    // its node, so all of them are dropped.
    if (nodeIndexed(node) && !(fitsFloats(node) ? trees_->nodes.remove({placeOf(node), &node, 0}) == 1
                                                : eraseFar(trees_->farNodes, &node)))
        markStale();
}

// The link takes the rank of its first end, so that node has to be announced before the link is.
void SchemeDrawIndex::linkAdded(model::SectionLink& link) {
    told_ = true;
    if (stale_)
        return;
    // Bends count towards the bounds even when the link itself is not indexed.
    for (const auto& p : link.shape.points)
        widenBounds(p.x, p.y);
    if (!linkIndexed(link))
        return;
    // linkIndexed has just shown that the first end qualifies, so a missing rank means the node
    // was not announced or has moved; the index is then given up.
    std::uint64_t rank = 0;
    if (!rankOf(*link.end[0], rank))
        return markStale();
    if (fitsFloats(link))
        trees_->links.insert({placeOf(link), &link, rank});
    else
        trees_->farLinks.push_back({&link, rank});
}

// Both ends must still be attached and unmoved, because the link's stored box is worked out again
// from them to find the entry.
void SchemeDrawIndex::linkRemoving(model::SectionLink& link) {
    told_ = true;
    if (stale_)
        return;
    for (const auto& p : link.shape.points)
        touchBounds(p.x, p.y);
    if (linkIndexed(link) && !(fitsFloats(link) ? trees_->links.remove({placeOf(link), &link, 0}) == 1
                                                : eraseFar(trees_->farLinks, &link)))
        markStale();
}

namespace {

// The elements whose box meets the rectangle, with their ranks, in rank order.
// Room for the whole tree is taken at once: a view of the whole scheme meets
// every entry, and a list grown by doubling would hold one and a half copies.
template <class T> struct Hit {
    // The pair that gets sorted; moving it does not touch the element itself.
    std::uint64_t rank;
    T* element;
};
// Orders hits by rank. Ranks of a build are multiples of kRankStep, and a
// node added later takes a rank between two: hits are placed in place by the
// multiple at or below their rank (one counting pass, one pass of swaps), and
// the few runs sharing one multiple are sorted on. Ranks far beyond the hits'
// number of steps are sorted as they are.
template <class T> void sortByRank(std::vector<Hit<T>>& hits) {
    // Equal ranks keep no particular order here: neither std::sort nor the swapping below is
    // stable. linksIn restores the order of links that share a rank.
    auto byRank = [](const Hit<T>& a, const Hit<T>& b) { return a.rank < b.rank; };
    // Below this number a plain sort is used and no counting table is taken.
    constexpr std::size_t kFew = 1024;
    if (hits.size() < kFew) {
        std::sort(hits.begin(), hits.end(), byRank);
        return;
    }
    std::uint64_t top = 0;
    for (const Hit<T>& hit : hits)
        top = std::max(top, hit.rank / kRankStep);
    // Keeps the counting table in proportion: for 2,000 hits up to 9,024 steps are allowed. A node
    // added after the last key gets a rank near the middle of the whole 64-bit range, whose step
    // is about 2^31, and a table of that size would be absurd.
    if (top > 4 * hits.size() + kFew) {
        std::sort(hits.begin(), hits.end(), byRank);
        return;
    }
    const std::size_t buckets = static_cast<std::size_t>(top) + 1;
    // Counts are stored one place to the right, so that after the running sum next[b] is the index
    // where bucket b begins.
    std::vector<std::uint32_t> next(buckets + 1, 0);
    for (const Hit<T>& hit : hits)
        ++next[static_cast<std::size_t>(hit.rank / kRankStep) + 1];
    for (std::size_t b = 1; b <= buckets; ++b)
        next[b] += next[b - 1];
    // Taken before the swaps move next on: end[b] is where bucket b stops, which is where the
    // following one begins.
    std::vector<std::uint32_t> end(next.begin() + 1, next.end());
    // A swap puts one hit into its own bucket, so the work grows with the number of hits. For
    // steps 2, 1, 2, 1 bucket 1 covers places 0 and 1: the 2 at place 0 is swapped with place 2,
    // which brings another 2, then with place 3, which brings a 1. The result is 1, 1, 2, 2.
    for (std::size_t b = 0; b < buckets; ++b)
        while (next[b] < end[b]) {
            const auto home = static_cast<std::size_t>(hits[next[b]].rank / kRankStep);
            if (home == b)
                ++next[b];
            else
                std::swap(hits[next[b]], hits[next[home]++]);
        }
    // Hits of one step are now together but unordered inside. A run is sorted when nodes were
    // added between two steps; links of one node have equal ranks and pass the is_sorted test
    // without a sort.
    for (std::size_t i = 0; i < hits.size();) {
        const std::uint64_t step = hits[i].rank / kRankStep;
        std::size_t j = i + 1;
        while (j < hits.size() && hits[j].rank / kRankStep == step)
            ++j;
        if (j - i > 1 && !std::is_sorted(hits.begin() + i, hits.begin() + j, byRank))
            std::sort(hits.begin() + i, hits.begin() + j, byRank);
        i = j;
    }
}

// Collects from the tree and from the list kept apart, then sorts both together, so the caller
// gets key order whichever place an element came from. The edges of the rectangle are included.
template <class T>
std::vector<Hit<T>> hitsIn(const RankTree<T>& tree, const std::vector<RankOf<T>>& far, double left,
                           double top, double right, double bottom) {
    std::vector<Hit<T>> hits;
    hits.reserve(tree.size() + far.size());
    const Rect rect{left, top, right, bottom};
    // Rounded outward, so that nothing is missed: rounding to the nearest float keeps order, hence
    // a node at or right of the left edge cannot round to less than the float at or below that
    // edge.
    const FBox around(FPoint(model::floatAtOrBelow(left), model::floatAtOrBelow(top)),
                      FPoint(model::floatAtOrAbove(right), model::floatAtOrAbove(bottom)));
    // Rounded inward, for the quick test that spares reading the element.
    const FBox inner(FPoint(model::floatAtOrAbove(left), model::floatAtOrAbove(top)),
                     FPoint(model::floatAtOrBelow(right), model::floatAtOrBelow(bottom)));
    // Entries well inside are accepted from their floats alone. Those near an edge have their
    // element read, which costs a memory access but settles the doubt exactly.
    tree.query(bgi::intersects(around), boost::make_function_output_iterator([&](const Ranked<T>& v) {
                   if (surelyIn(v.box, inner) || meetsRect(*v.element, rect))
                       hits.push_back({v.rank, v.element});
               }));
    for (const RankOf<T>& v : far)
        if (meetsRect(*v.element, rect))
            hits.push_back({v.rank, v.element});
    sortByRank(hits);
    return hits;
}

} // namespace

// Appends in key order and leaves what out already holds. The pointers are good until the graph
// changes.
void SchemeDrawIndex::nodesIn(double left, double top, double right, double bottom,
                              std::vector<model::ElementRecord*>& out) const {
    const auto hits = hitsIn(trees_->nodes, trees_->farNodes, left, top, right, bottom);
    out.reserve(out.size() + hits.size());
    for (const auto& hit : hits)
        out.push_back(hit.element);
}

// Finds links whose end box meets the rectangle, by key of their first node and then in the order
// of that node's list. The rank alone cannot give the second part, since the links of a node share
// it.
void SchemeDrawIndex::linksIn(double left, double top, double right, double bottom,
                              std::vector<LinkEntry>& out) const {
    const auto hits = hitsIn(trees_->links, trees_->farLinks, left, top, right, bottom);
    out.reserve(out.size() + hits.size());
    for (std::size_t i = 0; i < hits.size();) {
        std::size_t j = i + 1;
        while (j < hits.size() && hits[j].rank == hits[i].rank)
            ++j;
        // A link alone in its rank needs no look at the node, which avoids fetching that node from
        // memory. The 0 in the entry says that the link is drawn from its first end.
        if (j == i + 1) {
            out.push_back({hits[i].element, 0});
        } else {
            // Links of one node: in the order of its list.
            for (model::LinkRef ref : model::linksOf(hits[i].element->end[0]))
                if (ref.end == 0)
                    for (std::size_t k = i; k < j; ++k)
                        if (hits[k].element == ref.link)
                            out.push_back({ref.link, 0});
        }
        i = j;
    }
}

std::size_t SchemeDrawIndex::nodeCount() const {
    return trees_->nodes.size() + trees_->farNodes.size();
}

std::size_t SchemeDrawIndex::linkCount() const {
    return trees_->links.size() + trees_->farLinks.size();
}

// An estimate: with 8-byte pointers a node entry takes 24 bytes, so 1,000 nodes count as 36,000.
// The far lists are counted by capacity, which they hold on to after removals.
std::size_t SchemeDrawIndex::memoryBytes() const {
    // An r*-tree holds about 1.5 entries of room per entry with its nodes.
    return trees_->nodes.size() * sizeof(Ranked<model::ElementRecord>) * 3 / 2 +
           trees_->links.size() * sizeof(Ranked<model::SectionLink>) * 3 / 2 +
           trees_->farNodes.capacity() * sizeof(RankOf<model::ElementRecord>) +
           trees_->farLinks.capacity() * sizeof(RankOf<model::SectionLink>) + sizeof(Trees);
}

// Helpers -------------------------------------------------------------------------

int linkSizeClass(const model::SectionLink& link, int end) {
    // Masking with 1 keeps the index within the two ends. The key test comes first, so such a node
    // gives class 2 whatever the diameters are; after that, 400 or more on either pipe gives 0,
    // and the rest is 1.
    const model::ElementRecord* node = link.end[end & 1];
    if (node && node->key.kod == "пар")
        return 2;
    if (link.supplyData.diametr >= 400 || link.returnData.diametr >= 400)
        return 0;
    return 1;
}

// A neighbour counts here when both coordinates are zero, which is stricter than failing placedXY:
// one at (0, 500) is not reported.
bool hasUnplacedNeighbour(const model::ElementRecord& node) {
    for (model::LinkRef ref : model::linksOf(&node)) {
        const model::ElementRecord* other = ref.other();
        if (other && other->position.x == 0.0 && other->position.y == 0.0)
            return true;
    }
    return false;
}

// A key of -1 means that side has no value and is left out; with both missing the text is empty.
// The separator is part of the contract, since DrawNodeLabel splits the text at ", " to colour the
// two halves.
std::string formatValuePair(long supplyKey, long returnKey, double supply, double back) {
    // A magnitude above 1e9 is shown as 0, so 2e9 prints as zero while 61.2 prints as it is.
    auto value = [](double v) { return dbaccess::formatLabelNumber(std::fabs(v) > 1e9 ? 0.0 : v); };
    if (supplyKey != -1 && returnKey != -1)
        return value(supply) + ", " + value(back);
    if (supplyKey != -1)
        return value(supply);
    if (returnKey != -1)
        return value(back);
    return {};
}

std::string paddedLiveValue(const std::string& utf8) {
    // Cut to 256 characters, never inside a character.
    std::string text;
    int count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The loop
        // stops at the first byte of the 257th character, so the last one kept is whole.
        if ((byte & 0xC0) != 0x80 && ++count > 256)
            break;
        text += utf8[i];
    }
    const int length = view::characterCount(text);
    if (length >= 12)
        return text;
    // Equal blanks on both sides keep a centred text centred. Five characters get four blanks a
    // side and become 13, six get three and become 12, and an empty text becomes 12 blanks.
    const std::string blanks(static_cast<std::size_t>((13 - length) / 2), ' ');
    return blanks + text + blanks;
}

// Line batch ------------------------------------------------------------------------

namespace {

// Passes drawing on to a painter's backend, runs of two-point lines of one pen
// drawn with one drawLines call. Pens and brushes reach the painter only when a
// primitive uses them, so that lines of one pen between other choices change no
// state. Done, the painter holds what the backend would hold without the batch.
class LineBatch final : public view::DrawingBackend {
public:
    // Starts with the target's text alignment, because alignment is held in this object and passed
    // on when a text is drawn or the batch finishes. The target must outlive the batch.
    explicit LineBatch(view::PainterBackend& target) : target_(target) { setTextAlign(target.textAlign()); }
    // Finishing a second time after an explicit finish has no lines left to draw and changes no
    // pen or brush.
    ~LineBatch() override { finish(); }
    // A copy would hold the same waiting lines and draw them twice.
    LineBatch(const LineBatch&) = delete;
    LineBatch& operator=(const LineBatch&) = delete;

    void finish() {
        flush();
        // The painter keeps its own pen and brush unless one was chosen meanwhile.
        if (penChosen_)
            usePen();
        if (brushChosen_)
            useBrush();
        target_.setTextAlign(textAlign());
    }

    double logicalDpiX() const override { return target_.logicalDpiX(); }
    // Only remembered here: the lines already waiting keep linePen_, and the new choice shows with
    // the next primitive.
    void selectPen(const view::PenSpec& pen) override {
        pen_ = pen;
        penChosen_ = true;
    }
    void selectBrush(const view::BrushSpec& brush) override {
        brush_ = brush;
        brushChosen_ = true;
    }
    void selectFont(const view::FontSpec& font) override { target_.selectFont(font); }
    // The backend's own objects are the default descriptions.
    void restorePen() override {
        pen_ = view::PenSpec{};
        penChosen_ = true;
    }
    void restoreBrush() override {
        brush_ = view::BrushSpec{};
        brushChosen_ = true;
    }
    void restoreFont() override { target_.restoreFont(); }
    void setTextColour(view::Colour colour) override { target_.setTextColour(colour); }
    void setXorMode(bool on) override {
        // Waiting lines were meant for the mode in force when they were added, so they are drawn
        // before it changes.
        flush();
        target_.setXorMode(on);
    }
    bool xorMode() const override { return target_.xorMode(); }
    void polyline(std::span<const view::Pixel> points) override {
        // Only a plain line joins the batch: two different points, a pen chosen through this
        // object, and no XOR mode. Others go through the backend one by one, after the waiting
        // lines.
        if (penChosen_ && points.size() == 2 && points[0] != points[1] && !target_.xorMode()) {
            // Lines with pens red, red, blue, red leave in three calls of two, one and one: paint
            // order is kept, so equal pens are not gathered across a different one.
            if (!lines_.empty() && linePen_ != pen_)
                flush();
            linePen_ = pen_;
            lines_.emplace_back(points[0].x, points[0].y, points[1].x, points[1].y);
            return;
        }
        flush();
        if (penChosen_)
            usePen();
        target_.polyline(points);
    }
    void polygon(std::span<const view::Pixel> points) override {
        prepareFill();
        target_.polygon(points);
    }
    void ellipse(const view::PixelRect& box) override {
        prepareFill();
        target_.ellipse(box);
    }
    void arc(const view::PixelRect& box, view::Pixel start, view::Pixel end) override {
        prepareFill();
        target_.arc(box, start, end);
    }
    void pixel(view::Pixel at, view::Colour colour) override {
        // Like the other primitives, it first draws the waiting lines; otherwise they would later
        // be painted over what came after them.
        flush();
        target_.pixel(at, colour);
    }
    void text(view::Pixel at, const std::string& utf8) override {
        flush();
        target_.setTextAlign(textAlign());
        target_.text(at, utf8);
    }
    view::TextExtent textExtent(const std::string& utf8) const override { return target_.textExtent(utf8); }

private:
    void flush() {
        if (lines_.empty())
            return;
        // applied_ is empty at first and so differs from any pen, which means the first run sets
        // the pen. Later runs with the same pen leave the painter's state alone.
        if (applied_ != linePen_) {
            target_.selectPen(linePen_);
            applied_ = linePen_;
        }
        // Goes to the painter directly, past the backend; that is why the pen has to be applied
        // just before.
        target_.painter().drawLines(lines_.data(), static_cast<int>(lines_.size()));
        lines_.clear();
    }
    void usePen() {
        if (applied_ != pen_) {
            target_.selectPen(pen_);
            applied_ = pen_;
        }
    }
    // Waiting lines need no brush, so one chosen for every link reaches the painter only if
    // something is filled or the batch finishes.
    void useBrush() {
        if (appliedBrush_ != brush_) {
            target_.selectBrush(brush_);
            appliedBrush_ = brush_;
        }
    }
    // Until a pen or brush is chosen the painter's own serves, as it would unbatched.
    void prepareFill() {
        flush();
        if (penChosen_)
            usePen();
        if (brushChosen_)
            useBrush();
    }

    view::PainterBackend& target_;
    view::PenSpec pen_; // chosen last
    view::BrushSpec brush_;
    // What this object last sent to the painter. Choosing pens on the target from elsewhere while
    // the batch lives would make this wrong and leave a needed change out.
    std::optional<view::PenSpec> applied_; // on the painter (unknown at first)
    std::optional<view::BrushSpec> appliedBrush_;
    view::PenSpec linePen_; // of the lines waiting
    std::vector<QLine> lines_;
    bool penChosen_ = false;
    bool brushChosen_ = false;
};

} // namespace

// Frame ---------------------------------------------------------------------------

SchemeRenderer::SchemeRenderer(view::CBgi& bgi, view::DrawingBackend& target, QPainter* painter,
                               const Input& input)
    : bgi_(bgi), base_(target), target_(&target), painter_(painter), in_(input) {
    // Missing parts of the input are replaced by shared defaults here, so the rest of the class
    // reads in_.shared, in_.switches and in_.styles without null tests.
    static const SchemeViewShared defaultShared;
    static const SchemeViewSwitches defaultSwitches;
    if (!in_.shared)
        in_.shared = &defaultShared;
    if (!in_.switches)
        in_.switches = &defaultSwitches;
    if (!in_.styles)
        in_.styles = &applicationLineStyles();
    // Replaces zero, negative and NaN alike; the value is a divisor throughout the frame.
    if (!(in_.unitsPerPixel > 0))
        in_.unitsPerPixel = 1;
    // Fifty pixels around the frame keep symbols whose centre lies just outside but which reach
    // in. At 2 units a pixel an 800-pixel frame covers originX - 100 to originX + 1700.
    const double margin = 50 * in_.unitsPerPixel;
    visible_ = {in_.originX - margin, in_.originY - margin,
                in_.originX + in_.width * in_.unitsPerPixel + margin,
                in_.originY + in_.height * in_.unitsPerPixel + margin};
    if (in_.profile)
        isDop_ = in_.profile->getInt("Settings", "IsDop", 0) != 0;
    // An empty set of colours is treated as none, so linkColour and DrawNodeSymbol skip the
    // lookups altogether.
    if (in_.colours && !in_.colours->empty())
        bands_ = in_.colours;
    // "Font Pelta Mag": its height in world units, for the object codes along links.
    if (isInfo(13))
        largeFont_ = profileFont(in_.profile, "Font Pelta Mag");
    // Last, since it needs the defaults above, and it also fills the colours and styles that links
    // are drawn with.
    ComputeSymbolScale();
}

// Looks the style table up once, so that drawing a link takes array reads only. Offsets are
// divided by divisor_, so this has to run again whenever the scale changes; ComputeSymbolScale
// ends with it.
void SchemeRenderer::resolveStyles() {
    const LineStyleTable& table = *in_.styles;
    auto stored = [](std::uint32_t rgb) { return static_cast<view::Colour>(dbaccess::swapRedBlue(rgb)); };
    for (int pipe = 0; pipe < 2; ++pipe)
        for (int group = 0; group < 3; ++group) {
            for (int state = 0; state < 3; ++state)
                pipeColour_[pipe][state][group] = stored(table.colour(pipe, state, group, 0));
            secondColour_[pipe][group] = stored(table.colour(pipe, 0, group, 1));
        }
    const double density = bgi_.densityScale();
    for (int group = 0; group < 3; ++group)
        for (int laying = 0; laying < 4; ++laying) {
            const LineStyleEntry& entry = table.style(group, laying);
            // The gap between the pipes shrinks with the symbols: an offset of 3 at density 1 and
            // divisor 2 becomes 1.5 pixels. A dash period of 0 stands for a solid line.
            resolved_[group][laying] = {entry.width, entry.offset * density / divisor_,
                                        entry.solid ? 0.0 : 40 * density};
        }
}

// The order is the layering: what comes later covers what came before. The steps can also be run
// apart, but drawTop uses the extents that drawNetwork leaves.
void SchemeRenderer::DrawSchemeContents() {
    drawUnderlays();
    drawNetwork();
    drawTop();
}

// The trace notes the pass before the test for a map, so it shows the order of the layers even
// when no map is set.
void SchemeRenderer::mapPass(int pass, MapDrawTransform::Source source) {
    const bool geobase = source == MapDrawTransform::Source::Geobase;
    trace_.push_back(std::string(geobase ? "geobase " : "map ") + std::to_string(pass));
    if (!in_.map)
        return;
    MapDrawTransform transform;
    transform.originX = in_.originX;
    transform.originY = in_.originY;
    transform.unitsPerPixel = in_.unitsPerPixel;
    transform.width = in_.width;
    transform.height = in_.height;
    transform.source = source;
    try {
        // The pass may change the painter as it likes; save and restore keep that from the layers
        // that follow.
        if (painter_) {
            painter_->save();
            in_.map->drawPass(*painter_, transform, pass);
            painter_->restore();
        } else {
            // Without a painter the pass still runs, on an image of one pixel, so its calls and
            // failures are the same as in a painted frame.
            QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&scratch);
            in_.map->drawPass(painter, transform, pass);
        }
    } catch (const std::exception&) {
        // A map that cannot draw leaves the network drawn.
        if (painter_)
            painter_->restore();
        trace_.push_back("failed");
    }
}

void SchemeRenderer::drawUnderlays() {
    live_.clear();
    // The direction tool draws the network alone, without background or layers beneath it.
    if (in_.directionTool)
        return;
    trace_.push_back("underlays");
    // White is not painted: the surface is left as it was handed over.
    if (in_.background != 0xFFFFFF) {
        bgi_.SelectPen(*target_, in_.background, 1);
        bgi_.SelectBrush(*target_, in_.background);
        bgi_.FillRectPolygon(*target_, 0, 0, in_.width, in_.height);
    }
    const bool inner = in_.innerScheme != nullptr;
    if (!inner && in_.shared->menuMode == kMenuModeFull)
        mapPass(-1, MapDrawTransform::Source::Map);
    if (!inner && in_.tiles) {
        trace_.push_back("tiles");
        if (painter_) {
            painter_->save();
            in_.tiles(*painter_);
            painter_->restore();
        }
    }
    if (in_.switches->isPicture && !inner && in_.pictures) {
        trace_.push_back("pictures");
        if (painter_) {
            // The restore stands after the catch, so it runs whether the pictures were drawn or
            // failed.
            painter_->save();
            try {
                in_.pictures(*painter_);
            } catch (const std::exception&) {
                trace_.push_back("failed");
            }
            painter_->restore();
        }
    }
    if (in_.switches->isGeobaza && !inner)
        mapPass(-2, MapDrawTransform::Source::Geobase);
    // Each channel becomes (w × colour + (255 − w) × background) / 255: the
    // background colour laid over the layers with opacity (255 − w) / 255.
    if (painter_ && in_.transparency > 0 && in_.transparency < 255) {
        trace_.push_back("faded");
        QColor veil = view::toQColor(in_.background);
        veil.setAlpha(255 - in_.transparency);
        painter_->save();
        painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The veil is measured in device pixels and must cover the frame whatever transform the
        // painter carries.
        painter_->resetTransform();
        painter_->fillRect(QRect(0, 0, in_.width, in_.height), veil);
        painter_->restore();
    }
}

void SchemeRenderer::drawNetwork() {
    live_.clear();
    drawn_ = 0;
    if (!in_.graph)
        return;
    target_->setTextAlign(view::TextAlign::TopLeft);
    // Must precede the graphs: it sets the symbol scale and sampleHeight_, from which links decide
    // whether they have room for a label.
    SelectSchemeFont();
    // The additional graphs go first, so that the active one lies over them.
    for (model::CNetworkGraph* graph : in_.additional)
        if (graph)
            DrawSchemeGraph(*graph, false);
    // Being last, it also leaves its own extents for the frame of DrawFrameAndGrid; if it has no
    // bounds, those of an earlier graph stay.
    DrawSchemeGraph(*in_.graph, true);
    DrawTexts();
}

void SchemeRenderer::drawTop() {
    if (!in_.graph)
        return;
    const bool inner = in_.innerScheme != nullptr;
    if (in_.switches->isGeobaza && !inner)
        DrawGeobaseOverlays();
    if (!in_.directionTool && in_.shared->menuMode == kMenuModeFull && !inner)
        mapPass(6, MapDrawTransform::Source::Map);
    // After the map passes, so that frame and grid points stay visible over filled areas.
    DrawFrameAndGrid();
}

// Scale and fonts -------------------------------------------------------------------

void SchemeRenderer::ComputeSymbolScale() {
    // At display scale 3000 and reference 1500 a detailed scheme gives a divisor of 2; otherwise
    // 3000 is first divided by 37, giving about 81. A larger divisor means smaller symbols and a
    // smaller font.
    const double n = in_.displayScale;
    // A reference scale of 0 or less would divide by zero: the default stands.
    const double masPic = in_.shared->masPic > 0 ? in_.shared->masPic : 1500.0;
    const bool detailed = !in_.innerScheme && in_.model && in_.model->IsDetailed(in_.geobaseLoaded);
    divisor_ = detailed ? n / masPic : (n / 37.0) / (masPic / 1500.0);
    labelScale_ = n * 0.002;
    // Unless isMas is set, symbols do not grow beyond their normal size when the view comes close.
    if (!in_.shared->isMas && divisor_ < 1)
        divisor_ = 1;
    symbols_.symbolScale = divisor_;
    symbols_.unitsPerPixelX = symbols_.unitsPerPixelY = in_.unitsPerPixel;
    symbols_.background = in_.background;
    symbols_.nodeMagnification = in_.switches->ring > 0 ? in_.switches->ring : 1.0;
    symbols_.nodeColour = static_cast<view::Colour>(in_.switches->ringColour);
    symbols_.pictograms = &view::applicationSymbols();
    // Follows the divisor, because the pipe offsets are worked out from it.
    resolveStyles();
}

// Run before the graphs and again before the nodes, since drawing links may have left another font
// selected.
void SchemeRenderer::SelectSchemeFont() {
    ComputeSymbolScale();
    view::FontSpec font = profileFont(in_.profile, "Font Pelta");
    // A font height may be negative. For -14 at density 1.5 and divisor 4 it goes to -21, then
    // -5.25 is cut to -5, and the font is set to 5 pixels.
    double height = std::trunc(font.height * bgi_.densityScale());
    if (height == 0)
        height = 1;
    if (divisor_ > 1)
        height = std::trunc(height / divisor_);
    font.height = static_cast<int>(std::clamp(std::fabs(height), 1.0, 1000.0));
    font_ = font;
    bgi_.SelectFont(*target_, font_);
    // The measured height, not the one asked for, decides about text: at 4 pixels or less the
    // labels are left out.
    sampleHeight_ = target_->textExtent("TK-008").height;
}

// Takes a box in pixels, not world units. Answering true costs time but does no harm; a wrong
// false would leave a hole in the patch.
bool SchemeRenderer::nearPatch(double left, double top, double right, double bottom) const {
    // With text, labels reach far from their element, and the live places are those of the
    // whole frame: everything is drawn (and clipped).
    if (in_.patch.empty() || sampleHeight_ > 4 || in_.liveReader)
        return true;
    // Symbols and line widths without text stay within this many pixels of their points.
    constexpr double kReach = 128;
    // QRect::right() is the last pixel inside, hence the 1 added. For a patch of pixels 0 to 99 an
    // element at 228 is still near, and one at 229 is not.
    for (const QRect& r : in_.patch)
        if (right + kReach >= r.left() && left - kReach <= r.right() + 1 && bottom + kReach >= r.top() &&
            top - kReach <= r.bottom() + 1)
            return true;
    return false;
}

// From this scale on nodes and labels are left out and links become plain lines, which plainLink
// relies on.
bool SchemeRenderer::beyondNodeScale() const {
    return in_.displayScale >= in_.shared->masPodp;
}

// An index outside the list reads as switched off, so a short list needs no filling up.
int SchemeRenderer::isInfo(int i) const {
    return i >= 0 && i < static_cast<int>(in_.switches->isInfo.size()) ? in_.switches->isInfo[i] : 0;
}

view::Pixel SchemeRenderer::toPixel(double x, double y) const {
    return {clampPixel(pixelX(x)), clampPixel(pixelY(y))};
}

// Uses the cache handed in, if any, so an index lasts from frame to frame; otherwise one lasting
// as long as the renderer. The reference is good until that cache entry is replaced.
const SchemeDrawIndex& SchemeRenderer::indexOf(const model::CNetworkGraph& graph) {
    auto& cache = indexCache_ ? *indexCache_ : ownIndex_;
    auto& slot = cache[&graph];
    if (!slot || slot->stale() || slot->graph() != &graph) {
        // The old index goes before the new one is built, so that the two do not take memory
        // together.
        slot.reset();
        slot = std::make_unique<SchemeDrawIndex>(graph);
    }
    return *slot;
}

// Graphs ----------------------------------------------------------------------------

void SchemeRenderer::DrawSchemeGraph(const model::CNetworkGraph& graph, bool active) {
    trace_.push_back(active ? "graph active" : "graph additional");
    auto& network = const_cast<model::CNetworkGraph&>(graph);
    // The index keeps the graph's bounds and placed nodes: no walk of the graph per frame.
    const SchemeDrawIndex* index = useIndex_ ? &indexOf(graph) : nullptr;
    const model::DRect bounds = index ? index->bounds() : graph.Bounds();
    // A left edge still at its empty value means the graph gave no bounds. The picture's extents
    // serve only when the graph has no nodes at all.
    if (bounds.left != model::kEmptyBounds.left) {
        extents_ = {bounds.left - 100, bounds.top - 100, bounds.right + 100, bounds.bottom + 100};
        extentsSet_ = true;
    } else if (in_.pictureLoaded && graph.nodes().empty()) {
        extents_ = in_.pictureExtents;
        extentsSet_ = true;
    }
    // Extents from a graph drawn earlier in the frame still stand when this one has none.
    if (!extentsSet_ || !meets(extents_, visible_))
        return;
    // At 2 units a pixel a screen is 1,920,000 square units. Extents of 2,000 by 1,200 hold 1.25
    // of them, which is cut to 1 and raised to 2, so 300 placed nodes give a density of 150.
    // Adding 1 also rules out a division by zero.
    const double screen = kScreenPixels * in_.unitsPerPixel * in_.unitsPerPixel;
    const double area = (extents_.x2 - extents_.x1) * (extents_.y2 - extents_.y1);
    const double screens = std::trunc(std::min(area / screen, 1e15)) + 1;
    density_ = static_cast<int>((index ? index->placedNodes() : graph.CountPlacedNodes()) / screens);
    const bool menu3 = in_.shared->menuMode == 3;

    // Links, culled by their end-node box against three screens.
    const double w = visible_.x2 - visible_.x1, h = std::trunc(visible_.y2 - visible_.y1);
    // The index knows the ends of a link only. A bent path may cross the view while its ends lie
    // outside, so one view's width and height are added on each side to catch it.
    const view::WorldRect cull{visible_.x1 - w, visible_.y1 - h, visible_.x2 + w, visible_.y2 + h};
    auto linkWanted = [&](const model::SectionLink& link) { return !(menu3 && link.hidden); };
    // On a painter the links' lines go in runs of one pen.
    std::optional<LineBatch> batch;
    // Other targets receive their calls directly, one by one.
    if (auto* painterTarget = dynamic_cast<view::PainterBackend*>(target_)) {
        batch.emplace(*painterTarget);
        // Everything drawn through target_ now passes the batch; target_ has to be set back before
        // the batch is destroyed.
        target_ = &*batch;
    }
    // A patch of the frame: a link is drawn when the box of its whole path comes near it.
    auto linkNearPatch = [&](const model::SectionLink& link) {
        // Works on the whole path, as a bend may reach the patch when the ends do not. The ends
        // are read without a null test: the links come from the index, which takes those with both
        // ends.
        if (in_.patch.empty())
            return true;
        const auto& a = link.end[0]->position;
        const auto& b = link.end[1]->position;
        double x1 = std::min(a.x, b.x), y1 = std::min(a.y, b.y), x2 = std::max(a.x, b.x),
               y2 = std::max(a.y, b.y);
        for (const dbaccess::MapPoint& p : link.shape.points)
            if (!dbaccess::isBreakMarker(p) && finite(p)) {
                x1 = std::min(x1, p.x);
                y1 = std::min(y1, p.y);
                x2 = std::max(x2, p.x);
                y2 = std::max(y2, p.y);
            }
        return nearPatch(pixelX(x1), pixelY(y1), pixelX(x2), pixelY(y2));
    };
    // Plain links can be prepared in runs, possibly on several threads; anything with symbols,
    // labels or live places changes the renderer's state and is drawn one by one below.
    if (useIndex_ && plainRun_ > 0 && plainLinks()) {
        std::vector<SchemeDrawIndex::LinkEntry> links;
        index->linksIn(cull.x1, cull.y1, cull.x2, cull.y2, links);
        drawPlainLinkList(links, [&](const model::SectionLink& link) {
            return linkWanted(link) && linkNearPatch(link);
        });
    } else if (useIndex_) {
        std::vector<SchemeDrawIndex::LinkEntry> links;
        index->linksIn(cull.x1, cull.y1, cull.x2, cull.y2, links);
        // The links lie apart in memory: each is fetched some entries ahead,
        // its end nodes a few entries later, once the link is in.
        constexpr std::size_t kLinkAhead = 8, kEndsAhead = 4;
        for (std::size_t i = 0; i < links.size(); ++i) {
            // A prefetch is a hint only and changes no result. The link is asked for 8 entries
            // ahead and its ends 4 ahead, since finding the end nodes means reading the link
            // itself.
            if (i + kLinkAhead < links.size()) {
                const model::SectionLink* ahead = links[i + kLinkAhead].link;
                __builtin_prefetch(ahead);
                __builtin_prefetch(&ahead->supplyData);
                __builtin_prefetch(&ahead->returnData);
                __builtin_prefetch(&ahead->end);
            }
            if (i + kEndsAhead < links.size()) {
                const model::SectionLink* near = links[i + kEndsAhead].link;
                for (const model::ElementRecord* end : near->end)
                    if (end)
                        __builtin_prefetch(&end->position);
            }
            const auto& entry = links[i];
            if (linkWanted(*entry.link) && linkNearPatch(*entry.link))
                DrawLink({entry.link, entry.end}, 0);
        }
    } else {
        // The way without an index, with the same tests in the same order. It does not look at the
        // patch, so it may draw more than needed.
        for (auto& [key, node] : network.nodes()) {
            if (!placedXY(node))
                continue;
            for (model::LinkRef ref : model::linksOf(&node)) {
                const model::ElementRecord* other = ref.other();
                // Links are taken from their first end, so each is drawn once although it hangs on
                // two nodes.
                if (ref.end != 0 || !other || !linkWanted(*ref.link) || other->position.x == 0.0 ||
                    !finite(node.position) || !finite(other->position))
                    continue;
                const view::WorldRect box{std::min(node.position.x, other->position.x),
                                          std::min(node.position.y, other->position.y),
                                          std::max(node.position.x, other->position.x),
                                          std::max(node.position.y, other->position.y)};
                if (meets(box, cull))
                    DrawLink(ref, 0);
            }
        }
    }
    if (batch) {
        // Waiting lines must reach the painter before the nodes, which are to lie on top of them.
        batch->finish();
        target_ = &base_;
        batch.reset();
    }
    if (beyondNodeScale())
        return;

    // Nodes inside the visible rectangle.
    SelectSchemeFont();
    target_->setTextAlign(view::TextAlign::TopLeft);
    auto nodeWanted = [&](const model::ElementRecord& node) { return !(menu3 && node.hidden); };
    if (useIndex_) {
        std::vector<model::ElementRecord*> nodes;
        // Nodes use the visible rectangle with its margin, not the wider one of the links: a
        // symbol does not reach far from its point.
        index->nodesIn(visible_.x1, visible_.y1, visible_.x2, visible_.y2, nodes);
        for (model::ElementRecord* node : nodes)
            if (nodeWanted(*node) &&
                (in_.patch.empty() || nearPatch(pixelX(node->position.x), pixelY(node->position.y),
                                                pixelX(node->position.x), pixelY(node->position.y))))
                DrawNode(*node, 0);
    } else {
        for (auto& [key, node] : network.nodes()) {
            const auto& p = node.position;
            if (placedXY(node) && finite(p) && nodeWanted(node) && p.x >= visible_.x1 && p.x <= visible_.x2 &&
                p.y >= visible_.y1 && p.y <= visible_.y2)
                DrawNode(node, 0);
        }
    }
}

// Hidden elements ---------------------------------------------------------------------

bool SchemeRenderer::IsNodeHidden(const model::ElementRecord& node) const {
    // Hiding applies in the registry mode alone, and there only while isRezhim is off.
    if (in_.shared->menuMode != kMenuModeRegistry || in_.switches->isRezhim)
        return false;
    return node.key.kod == "П1" || node.key.kod == "П2";
}

// A link goes with either of its ends, so none is left hanging at a hidden node.
bool SchemeRenderer::IsLinkHidden(const model::SectionLink& link) const {
    return (link.end[0] && IsNodeHidden(*link.end[0])) || (link.end[1] && IsNodeHidden(*link.end[1]));
}

// Links -------------------------------------------------------------------------------

view::Colour SchemeRenderer::linkColour(const model::SectionLink& link, int pipe, int sizeClass) const {
    // The link's own colour (a value band, a zone) shows also while it is
    // selected, but a closed side shows the closed state.
    const bool closed = link.supplyData.stateMark || link.returnData.stateMark;
    if (bands_ && !closed)
        if (const std::optional<std::uint32_t> band = bands_->link(&link, pipe))
            return static_cast<view::Colour>(dbaccess::swapRedBlue(*band));
    if (link.selected)
        return kSelectedLink;
    const model::PipeData& side = pipe == 0 ? link.supplyData : link.returnData;
    const long result = pipe == 0 ? link.resultRowSupply : link.resultRowReturn;
    // The closed mark wins over results. It is read from this pipe's own side, while a mark on
    // either side already keeps the band colour away from both: with only the supply closed, the
    // return still shows state 0 or 1.
    const int state = side.stateMark ? 2 : (result >= 0 && in_.switches->isPeltaInf) ? 1 : 0;
    return pipeColour_[pipe & 1][state][std::clamp(sizeClass, 0, 2)];
}

bool SchemeRenderer::plainLinks() const {
    // Live places are taken while the links are drawn: those frames draw them one by one.
    return beyondNodeScale() && !in_.liveReader;
}

// Writes to out alone. It runs on worker threads, several at once, so it must not draw or change a
// member; what it reads must stay still during the frame.
void SchemeRenderer::plainLink(model::LinkRef ref, PlainLines& out) const {
    // DrawLink and drawSegment in a frame without symbols: kind 0, no dash,
    // no arrow, no offset of the pipes, no label.
    const model::SectionLink& link = *ref.link;
    const model::ElementRecord* first = ref.node();
    const model::ElementRecord* second = ref.other();
    if (IsLinkHidden(link) || !first || !second || second->position.x == 0.0 || !finite(first->position) ||
        !finite(second->position))
        return;
    // Counted before the segments are looked at, as in DrawLink, so a link too short to leave a
    // stroke counts as drawn in both ways.
    ++out.drawn;
    const int sizeClass = linkSizeClass(link, ref.end);
    const auto group = static_cast<std::uint8_t>(std::clamp(sizeClass, 0, 2));
    const auto laying = static_cast<std::uint8_t>(layingIndex(link.layingType));
    // Rows 4 and 9 give two lines; 4 and 4 give one, drawn as supply; -1 and 7 give the return
    // alone; -1 and -1 still give one line, drawn as supply.
    const bool both = link.supplyRow >= 0 && link.returnRow >= 0 && link.supplyRow != link.returnRow;
    const bool supplySide = link.supplyRow >= 0 || link.returnRow < 0;
    const bool returnSide = link.returnRow >= 0 && (both || !supplySide);
    const view::PixelRect& rect = bgi_.viewRect();
    auto segment = [&](double x1, double y1, double x2, double y2) {
        if (std::hypot(x2 - x1, y2 - y1) < 1)
            return;
        // Remembers that a segment was long enough, even if no stroke comes of it: drawPlainLines
        // then sets the dash period as drawSegment would have.
        out.reached = true;
        const double px1 = pixelX(x1), py1 = pixelY(y1), px2 = pixelX(x2), py2 = pixelY(y2);
        const double pixels = std::hypot(px2 - px1, py2 - py1);
        // At this scale the pipes are not set apart, so both fall on one line and the return,
        // drawn second, covers the supply.
        const double d = 0.0;
        const double ox = pixels > 0 ? -d * (py2 - py1) / pixels : 0;
        const double oy = pixels > 0 ? d * (px2 - px1) / pixels : 0;
        auto side = [&](int pipe, double sx, double sy) {
            PlainStroke stroke{linkColour(link, pipe, sizeClass), group, laying, {}, {}};
            if (view::PlainSymbolLine(rect, symbols_, px1 + sx, py1 + sy, px2 + sx, py2 + sy, stroke.from,
                                      stroke.to))
                out.strokes.push_back(stroke);
        };
        if (supplySide)
            side(0, both ? ox : 0, both ? oy : 0);
        if (returnSide)
            side(1, both ? -ox : 0, both ? -oy : 0);
    };
    const auto& points = link.shape.points;
    if (!points.empty()) {
        // Break markers and points that are not finite are passed over, so the line runs straight
        // from the last good point to the next.
        const dbaccess::MapPoint* from = &first->position;
        for (const dbaccess::MapPoint& p : points)
            if (!dbaccess::isBreakMarker(p) && finite(p)) {
                segment(from->x, from->y, p.x, p.y);
                from = &p;
            }
        segment(from->x, from->y, second->position.x, second->position.y);
        return;
    }
    // A straight link has its ends cut to whole units, 12.9 to 12, while a bent one keeps its
    // fractions. DrawLink does the same, and both must, or lines would shift when the way of
    // drawing changes.
    segment(std::trunc(std::clamp(first->position.x, -1e15, 1e15)),
            std::trunc(std::clamp(first->position.y, -1e15, 1e15)),
            std::trunc(std::clamp(second->position.x, -1e15, 1e15)),
            std::trunc(std::clamp(second->position.y, -1e15, 1e15)));
}

// The painting half of the plain way, run on the calling thread. It changes the pen, the brush,
// the count and the dash period, which is why the workers leave it alone.
void SchemeRenderer::drawPlainLines(const PlainLines& lines) {
    drawn_ += lines.drawn;
    if (lines.reached)
        symbols_.dashPeriod = 0.0;
    for (const PlainStroke& stroke : lines.strokes) {
        // The style's width is divided by the symbol scale, so lines thin out as the scheme
        // shrinks.
        bgi_.SelectPenScaled(*target_, stroke.colour,
                             resolved_[stroke.group][stroke.laying].width / symbols_.symbolScale);
        bgi_.SelectBrush(*target_, stroke.colour);
        bgi_.DrawLine(*target_, stroke.from.x, stroke.from.y, stroke.to.x, stroke.to.y);
    }
}

void SchemeRenderer::drawPlainLinkList(const std::vector<SchemeDrawIndex::LinkEntry>& links,
                                       const std::function<bool(const model::SectionLink&)>& wanted) {
    const std::size_t run = std::max<std::size_t>(plainRun_, 1);
    // Rounded up: 2,500 links in runs of 1,000 give three runs, the last with 500.
    const std::size_t runs = (links.size() + run - 1) / run;
    // A run's links and their end nodes lie apart in memory: each is fetched some entries ahead.
    auto prepare = [this, &links, &wanted, run](std::size_t at) {
        PlainLines lines;
        // The last run stops at the end of the list. Fetching ahead stays within the run too, as
        // the next one is another worker's.
        const std::size_t end = std::min(links.size(), (at + 1) * run);
        constexpr std::size_t kLinkAhead = 8, kEndsAhead = 4;
        for (std::size_t i = at * run; i < end; ++i) {
            if (i + kLinkAhead < end) {
                const model::SectionLink* ahead = links[i + kLinkAhead].link;
                __builtin_prefetch(ahead);
                __builtin_prefetch(&ahead->supplyData);
                __builtin_prefetch(&ahead->returnData);
                __builtin_prefetch(&ahead->end);
            }
            if (i + kEndsAhead < end)
                for (const model::ElementRecord* node : links[i + kEndsAhead].link->end)
                    if (node)
                        __builtin_prefetch(&node->position);
            if (wanted(*links[i].link))
                plainLink({links[i].link, links[i].end}, lines);
        }
        return lines;
    };
    // One or two runs are not worth starting threads for.
    if (runs <= 2) {
        for (std::size_t at = 0; at < runs; ++at)
            drawPlainLines(prepare(at));
        return;
    }
    // A few runs ahead on workers; each is drawn as soon as it and those before it are ready.
    constexpr std::size_t kAhead = 4;
    std::deque<std::future<PlainLines>> ahead;
    std::size_t next = 0;
    auto launch = [&] {
        // No more than four results are held or under way, which bounds the memory for strokes
        // however long the list is.
        for (; ahead.size() < kAhead && next < runs; ++next) {
            try {
                ahead.push_back(std::async(std::launch::async, prepare, next));
            } catch (const std::system_error&) {
                // A deferred run is carried out inside get() on the calling thread, so the picture
                // is the same, only slower to come.
                ahead.push_back(std::async(std::launch::deferred, prepare, next)); // no thread: here
            }
        }
    };
    launch();
    while (!ahead.empty()) {
        // Waits for the oldest run even if a later one is ready: the order of painting must be
        // that of the list.
        const PlainLines lines = ahead.front().get();
        ahead.pop_front();
        // Started before the painting, so that workers are busy while this thread draws.
        launch();
        drawPlainLines(lines);
    }
}

void SchemeRenderer::DrawLink(model::LinkRef ref, int highlight) {
    if (highlight == 0 && plainRun_ > 0 && plainLinks()) {
        // The scratch list is emptied but keeps its room, which saves an allocation for each link.
        plainScratch_.strokes.clear();
        plainScratch_.drawn = 0;
        plainScratch_.reached = false;
        plainLink(ref, plainScratch_);
        drawPlainLines(plainScratch_);
        return;
    }
    model::SectionLink& link = *ref.link;
    const model::ElementRecord* first = ref.node();
    const model::ElementRecord* second = ref.other();
    // The same conditions as in plainLink; a change to one belongs in the other.
    if (IsLinkHidden(link) || !first || !second || second->position.x == 0.0 || !finite(first->position) ||
        !finite(second->position))
        return;
    ++drawn_;
    // The class and style are found once for all segments of the link.
    const int sizeClass = linkSizeClass(link, ref.end);
    const ResolvedStyle& style = resolved_[std::clamp(sizeClass, 0, 2)][layingIndex(link.layingType)];
    // The straight distance between the ends, not the length of the path. With text 12 pixels high
    // a label needs at least 36 pixels.
    const double length = std::hypot(pixelX(second->position.x) - pixelX(first->position.x),
                                     pixelY(second->position.y) - pixelY(first->position.y));
    const bool labelAllowed = length >= 3.0 * sampleHeight_;
    const auto& points = link.shape.points;
    if (!points.empty()) {
        std::vector<dbaccess::MapPoint> path;
        path.reserve(points.size() + 2);
        path.push_back(first->position);
        for (const dbaccess::MapPoint& p : points)
            if (!dbaccess::isBreakMarker(p) && finite(p))
                path.push_back(p);
        path.push_back(second->position);
        // The label goes on the segment at this index. Three plain bends make four segments, and
        // the index is 1, the second of them.
        const std::size_t middle = points.size() / 2;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            const auto& a = path[i];
            const auto& b = path[i + 1];
            // Label mode -1 draws the line and symbol, and 1 writes the label alone, so the label
            // comes after the line it belongs to.
            drawSegment(ref, sizeClass, style, -1, a.x, a.y, b.x, b.y, highlight);
            if (i == middle && labelAllowed)
                drawSegment(ref, sizeClass, style, 1, a.x, a.y, b.x, b.y, highlight);
        }
        return;
    }
    const double x1 = std::trunc(std::clamp(first->position.x, -1e15, 1e15));
    const double y1 = std::trunc(std::clamp(first->position.y, -1e15, 1e15));
    const double x2 = std::trunc(std::clamp(second->position.x, -1e15, 1e15));
    const double y2 = std::trunc(std::clamp(second->position.y, -1e15, 1e15));
    drawSegment(ref, sizeClass, style, -1, x1, y1, x2, y2, highlight);
    if (labelAllowed)
        drawSegment(ref, sizeClass, style, 1, x1, y1, x2, y2, highlight);
}

// For drawing a single segment on its own: it looks up the class and style that DrawLink finds
// once for a whole link.
void SchemeRenderer::DrawLinkSegment(model::LinkRef ref, int labelMode, double x1, double y1, double x2,
                                     double y2, int highlight) {
    const int sizeClass = linkSizeClass(*ref.link, ref.end);
    drawSegment(ref, sizeClass, resolved_[std::clamp(sizeClass, 0, 2)][layingIndex(ref.link->layingType)],
                labelMode, x1, y1, x2, y2, highlight);
}

void SchemeRenderer::drawSegment(model::LinkRef ref, int sizeClass, const ResolvedStyle& style, int labelMode,
                                 double x1, double y1, double x2, double y2, int highlight) {
    const bool plain = beyondNodeScale();
    // Labels are not written at this scale, so that call ends before any work.
    if (labelMode == 1 && plain)
        return;
    model::SectionLink& link = *ref.link;
    if (std::hypot(x2 - x1, y2 - y1) < 1)
        return;
    const double px1 = pixelX(x1), py1 = pixelY(y1), px2 = pixelX(x2), py2 = pixelY(y2);
    const double pixels = std::hypot(px2 - px1, py2 - py1);
    const int group = std::clamp(sizeClass, 0, 2);
    if (labelMode != 1) {
        int kind = link.elementIndex;
        const bool closed = link.supplyData.stateMark || link.returnData.stateMark;
        // A closed element gets another symbol number, 4 becoming 56 and 5 becoming 156, but only
        // on more than 3 pixels.
        if (pixels > 3 && (kind == 4 || kind == 5) && closed)
            kind = kind == 4 ? 56 : 156;
        // (A table without the sizing's column says nothing of it.)
        else if (pixels > 3 && kind == model::Orifice && orificeClosed(link) &&
                 !(in_.model && in_.model->orificeHomeColumn < 0))
            kind = 55;
        const bool arrows = in_.switches->isNaprDav && !in_.switches->isPodpPO && !plain;
        if (plain)
            kind = 0;
        symbols_.dashPeriod = plain ? 0.0 : style.dashPeriod;
        const double d = plain ? 0.0 : style.offset;
        // A step at right angles to the segment. From (0, 0) to (10, 0) with d = 2 it is (0, 2):
        // the supply moves by that and the return by its opposite, so they end up 4 pixels apart.
        // A segment without length on the screen gets no step.
        const double ox = pixels > 0 ? -d * (py2 - py1) / pixels : 0;
        const double oy = pixels > 0 ? d * (px2 - px1) / pixels : 0;
        const bool both = link.supplyRow >= 0 && link.returnRow >= 0 && link.supplyRow != link.returnRow;
        const bool supplySide = link.supplyRow >= 0 || link.returnRow < 0;
        const bool returnSide = link.returnRow >= 0 && (both || !supplySide);
        const double width = style.width;
        auto side = [&](int pipe, double sx, double sy) {
            // A highlight overrides bands, selection and closed state, for both the main and the
            // second colour.
            const view::Colour colour = highlight ? kGreen : linkColour(link, pipe, sizeClass);
            const view::Colour second = highlight ? kGreen : secondColour_[pipe][group];
            view::DrawElementSymbol(bgi_, *target_, symbols_, width, px1 + sx, py1 + sy, px2 + sx, py2 + sy,
                                    kind, colour, second, plain ? -1 : 0, 1, arrows && kind == 0 ? 1 : 0, 0);
        };
        if (supplySide)
            side(0, both ? ox : 0, both ? oy : 0);
        if (returnSide)
            side(1, both ? -ox : 0, both ? -oy : 0);
        if (in_.liveReader && !link.opc.empty() &&
            (link.elementIndex == 1 || link.elementIndex == 4 || link.elementIndex == 5)) {
            // The place keeps a pointer to the link, so it must be dropped when the graph changes;
            // LivePlacesWatch tells of that. Positions are recorded here and the values are not
            // read.
            LivePlace place;
            place.link = &link;
            place.tag = link.opc;
            place.from = {clampPixel(px1), clampPixel(py1)};
            place.to = {clampPixel(px2), clampPixel(py2)};
            place.state = link.elementIndex != 1;
            place.pipe = supplySide ? U'П' : U'О';
            place.kind = link.elementIndex;
            place.sizeClass = sizeClass;
            place.lineWidth = width;
            live_.push_back(place);
        }
        return;
    }
    // Needs results switched on and text of a readable height; a highlighted link is drawn without
    // its label.
    if (highlight || !in_.switches->isPeltaInf || sampleHeight_ <= 4)
        return;
    const bool boxWanted = isInfo(1) || isInfo(2) || isInfo(3) || isInfo(4) || isInfo(7) || isInfo(8) ||
                           isInfo(9) || isInfo(12) || (!link.opc.empty() && link.elementIndex == 0);
    // The list of live places is passed along only when there is a reader for them.
    if (boxWanted && in_.sectionLabel)
        in_.sectionLabel(*target_, link, px1, py1, px2, py2, in_.liveReader ? &live_ : nullptr);
    // The element index is tested against the table list before it is used on it. Codes are
    // written for size class 0, with a supply row, and for kinds that have a result table.
    if (isInfo(13) && sizeClass == 0 && link.supplyRow != -1 && link.elementIndex >= 0 &&
        link.elementIndex < static_cast<int>(model::elementTableList().size()) &&
        !model::elementTableList()[static_cast<std::size_t>(link.elementIndex)].resultTable.empty())
        DrawLinkCode(ref);
}

void SchemeRenderer::DrawLinkCode(model::LinkRef ref) {
    const model::SectionLink& link = *ref.link;
    const model::ElementRecord* first = link.end[0];
    const model::ElementRecord* second = link.end[1];
    const model::ElementRecord* tagged = ref.node();
    if (!first || !second || !tagged || tagged->key.kod.empty())
        return;
    // The label follows the path from the first end through the bends to the second. Unlike in
    // DrawLink, break markers are kept in the shape handed over.
    dbaccess::MapShape shape;
    shape.AddPoint(first->position.x, first->position.y);
    for (const dbaccess::MapPoint& p : link.shape.points)
        if (dbaccess::isBreakMarker(p) || finite(p))
            shape.points.push_back(p);
    shape.AddPoint(second->position.x, second->position.y);
    view::MapView along;
    along.unitsPerPixelX = along.unitsPerPixelY = in_.unitsPerPixel;
    // This view counts its origin in pixels: 5,000 world units at 2 units a pixel become 2,500.
    along.originX = in_.originX / in_.unitsPerPixel;
    along.originY = in_.originY / in_.unitsPerPixel;
    along.symbolScale = divisor_;
    along.largeFont = largeFont_;
    view::DrawLayerMultiLineLabel(bgi_, *target_, along, shape, tagged->key.kod);
    target_->setTextAlign(view::TextAlign::TopLeft);
}

// Nodes -------------------------------------------------------------------------------

view::Colour SchemeRenderer::nodeColour(const model::ElementRecord& node, int highlight) const {
    // Selection beats missing results. A selected node without a supply row gets row 2 + 4 = 6.
    int row = node.selected                                                                        ? 2
              : (node.headRowSupply == -1 && node.headRowReturn == -1 && in_.switches->isPeltaInf) ? 1
                                                                                                   : 0;
    if (node.supplyRow == -1)
        row += 4;
    view::Colour colour = kNodeRows[row];
    // From here later tests override earlier ones: an unplaced neighbour, the highlight, switched
    // off, and last the red mark, which shows even on a highlighted node.
    if (hasUnplacedNeighbour(node))
        colour = kDarkGreen;
    if (highlight)
        colour = kGreen;
    if (node.switchedOff)
        colour = kDarkGreen;
    if (node.pr_avtomat == U'А')
        colour = kRed;
    return colour;
}

void SchemeRenderer::DrawNode(const model::ElementRecord& node, int highlight) {
    if (beyondNodeScale() || IsNodeHidden(node))
        return;
    // Counted once the node has passed the scale and hiding tests, even if nothing lands inside
    // the frame.
    ++drawn_;
    DrawNodeSymbol(node, highlight);
    if (node.labelShown && !highlight && sampleHeight_ > 4)
        DrawNodeLabel(node);
}

void SchemeRenderer::DrawNodeSymbol(const model::ElementRecord& node, int highlight) {
    // Tested again here, so the method can also be called without DrawNode.
    if (beyondNodeScale() || !finite(node.position))
        return;
    const view::Colour colour = nodeColour(node, highlight);
    const double x = std::clamp(pixelX(node.position.x), -kPixelLimit, kPixelLimit);
    const double y = std::clamp(pixelY(node.position.y), -kPixelLimit, kPixelLimit);
    auto glyph = [&](int number, view::Colour c) {
        view::DrawNodeGlyph(bgi_, *target_, symbols_, x, y, number, c);
    };
    // The registry mode shows the one symbol of the node's kind and none of the marks below.
    if (in_.shared->menuMode == kMenuModeRegistry) {
        glyph(model::geobaseKindOfNodeKind(node.nodeClass), colour);
        return;
    }
    const auto& sw = *in_.switches;
    if (!sw.isPodpPO) {
        // The order is the layering: these marks and the halo lie under the node's symbol, the
        // ones after it on top. A row of -1 means there is no such data.
        if (node.fixedHeadRow != -1)
            glyph(23, colour);
        if (node.measuredRow != -1)
            glyph(29, colour);
    }
    if (sw.isPribor && node.meterRow != -1)
        glyph(31, colour);
    // The node's own colour (a value band, a zone): a pale halo under its symbol.
    if (bands_)
        if (const std::optional<std::uint32_t> own = bands_->node(&node))
            glyph(30, static_cast<view::Colour>(dbaccess::swapRedBlue(*own)));
    int kind = node.nodeClass;
    if (kind == 1) {
        if (node.layoutFlagA14)
            kind = 27;
        else if (node.layoutFlagOtopln)
            kind = 28;
        // Comes after the two layout flags and overrides the symbol they chose.
        if (node.pr_avtomat == U'3')
            kind = 32;
    }
    glyph(kind, colour);
    if (node.nodeClass == 0 && node.hasInnerScheme)
        glyph(25, colour);
    if (node.makeupRow != -1)
        glyph(8, colour);
    if (node.hasDrawOffDevice)
        glyph(9, colour);
    // Drawn in black whatever the node's colour is. Missing actual loads count only when the IsDop
    // setting is on.
    if (!node.hasDesignLoads || (isDop_ && !node.hasActualLoads))
        glyph(26, kBlack);
}

bool SchemeRenderer::IsNodeLabelShown(const model::ElementRecord& node, const std::string& text) const {
    if (text.empty())
        return false;
    const bool inner = in_.innerScheme != nullptr;
    if (inner) {
        // Inside an inner scheme a name such as "-5" is hidden, while "-" or "-a" passes on to the
        // tests below. The cast is needed because isdigit is undefined for negative values, which
        // bytes of UTF-8 text may have.
        if (text.size() > 1 && text[0] == '-' && std::isdigit(static_cast<unsigned char>(text[1])))
            return false;
        if (in_.innerScheme->nodeClass == 1 || in_.innerScheme->nodeClass == 2)
            return false;
    }
    const auto& sw = *in_.switches;
    const bool registry = in_.shared->menuMode == kMenuModeRegistry;
    // Names starting with # have a rule of their own and do not reach the tests for ordinary
    // names.
    if (text[0] == '#')
        return sw.isPodpRes || inner || (registry && !sw.isPodp);
    if (!(sw.isPodp || registry))
        return false;
    // With isPodpPO on, only nodes of class 2 keep their name.
    return !sw.isPodpPO || node.nodeClass == 2;
}

void SchemeRenderer::DrawNodeLabel(const model::ElementRecord& node) {
    if (sampleHeight_ <= 4)
        return;
    const bool registry = in_.shared->menuMode == kMenuModeRegistry;
    // The registry work place names a node by its label text unless the names are asked for.
    const std::string& text = registry && !in_.switches->isPodp ? node.labelText.str() : node.key.uzel;
    // Crowding: no label when every placed neighbour is closer than about 20 pixels
    // (in the registry work place counting only the neighbours whose label is shown).
    if (node.nodeClass != 2 || registry) {
        // Looks for the farthest neighbour: one that is far enough leaves room for the label,
        // however close the others are.
        double longest = 0;
        for (model::LinkRef ref : model::linksOf(&node)) {
            const model::ElementRecord* other = ref.other();
            if (!other || !placedXY(*other))
                continue;
            if (registry && !other->labelShown)
                continue;
            longest = std::max(longest, std::hypot(other->position.x - node.position.x,
                                                   other->position.y - node.position.y));
        }
        // At 2 units a pixel the limit is 40. A farthest neighbour at 39.7 is cut to 39 and the
        // label is dropped; at 40.2 it is cut to 40 and kept. A result of 0, as for a node without
        // placed neighbours, keeps it too.
        const double metres = std::trunc(longest);
        if (metres != 0 && 20 * in_.unitsPerPixel > metres)
            return;
    }
    bgi_.SelectFont(*target_, font_);
    target_->setTextColour(kBlack);
    // The gap from the node's centre down to the first line, before scaling, chosen by the size of
    // the symbol.
    int k = 7;
    switch (node.nodeClass) {
    case 0:
        k = node.hasInnerScheme ? 9 : 3;
        break;
    case 1:
        k = node.pr_avtomat == U'3' ? 15 : 5;
        break;
    case 2:
        k = 5;
        break;
    case 5:
        k = 9;
        break;
    default:
        break;
    }
    const double ring = in_.switches->ring > 0 ? in_.switches->ring : 1.0;
    const int x = clampPixel(pixelX(node.position.x));
    // With k = 5, a ring of 2, divisor 2 and density 1.5 the text starts 7.5 pixels lower, cut to
    // 7.
    int y = clampPixel(pixelY(node.position.y) + std::trunc(k * ring / divisor_ * bgi_.densityScale()));
    const int lineHeight = std::max(sampleHeight_, 1);
    target_->setTextAlign(view::TextAlign::TopCentre);
    // Moves y on after a line is written, so lines that are switched off leave no gap.
    auto line = [&](const std::string& s, view::Colour colour) {
        target_->setTextColour(colour);
        target_->text({x, y}, s);
        y += lineHeight;
    };
    if (IsNodeLabelShown(node, text))
        line(text, kBlack);
    if (in_.switches->isPeltaInf && (node.headRowSupply > 0 || node.headRowReturn > 0)) {
        if (isInfo(0) || isInfo(5)) {
            const std::string pair =
                formatValuePair(node.headRowSupply, node.headRowReturn, node.headSupply, node.headReturn);
            const auto comma = pair.find(", ");
            if (comma == std::string::npos) {
                line(pair, node.headRowSupply != -1 ? view::kLabelSupplyColour : view::kLabelReturnColour);
            } else {
                // The supply part with its comma, then the return part, centred together.
                const std::string a = pair.substr(0, comma + 2), b = pair.substr(comma + 2);
                // With x = 100 and widths of 40 and 30 the pair begins at 65 and its second part
                // at 105, so together they are centred on the node. Both parts have to be placed
                // from the left for this.
                const int wa = target_->textExtent(a).width, wb = target_->textExtent(b).width;
                target_->setTextAlign(view::TextAlign::TopLeft);
                target_->setTextColour(view::kLabelSupplyColour);
                target_->text({x - (wa + wb) / 2, y}, a);
                target_->setTextColour(view::kLabelReturnColour);
                target_->text({x - (wa + wb) / 2 + wa, y}, b);
                target_->setTextAlign(view::TextAlign::TopCentre);
                y += lineHeight;
            }
        }
        if (isInfo(10))
            line(format1(node.headSupply - node.headReturn), kBlack);
        if (isInfo(11))
            line(format1(node.geodz), kBlack);
        if (isInfo(6) && (node.nodeClass == 1 || node.nodeClass == 2))
            line(format1(node.resultA15) + "; " + format1(node.resultA16) + "; " + format1(node.resultA17),
                 kBlack);
        if (isInfo(9)) {
            line(format3(node.heatingLoad), kBlack);
            line(format3(node.hotWaterLoad), kBlack);
            line(format3(node.ventilationLoad), kBlack);
            line(format3(node.heatingLoad + node.hotWaterLoad + node.ventilationLoad), kBlack);
        }
        // A live tag takes up a line here though its value is not written yet: the place is noted
        // for later, and y moves on so the next tag falls below it. Without a reader no room is
        // left.
        for (const std::string* tag : {&node.opc2.str(), &node.opc3.str()}) {
            if (tag->empty() || !in_.liveReader)
                continue;
            LivePlace place;
            place.node = &node;
            place.tag = *tag;
            place.from = place.to = {x, y};
            live_.push_back(place);
            y += lineHeight;
        }
    }
    target_->setTextAlign(view::TextAlign::TopLeft);
}

// Texts, overlays, frame -----------------------------------------------------------------

void SchemeRenderer::DrawTexts() {
    trace_.push_back("texts");
    if (!in_.model)
        return;
    target_->setTextColour(kBlack);
    target_->setTextAlign(view::TextAlign::BottomLeft);
    const bool detailed = !in_.innerScheme && in_.model->IsDetailed(in_.geobaseLoaded);
    const double dpi = target_->logicalDpiX() > 0 ? target_->logicalDpiX() : 96.0;
    const double masPic = in_.shared->masPic > 0 ? in_.shared->masPic : 1500.0;
    for (const model::SchemeText& text : in_.model->texts) {
        if (!std::isfinite(text.x) || !std::isfinite(text.y) || text.text.empty())
            continue;
        const double px = pixelX(text.x), py = pixelY(text.y);
        // A text runs right and up from its bottom left corner. One that starts well left of the
        // frame or below it may still reach in, hence the 2,000 pixels there against 100 on the
        // other sides.
        if (px < -2000 || py < -100 || px > in_.width + 100 || py > in_.height + 2000)
            continue;
        double height = std::isfinite(text.height) ? text.height : 0;
        // Half the dpi over 2.54 would be dots in half a centimetre's measure of the unit used
        // here; with 96 dpi, a reference of 1500 and a height of 10 the result is 793 world units.
        if (detailed)
            height = std::trunc(masPic / (dpi / 2.54) * height);
        height = std::trunc(height / in_.unitsPerPixel);
        view::FontSpec font;
        font.face = text.faceName.empty() ? "Arial" : text.faceName;
        font.height = static_cast<int>(std::clamp(std::fabs(height), 1.0, 1000.0));
        // Drops texts whose height was cut to zero, which the clamp has just raised to 1. A stored
        // height of -20 still gives a font of 20 pixels and is drawn.
        if (font.height <= 4 && height < 1)
            continue;
        bgi_.SelectFont(*target_, font);
        target_->text({clampPixel(px), clampPixel(py)}, text.text);
    }
    // The scheme's own font and alignment are put back for whatever is drawn next.
    bgi_.SelectFont(*target_, font_);
    target_->setTextAlign(view::TextAlign::TopLeft);
}

void SchemeRenderer::DrawGeobaseOverlays() {
    for (int pass : {1, 6, 33})
        mapPass(pass, MapDrawTransform::Source::Geobase);
}

void SchemeRenderer::DrawFrameAndGrid() {
    // Without any extents a square of 400 units stands in, so the frame has corners to draw.
    if (!extentsSet_) {
        extents_ = {40000, -40000, 40400, -39600};
        extentsSet_ = true;
    }
    if (in_.frameShown) {
        trace_.push_back("frame");
        bgi_.SelectPen(*target_, kBlack, 3);
        const view::Pixel a = toPixel(extents_.x1, extents_.y1);
        const view::Pixel b = toPixel(extents_.x2, extents_.y2);
        // The first corner is repeated at the end to close the outline.
        const view::Pixel corners[] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
        bgi_.DrawPolyline(*target_, corners);
    }
    bgi_.SelectPen(*target_, kBlack, 1);
    const double step = in_.gridStep;
    // Grid points closer than 5 pixels are not drawn: a step of 10 at 4 units a pixel gives 2.5. A
    // negative step ends here too, which keeps the loops below from running without end.
    if (step == 0 || step / in_.unitsPerPixel < 5)
        return;
    trace_.push_back("grid");
    // Rounded down to a multiple of the step, so the points stay at fixed places in the world when
    // the view moves: an origin of 25 with step 10 starts at 20, and -5 starts at -10.
    const double x0 = std::floor(in_.originX / step) * step;
    const double y0 = std::floor(in_.originY / step) * step;
    const double x1 = in_.originX + in_.width * in_.unitsPerPixel;
    const double y1 = in_.originY + in_.height * in_.unitsPerPixel;
    for (double y = y0; y <= y1; y += step)
        for (double x = x0; x <= x1; x += step)
            target_->pixel(toPixel(x, y), kBlack);
}

} // namespace pelta::app
