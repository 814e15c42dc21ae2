/*
 * Holds one network as node records in key order and links threaded into the lists of both their
 * ends, and answers lookups, edits, hit tests and path marking on it. A hash index beside the node
 * map finds records by key, and the vector of links owns the link objects. Edits through these
 * methods take an object out of the spatial index and tell the listeners before it changes, then
 * put it back afterwards. The spatial index is built by the first hit test that asks for it. Path
 * methods write hop levels into the records and then walk back along them, so the levels have to
 * be reset first.
 */
#include "model/networkgraph.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>

#include "gis/core/segmentgeometry.h"
#include "model/networkspatialindex.h"
#include "model/schememodel.h"

namespace pelta::model {

namespace {

// Starting value of the best distance in the nearest-node tests, and so their ceiling too: a node
// this far away or farther is not picked, however large the tolerance.
constexpr double kNoDistance = 2147483647.0;

// Zero on either axis counts as not set, so a node at (0, 50) fails here. AnyUnplaced is narrower:
// there a node is unplaced when both coordinates are zero.
bool bothCoordinatesSet(const ElementRecord* node) {
    return node->position.x != 0.0 && node->position.y != 0.0;
}

// The pipe letter's row of a link: "П" its supply row, "О" its return row.
bool liesOnPipe(const SectionLink* link, char32_t pipe) {
    // A row number of -1 means the link has no row on that pipe. A letter that is neither of these
    // two, such as the common pipe, matches no link, so FindSectionLink and FindLinkForResult come
    // back empty for it.
    if (pipe == kSupplyPipe)
        return link->supplyRow != -1;
    if (pipe == kReturnPipe)
        return link->returnRow != -1;
    return false;
}

// The pick radius of the nearest-node test: the tolerance, at least 2.0.
double nodePickLimit(double tolerance) {
    // A tolerance of 0.5 gives 2.0 and one of 7 gives 7. A NaN fails the comparison and passes
    // through, which is why NearestNode checks the result for being finite.
    return tolerance < 2.0 ? 2.0 : tolerance;
}

// Widens a rectangle to hold a point.
void widen(DRect& r, double x, double y) {
    r.left = std::min(r.left, x);
    r.top = std::min(r.top, y);
    r.right = std::max(r.right, x);
    r.bottom = std::max(r.bottom, y);
}

// The shape's kind is not copied: the target keeps the one it was made with.
void copyShapeInto(dbaccess::MapShape& target, const dbaccess::MapShape& source) {
    target.points = source.points;
    target.label = source.label;
    target.attribute = source.attribute;
    target.colour = source.colour;
    target.colourFlag = source.colourFlag;
}

} // namespace

// Index of the first point of `a` that `b` lacks or has with other coordinates; the comparison is
// exact, without a tolerance. When `a` is the beginning of `b` the answer is a.size(): two points
// against the same two and a third give 2.
std::size_t pointsMismatch(const std::vector<dbaccess::MapPoint>& a,
                           const std::vector<dbaccess::MapPoint>& b) {
    std::size_t i = 0;
    for (; i < a.size(); ++i)
        if (i >= b.size() || a[i].x != b[i].x || a[i].y != b[i].y)
            return i;
    return i;
}

// The sizes are compared because pointsMismatch alone cannot tell equal lists from `a` being the
// shorter beginning of `b`. Two empty lists are the same, so two links without bends match.
bool samePoints(const std::vector<dbaccess::MapPoint>& a, const std::vector<dbaccess::MapPoint>& b) {
    return a.size() == b.size() && pointsMismatch(a, b) == a.size();
}

CNetworkGraph::CNetworkGraph(CSchemeModel* owner) : owner_(owner) {}

// Listeners are called twice: by Clear as for an ordinary reset, then with `destroyed` set, after
// which the listener list is emptied and they must not use the graph again.
CNetworkGraph::~CNetworkGraph() {
    Clear();
    NotifyInvalidated(true);
    pathRecords.clear();
    pickedRecords.clear();
}

// Calls `visit` on the graphs of the owner's additional schemes until it returns true. Schemes
// without a graph are passed over, and so is this graph itself, which matters when the call comes
// from a graph that is one of the additional ones.
template <typename Visit> void CNetworkGraph::ForEachAdditionalGraph(Visit&& visit) {
    if (!owner_)
        return;
    for (auto& [name, scheme] : owner_->additionalSchemes) {
        if (scheme && scheme->graph && scheme->graph != this)
            if (visit(*scheme->graph))
                return;
    }
}

void CNetworkGraph::Clear() {
    NotifyInvalidated(false);
    // Moves the mark stamp on. AnySelected and AnyLinkSelected keep pointers to flags inside the
    // records and links freed below, and with an older stamp they walk again instead of reading
    // through them.
    noteMarksChanged();
    for (auto& [key, node] : nodes_)
        node.links = {};
    // The node lists were emptied just before, so no record refers to a link while the links are
    // freed. The key index goes before the map for the same reason: it points at the map's
    // records.
    links_.clear();
    keyIndex_.clear();
    nodes_.clear();
    spatialIndex_.reset();
    // Three states: -1 not known, 0 no node at (0, 0), 1 at least one there. An empty graph has
    // none; AnyUnplaced settles -1 by a scan.
    unplaced_ = 0;
    // Nodes added from here on come without marks unless one is noted.
    clearStamp_ = markStamp();
    marksClear_ = true;
}

// Nodes ------------------------------------------------------------------------

ElementRecord* CNetworkGraph::InsertNode(const ElementRecord& record) {
    // A key already present wins: the fields of `record` are dropped and the caller gets the
    // stored node. InsertNewNode answers the same case with null.
    if (ElementRecord* present = keyIndex_.find(record.key)) {
        present->graph = this;
        return present;
    }
    ElementRecord* stored = &nodes_.try_emplace(record.key, record).first->second;
    stored->graph = this;
    // Its position may still be written after (the loader does).
    unplaced_ = -1;
    // The key index and the link ends keep the address of the stored record, so they depend on the
    // map leaving an entry in place while others come and go.
    keyIndex_.add(stored);
    IndexInsert(stored);
    return stored;
}

ElementRecord* CNetworkGraph::InsertNewNode(const NodeKey& key) {
    if (keyIndex_.find(key))
        return nullptr;
    ElementRecord* stored = &nodes_.try_emplace(key, key).first->second;
    stored->graph = this;
    unplaced_ = -1;
    keyIndex_.add(stored);
    IndexInsert(stored);
    return stored;
}

void CNetworkGraph::AdoptNodes(NodeMap& batch, std::span<ElementRecord* const> records,
                               std::span<const std::uint64_t> hashes, std::vector<char>& taken) {
    NodeMap* const batches[] = {&batch};
    AdoptNodes(batches, records, hashes, taken);
}

// Moves the batches' nodes into this graph without copying the records. `hashes[i]` must be the
// key hash of `records[i]`, and `records` must list all entries of the batches, since the merge
// below moves an entry whenever it is not in `kept`. Afterwards `taken[i]` is 1 for a record that
// moved; one with 0 stays in its batch, because its key was here already or came earlier in
// `records`.
void CNetworkGraph::AdoptNodes(std::span<NodeMap* const> batches, std::span<ElementRecord* const> records,
                               std::span<const std::uint64_t> hashes, std::vector<char>& taken) {
    taken.assign(records.size(), 0);
    keyIndex_.reserve(nodes_.size() + records.size());
    std::vector<const ElementRecord*> kept; // keys present here
    for (std::size_t i = 0; i < records.size(); ++i) {
        const NodeKey& key = records[i]->key;
        if (keyIndex_.find(key.kod, key.uzel, key.kind, hashes[i])) {
            kept.push_back(records[i]);
            continue;
        }
        // The address goes into the index while the record still lies in its batch. Extracting and
        // inserting a map handle moves the entry without moving the record, so the address still
        // holds afterwards.
        keyIndex_.add(records[i], hashes[i]);
        taken[i] = 1;
    }
    // Sorted by address, not by key, for the binary search by address in the merge.
    std::sort(kept.begin(), kept.end());
    // The batches and the map in key order: batches as large as a fraction of
    // the graph are merged in one walk, each record going in just before the
    // first greater key, the batches' least key first.
    std::size_t count = 0;
    for (const NodeMap* batch : batches)
        count += batch->size();
    // With 1600 nodes here, 100 incoming ones make 1600 and choose the walk, while 99 make 1584
    // and are inserted one by one with a search each. An empty graph takes the walk.
    const bool walk = count * 16 >= nodes_.size();
    std::vector<NodeMap::iterator> heads;
    for (NodeMap* batch : batches)
        heads.push_back(batch->begin());
    const auto less = nodes_.key_comp();
    auto at = nodes_.begin();
    for (;;) {
        // The value batches.size() stands for "no head found" and ends the merge once all batches
        // are used up.
        std::size_t least = batches.size();
        for (std::size_t b = 0; b < batches.size(); ++b)
            if (heads[b] != batches[b]->end() &&
                (least == batches.size() || less(heads[b]->first, heads[least]->first)))
                least = b;
        if (least == batches.size())
            break;
        // The head steps on before the entry is extracted, because extracting makes the iterator
        // to that entry unusable.
        const auto it = heads[least]++;
        if (std::binary_search(kept.begin(), kept.end(), &it->second))
            continue;
        auto handle = batches[least]->extract(it);
        if (walk) {
            // Keys come out of the merge in rising order, so `at` moves forward and does not
            // return: the whole merge passes over the graph's nodes once.
            while (at != nodes_.end() && less(at->first, handle.value().first))
                ++at;
            nodes_.insert(at, std::move(handle));
        } else {
            nodes_.insert(std::move(handle));
        }
    }
    // A separate pass, so that listeners hear of the new nodes when all of them are already in the
    // map.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!taken[i])
            continue;
        records[i]->graph = this;
        unplaced_ = -1;
        IndexInsert(records[i]);
    }
}

