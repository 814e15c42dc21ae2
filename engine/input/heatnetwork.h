#pragma once
// The engine's network graph: nodes keyed by their text key in the 1251 byte
// order of the keys, branches between two nodes, and the incident lists that
// join them (newest branch first).

#include "engine/input/nodekeyless.h"
#include "engine/input/nodekeytable.h"
#include "platform/text/codepage.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelta::engine {

struct NetBranch;
struct NetNode;

// Node kind codes.
enum NodeKind : int {
    kNodeHeatSource = 6,
    kNodePumpStation = 12,
    kNodeThreeWayValve = 14,
    kNodeGeneralConsumer = 18,
    kNodeRealConsumer = 19,
    kNodePlain = 33,
    kNodeMakeup = 34,
    kNodeDrawOff = 35,
    kNodeConnection = 36,
    kNodeAtmosphere = 37,
};

// Branch kind codes.
enum BranchKind : int {
    kBranchBypass = 1,
    kBranchOrifice = 2,
    kBranchGateValve = 3,
    kBranchControlValve = 4,
    kBranchAirHeater = 7,
    kBranchPumpUnit = 13,
    kBranchCheckValve = 15,
    kBranchGeneralConsumer = 18,
    kBranchRealConsumer = 19,
    kBranchRadiators = 21,
    kBranchPressureRegulator = 23,
    kBranchFlowRegulator = 24,
    kBranchDiffPressureRegulator = 26,
    kBranchHeatExchanger = 28,
    kBranchMakeup = 34,
    kBranchDrawOff = 35,
    kBranchPipeSection = 38,
    kBranchElevator = 40,
};

// An entry of an incident list: the branch with its lowest bit set when the
// list's node is the branch's second end. Null when empty.
class BranchLink {
public:
    BranchLink() = default;
    BranchLink(NetBranch* branch, bool atSecondEnd)
        : bits_(reinterpret_cast<std::uintptr_t>(branch) | (atSecondEnd ? 1u : 0u)) {}

    explicit operator bool() const { return bits_ != 0; }
    bool operator==(const BranchLink&) const = default;

    NetBranch* branch() const { return reinterpret_cast<NetBranch*>(bits_ & ~std::uintptr_t(1)); }
    bool atSecondEnd() const { return (bits_ & 1u) != 0; }
    // The list's own node and the node at the other end of the branch.
    NetNode* ownEnd() const;
    NetNode* otherEnd() const;
    // The next link of the same node's list.
    BranchLink next() const;

private:
    std::uintptr_t bits_ = 0;
};

// One node of the network. The fields the marking, the numbering and the
// assembly read come first, so a walk touches one cache line per node; the
// order leaves no padding. What few nodes carry is in the network's NodeSide
// records.
struct NetNode {
    const std::string_view* key = nullptr; // the map entry's key
    BranchLink incident;                   // newest branch first
    int fragmentMark = -1;                 // -1 outside the fragment, -2 atmosphere, else distance
    int headIndex = -1;                    // head position among the fragment's unknowns
    int fixedHeadIndex = -1;               // number of a fixed-head node, -1 otherwise
    int kind = 0;
    char32_t pipe = U' ';   // last character of the key
    int recordNumber = -1;  // nomer of the row that placed the node
    int number = 0;         // node counter at insertion
    int sideIndex = -1;     // the node's NodeSide record in its network, -1 when none
    double extFlow = 0.0;   // flow leaving the network here (t/h)
    double elevation = 0.0; // ground level geodz (m)
    int orderRank = -1;     // place in CHeatNetwork::orderedNodes(), set when that list is made
    std::uint8_t visited = 0;
    std::uint8_t automated = 0;    // real consumer with pr_avtomat "А"
    std::uint8_t consumerMark = 0; // consumer linked as one consumer branch
    std::uint8_t resultWritten = 0;

    std::string_view Key() const { return *key; }
    // "[" + inner text of the key + "]".
    static std::string DisplayName(const NetNode& node);
};
static_assert(sizeof(NetNode) == 72, "a node record grew: move what few nodes carry to NodeSide");

