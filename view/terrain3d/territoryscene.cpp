#include "view/terrain3d/territoryscene.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "dbaccess/dbfile.h"
#include "dbaccess/mapshape.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/sectionlink.h"
#include "model/tablescan.h"
#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"
#include "platform/text/numtext.h"

namespace pelta::terrain3d {

namespace {

constexpr double kNoMinimum = 2147483647.0;
constexpr double kNoMaximum = -2147483648.0;

// Group layout: primitive, switch, colour (and the outline colour of walls).
void setUpGroups(std::array<SceneGroup, GroupCount>& groups) {
    using P = ScenePrimitive;
    using S = SceneSwitch;
    const auto set = [&groups](GroupIndex index, P primitive, S shownBy, SceneColour colour,
                               SceneFill fill = SceneFill::Solid, SceneColour outline = {}) {
        SceneGroup& group = groups[index];
        group.primitive = primitive;
        group.shownBy = shownBy;
        group.colour = colour;
        group.fill = fill;
        group.outlineColour = outline;
    };
    set(FrameBox, P::Lines, S::Always, {1, 0, 1});
    set(GroundWalls, P::Quads, S::Marks, {0.5f, 0.7f, 0.5f});
    set(ReturnBands, P::Quads, S::Heads, {0.5f, 0.5f, 1.0f});
    set(SupplyBands, P::Quads, S::Heads, {1.0f, 0.5f, 0.5f});
    set(GroundLines, P::Lines, S::Marks, {0, 0, 0});
    set(SupplyLines, P::Lines, S::Heads, {1, 0, 0});
    set(ReturnLines, P::Lines, S::Heads, {0, 0, 1});
    set(BottomLines, P::Lines, S::Marks, {0, 0.5f, 0});
    set(PipeLines, P::Lines, S::Always, {1, 0, 0});
    set(NodeHeadLines, P::Lines, S::Heads, {0, 0, 0});
    set(BuildingWalls, P::Quads, S::Buildings, {0.8f, 0.8f, 0.8f}, SceneFill::OutlineThenSolid,
        {0.4f, 0.4f, 0});
    set(ConsumerBoxes, P::Quads, S::Buildings, {0, 0, 0}, SceneFill::Outline);
}

// Writes one vertex in single precision and returns the place of the next.
inline float* put(float* out, double x, double y, double z) {
    out[0] = static_cast<float>(x);
    out[1] = static_cast<float>(y);
    out[2] = static_cast<float>(z);
    return out + 3;
}

// An own head of a link end when set, else the end node's.
double endHead(double own, double node) {
    return own != 0.0 ? own : node;
}

} // namespace

std::array<double, 3> TerritoryScene::centre() const {
    return {(extents_.xmin + extents_.xmax) / 2.0, (extents_.ymin + extents_.ymax) / 2.0,
            (extents_.zmin + extents_.zmax) / 2.0};
}

int TerritoryScene::nodeIndex(const model::NodeKey& key) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (!model::nodeKeyLess(nodes_[i].key, key) && !model::nodeKeyLess(key, nodes_[i].key))
            return static_cast<int>(i);
    return -1;
}

std::string TerritoryScene::nodeText(int node) const {
    const SceneNode& record = nodes_.at(static_cast<std::size_t>(node));
    const model::NodeTableEntry* entry = model::nodeTableEntry(record.nodeClass);
    return (entry ? std::string(entry->shortName) : std::string("Узел")) + " " + record.key.uzel + " " +
           model::pipeText(record.key.kind);
}

std::string TerritoryScene::linkText(const SceneLinkEnd& end) const {
    const model::ElementTableEntry* entry = model::elementTableEntry(end.elementIndex);
    const SceneNode& from = nodes_.at(static_cast<std::size_t>(end.from));
    const SceneNode& to = nodes_.at(static_cast<std::size_t>(end.to));
    return std::string(entry ? entry->shortLabel : std::string_view()) + " " + from.key.uzel + " " +
           model::pipeText(from.key.kind) + " - " + to.key.uzel + " " + model::pipeText(to.key.kind);
}