ElementRecord* CNetworkGraph::FindNode(const NodeKey& key) {
    return keyIndex_.find(key);
}

ElementRecord* CNetworkGraph::FindNodeAnyPipe(const NodeKey& key) {
    return FindFitNodeAnyPipe(key.kod, key.uzel, key.kind);
}

ElementRecord* CNetworkGraph::FindNodeAnyPipe(std::string_view kod, std::string_view uzel, char32_t kind) {
    // FindFitNodeAnyPipe hashes and compares the texts as they come, so raw texts go through
    // fitKeyText first. A kind of 0 is read as the common pipe.
    return FindFitNodeAnyPipe(fitKeyText(kod, kKodChars), fitKeyText(uzel, kUzelChars),
                              kind == 0 ? kCommonPipe : kind);
}

void CNetworkGraph::PrefetchNodeAnyPipe(std::string_view kod, std::string_view uzel, char32_t kind,
                                        bool record) const {
    // Must prepare the texts and the kind exactly as FindNodeAnyPipe does, or the prefetched place
    // is not the one the lookup reads. It covers the first pipe tried, not the fallbacks.
    kod = fitKeyText(kod, kKodChars);
    uzel = fitKeyText(uzel, kUzelChars);
    keyIndex_.prefetch(nodeKeyHashOfKind(nodeKeyTextHash(kod, uzel), kind == 0 ? kCommonPipe : kind), record);
}

ElementRecord* CNetworkGraph::FindFitNodeAnyPipe(std::string_view kod, std::string_view uzel, char32_t kind) {
    // One hash of the code and name serves every pipe tried.
    const std::uint64_t textHash = nodeKeyTextHash(kod, uzel);
    auto findOn = [&](char32_t on) { return keyIndex_.find(kod, uzel, on, nodeKeyHashOfKind(textHash, on)); };
    if (ElementRecord* found = findOn(kind))
        return found;
    // A common key falls back to the supply record, then to the return one. A supply or return key
    // falls back to the common record but not to the opposite pipe, for which there is
    // FindTwinNode.
    if (kind == kCommonPipe) {
        if (ElementRecord* found = findOn(kSupplyPipe))
            return found;
        return findOn(kReturnPipe);
    }
    if (kind == kSupplyPipe || kind == kReturnPipe)
        return findOn(kCommonPipe);
    return nullptr;
}

ElementRecord* CNetworkGraph::FindNodeByKeyText(std::string_view kod, std::string_view uzel) {
    return FindNodeAnyPipe(makeNodeKey(kod, uzel, kCommonPipe));
}

// This graph has priority; the additional ones are asked when it has no match. The visitor assigns
// `found` and returns true at the first hit, which ends the walk.
ElementRecord* CNetworkGraph::FindNodeByKeyTextAll(std::string_view kod, std::string_view uzel) {
    ElementRecord* found = FindNodeByKeyText(kod, uzel);
    if (!found)
        ForEachAdditionalGraph(
            [&](CNetworkGraph& g) { return (found = g.FindNodeByKeyText(kod, uzel)) != nullptr; });
    return found;
}

ElementRecord* CNetworkGraph::FindNodeAll(const NodeKey& key) {
    ElementRecord* found = FindNode(key);
    if (!found)
        ForEachAdditionalGraph([&](CNetworkGraph& g) { return (found = g.FindNode(key)) != nullptr; });
    return found;
}

// Swaps supply and return and needs an exact match on the other pipe. A common key is its own
// twin, so the node itself comes back.
ElementRecord* CNetworkGraph::FindTwinNode(const NodeKey& key) {
    if (key.kind == kCommonPipe)
        return FindNode(key);
    NodeKey twin = key;
    twin.kind = key.kind == kSupplyPipe ? kReturnPipe : kSupplyPipe;
    return FindNode(twin);
}

// The caller names the pipe to look on; for a common key `kind` is ignored.
ElementRecord* CNetworkGraph::FindTwinNodeFor(const NodeKey& key, char32_t kind) {
    if (key.kind == kCommonPipe)
        return FindNode(key);
    NodeKey twin = key;
    twin.kind = kind;
    return FindNode(twin);
}

void CNetworkGraph::RemoveNode(const NodeKey& key) {
    auto it = nodes_.find(key);
    if (it == nodes_.end())
        return;
    // A link left on a removed node would point at freed memory.
    while (it->second.links)
        unlinkAndFreeLink(it->second.links);
    // Listeners and the spatial index are told while the record still has its key and position.
    // The key index lets go of it before the map frees it.
    IndexErase(&it->second);
    noteMarksChanged();
    // The removed node may have been the last one at (0, 0), so a known "yes" becomes "not known".
    // A known "no" stays true after a removal.
    if (unplaced_ == 1)
        unplaced_ = -1;
    keyIndex_.remove(&it->second);
    nodes_.erase(it);
}