// The quantities few nodes carry, kept by the network apart from the nodes:
// a node without a record reads these defaults.
struct NodeSide {
    double fixedHead = 0.0;      // absolute head of a fixed-head node (m)
    double extFlow2 = 0.0;       // the drawn-off or fed-in part of extFlow
    double temperature = -300.0; // fixed supply temperature; -300 = not set
    double heatLoad = 0.0;
    double drawOffLoad = 0.0;
    int elementCode = -1; // equipment element at this node (structure graphs)
};

// The figures only pipe sections and regulators carry: a pipe's length,
// diameters, insulation, laying code, heat losses and year; a regulator's
// dead band.
struct BranchFigures {
    double heatLoss1 = 0.0, heatLoss2 = 0.0, heatLoss3 = 0.0, heatLoss4 = 0.0;
    double data1 = 0.0, data2 = 0.0, data3 = 0.0, data4 = 0.0, data5 = 0.0;
    double band = 0.0; // dead-band half-width of a pressure regulator; a pipe's laying code
    int year = 2009;   // a pipe's year of laying
};

// What a regulator, a pump, a control valve or a consumer's device holds
// beside its resistance: its range or pump terms, its set value, the node
// whose head it controls and a regulator's history between passes; a heat
// exchanger's code.
struct BranchControl {
    double lowerLimit = 0.0;        // regulator range; control-valve head drop; pump b
    double upperLimit = 0.0;        // regulator range; pump c
    double target = 0.0;            // regulator set value (head, head difference or flow)
    NetNode* impulseNode = nullptr; // node whose head a regulator controls
    double previousSetting = 0.0;
    double previousControlled = 0.0;
    double lastCorrection = 0.0;
    int exchangerCode = 0; // kod_to of a heat exchanger
    int elementCode = -1;  // equipment element of a structure graph's branch
};
static_assert(sizeof(BranchControl) == 64, "the element code fills the padding");

// A branch's figures and control records, kept apart: most branches hold
// neither, and a branch without one reads a blank record. One pointer: to the
// figures alone, or (low bit set) to a control record that also owns any
// figures; a record once made keeps its address. Copies copy the records.
class BranchSides {
public:
    BranchSides() = default;
    BranchSides(const BranchSides& other);
    BranchSides(BranchSides&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    BranchSides& operator=(const BranchSides& other) {
        if (this != &other) {
            BranchSides copy(other);
            std::swap(bits_, copy.bits_);
        }
        return *this;
    }
    BranchSides& operator=(BranchSides&& other) noexcept {
        if (this != &other) {
            release();
            bits_ = other.bits_;
            other.bits_ = 0;
        }
        return *this;
    }
    ~BranchSides() { release(); }

    bool holdsFigures() const { return figuresOrNull() != nullptr; }
    bool holdsControl() const { return (bits_ & 1) != 0; }
    const BranchFigures& figures() const {
        const BranchFigures* f = figuresOrNull();
        return f != nullptr ? *f : kNoFigures;
    }
    const BranchControl& control() const { return holdsControl() ? controlSide()->control : kNoControl; }
    // Made on the first write.
    BranchFigures& editFigures();
    BranchControl& editControl();

private:
    struct ControlSide {
        BranchControl control;
        std::unique_ptr<BranchFigures> figures;
    };
    static inline const BranchFigures kNoFigures{};
    static inline const BranchControl kNoControl{};
    ControlSide* controlSide() const { return reinterpret_cast<ControlSide*>(bits_ & ~std::uintptr_t(1)); }
    BranchFigures* figuresOrNull() const {
        return holdsControl() ? controlSide()->figures.get() : reinterpret_cast<BranchFigures*>(bits_);
    }
    void release() noexcept;

    std::uintptr_t bits_ = 0;
};

// One branch of the network; owned by the network. The fields the marking,
// the numbering and each solve's coefficients read come first; the order
// leaves no padding. What few branches carry is in its BranchSides.
struct NetBranch {
    NetNode* end1 = nullptr;
    NetNode* end2 = nullptr;
    BranchLink nextAtEnd1;
    BranchLink nextAtEnd2;
    int flowIndex = -1;     // flow position among the fragment's unknowns
    int numberingStamp = 0; // the numbering that gave flowIndex
    std::int16_t kind = -1;
    std::uint8_t visited = 0;
    std::uint8_t disconnected = 0; // switched off on this pipe: no unknown, no equation
    std::uint8_t flag92 = 0;
    std::uint8_t resultWritten = 0;
    std::int16_t auxCode = -1; // element code of the scheme's branch (consumer schemes)
    double resistance = 0.1;   // S of dH = S*G*|G|; a pump's constant term a
    int number = -1;
    int recordNumber = -1;
    BranchSides sides;

