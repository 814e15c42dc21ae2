#pragma once
// The topology of one loaded scheme: node records ordered by key, the links
// hanging on them, and the record lists the path operations fill. A
// CSchemeModel owns its graphs; the scheme view, the result views and the
// editing operations look nodes up, select paths and fragments and hit-test
// through this class.
//
// Pointers to stored records and links stay valid until the node or link is
// removed or the graph is cleared. Hit tests run on a spatial index built on
// first use and kept in step by the graph's own changes (SetNodePosition and
// SetLinkPoints included); whoever changes a position or a link's points
// directly calls InvalidateSpatialIndex(), and the next hit test rebuilds it
// (AnyUnplaced's kept answer goes with it).
// Lookups return null (or an empty LinkRef) for a null argument or a missing
// key; nothing here reports an error.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dbaccess/mapshape.h"
#include "model/drect.h"
#include "model/elementrecord.h"
#include "model/nodehashindex.h"
#include "model/sectionlink.h"

namespace pelta::model {

class CSchemeModel;
class NetworkSpatialIndex;

// The first position at which two point lists differ in x or y (the end of the
// first list when none does).
std::size_t pointsMismatch(const std::vector<dbaccess::MapPoint>& a,
                           const std::vector<dbaccess::MapPoint>& b);
// Equal point counts and no position that differs.
bool samePoints(const std::vector<dbaccess::MapPoint>& a, const std::vector<dbaccess::MapPoint>& b);

class CNetworkGraph;

// One stored node: `first` is the record's own key, so the key is kept once.
// Walked and looked up like a map's entry ([key, node], ->first, ->second);
// the record stays where it is while stored, and its key must not change
// while it is stored.
struct NodeMapEntry {
    const NodeKey& first;
    mutable ElementRecord second;

    // A record of `key`, made from `args` as an ElementRecord.
    template <typename... Args>
    NodeMapEntry(const NodeKey& key, std::in_place_t, Args&&... args)
        : first(second.key), second(std::forward<Args>(args)...) {
        if (!(second.key == key))
            second.key = key;
    }
    NodeMapEntry(const NodeKey& key, const ElementRecord& record) : NodeMapEntry(key, std::in_place, record) {}
    NodeMapEntry(const NodeMapEntry& other) : first(second.key), second(other.second) {}
    NodeMapEntry& operator=(const NodeMapEntry&) = delete;
};

// Orders entries and keys alike, by nodeKeyLess.
struct NodeEntryLess {
    using is_transparent = void;
    static const NodeKey& keyOf(const NodeKey& key) { return key; }
    static const NodeKey& keyOf(const NodeMapEntry& entry) { return entry.first; }
    template <typename A, typename B> bool operator()(const A& a, const B& b) const {
        return nodeKeyLess(keyOf(a), keyOf(b));
    }
};

// Node records ordered by key, with the lookups of a map from key to record.
class NodeMap : public std::set<NodeMapEntry, NodeEntryLess> {
public:
    using Base = std::set<NodeMapEntry, NodeEntryLess>;
    using mapped_type = ElementRecord;
    using Base::erase;

    // A record made from `args` unless one of the key is present.
    template <typename... Args> std::pair<iterator, bool> try_emplace(const NodeKey& key, Args&&... args) {
        const iterator at = lower_bound(key);
        if (at != end() && !key_comp()(key, *at))
            return {at, false};
        return {emplace_hint(at, key, std::in_place, std::forward<Args>(args)...), true};
    }
    ElementRecord& at(const NodeKey& key) const {
        const iterator it = find(key);
        if (it == end())
            throw std::out_of_range("no node of the key");
        return it->second;
    }
    size_type erase(const NodeKey& key) {
        const iterator it = find(key);
        if (it == end())
            return 0;
        erase(it);
        return 1;
    }
};

// The nodes and links a tracked selection marked, so that those marks alone
// can be cleared again without a pass over the whole graph. Once sealed
// (CNetworkGraph::SealMarks), it also says that they were then the only
// marks of the graph and of its additional schemes' graphs.
struct MarkTrail {
    std::vector<ElementRecord*> nodes;
    std::vector<SectionLink*> links;
    const CNetworkGraph* graph = nullptr;
    std::vector<const CNetworkGraph*> additional; // the graph's additional graphs when sealed
    std::uint64_t stamp = 0;
    bool sealed = false;
    bool empty() const { return nodes.empty() && links.empty(); }
};

// Told of the graph's own changes: an addition after it is made, a removal
// before it is made (the pointer still valid), and anything the graph cannot
// describe (positions changed directly, a key changed, the graph cleared)
// as an invalidation. `destroyed`: the graph is going; forget it.
class GraphListener {
public:
    virtual ~GraphListener() = default;
    virtual void nodeAdded(ElementRecord& node) = 0;
    virtual void nodeRemoving(ElementRecord& node) = 0;
    virtual void linkAdded(SectionLink& link) = 0;
    virtual void linkRemoving(SectionLink& link) = 0;
    virtual void graphInvalidated(bool destroyed) = 0;
};

class CNetworkGraph {
public:
    using NodeMap = model::NodeMap;