void CNetworkGraph::SetNodePosition(ElementRecord* node, double x, double y) {
    if (!node)
        return;
    // The links come out together with the node, because their outer segments run to its position.
    // All of them must leave under the old coordinates and return under the new ones.
    IndexErase(node);
    for (LinkRef ref : linksOf(node))
        IndexErase(ref.link);
    const bool wasUnplaced = node->position.x == 0 && node->position.y == 0;
    node->position.x = x;
    node->position.y = y;
    // A node at (0, 0) settles the answer if it belongs to this graph; a node of another graph
    // says nothing about it. Moving a node from (0, 0) to (5, 7) turns 1 into -1, since others may
    // still be there.
    if (x == 0 && y == 0)
        unplaced_ = node->graph == this ? 1 : -1;
    else if (wasUnplaced && unplaced_ == 1)
        unplaced_ = -1;
    IndexInsert(node);
    for (LinkRef ref : linksOf(node))
        IndexInsert(ref.link);
}

// `points` are the bends between the ends. The end positions are not part of the shape: hit tests
// and distances add them from the nodes.
void CNetworkGraph::SetLinkPoints(SectionLink* link, const std::vector<dbaccess::MapPoint>& points) {
    if (!link)
        return;
    IndexErase(link);
    link->shape.points = points;
    IndexInsert(link);
}

ElementRecord* CNetworkGraph::RekeyNode(const NodeKey& oldKey, const NodeKey& newKey) {
    auto old = nodes_.find(oldKey);
    // A new key that is already taken is refused, and that includes the old key itself.
    if (old == nodes_.end() || keyIndex_.find(newKey) != nullptr)
        return nullptr;
    // Listeners rebuild: the node's place in key order changed.
    NotifyInvalidated(false);
    // The entry is copied under the new key. The copy takes over the head of the link list, so
    // until the old entry is erased both records lead to the same links.
    ElementRecord moved = old->second;
    moved.key = newKey;
    auto [it, inserted] = nodes_.emplace(newKey, moved);
    ElementRecord* stored = &it->second;
    stored->graph = this;
    keyIndex_.remove(&old->second);
    keyIndex_.add(stored);
    // The index holds each link's end A: the links are taken out before their
    // ends change and put back after (the listeners rebuild anyway).
    if (spatialIndex_)
        for (LinkRef ref : linksOf(stored))
            if (!spatialIndex_->eraseLink(ref.link)) {
                // One link the index could not find drops the whole index; the remaining links
                // need no erasing then, and the next hit test builds it anew.
                spatialIndex_.reset();
                break;
            }
    // The links still point at the old record. This must happen before it is erased, or their ends
    // would refer to freed memory. For the same reason callers have to go on with the returned
    // pointer and not with one they held before.
    for (LinkRef ref : linksOf(stored))
        ref.link->end[ref.end] = stored;
    if (spatialIndex_)
        for (LinkRef ref : linksOf(stored))
            spatialIndex_->insertLink(ref.link);
    IndexErase(&old->second);
    IndexInsert(stored);
    noteMarksChanged();
    nodes_.erase(old);
    return stored;
}

ElementRecord* CNetworkGraph::FindByName(std::string_view name) {
    // Unnamed nodes have an empty name, so an empty request would match the first of them. With
    // duplicate names the first node in key order is returned.
    if (name.empty())
        return nullptr;
    for (auto& [key, node] : nodes_)
        if (node.name == name)
            return &node;
    return nullptr;
}

ElementRecord* CNetworkGraph::FindByNameAll(std::string_view name) {
    ElementRecord* found = FindByName(name);
    if (!found)
        ForEachAdditionalGraph([&](CNetworkGraph& g) { return (found = g.FindByName(name)) != nullptr; });
    return found;
}

// The keys are views into the records' own names: the index holds good while those nodes exist and
// keep their names. This graph is added first and emplace does not overwrite, so a name found in
// several graphs gives the same node as FindByNameAll.
std::unordered_map<std::string_view, ElementRecord*> CNetworkGraph::NodesByNameAll() {
    std::unordered_map<std::string_view, ElementRecord*> index;
    auto add = [&](CNetworkGraph& g) {
        for (auto& [key, node] : g.nodes_)
            if (!node.name.empty())
                index.emplace(node.name, &node); // the first in key order stays
        return false;
    };
    add(*this);
    ForEachAdditionalGraph(add);
    return index;
}

bool CNetworkGraph::AnyUnplaced() const {
    if (unplaced_ < 0) {
        unplaced_ = 0;
        for (const auto& [key, node] : nodes_)
            if (node.position.x == 0 && node.position.y == 0) {
                unplaced_ = 1;
                break;
            }
    }
    return unplaced_ == 1;
}

int CNetworkGraph::CountPlacedNodes() const {
    int count = 0;
    // The test reads x alone: a node at (50, 0) is counted, one at (0, 50) is not.
    for (const auto& [key, node] : nodes_)
        if (node.position.x != 0.0)
            ++count;
    return count;
}

// Links ------------------------------------------------------------------------

LinkRef CNetworkGraph::findLink(const ElementRecord* a, const ElementRecord* b) {
    // Finds the link whichever way it was stored: the `end` of the result is 0 when it runs from
    // `a` to `b` and 1 when it runs back. NewLink puts links at the head of the list, so of
    // several parallel ones the last added is returned.
    if (!a || !b)
        return {};
    for (LinkRef ref : linksOf(a))
        if (ref.other() == b)
            return ref;
    return {};
}

LinkRef CNetworkGraph::findLinkByPolyline(const ElementRecord* a, const ElementRecord* b,
                                          const dbaccess::MapShape& shape) {
    if (!a || !b)
        return {};
    // The points are compared in stored order, also when the link runs from `b` to `a`.
    for (LinkRef ref : linksOf(a))
        if (ref.other() == b && samePoints(ref.link->shape.points, shape.points))
            return ref;
    return {};
}

LinkRef CNetworkGraph::FindSectionLink(const ElementRecord* a, const ElementRecord* b, char32_t pipe,
                                       int elementIndex) {
    if (!a || !b)
        return {};
    // An elementIndex of -1 accepts links of any kind.
    for (LinkRef ref : linksOf(a))
        if (ref.other() == b && liesOnPipe(ref.link, pipe) &&
            (elementIndex == -1 || ref.link->elementIndex == elementIndex))
            return ref;
    return {};
}

LinkRef CNetworkGraph::FindLinkOfKind(const ElementRecord* a, const ElementRecord* b, int elementIndex) {
    if (!a || !b)
        return {};
    for (LinkRef ref : linksOf(a))
        if (ref.other() == b && (elementIndex == -1 || ref.link->elementIndex == elementIndex))
            return ref;
    return {};
}