namespace {

// How many items ahead the walks over scattered memory ask for what they will read.
constexpr std::size_t kAhead = 8;

inline void prefetch(const void* address) {
    __builtin_prefetch(address);
}

// A slot of the node map below: a node record and its index.
struct NodeSlot {
    const model::ElementRecord* record = nullptr;
    std::int32_t index = -1;
};

} // namespace

// What the build works on. What the curtains read is copied out of the
// graph's records in the walk, so that the curtains are written from arrays
// read in order: the levels and places of the nodes by node index (end
// records outside the graph after them), and the links whose first end is
// placed, with their own end heads and where their route points are (read
// during the build only, a few links ahead). The rest are steps of the walk
// and of the pick's blocks. Kept between builds: a rebuild finds their room.
struct TerritoryScene::BuildSpace {
    struct Node {
        double x = 0, y = 0, geodz = 0, pihSupply = 0, pihReturn = 0;
    };
    struct Link {
        std::int32_t a = 0, b = 0; // into nodes
        std::array<double, 2> headSupply{}, headReturn{};
        const dbaccess::MapPoint* points = nullptr; // the link's own
        std::size_t pointCount = 0;
    };
    std::vector<Node> nodes;
    std::vector<Link> links;

    using Entry = const model::CNetworkGraph::NodeMap::value_type*;
    std::vector<Entry> entries;                                            // in graph order
    std::array<std::vector<Entry>, 8> runs;                                // of the map's tree walked at once
    std::vector<const model::ElementRecord*> records;                      // by node index
    std::vector<model::LinkRef> lists;               // the head of each node's link list
    std::vector<model::LinkRef> refs;                // by link end
    std::vector<const model::ElementRecord*> others; // the far end's record, by link end
    std::vector<std::int32_t> found;                 // the far end's node index, by link end
    std::vector<NodeSlot> slots;                     // of the node map
    std::vector<double> lengths;                     // of each segment of a route
    std::vector<ConsumerBox> boxes;
    std::vector<std::int32_t> rank, start, order; // of the link ends' blocks
};

TerritoryScene::BuildSpaceHolder::BuildSpaceHolder() = default;
TerritoryScene::BuildSpaceHolder::~BuildSpaceHolder() = default;
TerritoryScene::BuildSpaceHolder::BuildSpaceHolder(const BuildSpaceHolder&) {}
TerritoryScene::BuildSpaceHolder& TerritoryScene::BuildSpaceHolder::operator=(const BuildSpaceHolder&) {
    return *this;
}
TerritoryScene::BuildSpaceHolder::BuildSpaceHolder(BuildSpaceHolder&&) noexcept = default;
TerritoryScene::BuildSpaceHolder&
TerritoryScene::BuildSpaceHolder::operator=(BuildSpaceHolder&&) noexcept = default;

TerritoryScene::BuildSpace& TerritoryScene::BuildSpaceHolder::get() {
    if (!space_)
        space_ = std::make_unique<BuildSpace>();
    return *space_;
}

TerritoryScene TerritoryScene::build(const model::CNetworkGraph& graph, dbaccess::CDbFile* schemeDb) {
    TerritoryScene scene;
    scene.rebuild(graph, schemeDb);
    return scene;
}

void TerritoryScene::rebuild(const model::CNetworkGraph& graph, dbaccess::CDbFile* schemeDb) {
    try {
        clear();
        rebuildParts(graph, schemeDb);
    } catch (...) {
        // Nothing of a part-built scene may reach a pick: every array goes.
        *this = TerritoryScene();
        throw;
    }
}

void TerritoryScene::clear() {
    built_ = false;
    extents_ = {};
    divisor_ = kFallbackDivisor;
    for (SceneGroup& group : groups_)
        group.vertices.clear();
    // The nodes are overwritten in place, which keeps their keys' text room.
    nodePoints_.clear();
    linkEnds_.clear();
    buildingCount_ = 0;
    consumerBoxCount_ = 0;
}

void TerritoryScene::rebuildParts(const model::CNetworkGraph& graph, dbaccess::CDbFile* schemeDb) {
    BuildSpace& space = space_.get();
    setUpGroups(groups_);
    walkGraph(graph, space);
    addFrame();
    addCurtains(space);
    buildPickTrees();
    if (schemeDb) {
        addBuildings(*schemeDb);
        addConsumerBoxes(*schemeDb, space);
    }
    built_ = true;
}