    const BranchFigures& figures() const { return sides.figures(); }
    BranchFigures& figures() { return sides.editFigures(); }
    // The control quantities; zeros and no node for a branch without them.
    const BranchControl& control() const { return sides.control(); }
    // The same to write, made on the first call.
    BranchControl& editControl() { return sides.editControl(); }
    int exchangerCode() const { return control().exchangerCode; }
    void setExchangerCode(int code) {
        if (code != 0 || sides.holdsControl())
            sides.editControl().exchangerCode = code;
    }
    // Setting a zero (or no node) where the branch holds none changes nothing.
    void setLowerLimit(double v) { setControl(&BranchControl::lowerLimit, v); }
    void setUpperLimit(double v) { setControl(&BranchControl::upperLimit, v); }
    void setTarget(double v) { setControl(&BranchControl::target, v); }
    void setImpulseNode(NetNode* node) {
        if (node != nullptr || sides.holdsControl())
            sides.editControl().impulseNode = node;
    }
    // Equipment element (structure graphs), -1 when none.
    int elementCode() const { return control().elementCode; }
    void setElementCode(int code) {
        if (code != -1 || sides.holdsControl())
            sides.editControl().elementCode = code;
    }

private:
    void setControl(double BranchControl::*field, double v) {
        // A negative zero is kept: it is not what a blank record reads.
        if (v != 0.0 || std::signbit(v) || sides.holdsControl())
            sides.editControl().*field = v;
    }
};
static_assert(sizeof(NetBranch) == 72, "a branch record grew: move what few branches carry to BranchSides");

inline NetNode* BranchLink::ownEnd() const {
    return atSecondEnd() ? branch()->end2 : branch()->end1;
}
inline NetNode* BranchLink::otherEnd() const {
    return atSecondEnd() ? branch()->end1 : branch()->end2;
}
inline BranchLink BranchLink::next() const {
    return atSecondEnd() ? branch()->nextAtEnd2 : branch()->nextAtEnd1;
}

// The links of a node that many fragments share (the atmosphere) leading
// into the fragment being solved, seen from that node's side, in the order of
// its incident list, with the place of each in that list. Walks over the
// fragment read them instead of the whole list, which holds the links of
// every fragment.
struct FragmentHubLinks {
    std::vector<BranchLink> links;
    std::vector<int> places;
    int listLength = 0; // links in the node's whole list
};

// The places of a shared node's links in its incident list, which put the
// links a marking met (any order) in the list's order. The network's branches
// must not change while it is used.
class HubLinkOrder {
public:
    explicit HubLinkOrder(const NetNode* hub);
    // Orders links.links and sets places and listLength.
    void order(FragmentHubLinks& links) const;

private:
    std::vector<std::pair<const NetBranch*, int>> places_; // by branch address
    int listLength_ = 0;
};

// Node key texts, one after another in blocks that never move; a text
// lives until clear() or the end of its store. Small networks are many (a
// consumer's scheme): the blocks start small and double up to a limit.
class NodeKeyTexts {
public:
    NodeKeyTexts() = default;
    NodeKeyTexts(const NodeKeyTexts&) = delete;
    NodeKeyTexts& operator=(const NodeKeyTexts&) = delete;

    // A copy of `key`; the empty key stores nothing.
    std::string_view store(std::string_view key);
    void clear();

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_ = 0; // of the last block
    std::size_t free_ = 0;
    char* end_ = nullptr;
};

// The network of a run, or of a heat-substation scheme, or an equipment
// structure graph.
class CHeatNetwork {
public:
    // Keyed by views of the key texts, each stored once in the key blocks.
    // A consumer's scheme mostly holds two nodes: they live in the network.
    using NodeMap = NodeKeyTable<NetNode, 2>;