// Finds the link a result row belongs to. Links that already have a result row on this pipe are
// passed over, so once the caller has written the row number, the next call goes on to the next
// parallel link.
LinkRef CNetworkGraph::FindLinkForResult(const ElementRecord* a, const ElementRecord* b, char32_t pipe,
                                         double length, double diameter, int elementIndex) {
    if (!a || !b)
        return {};
    for (LinkRef ref : linksOf(a)) {
        const SectionLink* link = ref.link;
        if (ref.other() != b || !liesOnPipe(link, pipe))
            continue;
        if (elementIndex != -1 && link->elementIndex != elementIndex)
            continue;
        // Other letters were turned away by liesOnPipe above, so what is not supply here is the
        // return pipe.
        const int slot = pipe == kSupplyPipe ? link->resultRowSupply : link->resultRowReturn;
        if (slot != -1)
            continue;
        // Zero means the value is not given. Otherwise it must equal the supply or the return
        // value exactly: with parallel links of 100 and 120, a length of 120 leaves the second.
        // The diameter works the same way.
        if (length != 0.0 && length != link->supplyData.dlina && length != link->returnData.dlina)
            continue;
        if (diameter != 0.0 && diameter != link->supplyData.diametr && diameter != link->returnData.diametr)
            continue;
        return ref;
    }
    return {};
}

// Makes the link, puts it at the head of both ends' lists and remembers its place in `links_` for
// quick removal. It does not call IndexInsert, since the shape is still empty; the caller fills
// the shape and does so then.
SectionLink* CNetworkGraph::NewLink(ElementRecord* a, ElementRecord* b) {
    auto owned = std::make_unique<SectionLink>();
    SectionLink* link = owned.get();
    link->end = {a, b};
    link->nextOf(0) = a->links;
    a->links = LinkRef{link, 0};
    link->nextOf(1) = b->links;
    b->links = LinkRef{link, 1};
    link->graphSlot = static_cast<std::uint32_t>(links_.size());
    links_.push_back(std::move(owned));
    return link;
}

SectionLink* CNetworkGraph::GetOrAddLink(const ElementRecord* a, const ElementRecord* b,
                                         const dbaccess::MapShape& shape, bool forceNew) {
    return GetOrAddLinkOfStored(FindNode(a), FindNode(b), shape, forceNew);
}

SectionLink* CNetworkGraph::GetOrAddLinkOfStored(ElementRecord* nodeA, ElementRecord* nodeB,
                                                 const dbaccess::MapShape& shape, bool forceNew) {
    // A link from a node to itself is refused. unlinkAndFreeLink leaves such a link where it is,
    // and the loop in RemoveNode, which runs until the list is empty, counts on there being none.
    if (!nodeA || !nodeB || nodeA == nodeB)
        return nullptr;
    if (!forceNew) {
        const LinkRef found = findLink(nodeA, nodeB);
        if (found && samePoints(found.link->shape.points, shape.points))
            return found.link;
    }
    SectionLink* link = NewLink(nodeA, nodeB);
    copyShapeInto(link->shape, shape);
    IndexInsert(link);
    return link;
}

SectionLink* CNetworkGraph::GetOrAddLinkFrom(const ElementRecord* a, const ElementRecord* b,
                                             const SectionLink& source, bool forceNew) {
    ElementRecord* nodeA = FindNode(a);
    ElementRecord* nodeB = FindNode(b);
    if (!nodeA || !nodeB || nodeA == nodeB)
        return nullptr;
    if (!forceNew) {
        // Here an existing link between the two nodes is enough, whatever its points;
        // GetOrAddLinkOfStored also compares the polyline. From `source` the shape alone is taken:
        // rows, element index and flows stay as a new link has them.
        if (const LinkRef found = findLink(nodeA, nodeB))
            return found.link;
    }
    SectionLink* link = NewLink(nodeA, nodeB);
    copyShapeInto(link->shape, source.shape);
    IndexInsert(link);
    return link;
}

// `ref` is taken by value on purpose of the callers: RemoveNode passes the head of the very list
// that is rewritten here.
void CNetworkGraph::unlinkAndFreeLink(LinkRef ref) {
    if (!ref)
        return;
    SectionLink* link = ref.link;
    if (link->end[0] == link->end[1])
        return;
    // Comes first, while the link still has its ends and shape for the index and the listeners to
    // read.
    IndexErase(link);
    for (std::uint8_t end = 0; end < 2; ++end) {
        // `slot` points at the reference leading to the current link, be it the list head or the
        // next field of the link before, so both cases are unlinked alike. In the list L3, L2, L1,
        // removing L2 writes L1 into the next field of L3.
        LinkRef* slot = &link->end[end]->links;
        while (*slot) {
            if (slot->link == link && slot->end == end) {
                *slot = link->nextOf(end);
                break;
            }
            slot = &slot->link->nextOf(slot->end);
        }
    }
    noteMarksChanged();
    // The last link takes the freed slot.
    const std::uint32_t slot = link->graphSlot;
    if (slot >= links_.size() || links_[slot].get() != link)
        return; // not this graph's
    // With five links and slot 1 freed, the link from slot 4 moves to slot 1 and its graphSlot
    // becomes 1; the pop then frees the removed link. The vector therefore does not keep the order
    // of adding.
    if (slot + 1 != links_.size()) {
        std::swap(links_[slot], links_.back());
        links_[slot]->graphSlot = slot;
    }
    links_.pop_back();
}

SectionLink* CNetworkGraph::ReverseLink(SectionLink* link) {
    if (!link)
        return nullptr;
    // Everything needed is copied out before the link is freed below. A field that is not in this
    // list comes out as in a new link. The pointer passed in is dead afterwards; callers continue
    // with the returned one.
    const SectionLink& old = *link;
    const int elementIndex = old.elementIndex;
    const int supplyRow = old.supplyRow;
    const int returnRow = old.returnRow;
    const int resultRowSupply = old.resultRowSupply;
    const int resultRowReturn = old.resultRowReturn;
    const std::uint8_t selected = old.selected;
    const std::int32_t branchNumber = old.branchNumber;
    const char32_t layingType = old.layingType;
    const double supplyFlow = old.supplyData.flow;
    const double returnFlow = old.returnData.flow;
    const dbaccess::MapShape shape = old.shape;
    ElementRecord* endA = old.end[0];
    ElementRecord* endB = old.end[1];
    unlinkAndFreeLink(LinkRef{link, 0});
    SectionLink* reversed = GetOrAddLink(endB, endA, shape, false);
    if (!reversed)
        return nullptr;
    reversed->elementIndex = elementIndex;
    reversed->supplyRow = supplyRow;
    reversed->returnRow = returnRow;
    reversed->resultRowSupply = resultRowSupply;
    reversed->resultRowReturn = resultRowReturn;
    reversed->selected = selected;
    reversed->branchNumber = branchNumber;
    reversed->layingType = layingType;
    reversed->supplyData.flow = supplyFlow;
    reversed->returnData.flow = returnFlow;
    // GetOrAddLink has already indexed the link with its points in the old order, so it is taken
    // out, turned and put back.
    IndexErase(reversed);
    reversed->shape.Reverse();
    IndexInsert(reversed);
    return reversed;
}

int CNetworkGraph::linkCount(const ElementRecord* node) {
    int count = 0;
    for ([[maybe_unused]] LinkRef ref : linksOf(node))
        ++count;
    return count;
}