namespace {

// Node record → index in graph order: open addressing over the record
// addresses, in slots the caller keeps.
class NodeIndex {
public:
    NodeIndex(const std::vector<const model::ElementRecord*>& records, std::vector<NodeSlot>& slots)
        : slots_(slots) {
        std::size_t capacity = 16;
        while (capacity < 2 * records.size())
            capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, NodeSlot{});
        for (std::size_t index = 0; index < records.size(); ++index) {
            if (index + kAhead < records.size())
                prefetchSlot(records[index + kAhead]);
            std::size_t at = hash(records[index]);
            while (slots_[at].record)
                at = (at + 1) & mask_;
            slots_[at] = NodeSlot{records[index], static_cast<std::int32_t>(index)};
        }
    }
    // -1 when the record is not a node of the graph.
    std::int32_t find(const model::ElementRecord* record) const {
        if (!record)
            return -1;
        for (std::size_t at = hash(record);; at = (at + 1) & mask_) {
            if (slots_[at].record == record)
                return slots_[at].index;
            if (!slots_[at].record)
                return -1;
        }
    }
    // Asks for the memory that find(record) reads first.
    void prefetchSlot(const model::ElementRecord* record) const { prefetch(&slots_[hash(record)]); }

private:
    std::size_t hash(const model::ElementRecord* record) const {
        return static_cast<std::size_t>(
                   (reinterpret_cast<std::uintptr_t>(record) >> 4) * 0x9E3779B97F4A7C15ull >> 20) &
               mask_;
    }
    std::vector<NodeSlot>& slots_;
    std::size_t mask_ = 0;
};

// The levels of a route point: ground, supply, return.
using Levels = std::array<double, 3>;

} // namespace

void TerritoryScene::gatherEntries(const model::CNetworkGraph& graph, BuildSpace& space) const {
    using NodeMap = model::CNetworkGraph::NodeMap;
    const NodeMap& map = graph.nodes();
    std::vector<BuildSpace::Entry>& entries = space.entries;
    entries.resize(map.size());
    // Runs of the tree between the keys the last build held at even steps,
    // when it held a few in each and they are in order (a sound build's are).
    constexpr std::size_t kRuns = std::tuple_size_v<decltype(space.runs)>;
    constexpr std::size_t kFewest = 64;
    bool split = nodes_.size() >= kRuns * kFewest;
    std::array<NodeMap::const_iterator, kRuns + 1> bounds;
    for (std::size_t run = 1; run < kRuns && split; ++run)
        split = model::nodeKeyLess(nodes_[(run - 1) * nodes_.size() / kRuns].key,
                                   nodes_[run * nodes_.size() / kRuns].key);
    if (!split) {
        // Walked from both ends at once.
        auto forward = map.begin();
        auto backward = map.rbegin();
        std::size_t low = 0, high = entries.size();
        for (; low + 1 < high; ++low, --high, ++forward, ++backward) {
            entries[low] = &*forward;
            entries[high - 1] = &*backward;
        }
        if (low < high)
            entries[low] = &*forward;
        return;
    }
    bounds[0] = map.begin();
    bounds[kRuns] = map.end();
    for (std::size_t run = 1; run < kRuns; ++run)
        bounds[run] = map.lower_bound(nodes_[run * nodes_.size() / kRuns].key);
    std::array<NodeMap::const_iterator, kRuns> at;
    for (std::size_t run = 0; run < kRuns; ++run) {
        at[run] = bounds[run];
        space.runs[run].clear();
    }
    // A step of every run in turn: chains of reads that do not wait for each other.
    for (bool more = true; more;) {
        more = false;
        for (std::size_t run = 0; run < kRuns; ++run)
            if (at[run] != bounds[run + 1]) {
                space.runs[run].push_back(&*at[run]);
                ++at[run];
                more = true;
            }
    }
    auto out = entries.begin();
    for (const std::vector<BuildSpace::Entry>& run : space.runs)
        out = std::copy(run.begin(), run.end(), out);
}