    explicit CNetworkGraph(CSchemeModel* owner = nullptr);
    virtual ~CNetworkGraph();
    CNetworkGraph(const CNetworkGraph&) = delete;
    CNetworkGraph& operator=(const CNetworkGraph&) = delete;

    // Frees every link and removes every node.
    void Clear();
    // Listeners are told of changes until removed or the graph is destroyed.
    void addListener(GraphListener* listener);
    void removeListener(GraphListener* listener);
    NodeMap& nodes() { return nodes_; }
    const NodeMap& nodes() const { return nodes_; }
    std::size_t linkTotal() const { return links_.size(); }
    CSchemeModel* owner() const { return owner_; }

    // Nodes ------------------------------------------------------------------

    // Stores a copy unless a node with the key is present; returns the stored
    // record (new or present) with its graph set.
    ElementRecord* InsertNode(const ElementRecord& record);
    // Stores a new record of the key unless one with the key is present;
    // returns it, or null when the key was present (that record unchanged).
    ElementRecord* InsertNewNode(const NodeKey& key);
    // Moves the records of `batch` into the graph, each keeping its address,
    // and tells of them in the order of `records`, which lists every record
    // of `batch` once, with `hashes` their nodeKeyHash. A record whose key is
    // present here stays in `batch`. taken[i]: records[i] moved.
    void AdoptNodes(NodeMap& batch, std::span<ElementRecord* const> records,
                    std::span<const std::uint64_t> hashes, std::vector<char>& taken);
    // The same for the records of several batches with no key twice among
    // them but the records not taken, `records` listing them all.
    void AdoptNodes(std::span<NodeMap* const> batches, std::span<ElementRecord* const> records,
                    std::span<const std::uint64_t> hashes, std::vector<char>& taken);
    ElementRecord* GetOrAddNode(const ElementRecord& record) { return InsertNode(record); }
    ElementRecord* FindNode(const NodeKey& key);
    ElementRecord* FindNode(const ElementRecord* record) { return record ? FindNode(record->key) : nullptr; }
    // The key itself; for a blank kind then "П", then "О"; for "П" or "О" then blank.
    ElementRecord* FindNodeAnyPipe(const NodeKey& key);
    // The same for makeNodeKey(kod, uzel, kind), without making the key.
    ElementRecord* FindNodeAnyPipe(std::string_view kod, std::string_view uzel, char32_t kind);
    // Brings toward the cache what that look-up reads first: the key index's
    // slot, or with `record` the record the slot names. For look-ups in batches.
    void PrefetchNodeAnyPipe(std::string_view kod, std::string_view uzel, char32_t kind, bool record) const;
    ElementRecord* FindNodeByKeyText(std::string_view kod, std::string_view uzel);
    // Here, then in the graph of each additional scheme of the owner.
    ElementRecord* FindNodeByKeyTextAll(std::string_view kod, std::string_view uzel);
    ElementRecord* FindNodeAll(const NodeKey& key);
    // Blank kind: the node itself; "П": its "О" twin; any other: its "П" twin.
    ElementRecord* FindTwinNode(const NodeKey& key);
    // Blank kind: the node itself; otherwise the node of that code, name and `kind`.
    ElementRecord* FindTwinNodeFor(const NodeKey& key, char32_t kind);
    // Removes the node, freeing links still hanging on it.
    void RemoveNode(const NodeKey& key);
    // Moves a node, keeping the spatial index in step.
    void SetNodePosition(ElementRecord* node, double x, double y);
    // Replaces a link's intermediate points, keeping the spatial index in step.
    void SetLinkPoints(SectionLink* link, const std::vector<dbaccess::MapPoint>& points);
    // Moves the node to a new key, its links following it. Nothing when the new
    // key is taken or the old one missing; returns the stored record or null.
    ElementRecord* RekeyNode(const NodeKey& oldKey, const NodeKey& newKey);
    // First node in key order whose name is `name`; null for an empty text.
    ElementRecord* FindByName(std::string_view name);
    ElementRecord* FindByNameAll(std::string_view name);
    // FindByNameAll's answer for every non-empty name at once (the views are
    // the nodes' names: valid while no node or name changes).
    std::unordered_map<std::string_view, ElementRecord*> NodesByNameAll();
    int CountPlacedNodes() const;
    // A node at (0, 0), which has no position yet. Kept from the last walk
    // until a node is added, removed or moved (SetNodePosition), or the
    // spatial index is invalidated after positions were written directly.
    bool AnyUnplaced() const;
    bool GetFlag() const { return hasEnclosingLinks_ != 0; }
    void SetFlag() { hasEnclosingLinks_ = 1; }