bool CNetworkGraph::hasSelectedLink(const ElementRecord* node) {
    for (LinkRef ref : linksOf(node))
        if (ref.link->selected)
            return true;
    return false;
}

// A copy with the points running away from ref.node(): for end 1 they are reversed, and the stored
// shape stays as it is.
dbaccess::MapShape CNetworkGraph::linkShapeFrom(LinkRef ref) {
    if (!ref)
        return {};
    dbaccess::MapShape shape = ref.link->shape;
    if (ref.end == 1)
        shape.Reverse();
    return shape;
}

double CNetworkGraph::linkDistance(LinkRef ref, double x, double y) {
    // A distance so large that an empty reference loses against a real link in a comparison.
    if (!ref)
        return 1e30;
    dbaccess::MapShape line;
    line.kind = dbaccess::MapShape::Line;
    const ElementRecord* from = ref.node();
    // The shape holds just the bends, so the line is completed with both node positions; a link
    // without bends is measured as one straight segment.
    line.AddPoint(from->position.x, from->position.y);
    for (const dbaccess::MapPoint& p : linkShapeFrom(ref).points)
        line.points.push_back(p);
    line.AddPoint(ref.other()->position.x, ref.other()->position.y);
    return line.DistanceTo(x, y, dbaccess::MapShape::Line);
}

DRect CNetworkGraph::linkBounds(LinkRef ref) {
    DRect r = kEmptyBounds;
    if (!ref)
        return r;
    widen(r, ref.node()->position.x, ref.node()->position.y);
    widen(r, ref.other()->position.x, ref.other()->position.y);
    for (const dbaccess::MapPoint& p : ref.link->shape.points)
        widen(r, p.x, p.y);
    return r;
}

// Hit tests --------------------------------------------------------------------

NetworkSpatialIndex& CNetworkGraph::SpatialIndex() {
    // While no index exists, edits skip it, so loading a network costs nothing here; the first hit
    // test builds it from the whole graph.
    if (!spatialIndex_)
        spatialIndex_ = std::make_unique<NetworkSpatialIndex>(*this);
    return *spatialIndex_;
}

// Must be called before the node changes, so that listeners still see its old state. If the index
// does not find the node, it is dropped as a whole and built anew when next needed.
void CNetworkGraph::IndexErase(ElementRecord* node) {
    for (GraphListener* listener : listeners_)
        listener->nodeRemoving(*node);
    if (spatialIndex_ && !spatialIndex_->eraseNode(node))
        spatialIndex_.reset();
}

void CNetworkGraph::IndexErase(SectionLink* link) {
    for (GraphListener* listener : listeners_)
        listener->linkRemoving(*link);
    if (spatialIndex_ && !spatialIndex_->eraseLink(link))
        spatialIndex_.reset();
}

// The counterpart of IndexErase, called once the new state is complete. The index comes first, so
// a listener that makes a hit test already finds the node.
void CNetworkGraph::IndexInsert(ElementRecord* node) {
    if (spatialIndex_)
        spatialIndex_->insertNode(node);
    for (GraphListener* listener : listeners_)
        listener->nodeAdded(*node);
}

void CNetworkGraph::IndexInsert(SectionLink* link) {
    if (spatialIndex_)
        spatialIndex_->insertLink(link);
    for (GraphListener* listener : listeners_)
        listener->linkAdded(*link);
}

void CNetworkGraph::addListener(GraphListener* listener) {
    // Null and repeated listeners are ignored. The node and link notices loop over this list
    // directly, so a listener must not add or remove listeners while handling them;
    // NotifyInvalidated works on a copy and allows it.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void CNetworkGraph::removeListener(GraphListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void CNetworkGraph::NotifyInvalidated(bool destroyed) {
    // A copy: a listener told of the end removes itself.
    const std::vector<GraphListener*> listeners = listeners_;
    for (GraphListener* listener : listeners)
        listener->graphInvalidated(destroyed);
    if (destroyed)
        listeners_.clear();
}

void CNetworkGraph::InvalidateSpatialIndex() {
    NotifyInvalidated(false);
    // Coordinates may have been written straight into the records, past SetNodePosition, so the
    // answer about unplaced nodes is forgotten together with the index.
    unplaced_ = -1;
    spatialIndex_.reset();
}

ElementRecord* CNetworkGraph::NearestNodeByScan(double x, double y, double tolerance) {
    const double limit = nodePickLimit(tolerance);
    double best = kNoDistance;
    ElementRecord* candidate = nullptr;
    for (auto& [key, node] : nodes_) {
        const double distance = std::hypot(x - node.position.x, y - node.position.y);
        // Both comparisons are strict. With a tolerance of 1 the limit is 2.0: a node 1.5 away is
        // picked, one exactly 2.0 away is not. Of equally near nodes the first in key order stays.
        if (distance < best && distance < limit) {
            best = distance;
            candidate = &node;
        }
    }
    return candidate;
}

ElementRecord* CNetworkGraph::NearestNode(double x, double y, double tolerance) {
    const double limit = nodePickLimit(tolerance);
    // The index is asked for finite points and radii; other input gets its answer from the plain
    // scan.
    if (!std::isfinite(limit) || !std::isfinite(x) || !std::isfinite(y))
        return NearestNodeByScan(x, y, tolerance);
    // Kept between calls: a hit test on every mouse move allocates nothing.
    thread_local std::vector<NetworkSpatialIndex::NodeNear> candidates;
    const double radius = std::min(limit, kNoDistance);
    SpatialIndex().nodesNear(x, y, radius, candidates);
    // The exact test on the indexed positions, which are the records' own;
    // a record is read only to break a tie by key.
    double best = kNoDistance;
    ElementRecord* nearest = nullptr;
    for (const NetworkSpatialIndex::NodeNear& near : candidates) {
        const double distance = std::hypot(x - near.x, y - near.y);
        // Written as negated comparisons so that a distance that is NaN is dropped as well. What
        // passes is nearer than the best so far, equal to it, or the first.
        if (!(distance < limit) || !(distance < kNoDistance) || (nearest && distance > best))
            continue;
        // The candidates need not come in key order, so a tie goes to the lesser key, which is the
        // node the scan would have kept.
        if (distance < best || !nearest || nodeKeyLess(near.node->key, nearest->key)) {
            best = distance;
            nearest = near.node;
        }
    }
    return nearest;
}

// Looks for a node with a fixed head row, first here and then in the additional graphs, taking
// just the graphs whose GetFlag is set. The row is tested on the nearest node of a graph; if that
// node has none, the search goes on to the next graph.
ElementRecord* CNetworkGraph::NearestNodeAll(double x, double y, double tolerance) {
    auto fixedHeadNear = [&](CNetworkGraph& g) -> ElementRecord* {
        if (!g.GetFlag())
            return nullptr;
        ElementRecord* node = g.NearestNode(x, y, tolerance);
        return node && node->fixedHeadRow != -1 ? node : nullptr;
    };
    ElementRecord* found = fixedHeadNear(*this);
    if (!found)
        ForEachAdditionalGraph([&](CNetworkGraph& g) { return (found = fixedHeadNear(g)) != nullptr; });
    return found;
}