void TerritoryScene::walkGraph(const model::CNetworkGraph& graph, BuildSpace& space) {
    // One walk of the graph's nodes gathers what the rest reads of them.
    const std::size_t count = graph.nodes().size();
    std::vector<const model::ElementRecord*>& records = space.records;
    records.resize(count);
    std::vector<model::LinkRef>& lists = space.lists;
    lists.resize(count);
    std::vector<BuildSpace::Node>& levels = space.nodes;
    levels.resize(count);
    gatherEntries(graph, space); // before the nodes are overwritten
    nodes_.resize(count);
    SceneExtents& e = extents_;
    e = {kNoMinimum, kNoMinimum, kNoMaximum, kNoMaximum, kNoMinimum, kNoMaximum};
    bool anyPlaced = false;
    // The map's entries first, then their fields in a row, asked for a few
    // entries ahead.
    const std::vector<BuildSpace::Entry>& entries = space.entries;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const auto& [key, node] = *entries[i + kAhead];
            prefetch(&key.uzel);
            prefetch(&node.position);
            prefetch(&node.geodz);
            prefetch(&node.nodeClass);
            prefetch(&node.links);
        }
        const auto& [key, node] = *entries[i];
        records[i] = &node;
        lists[i] = node.links;
        levels[i] = {node.position.x, node.position.y, node.geodz, node.pihSupply, node.pihReturn};
        const bool placed = node.position.x != 0.0;
        SceneNode& sceneNode = nodes_[i];
        sceneNode.key = key; // into the text room of the key there before
        sceneNode.nodeClass = node.nodeClass;
        sceneNode.x = node.position.x;
        sceneNode.y = node.position.y;
        sceneNode.ground = 0.0;
        sceneNode.placed = placed;
        if (!placed)
            continue;
        anyPlaced = true;
        e.xmin = std::min(e.xmin, node.position.x);
        e.ymin = std::min(e.ymin, node.position.y);
        e.xmax = std::max(e.xmax, node.position.x);
        e.ymax = std::max(e.ymax, node.position.y);
        if (node.geodz != 0.0) {
            e.zmin = std::min(e.zmin, node.geodz);
            e.zmax = std::max(e.zmax, node.geodz + node.pihSupply);
        }
    }

    // The link ends as the pick walks them (every node in graph order, every
    // link of its list), the routes of placed first ends into the extents, and
    // the links that may draw: first end placed, second end set, seen from
    // their first end. First the lists alone, whose entries follow one
    // another, then the entries in a row, where the links a few entries on are
    // asked for ahead; the other ends' indices are looked up last, also in a
    // row and asked for ahead.
    const std::size_t ends = 2 * graph.linkTotal();
    std::vector<model::LinkRef>& refs = space.refs;
    refs.clear();
    refs.reserve(ends);
    linkEnds_.reserve(ends);
    for (std::size_t from = 0; from < count; ++from) {
        if (from + kAhead < count)
            if (const model::LinkRef ahead = lists[from + kAhead])
                prefetch(&ahead.link->nextOf(ahead.end));
        // A list's second entry, once its first is at hand.
        if (from + kAhead / 2 < count)
            if (const model::LinkRef first = lists[from + kAhead / 2])
                if (const model::LinkRef second = first.next())
                    prefetch(&second.link->nextOf(second.end));
        const auto self = static_cast<std::int32_t>(from);
        for (const model::LinkRef ref : model::LinkRange(lists[from])) {
            refs.push_back(ref);
            linkEnds_.push_back(SceneLinkEnd{self, self, 0});
        }
    }
    std::vector<const model::ElementRecord*>& others = space.others;
    others.resize(refs.size());
    space.links.clear();
    space.links.reserve(graph.linkTotal());
    for (std::size_t i = 0; i < refs.size(); ++i) {
        if (i + kAhead < refs.size()) {
            const model::LinkRef ahead = refs[i + kAhead];
            prefetch(&ahead.link->elementIndex);
            prefetch(&ahead.link->end[1 - ahead.end]);
            if (ahead.end == 0) {
                prefetch(&ahead.link->shape);
            }
        }
        const model::LinkRef ref = refs[i];
        const model::SectionLink& link = *ref.link;
        others[i] = ref.other();
        linkEnds_[i].elementIndex = link.elementIndex;
        if (ref.end != 0)
            continue;
        const std::int32_t self = linkEnds_[i].from;
        const bool placed = nodes_[static_cast<std::size_t>(self)].placed;
        const std::vector<dbaccess::MapPoint>& points = link.shape.points;
        if (placed && !points.empty()) {
            const dbaccess::MapBounds b = link.shape.GetBounds();
            e.xmin = std::min(e.xmin, b.left);
            e.ymin = std::min(e.ymin, b.top);
            e.xmax = std::max(e.xmax, b.right);
            e.ymax = std::max(e.ymax, b.bottom);
        }
        if (!placed || !link.end[1])
            continue;
        // b holds the link end until the far node's index is known.
        space.links.push_back(BuildSpace::Link{self, static_cast<std::int32_t>(i), link.endHeads().headSupply,
                                               link.endHeads().headReturn, points.data(), points.size()});
    }
    const NodeIndex indexOf(records, space.slots);
    std::vector<std::int32_t>& found = space.found;
    found.resize(others.size());
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i + kAhead < others.size() && others[i + kAhead])
            indexOf.prefetchSlot(others[i + kAhead]);
        found[i] = indexOf.find(others[i]);
        if (found[i] >= 0)
            linkEnds_[i].to = found[i];
    }
    // A second end outside the graph's nodes (not met in a sound graph) is read from its record.
    for (BuildSpace::Link& link : space.links) {
        const auto end = static_cast<std::size_t>(link.b);
        std::int32_t b = found[end];
        if (b < 0) {
            const model::ElementRecord& record = *others[end];
            b = static_cast<std::int32_t>(levels.size());
            levels.push_back(
                {record.position.x, record.position.y, record.geodz, record.pihSupply, record.pihReturn});
        }
        link.b = b;
    }

    if (e.zmin > e.zmax)
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (!nodes_[i].placed)
                continue;
            e.zmin = std::min(e.zmin, levels[i].geodz);
            e.zmax = std::max(e.zmax, levels[i].geodz + levels[i].pihSupply);
        }
    // Nothing placed: the extents collapse to the origin instead of the start sentinels.
    if (!anyPlaced)
        e = {};
    const double width = e.xmax - e.xmin;
    const double divisor = width > 0.0 ? (e.zmax - e.zmin) * 30.0 / width : 0.0;
    divisor_ = divisor >= 0.1 ? divisor : kFallbackDivisor;
    e.zmin /= divisor_;
    e.zmax /= divisor_;

    // The nodes' ground and their head lines, from the bottom up to the supply head.
    std::vector<float>& heads = groups_[NodeHeadLines].vertices;
    heads.resize(6 * nodes_.size());
    float* out = heads.data();
    nodePoints_.resize(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        SceneNode& node = nodes_[i];
        node.ground = levels[i].geodz / divisor_;
        nodePoints_[i] = {node.x, node.y, node.ground};
        out = put(out, node.x, node.y, e.zmin);
        out = put(out, node.x, node.y, (levels[i].geodz + levels[i].pihSupply) / divisor_);
    }
}