    // Links ------------------------------------------------------------------

    static LinkRef findLink(const ElementRecord* a, const ElementRecord* b);
    static LinkRef findLinkByPolyline(const ElementRecord* a, const ElementRecord* b,
                                      const dbaccess::MapShape& shape);
    // On pipe "П" (supply row set) or "О" (return row set); index -1 any.
    static LinkRef FindSectionLink(const ElementRecord* a, const ElementRecord* b, char32_t pipe,
                                   int elementIndex);
    static LinkRef FindLinkOfKind(const ElementRecord* a, const ElementRecord* b, int elementIndex);
    // As FindSectionLink, with the pipe's result slot free and the length and
    // diameter (0 = any) equal to those of either pipe.
    static LinkRef FindLinkForResult(const ElementRecord* a, const ElementRecord* b, char32_t pipe,
                                     double length, double diameter, int elementIndex);
    // The first link from a to b when it has the shape's points and forceNew is
    // false; otherwise a new link a→b with the shape. Null when either node is
    // not in this graph, or when a and b are one node (a link never joins a
    // node to itself).
    SectionLink* GetOrAddLink(const ElementRecord* a, const ElementRecord* b, const dbaccess::MapShape& shape,
                              bool forceNew);
    // GetOrAddLink for records that are known to be stored in this graph (as
    // the lookups return them), without looking them up again.
    SectionLink* GetOrAddLinkOfStored(ElementRecord* a, ElementRecord* b, const dbaccess::MapShape& shape,
                                      bool forceNew);
    // As GetOrAddLink, returning any existing link a→b unless forceNew.
    SectionLink* GetOrAddLinkFrom(const ElementRecord* a, const ElementRecord* b, const SectionLink& source,
                                  bool forceNew);
    void unlinkAndFreeLink(LinkRef ref);
    // Replaces the link by one from its end B to its end A with the kept rows,
    // flows, marks and reversed points; returns the new link.
    SectionLink* ReverseLink(SectionLink* link);
    static int linkCount(const ElementRecord* node);
    static bool hasSelectedLink(const ElementRecord* node);
    // The link's points running away from the reference's node.
    static dbaccess::MapShape linkShapeFrom(LinkRef ref);
    // Distance to the line from the node through the points to the other end.
    static double linkDistance(LinkRef ref, double x, double y);
    static DRect linkBounds(LinkRef ref);

    // Hit tests --------------------------------------------------------------

    // The nearest node closer than the tolerance (at least 2.0); equal
    // distances: the first in key order.
    ElementRecord* NearestNode(double x, double y, double tolerance);
    // Only fixed-head nodes, in this graph when its flag is set, then in each
    // flagged additional scheme.
    ElementRecord* NearestNodeAll(double x, double y, double tolerance);
    // The first link, in key order of its end A and then in A's list order,
    // that passes near the point; only links whose two ends have x and y
    // non-zero. Returned as the end-A entry; empty when none.
    LinkRef LinkNearPoint(double x, double y, double tolerance);
    // Segment by segment from end A through the points to end B, each end cut
    // to an integer toward zero.
    bool linkPassesNear(const SectionLink* link, double x, double y, double tolerance);
    // Counts the segments tested by the last linkPassesNear of a link with
    // intermediate points (0 otherwise).
    int lastSegmentIndex() const { return lastSegmentIndex_; }
    // The same answers by walking every node in key order (the reference the
    // index is checked against).
    ElementRecord* NearestNodeByScan(double x, double y, double tolerance);
    LinkRef LinkNearPointByScan(double x, double y, double tolerance);
    // Drops the spatial index; the next hit test builds it again.
    void InvalidateSpatialIndex();
    // First node in key order of the class whose position lies inside the area.
    ElementRecord* FindNodeInShape(int nodeClass, const dbaccess::MapShape& shape);
    DRect Bounds() const;
    // Widens `r` as Bounds() does for one node: its point (x not 0) and the
    // paths of the links that start at it.
    static void WidenBounds(DRect& r, const ElementRecord& node);

    // Marks and paths --------------------------------------------------------