bool CNetworkGraph::linkPassesNear(const SectionLink* link, double x, double y, double tolerance) {
    // A second result beside the returned bool: the number of the segment that passed. A link
    // without bends leaves it at 0. With two bends the segments count 1, 2 and 3, the last one
    // running to end B.
    lastSegmentIndex_ = 0;
    if (!link)
        return false;
    const bool counts = !link->shape.points.empty();
    // The link's coordinates are cut to whole units before the test, 12.7 to 12 and -3.9 to -3,
    // while the tested point keeps its fraction.
    double previousX = std::trunc(link->end[0]->position.x);
    double previousY = std::trunc(link->end[0]->position.y);
    auto passes = [&](const dbaccess::MapPoint& p) {
        const double px = std::trunc(p.x);
        const double py = std::trunc(p.y);
        if (counts)
            ++lastSegmentIndex_;
        const bool near = gis::isPointNearSegment(previousX, previousY, px, py, x, y, tolerance);
        previousX = px;
        previousY = py;
        return near;
    };
    for (const dbaccess::MapPoint& p : link->shape.points)
        if (passes(p))
            return true;
    return passes(link->end[1]->position);
}

LinkRef CNetworkGraph::LinkNearPointByScan(double x, double y, double tolerance) {
    for (auto& [key, node] : nodes_) {
        // A link is tested from its end A, so once, and when both its ends have their coordinates
        // set. LinkNearPoint has to give the same answer as this order of nodes and lists.
        if (!bothCoordinatesSet(&node))
            continue;
        for (LinkRef ref : linksOf(&node))
            if (ref.end == 0 && bothCoordinatesSet(ref.other()) && linkPassesNear(ref.link, x, y, tolerance))
                return ref;
    }
    return {};
}

LinkRef CNetworkGraph::LinkNearPoint(double x, double y, double tolerance) {
    if (!std::isfinite(tolerance) || !std::isfinite(x) || !std::isfinite(y))
        return LinkNearPointByScan(x, y, tolerance);
    // Kept between calls: a hit test on every mouse move allocates nothing.
    thread_local std::vector<NetworkSpatialIndex::LinkNear> candidates;
    SpatialIndex().linksNear(x, y, tolerance, candidates);
    // The index tested the segments on its own copy of their ends; a link with
    // a coordinate that is not finite takes the graph's test.
    std::erase_if(candidates, [&](NetworkSpatialIndex::LinkNear& near) {
        // A negative segment marks a link the index left undecided. linkPassesNear decides it here
        // and supplies the segment number.
        if (near.segment >= 0)
            return false;
        if (!linkPassesNear(near.link, x, y, tolerance))
            return true;
        near.segment = lastSegmentIndex_;
        return false;
    });
    // The tests above may have left the number of some other link; a miss must report 0.
    lastSegmentIndex_ = 0;
    if (candidates.empty())
        return {};
    // The scan's answer: the passing link whose end A comes first in key order,
    // and among the links of that node the first in its list.
    const NetworkSpatialIndex::LinkNear* chosen = &candidates.front();
    if (candidates.size() > 1) {
        ElementRecord* firstEnd = chosen->endA;
        for (const NetworkSpatialIndex::LinkNear& near : candidates)
            if (near.endA != firstEnd && nodeKeyLess(near.endA->key, firstEnd->key))
                firstEnd = near.endA;
        // Counts the candidates that leave the first end A. One such link is the answer as it
        // stands; for several, their order in the node's list decides.
        int fromFirstEnd = 0;
        for (const NetworkSpatialIndex::LinkNear& near : candidates)
            if (near.endA == firstEnd && ++fromFirstEnd == 1)
                chosen = &near;
        // The node's list is walked only when two or more of them leave it.
        if (fromFirstEnd > 1) {
            chosen = nullptr;
            for (LinkRef ref : linksOf(firstEnd)) {
                if (ref.end != 0)
                    continue;
                // The search needs the candidates in rising order of link address. linksNear has
                // to deliver them so, and the erasing above keeps their order.
                const auto at = std::lower_bound(candidates.begin(), candidates.end(), ref.link,
                                                 [](const NetworkSpatialIndex::LinkNear& near,
                                                    const SectionLink* link) { return near.link < link; });
                if (at != candidates.end() && at->link == ref.link) {
                    chosen = &*at;
                    break;
                }
            }
            if (!chosen)
                return {};
        }
    }
    lastSegmentIndex_ = chosen->segment;
    return LinkRef{chosen->link, 0};
}

ElementRecord* CNetworkGraph::FindNodeInShape(int nodeClass, const dbaccess::MapShape& shape) {
    const dbaccess::MapBounds b = shape.GetBounds();
    for (auto& [key, node] : nodes_) {
        if (node.nodeClass != nodeClass)
            continue;
        const double px = node.position.x;
        const double py = node.position.y;
        // The bounds are tested first to spare most nodes the costlier Contains. The edges count
        // as inside the bounds, and Contains has the last word.
        if (px >= b.left && px <= b.right && py >= b.top && py <= b.bottom && shape.Contains(px, py))
            return &node;
    }
    return nullptr;
}

void CNetworkGraph::WidenBounds(DRect& r, const ElementRecord& node) {
    if (node.position.x != 0.0)
        widen(r, node.position.x, node.position.y);
    // A link is taken from its end A, so its bends are added once. Its end points are not needed
    // here, as they come in through their own nodes.
    for (LinkRef ref : linksOf(&node)) {
        if (ref.end != 0 || ref.link->shape.points.empty())
            continue;
        const DRect b = ref.link->shape.GetBounds();
        widen(r, b.left, b.top);
        widen(r, b.right, b.bottom);
    }
}

DRect CNetworkGraph::Bounds() const {
    // A graph without placed nodes or bends gives kEmptyBounds back unchanged.
    DRect r = kEmptyBounds;
    for (const auto& [key, node] : nodes_)
        WidenBounds(r, node);
    return r;
}

// Marks and paths --------------------------------------------------------------

void CNetworkGraph::ResetLevels() {
    // A level of -1 means "not reached" to the labelling passes; level2 is left as it is.
    for (auto& [key, node] : nodes_)
        node.level = -1;
}

bool CNetworkGraph::ClearMarks() {
    pathRecords.clear();
    pickedRecords.clear();
    // Nothing to do when the marks were cleared and none was set since. The stamp is not tied to
    // one graph, so a mark set in another graph also leads to the full pass.
    if (marksClear_ && marksUnchangedSince(clearStamp_))
        return false;
    // Taken before the pass: a mark set from here on is noted after it.
    clearStamp_ = markStamp();
    bool any = false;
    for (auto& [key, node] : nodes_) {
        any = any || node.selected;
        node.level = -1;
        node.selected = 0;
        for (LinkRef ref : linksOf(&node)) {
            // The result tells whether a node or link was selected before; levels are reset too
            // but do not count towards it.
            any = any || ref.link->selected;
            ref.link->selected = 0;
        }
    }
    marksClear_ = true;
    return any;
}

bool CNetworkGraph::ClearMarksAll() {
    bool any = ClearMarks();
    ForEachAdditionalGraph([&](CNetworkGraph& g) {
        // The call stands before `any`, since the other way round a true `any` would skip it and
        // leave that graph's marks set.
        any = g.ClearMarks() || any;
        return false;
    });
    return any;
}