void TerritoryScene::buildPickTrees() {
    BuildSpace& space = space_.get();
    // The boxes are worked out as the blocks take them, never held in an array.
    nodeTree_.rebuild(nodePoints_.size(), [this](std::int32_t item) {
        const auto& p = nodePoints_[static_cast<std::size_t>(item)];
        return WorldBox{p, p};
    });
    // Link ends in the plan order of their first nodes (a counting sort), so
    // that a block holds the links leaving a few near nodes.
    std::vector<std::int32_t>& rank = space.rank;
    rank.resize(nodePoints_.size());
    for (std::size_t i = 0; i < nodeTree_.order().size(); ++i)
        rank[static_cast<std::size_t>(nodeTree_.order()[i])] = static_cast<std::int32_t>(i);
    std::vector<std::int32_t>& start = space.start;
    start.assign(nodePoints_.size() + 1, 0);
    for (const SceneLinkEnd& end : linkEnds_)
        ++start[static_cast<std::size_t>(rank[static_cast<std::size_t>(end.from)]) + 1];
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<std::int32_t>& order = space.order;
    order.resize(linkEnds_.size());
    for (std::size_t i = 0; i < linkEnds_.size(); ++i) {
        std::int32_t& at = start[static_cast<std::size_t>(rank[static_cast<std::size_t>(linkEnds_[i].from)])];
        order[static_cast<std::size_t>(at++)] = static_cast<std::int32_t>(i);
    }
    linkTree_.rebuild(
        linkEnds_.size(),
        [this](std::int32_t item) {
            const SceneLinkEnd& end = linkEnds_[static_cast<std::size_t>(item)];
            const auto& a = nodePoints_[static_cast<std::size_t>(end.from)];
            const auto& b = nodePoints_[static_cast<std::size_t>(end.to)];
            WorldBox box;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                box.low[axis] = std::min(a[axis], b[axis]);
                box.high[axis] = std::max(a[axis], b[axis]);
            }
            // Either end not finite: so is the box, which keeps it from ever being passed over.
            for (std::size_t axis = 0; axis < 3; ++axis)
                if (!std::isfinite(a[axis]) || !std::isfinite(b[axis]))
                    box.low[0] = std::numeric_limits<double>::quiet_NaN();
            return box;
        },
        order);
}