    CHeatNetwork();
    // Keeps its key texts in `keys` (which must outlive it) instead of its
    // own blocks: many small networks share one store.
    explicit CHeatNetwork(NodeKeyTexts& keys) : keys_(&keys) {}
    CHeatNetwork(const CHeatNetwork&) = delete;
    CHeatNetwork& operator=(const CHeatNetwork&) = delete;
    virtual ~CHeatNetwork();

    NetNode& FindOrAddNode(std::string_view key);
    NetNode* FindNode(std::string_view key);
    // The same for a key expected close to `near` in key order (a node of
    // the same consumer's scheme, say): searched outwards from its place in
    // orderedNodes(), where a large network's tree would miss the cache at
    // every level.
    NetNode* FindNodeNear(std::string_view key, const NetNode& near);
    // "П" becomes "О", any other last character "П".
    NetNode* FindTwinNode(const NetNode& node);
    // The same for an entry of the key-order walk; looks at the neighbouring
    // entries first, where the twin usually stands.
    NetNode* FindTwinNode(NodeMap::iterator entry);
    // The same for a node expected at `position` of orderedNodes(); looks at
    // its neighbours there first (a stale position only costs the lookup).
    NetNode* FindTwinNodeNear(const NetNode& node, std::size_t position);

    // Null when either node is missing or both keys name one node; without
    // force an existing branch between the two is returned.
    NetBranch* AddBranch(std::string_view firstKey, std::string_view secondKey, bool force);
    void RemoveBranch(BranchLink link);
    static BranchLink FindBranchBetween(const NetNode* a, const NetNode* b);
    static BranchLink FindBranchOfKind(const NetNode* a, const NetNode* b, int kind);
    static BranchLink FindNumberedBranchBetween(const NetNode* a, const NetNode* b);
    // Element code of the numbered branch of `graph` joining the nodes named
    // like the ends of `link` (empty kod), -1 when none.
    static int BranchNumberBetween(CHeatNetwork& graph, BranchLink link);

    // Marks -1, visited flags cleared; whether any visited flag had been set.
    bool ResetMarks();
    // The same when only the nodes of `marked` may carry a mark or a visited
    // flag and no branch a visited flag, as after ResetMarks() and the marking
    // of one fragment whose nodes these are (the marking sets no flag): walks
    // just those nodes.
    bool ResetMarksOf(const std::vector<NetNode*>& marked);
    void ClearBranches();

    NodeMap& nodes() { return nodes_; }
    const NodeMap& nodes() const { return nodes_; }
    // The nodes in the map's order as a flat list, rebuilt after nodes came or
    // went: walks over every node read it instead of stepping through the tree.
    const std::vector<NetNode*>& orderedNodes();
    // While a fragment is solved: its nodes in the map's order (the solver's
    // list, set by the stage driver), so per-fragment walks skip the rest of
    // the network; every node otherwise.
    const std::vector<NetNode*>& fragmentOrderedNodes() {
        return fragmentOrder_ != nullptr ? *fragmentOrder_ : orderedNodes();
    }
    const std::vector<NetNode*>* fragmentOrder() const { return fragmentOrder_; }
    void setFragmentOrder(const std::vector<NetNode*>* nodes) { fragmentOrder_ = nodes; }
    // While a fragment is solved: the shared node's links into it (set by the
    // stage driver with the fragment's order). Null for any other node, whose
    // incident list is the walk.
    void setFragmentHub(const NetNode* node, const FragmentHubLinks* links) {
        hub_ = node;
        hubLinks_ = links;
    }
    const FragmentHubLinks* fragmentLinksOf(const NetNode& node) const {
        return &node == hub_ ? hubLinks_ : nullptr;
    }
    int nodeCount() const { return nodeCounter_; }
    std::size_t branchCount() const { return liveBranches_; }