namespace {

// The kept answer while no mark was set or object removed since its walk
// and the mark it found is still set (a mark cleared is not noted); else a
// walk of `objects` (`markOf` gives each one's selection flag) from the start.
template <typename Objects, typename MarkOf>
bool keptOrWalked(bool& known, std::uint64_t& stamp, const MarkFlag*& witness, const Objects& objects,
                  MarkOf&& markOf) {
    // The stamp is tested before the witness is read: after a removal the witness may point into
    // freed memory. A null witness means the last walk found nothing selected.
    if (known && marksUnchangedSince(stamp) && (!witness || *witness))
        return witness != nullptr;
    stamp = markStamp();
    witness = nullptr;
    for (const auto& object : objects)
        if (const MarkFlag* mark = markOf(object); mark && *mark) {
            witness = mark;
            break;
        }
    known = true;
    return witness != nullptr;
}

} // namespace

bool CNetworkGraph::AnySelected() const {
    KeptSelection& kept = nodeSelection_;
    return keptOrWalked(kept.known, kept.stamp, kept.witness, nodes_,
                        [](const auto& entry) { return &entry.second.selected; });
}

bool CNetworkGraph::AnyLinkSelected() const {
    KeptSelection& kept = linkSelection_;
    return keptOrWalked(kept.known, kept.stamp, kept.witness, links_,
                        [](const auto& link) { return link ? &link->selected : nullptr; });
}

bool CNetworkGraph::AnySelectedAll() {
    bool any = AnySelected();
    if (!any)
        ForEachAdditionalGraph([&](CNetworkGraph& g) { return any = g.AnySelected(); });
    return any;
}

namespace {

// Breadth-first hop labelling on the level member `level`; `follows` decides
// which links are walked.
template <typename Follows>
void labelBreadthFirst(ElementRecord* start, const ElementRecord* target, LevelMark ElementRecord::*level,
                       Follows&& follows) {
    // Expects unreached nodes to stand at -1, as labels left from an earlier search would stop the
    // walk. In a chain A, B, C the levels from A are 0, 1 and 2. The walk ends once the target is
    // labelled, so nodes farther on keep -1; a null target labels all that can be reached.
    if (!start)
        return;
    start->*level = 0;
    std::deque<ElementRecord*> queue{start};
    while (!queue.empty()) {
        ElementRecord* p = queue.front();
        queue.pop_front();
        for (LinkRef ref : linksOf(p)) {
            if (!follows(ref.link))
                continue;
            ElementRecord* q = ref.other();
            if (q->*level != -1)
                continue;
            q->*level = static_cast<std::int32_t>(p->*level) + 1;
            queue.push_back(q);
            if (q == target)
                return;
        }
    }
}

// A link with both rows belongs to both pipes and is classed as common; LabelUntil walks such
// links whichever pipe was asked for.
char32_t pipeClassOf(const SectionLink* link) {
    if (link->returnRow == -1)
        return kSupplyPipe;
    if (link->supplyRow == -1)
        return kReturnPipe;
    return kCommonPipe;
}

} // namespace

void CNetworkGraph::LabelLevels(ElementRecord* start, const ElementRecord* target) {
    labelBreadthFirst(start, target, &ElementRecord::level, [](const SectionLink*) { return true; });
}

void CNetworkGraph::LabelLevels2(ElementRecord* start, const ElementRecord* target) {
    labelBreadthFirst(start, target, &ElementRecord::level2, [](const SectionLink*) { return true; });
}

void CNetworkGraph::LabelUntil(ElementRecord* start, const ElementRecord* target, char32_t pipe) {
    labelBreadthFirst(start, target, &ElementRecord::level, [pipe](const SectionLink* link) {
        const char32_t kind = pipeClassOf(link);
        return kind == kCommonPipe || kind == pipe;
    });
}

void CNetworkGraph::MarkPathBack(ElementRecord* start, ElementRecord* target) {
    if (!target)
        return;
    std::vector<ElementRecord*> collected{target};
    ElementRecord* current = target;
    // Goes from the target to a neighbour one level lower each time. A target the labelling did
    // not reach has level -1 and no neighbour at -2, so the loop ends at once and the target alone
    // is marked.
    while (current != start) {
        ElementRecord* step = nullptr;
        for (LinkRef ref : linksOf(current)) {
            if (ref.other()->level == current->level - 1) {
                step = ref.other();
                break;
            }
        }
        if (!step)
            break;
        collected.push_back(step);
        current = step;
    }
    ElementRecord* previous = nullptr;
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        ElementRecord* n = *it;
        n->selected = 1;
        // The comparison with the last record joins paths: after A to B, a path from B to C adds B
        // just once. The records are copies, so later changes to the nodes do not show in them.
        if (pathRecords.empty() || !(pathRecords.back().key == n->key))
            pathRecords.push_back(*n);
        // Parallel links between two neighbours on the path are all marked, not just the one that
        // was followed.
        if (previous)
            for (LinkRef ref : linksOf(previous))
                if (ref.other() == n)
                    ref.link->selected = 1;
        previous = n;
    }
}

void CNetworkGraph::SelectPath(ElementRecord* a, ElementRecord* b) {
    if (!a || !b)
        return;
    // The order matters: labels of an earlier search would block the new one, and MarkPathBack
    // reads the levels that LabelLevels has just written.
    ResetLevels();
    LabelLevels(a, b);
    MarkPathBack(a, b);
}

void CNetworkGraph::SelectPathBetween(ElementRecord* a, ElementRecord* b, char32_t pipe) {
    if (!a || !b)
        return;
    ResetLevels();
    LabelUntil(a, b, pipe);
    MarkPathBack(a, b);
}

// Gives the nodes SelectPath would mark, but keeps the levels in a map of its own and writes
// nothing into the records. The list runs backwards: for a path a, x, b it is b, x, a. When `b`
// cannot be reached it holds `b` alone.
std::vector<ElementRecord*> CNetworkGraph::ShortestPath(ElementRecord* a, ElementRecord* b) {
    if (!a || !b)
        return {};
    // From a node to itself SelectPath's labelling passes the whole component and marks the node alone.
    if (a == b)
        return {a};
    std::unordered_map<const ElementRecord*, std::int32_t> level{{a, 0}};
    auto levelOf = [&](const ElementRecord* node) {
        const auto found = level.find(node);
        return found == level.end() ? -1 : found->second;
    };
    // LabelLevels: breadth-first from a, stopping when b gets its level.
    std::deque<ElementRecord*> queue{a};
    bool reached = false;
    while (!queue.empty() && !reached) {
        ElementRecord* p = queue.front();
        queue.pop_front();
        const std::int32_t next = level.at(p) + 1;
        for (LinkRef ref : linksOf(p)) {
            ElementRecord* q = ref.other();
            if (!level.try_emplace(q, next).second)
                continue;
            queue.push_back(q);
            if (q == b) {
                reached = true;
                break;
            }
        }
    }
    // MarkPathBack: from b by falling levels, the first link in list order at each step.
    std::vector<ElementRecord*> path{b};
    for (ElementRecord* current = b; current != a;) {
        ElementRecord* step = nullptr;
        // An unreached `b` has level -1, which makes this -2; no node has that level, so the walk
        // stops there.
        const std::int32_t below = levelOf(current) - 1;
        for (LinkRef ref : linksOf(current))
            if (levelOf(ref.other()) == below) {
                step = ref.other();
                break;
            }
        if (!step)
            break;
        path.push_back(step);
        current = step;
    }
    return path;
}