void TerritoryScene::addFrame() {
    SceneGroup& frame = groups_[FrameBox];
    const SceneExtents& e = extents_;
    const std::array<std::array<double, 2>, 4> corners{
        {{e.xmin, e.ymin}, {e.xmax, e.ymin}, {e.xmax, e.ymax}, {e.xmin, e.ymax}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % 4];
        for (const double z : {e.zmin, e.zmax}) {
            frame.add(a[0], a[1], z);
            frame.add(b[0], b[1], z);
        }
        frame.add(a[0], a[1], e.zmin);
        frame.add(a[0], a[1], e.zmax);
    }
}

void TerritoryScene::addCurtains(BuildSpace& space) {
    const BuildSpace& source = space;
    // Room for every link that may draw.
    std::size_t segments = 0;
    for (const BuildSpace::Link& link : source.links)
        segments += link.pointCount + 1;
    for (int index = GroundWalls; index <= PipeLines; ++index) {
        SceneGroup& group = groups_[index];
        group.vertices.reserve(3 * segments * (group.primitive == ScenePrimitive::Quads ? 4 : 2));
    }
    // The vertices are staged some segments at a time and then appended, so
    // that each group's memory is written once (a resize fills it with zeros first).
    constexpr std::size_t kStagedFloats = 12 * 64; // 64 segments of a quadrilateral group
    constexpr int kStaged = PipeLines - GroundWalls + 1;
    std::array<std::array<float, kStagedFloats>, kStaged> staged;
    std::array<float*, GroupCount> out{};
    const auto restart = [&] {
        for (int index = GroundWalls; index <= PipeLines; ++index)
            out[index] = staged[static_cast<std::size_t>(index - GroundWalls)].data();
    };
    const auto append = [&] {
        for (int index = GroundWalls; index <= PipeLines; ++index) {
            const float* first = staged[static_cast<std::size_t>(index - GroundWalls)].data();
            const float* last = out[index];
            groups_[index].vertices.insert(groups_[index].vertices.end(), first, last);
        }
        restart();
    };
    restart();
    const float* const stagedWallsEnd = staged[0].data() + kStagedFloats;
    const double d = divisor_;
    const double bottom = extents_.zmin;
    const std::vector<BuildSpace::Node>& nodes = source.nodes;
    std::vector<double>& lengths = space.lengths;
    for (std::size_t l = 0; l < source.links.size(); ++l) {
        if (l + kAhead < source.links.size()) {
            const BuildSpace::Link& ahead = source.links[l + kAhead];
            prefetch(&nodes[static_cast<std::size_t>(ahead.b)]);
            if (ahead.pointCount > 0)
                prefetch(ahead.points);
        }
        const BuildSpace::Link& link = source.links[l];
        const BuildSpace::Node& a = nodes[static_cast<std::size_t>(link.a)];
        const BuildSpace::Node& b = nodes[static_cast<std::size_t>(link.b)];
        if (b.x == 0.0)
            continue;
        const Levels levelA{a.geodz / d, (a.geodz + endHead(link.headSupply[0], a.pihSupply)) / d,
                            (a.geodz + endHead(link.headReturn[0], a.pihReturn)) / d};
        const Levels levelB{b.geodz / d, (b.geodz + endHead(link.headSupply[1], b.pihSupply)) / d,
                            (b.geodz + endHead(link.headReturn[1], b.pihReturn)) / d};
        // The route: A, the link's points, B.
        const dbaccess::MapPoint* points = link.points;
        const std::size_t count = link.pointCount + 2;
        const auto routeX = [&](std::size_t i) {
            return i == 0 ? a.x : i + 1 == count ? b.x : points[i - 1].x;
        };
        const auto routeY = [&](std::size_t i) {
            return i == 0 ? a.y : i + 1 == count ? b.y : points[i - 1].y;
        };
        lengths.resize(count);
        double length = 0.0;
        for (std::size_t i = 1; i < count; ++i) {
            lengths[i] = std::hypot(routeX(i) - routeX(i - 1), routeY(i) - routeY(i - 1));
            length += lengths[i];
        }
        Levels previous = levelA;
        double along = 0.0;
        double x1 = routeX(0), y1 = routeY(0);
        for (std::size_t i = 1; i < count; ++i) {
            along += lengths[i];
            Levels level = levelB;
            if (i + 1 < count && length > 0.0)
                for (std::size_t k = 0; k < 3; ++k)
                    level[k] = levelA[k] + (levelB[k] - levelA[k]) * along / length;
            // A quadrilateral group fills first: 12 floats a segment, the line groups 6.
            if (out[GroundWalls] == stagedWallsEnd)
                append();
            const double x2 = routeX(i), y2 = routeY(i);
            const double g1 = previous[0], s1 = previous[1], r1 = previous[2];
            const double g2 = level[0], s2 = level[1], r2 = level[2];
            float*& walls = out[GroundWalls];
            walls = put(put(put(put(walls, x1, y1, bottom), x1, y1, g1), x2, y2, g2), x2, y2, bottom);
            float*& returns = out[ReturnBands];
            returns = put(put(put(put(returns, x1, y1, g1), x1, y1, r1), x2, y2, r2), x2, y2, g2);
            float*& supplies = out[SupplyBands];
            supplies = put(put(put(put(supplies, x1, y1, r1), x1, y1, s1), x2, y2, s2), x2, y2, r2);
            out[GroundLines] = put(put(out[GroundLines], x1, y1, g1), x2, y2, g2);
            out[SupplyLines] = put(put(out[SupplyLines], x1, y1, s1), x2, y2, s2);
            out[ReturnLines] = put(put(out[ReturnLines], x1, y1, r1), x2, y2, r2);
            out[BottomLines] = put(put(out[BottomLines], x1, y1, bottom), x2, y2, bottom);
            out[PipeLines] = put(put(out[PipeLines], x1, y1, g1), x2, y2, g2);
            previous = level;
            x1 = x2;
            y1 = y2;
        }
    }
    append();
}