    // The NodeSide quantities of one of this network's nodes.
    const NodeSide& side(const NetNode& node) const {
        return node.sideIndex < 0 ? kNoSide : (*sides_)[static_cast<std::size_t>(node.sideIndex)];
    }
    double fixedHead(const NetNode& node) const { return side(node).fixedHead; }
    double extFlow2(const NetNode& node) const { return side(node).extFlow2; }
    double temperature(const NetNode& node) const { return side(node).temperature; }
    double heatLoad(const NetNode& node) const { return side(node).heatLoad; }
    double drawOffLoad(const NetNode& node) const { return side(node).drawOffLoad; }
    int elementCode(const NetNode& node) const { return side(node).elementCode; }
    // Setting the default where the node holds no record changes nothing.
    void setFixedHead(NetNode& node, double v) { setSide(node, &NodeSide::fixedHead, v); }
    void setExtFlow2(NetNode& node, double v) { setSide(node, &NodeSide::extFlow2, v); }
    void setTemperature(NetNode& node, double v) { setSide(node, &NodeSide::temperature, v); }
    void setHeatLoad(NetNode& node, double v) { setSide(node, &NodeSide::heatLoad, v); }
    void setDrawOffLoad(NetNode& node, double v) { setSide(node, &NodeSide::drawOffLoad, v); }
    void setElementCode(NetNode& node, int code) {
        if (code != kNoSide.elementCode || node.sideIndex >= 0)
            editSide(node).elementCode = code;
    }
    // Nodes holding a NodeSide record.
    std::size_t sideCount() const { return sides_ ? sides_->size() : 0; }

private:
    static inline const NodeSide kNoSide{};
    NodeSide& editSide(NetNode& node);
    void setSide(NetNode& node, double NodeSide::*field, double v) {
        const double blank = kNoSide.*field;
        // A negative zero is kept: it is not what a blank record reads.
        if (v != blank || std::signbit(v) != std::signbit(blank) || node.sideIndex >= 0)
            editSide(node).*field = v;
    }

    // What few networks need, made with the first need: the network's own
    // key store (not for a network sharing one), the records of removed
    // branches for reuse.
    struct Rare {
        NodeKeyTexts ownKeys;
        std::vector<NetBranch*> freeBranches;
    };
    Rare& rare();

    // The node keys' texts: its own, or a store shared with other networks.
    NodeKeyTexts* keys_ = nullptr;
    std::unique_ptr<Rare> rare_;
    NodeMap nodes_;
    int nodeCounter_ = 0;
    bool orderedNodesStale_ = true;
    bool firstBranchUsed_ = false;
    std::vector<NetNode*> orderedNodes_;
    const std::vector<NetNode*>* fragmentOrder_ = nullptr;
    const NetNode* hub_ = nullptr;
    const FragmentHubLinks* hubLinks_ = nullptr;
    // Branch records never move: the first lives in the network (a scheme
    // mostly holds one), the others in blocks each twice the size of the one
    // before (up to a limit). Removed records are reused.
    NetBranch firstBranch_;
    std::vector<std::unique_ptr<NetBranch[]>> branchBlocks_;
    std::size_t lastBlockUsed_ = 0;
    std::size_t liveBranches_ = 0;
    // NodeSide records by NetNode::sideIndex, made with the first record (a deque
    // never moves its records and grows without a copy).
    std::unique_ptr<std::deque<NodeSide>> sides_;
};

// Breadth-first marking of the fragment reached from `start` (mark 0) over
// branches that are not disconnected; nodes marked -2 are never expanded or
// entered. Stops at once when `stop` is reached. When `reached` is given it
// receives the nodes marked, in the order reached (start first); when
// `intoUnentered` is given, every link (disconnected or not) from a marked
// node to a node marked -2, seen from the latter's side.
void markFragment(NetNode* start, NetNode* stop, std::vector<NetNode*>* reached = nullptr,
                  std::vector<BranchLink>* intoUnentered = nullptr);

// Calls f(link) for every link of `node` that a walk over the fragment being
// solved takes: its incident list, or a shared node's links into the fragment.
template <class F> void forEachFragmentLink(const CHeatNetwork& network, const NetNode& node, F&& f) {
    if (const FragmentHubLinks* hub = network.fragmentLinksOf(node)) {
        for (const BranchLink link : hub->links)
            f(link);
        return;
    }
    for (BranchLink link = node.incident; link; link = link.next())
        f(link);
}

// Display name of the link's own end, " - ", display name of the other end.
std::string branchDisplayName(BranchLink link);

// A heating system behind an elevator: the elevator whose outlet is the inlet
// of `radiators`, or null. The elevator only mixes; the radiators take the heat.
const NetBranch* elevatorFeeding(const NetBranch& radiators);
// Whether radiators take their water from the outlet of `elevator`.
bool feedsRadiators(const NetBranch& elevator);

} // namespace pelta::engine