    void ResetLevels();
    // Clears levels, node and link selections and both record lists; true when
    // anything had been selected. A graph left clear (by the last pass or
    // Clear) with no mark set anywhere since is not walked again.
    bool ClearMarks();
    bool ClearMarksAll();
    // Kept from the last walk (with a selected node found then) while no mark
    // is set and no node removed anywhere, and that node stays selected.
    bool AnySelected() const;
    // The same for the links.
    bool AnyLinkSelected() const;
    bool AnySelectedAll();
    void LabelLevels(ElementRecord* start, const ElementRecord* target);
    void LabelLevels2(ElementRecord* start, const ElementRecord* target);
    void LabelUntil(ElementRecord* start, const ElementRecord* target, char32_t pipe);
    void MarkPathBack(ElementRecord* start, ElementRecord* target);
    void SelectPath(ElementRecord* a, ElementRecord* b);
    void SelectPathBetween(ElementRecord* a, ElementRecord* b, char32_t pipe);
    // The nodes SelectPath marks from a to b, listed from b back to a, found
    // with levels of its own: the search stops on reaching b and writes no
    // level. From a node to itself: the node alone.
    static std::vector<ElementRecord*> ShortestPath(ElementRecord* a, ElementRecord* b);
    // SelectPath's node and link marks and path records, without its passes
    // over the whole graph: the levels stay as they were, and every node and
    // link it marks goes into the trail.
    void SelectPathTracked(ElementRecord* a, ElementRecord* b, MarkTrail& trail);
    // Clears the selection of the trail's nodes and links and both record
    // lists, and empties the trail; levels and other marks stay. True when
    // any of them had been selected.
    bool ClearMarks(MarkTrail& trail);
    // ClearMarksAll's marks and answer. When the trail was sealed on this graph
    // and no mark was set, no node or link removed, anywhere, and no additional
    // graph came or went since, only the trail's nodes and links and the
    // record lists are touched; otherwise the whole pass runs. Empties the
    // trail; select through it and seal it again to keep the shortcut.
    bool ClearMarksAll(MarkTrail& trail);
    // Notes that the trail's nodes and links are now the only marks of this
    // graph and its additional graphs, and that no level is set: the caller
    // cleared with ClearMarksAll (either form) and marked only through the trail.
    void SealMarks(MarkTrail& trail);
    void SelectReachable(ElementRecord* start);
    void SelectFragment(ElementRecord* a, ElementRecord* b);
    void HydrostaticZoneWalk(ElementRecord* start, const ElementRecord* target, double tolerance);
    ElementRecord* FindNearestWithRow(ElementRecord* record);

    std::vector<ElementRecord> pathRecords;   // copies of the last selected path(s), in order
    std::vector<ElementRecord> pickedRecords; // appended by callers (the path tool)

private:
    // FindNodeAnyPipe of a code and name already fitted to their widths.
    ElementRecord* FindFitNodeAnyPipe(std::string_view kod, std::string_view uzel, char32_t kind);
    SectionLink* NewLink(ElementRecord* a, ElementRecord* b);
    NetworkSpatialIndex& SpatialIndex();
    // Takes an object out of the index; an index out of step is dropped.
    void IndexErase(ElementRecord* node);
    void IndexErase(SectionLink* link);
    template <typename Visit> void ForEachAdditionalGraph(Visit&& visit);
    // Puts an object into the index and tells the listeners.
    void IndexInsert(ElementRecord* node);
    void IndexInsert(SectionLink* link);
    void NotifyInvalidated(bool destroyed);

    NodeMap nodes_;
    NodeHashIndex keyIndex_; // the records of nodes_ by key
    std::vector<std::unique_ptr<SectionLink>> links_; // each at its graphSlot
    CSchemeModel* owner_ = nullptr;
    std::uint8_t hasEnclosingLinks_ = 0;
    int lastSegmentIndex_ = 0;
    std::unique_ptr<NetworkSpatialIndex> spatialIndex_;
    std::vector<GraphListener*> listeners_;
    // Every level and selection was clear when markStamp() returned clearStamp_.
    bool marksClear_ = false;
    std::uint64_t clearStamp_ = 0;
    // AnyUnplaced's answer: -1 unknown.
    mutable std::int8_t unplaced_ = -1;
    // A walk for a selection mark: the stamp taken before it and the mark it found set.
    struct KeptSelection {
        bool known = false;
        std::uint64_t stamp = 0;
        const MarkFlag* witness = nullptr;
    };
    mutable KeptSelection nodeSelection_;
    mutable KeptSelection linkSelection_;
};

} // namespace pelta::model