namespace {

// Whether the scheme database's `table` has `column`.
bool hasColumn(dbaccess::CDbFile& schemeDb, std::string_view table, std::string_view column) {
    const dao::Database* database = schemeDb.GetDatabase();
    if (!database)
        return false;
    try {
        database->resolveFieldName(table, column);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads the buildings: `take(outline, geodz, h)` for each row, h 0 already made 16 m.
template <class Take> void scanBuildings(dbaccess::CDbFile& schemeDb, Take&& take) {
    // Without a COORD column no outline has three points: nothing to read.
    if (!hasColumn(schemeDb, "Здание", "COORD"))
        return;
    model::TableScan scan(schemeDb);
    if (!scan.OpenTable("Здание") || !scan.HasRows())
        return;
    const int heightColumn = scan.Column("h");
    const int groundColumn = scan.Column("geodz");
    const int coordColumn = scan.Column("COORD");
    dbaccess::MapShape outline;
    for (; !scan.AtEnd(); scan.Next()) {
        outline.ParsePoints(coordColumn >= 0 ? scan.Text(coordColumn) : std::string(), {});
        double h = scan.Number(heightColumn);
        if (h == 0.0)
            h = TerritoryScene::kDefaultHeight;
        take(outline.points, scan.Number(groundColumn), h);
    }
}

// Reads the consumer boxes: `take(box)` for each row, h 0 already made 16 m.
template <class Take> void scanConsumerBoxes(dbaccess::CDbFile& schemeDb, Take&& take) {
    model::TableScan scan(schemeDb);
    dao::SqlText select("SELECT [h], [geodz], [x], [y] FROM ");
    select.table("Потребитель реальный");
    if (!scan.Open(select))
        return;
    for (; !scan.AtEnd(); scan.Next()) {
        TerritoryScene::ConsumerBox box{scan.Number(2), scan.Number(3), scan.Number(0), scan.Number(1)};
        if (box.h == 0.0)
            box.h = TerritoryScene::kDefaultHeight;
        take(box);
    }
}

} // namespace

std::vector<TerritoryScene::Building> TerritoryScene::readBuildings(dbaccess::CDbFile& schemeDb) {
    std::vector<Building> buildings;
    scanBuildings(schemeDb,
                  [&buildings](const std::vector<dbaccess::MapPoint>& outline, double geodz, double h) {
                      Building building;
                      for (const dbaccess::MapPoint& p : outline)
                          building.outline.push_back({p.x, p.y});
                      building.geodz = geodz;
                      building.h = h;
                      buildings.push_back(std::move(building));
                  });
    return buildings;
}

std::vector<TerritoryScene::ConsumerBox> TerritoryScene::readConsumerBoxes(dbaccess::CDbFile& schemeDb) {
    std::vector<ConsumerBox> boxes;
    scanConsumerBoxes(schemeDb, [&boxes](const ConsumerBox& box) { boxes.push_back(box); });
    return boxes;
}

void TerritoryScene::addBuildings(dbaccess::CDbFile& schemeDb) {
    std::vector<float>& walls = groups_[BuildingWalls].vertices;
    scanBuildings(schemeDb, [&](const std::vector<dbaccess::MapPoint>& outline, double geodz, double h) {
        if (outline.size() < 3)
            return;
        ++buildingCount_;
        const double bottom = geodz / divisor_;
        const double top = (geodz + h) / divisor_;
        const std::size_t at = walls.size();
        walls.resize(at + 12 * outline.size());
        float* out = walls.data() + at;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const dbaccess::MapPoint& p = outline[i];
            const dbaccess::MapPoint& q = outline[(i + 1) % outline.size()];
            out =
                put(put(put(put(out, p.x, -p.y, bottom), p.x, -p.y, top), q.x, -q.y, top), q.x, -q.y, bottom);
        }
    });
}

void TerritoryScene::addConsumerBoxes(dbaccess::CDbFile& schemeDb, BuildSpace& space) {
    // The rows first, so that the faces are written once into room of their size.
    std::vector<ConsumerBox>& boxes = space.boxes;
    boxes.clear();
    scanConsumerBoxes(schemeDb, [&boxes](const ConsumerBox& box) { boxes.push_back(box); });
    consumerBoxCount_ += boxes.size();
    std::vector<float>& faces = groups_[ConsumerBoxes].vertices;
    const std::size_t at = faces.size();
    faces.resize(at + boxes.size() * 4 * 4 * 3);
    float* out = faces.data() + at;
    for (const ConsumerBox& box : boxes) {
        const double bottom = box.geodz / divisor_;
        const double top = (box.geodz + box.h) / divisor_;
        const double s = kBoxHalfSide;
        const std::array<std::array<double, 2>, 4> corners{
            {{box.x - s, box.y - s}, {box.x + s, box.y - s}, {box.x + s, box.y + s}, {box.x - s, box.y + s}}};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& p = corners[i];
            const auto& q = corners[(i + 1) % 4];
            out = put(put(put(put(out, p[0], p[1], bottom), p[0], p[1], top), q[0], q[1], top), q[0], q[1],
                      bottom);
        }
    }
}

std::vector<float> quadOutlines(const SceneGroup& group) {
    std::vector<float> lines;
    if (group.primitive != ScenePrimitive::Quads)
        return lines;
    const std::size_t quads = group.vertexCount() / 4;
    lines.resize(quads * 8 * 3);
    float* out = lines.data();
    const float* in = group.vertices.data();
    for (std::size_t q = 0; q < quads; ++q, in += 12)
        for (std::size_t edge = 0; edge < 4; ++edge) {
            out = std::copy_n(in + 3 * edge, 3, out);
            out = std::copy_n(in + 3 * ((edge + 1) % 4), 3, out);
        }
    return lines;
}

} // namespace pelta::terrain3d