// Marks as MarkPathBack does, and notes in the trail each node and link it marks, so that
// ClearMarksAll with this trail can undo the path without a walk over the graph.
void CNetworkGraph::SelectPathTracked(ElementRecord* a, ElementRecord* b, MarkTrail& trail) {
    const std::vector<ElementRecord*> collected = ShortestPath(a, b);
    ElementRecord* previous = nullptr;
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        ElementRecord* n = *it;
        n->selected = 1;
        trail.nodes.push_back(n);
        if (pathRecords.empty() || !(pathRecords.back().key == n->key))
            pathRecords.push_back(*n);
        if (previous)
            for (LinkRef ref : linksOf(previous))
                if (ref.other() == n) {
                    ref.link->selected = 1;
                    trail.links.push_back(ref.link);
                }
        previous = n;
    }
}

bool CNetworkGraph::ClearMarksAll(MarkTrail& trail) {
    std::vector<const CNetworkGraph*> additional;
    ForEachAdditionalGraph([&](CNetworkGraph& g) {
        additional.push_back(&g);
        return false;
    });
    // The short way is open when the trail was sealed by this graph with the same additional
    // graphs and the stamp has not moved since. Setting a mark or removing an object moves it, so
    // the trail's pointers still lead to live objects here.
    const bool onlyTrail = trail.sealed && trail.graph == this && trail.additional == additional &&
                           marksUnchangedSince(trail.stamp);
    // The seal serves for one clearing. The next round marks its paths with SelectPathTracked and
    // ends with SealMarks, otherwise the following clearing takes the full pass.
    trail.sealed = false;
    trail.graph = this;
    trail.additional = std::move(additional);
    if (!onlyTrail) {
        // The pointers may lead to removed objects by now, so they are dropped unread.
        trail.nodes.clear();
        trail.links.clear();
        return ClearMarksAll();
    }
    ForEachAdditionalGraph([&](CNetworkGraph& g) {
        g.pathRecords.clear();
        g.pickedRecords.clear();
        return false;
    });
    return ClearMarks(trail);
}

// To be called after the last tracked path. It vouches that the trail lists all the marks now set:
// one set by other means before this call would be left standing by the short way.
void CNetworkGraph::SealMarks(MarkTrail& trail) {
    std::vector<const CNetworkGraph*> additional;
    ForEachAdditionalGraph([&](CNetworkGraph& g) {
        additional.push_back(&g);
        return false;
    });
    trail.graph = this;
    trail.additional = std::move(additional);
    trail.stamp = markStamp();
    trail.sealed = true;
}

bool CNetworkGraph::ClearMarks(MarkTrail& trail) {
    bool any = false;
    // Levels are not touched, since SelectPathTracked writes none. A node noted twice does no
    // harm: the second time its flag is already 0.
    for (ElementRecord* node : trail.nodes) {
        any = any || node->selected;
        node->selected = 0;
    }
    for (SectionLink* link : trail.links) {
        any = any || link->selected;
        link->selected = 0;
    }
    trail.nodes.clear();
    trail.links.clear();
    pathRecords.clear();
    pickedRecords.clear();
    return any;
}

void CNetworkGraph::SelectReachable(ElementRecord* start) {
    if (!start)
        return;
    start->selected = 1;
    std::vector<ElementRecord*> stack{start};
    while (!stack.empty()) {
        ElementRecord* p = stack.back();
        stack.pop_back();
        for (LinkRef ref : linksOf(p)) {
            // The link's selection flag doubles as the visited mark and ends the walk on loops.
            // Links selected before the call are therefore not walked, and what lies behind them
            // may be missed.
            if (ref.link->selected)
                continue;
            ref.link->selected = 1;
            ref.other()->selected = 1;
            stack.push_back(ref.other());
        }
    }
}

void CNetworkGraph::SelectFragment(ElementRecord* a, ElementRecord* b) {
    if (!a)
        return;
    ResetLevels();
    if (!b) {
        SelectReachable(a);
        return;
    }
    for (auto& [key, node] : nodes_) {
        node.level = -1;
        node.level2 = -1;
    }
    LabelLevels(a, nullptr);
    LabelLevels2(b, nullptr);
    // The number of hops from `a` to `b`; -1 when `b` is not reached, in which case no node but
    // `b` qualifies.
    const int hops = b->level;
    auto qualifies = [&](const ElementRecord* q) {
        // Leaves out what lies behind `b` as seen from `a`. In the chain a, x, b, c hops is 2: x
        // has levels 1 and 1, and 1 differs from 3, so it stays; c has 3 and 1, and 3 equals 1 +
        // 2, so it goes. For `b` itself 2 equals 0 + 2, hence the exception.
        return (q->level != -1 && q->level2 != -1 && q->level != q->level2 + hops) || q == b;
    };
    for (auto& [key, node] : nodes_) {
        if (!qualifies(&node))
            continue;
        node.selected = 1;
        for (LinkRef ref : linksOf(&node))
            if (qualifies(ref.other()))
                ref.link->selected = 1;
    }
}

void CNetworkGraph::HydrostaticZoneWalk(ElementRecord* start, const ElementRecord* target, double tolerance) {
    if (!start)
        return;
    start->level = 0;
    std::deque<ElementRecord*> queue{start};
    while (!queue.empty()) {
        ElementRecord* p = queue.front();
        queue.pop_front();
        for (LinkRef ref : linksOf(p)) {
            ElementRecord* q = ref.other();
            // The comparison is with the start's geodz, not with the previous node's, so
            // differences do not add up along the way. With geodz 50 at the start and a tolerance
            // of 5, a node with geodz 40 and hz 12 gives 52 and is entered; with hz 4 it gives 44,
            // and the walk does not pass through it.
            if (q->level != -1 || !(std::fabs(start->geodz - (q->geodz + q->hz)) < tolerance))
                continue;
            q->level = p->level + 1;
            // Marks the link by which a node was first entered; another link between two nodes of
            // the zone stays unmarked. The nodes themselves get a level but no selection.
            ref.link->selected = 1;
            queue.push_back(q);
            if (q == target)
                return;
        }
    }
}

ElementRecord* CNetworkGraph::FindNearestWithRow(ElementRecord* record) {
    if (!record)
        return nullptr;
    // A record with its own row is returned at once, before any marks are touched. Past this point
    // the graph's selection and its path records are cleared as a side effect.
    if (record->fixedHeadRow != -1)
        return record;
    ClearMarks();
    LabelLevels(record, nullptr);
    ElementRecord* nearest = nullptr;
    // Unreached nodes have level -1 and are left out. At equal hops the first node in key order
    // stays; null comes back when no node with a row was reached.
    for (auto& [key, node] : nodes_)
        if (node.level >= 0 && node.fixedHeadRow != -1 && (!nearest || node.level < nearest->level))
            nearest = &node;
    ClearMarks();
    return nearest;
}

} // namespace pelta::model
