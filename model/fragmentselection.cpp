// The temporary network of a fragment selection. A node key is one node key
// for a node of the network itself, or the owner's key (pipe blank) followed
// by the node's own key for a node inside an owner's inner scheme.

#include "model/fragmentselection.h"

#include <array>
#include <deque>
#include <map>
#include <vector>

#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/tablescan.h"

namespace pelta::model {

namespace {

// The position in this list is the kind number, so entries in the included list must not be moved
// or removed. More than 110 entries would not compile, and fewer would leave empty names at the
// end.
constexpr std::array<std::string_view, 110> kKindTables{
#include "model/kindtables.inc"
};

// The values are positions in kKindTables and have to agree with it; the gaps are kinds this
// selection does not use.
enum Kind : int {
    KindBypass = 1,
    KindOrifice = 2,
    KindGateValve = 3,
    KindControlValve = 4,
    KindHeatSource = 6,
    KindAirHeater = 7,
    KindPumpStation = 12,
    KindPumpUnit = 13,
    KindThreeWayValve = 14,
    KindCheckValve = 15,
    KindGeneralConsumer = 18,
    KindRealConsumer = 19,
    KindRadiators = 21,
    KindPressureRegulator = 23,
    KindFlowRegulator = 24,
    KindDifferentialPressureRegulator = 26,
    KindHeatExchanger = 28,
    KindPlainNode = 33,
    KindConnectionNode = 36,
    KindPipeSection = 38,
    KindElevator = 40,
};

// Tables whose rows become nodes. The order affects only how the nodes are numbered, not which are
// reached.
constexpr std::array<int, 7> kNodeKinds{KindRealConsumer,  KindGeneralConsumer, KindHeatSource,
                                        KindPumpStation,   KindThreeWayValve,   KindPlainNode,
                                        KindConnectionNode};
// Tables whose rows join two ends. A kind left out of this list would break the walk at each such
// element.
constexpr std::array<int, 14> kBranchKinds{KindBypass,
                                           KindOrifice,
                                           KindGateValve,
                                           KindControlValve,
                                           KindPumpUnit,
                                           KindRadiators,
                                           KindElevator,
                                           KindPressureRegulator,
                                           KindPipeSection,
                                           KindHeatExchanger,
                                           KindFlowRegulator,
                                           KindAirHeater,
                                           KindDifferentialPressureRegulator,
                                           KindCheckValve};

using FragmentKey = std::vector<NodeKey>; // one key, or the owner's key and the inner node's

// Compares part by part, and a key that is the start of another sorts first. The node {A} and the
// inner node {A, B} are thus different entries.
struct FragmentKeyLess {
    bool operator()(const FragmentKey& a, const FragmentKey& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), NodeKeyLess());
    }
};

// Works on its own copy, so the caller's key keeps its pipe.
NodeKey withPipe(NodeKey key, char32_t pipe) {
    key.kind = pipe;
    return key;
}

bool isClosedMark(const std::string& text) {
    return pipeOfText(text) == U'*';
}

// An undirected graph of open connections, in which nodes are known by their index. build must run
// before find or reachedFrom, and nodes_, keys_ and adjacent_ must grow together, as the same
// index is used in all three.
class FragmentNetwork {
public:
    // The order matters: both later passes skip what lies inside consumers and so need the
    // consumer keys, and the branches need the counts of connection nodes that loadNodes gathers.
    void build(dbaccess::CDbFile& cursor) {
        for (const int kind : {KindRealConsumer, KindGeneralConsumer})
            loadConsumerKinds(cursor, kind);
        for (const int kind : kNodeKinds)
            loadNodes(cursor, kind);
        for (const int kind : kBranchKinds)
            loadBranches(cursor, kind);
    }

    // An element between two nodes of the network itself whose ends may own
    // inner schemes: an end with connection nodes inside stands for the one
    // named after the other end, or, with exactly two, after itself.
    void resolveConnectionEnds(FragmentKey& key1, FragmentKey& key2) const {
        // Copied before anything is changed, because the first resolve may replace key1 while the
        // second still needs the end as it was received.
        const NodeKey received1 = key1.front();
        const NodeKey received2 = key2.front();
        // The counts are kept under the owner's key with the common pipe, so the pipe is removed
        // for the lookup. For end A on the supply pipe and other end B, two connection nodes
        // inside A give {A common, A supply}, and four give {A common, B supply}. An end with none
        // keeps its key.
        auto resolve = [&](FragmentKey& key, const NodeKey& received, const NodeKey& otherEnd) {
            const NodeKey owner = withPipe(received, kCommonPipe);
            const auto it = connectionCounts_.find(owner);
            if (it != connectionCounts_.end())
                key = {owner, it->second == 2 ? received : otherEnd};
        };
        resolve(key1, received1, received2);
        resolve(key2, received2, received1);
    }

    // Index of the node, -1 when absent.
    int find(const FragmentKey& key) const {
        const auto it = nodes_.find(key);
        return it == nodes_.end() ? -1 : it->second;
    }

    // The keys of the nodes reached from `start`.
    std::vector<FragmentKey> reachedFrom(int start) const {
        // A breadth-first walk; `start` must be a valid index and is itself part of the result.
        // Nodes are marked when they are queued, not when they are taken out, so loops and
        // parallel branches do not queue a node twice.
        std::vector<bool> marked(keys_.size(), false);
        std::deque<int> queue{start};
        marked[static_cast<std::size_t>(start)] = true;
        std::vector<FragmentKey> reached;
        while (!queue.empty()) {
            const int node = queue.front();
            queue.pop_front();
            reached.push_back(keys_[static_cast<std::size_t>(node)]);
            for (const int next : adjacent_[static_cast<std::size_t>(node)])
                if (!marked[static_cast<std::size_t>(next)]) {
                    marked[static_cast<std::size_t>(next)] = true;
                    queue.push_back(next);
                }
        }
        return reached;
    }

private:
    // The comparison includes the pipe, and the map holds only consumers that are not inside
    // another scheme.
    bool isConsumer(const NodeKey& key) const { return consumerKinds_.contains(key); }

    // The next free index is offered to the map; if the key is already there, the old index is
    // returned and nothing grows. This lets nodes and branches name the same key in any order.
    int addNode(const FragmentKey& key) {
        const auto [it, inserted] = nodes_.emplace(key, static_cast<int>(keys_.size()));
        if (inserted) {
            keys_.push_back(key);
            adjacent_.emplace_back();
        }
        return it->second;
    }

    // The keys are taken by value because resolving may rewrite them. Inner branches pass false,
    // as their keys already name the owner. An end that no node table listed is added here, and
    // the branch is entered in both directions.
    void addBranch(FragmentKey key1, FragmentKey key2, bool ownerBlank) {
        if (ownerBlank)
            resolveConnectionEnds(key1, key2);
        const int a = addNode(key1);
        const int b = addNode(key2);
        adjacent_[static_cast<std::size_t>(a)].push_back(b);
        adjacent_[static_cast<std::size_t>(b)].push_back(a);
    }

    // Collects the consumers of the network itself, those with an empty kod_p. Their inner schemes
    // are left out later, which keeps each of them a simple end point.
    void loadConsumerKinds(dbaccess::CDbFile& cursor, int kind) {
        TableScan scan(cursor);
        if (!scan.OpenTable(tableNameOfKind(kind)))
            return;
        const int kod = scan.Column("kod"), uzel = scan.Column("uzel"), pr = scan.Column("pr");
        const int kodP = scan.Column("kod_p");
        for (; !scan.AtEnd(); scan.Next())
            if (scan.Text(kodP).empty())
                consumerKinds_[makeNodeKey(scan.Text(kod), scan.Text(uzel), scan.Text(pr))] = kind;
    }

    // A row with an owner becomes an inner node with a key of two parts; others become nodes of
    // the network, one or two according to their pipe.
    void loadNodes(dbaccess::CDbFile& cursor, int kind) {
        TableScan scan(cursor);
        if (!scan.OpenTable(tableNameOfKind(kind)))
            return;
        const int kod = scan.Column("kod"), uzel = scan.Column("uzel"), pr = scan.Column("pr");
        const int kodP = scan.Column("kod_p"), uzelP = scan.Column("uzel_p"), prP = scan.Column("pr_p");
        for (; !scan.AtEnd(); scan.Next()) {
            const NodeKey own = makeNodeKey(scan.Text(kod), scan.Text(uzel), scan.Text(pr));
            if (!scan.Text(uzelP).empty()) {
                const NodeKey owner = makeNodeKey(scan.Text(kodP), scan.Text(uzelP), scan.Text(prP));
                // Skipped before the counting, so a consumer never gets an entry in
                // connectionCounts_ and branches ending at it keep their plain key.
                if (isConsumer(owner))
                    continue;
                if (kind == KindConnectionNode)
                    ++connectionCounts_[owner];
                addNode({owner, own});
            } else if (own.kind == kCommonPipe) {
                // A node common to both pipes is split in two and nothing joins the halves here,
                // so a walk along the supply does not cross into the return at this node.
                addNode({withPipe(own, kSupplyPipe)});
                addNode({withPipe(own, kReturnPipe)});
            } else {
                addNode({own});
            }
        }
    }

    // Each row adds no branch, one or two, depending on its owner, the pipes of its ends and what
    // is closed.
    void loadBranches(dbaccess::CDbFile& cursor, int kind) {
        TableScan scan(cursor);
        if (!scan.OpenTable(tableNameOfKind(kind)))
            return;
        std::array<std::array<int, 3>, 3> reference{}; // ends 1 and 2, owner: kod, uzel, pr
        const std::array<std::array<std::string_view, 3>, 3> names{
            {{"kod1", "uzel1", "pr1"}, {"kod2", "uzel2", "pr2"}, {"kod_p", "uzel_p", "pr_p"}}};
        for (std::size_t set = 0; set < names.size(); ++set)
            for (std::size_t part = 0; part < 3; ++part)
                reference[set][part] = scan.Column(names[set][part]);
        const int sost = scan.Column("sost"), supplyMark = scan.Column("key_ut_p"),
                  returnMark = scan.Column("key_ut_o");
        for (; !scan.AtEnd(); scan.Next()) {
            auto keyOf = [&](std::size_t set) {
                return makeNodeKey(scan.Text(reference[set][0]), scan.Text(reference[set][1]),
                                   scan.Text(reference[set][2]));
            };
            // A closed `sost` shuts both pipes, while the other two marks shut one each. With sost
            // open and key_ut_p set to '*', supplyOpen is false and returnOpen stays true.
            const bool closed = isClosedMark(scan.Text(sost));
            const bool supplyOpen = !closed && !isClosedMark(scan.Text(supplyMark));
            const bool returnOpen = !closed && !isClosedMark(scan.Text(returnMark));
            const NodeKey key1 = keyOf(0), key2 = keyOf(1), owner = keyOf(2);
            if (isConsumer(owner))
                continue;
            // Inside an owner there is one branch for both pipes, so it counts only when both are
            // open.
            if (!scan.Text(reference[2][1]).empty()) {
                if (supplyOpen && returnOpen)
                    addBranch({owner, key1}, {owner, key2}, false);
            } else if (key1.kind == kCommonPipe || key2.kind == kCommonPipe) {
                // One common end is enough to treat the element as two pipes, each with its own
                // branch and closed on its own. Both ends take the pipe of the branch, to match
                // the halves made by loadNodes.
                if (supplyOpen)
                    addBranch({withPipe(key1, kSupplyPipe)}, {withPipe(key2, kSupplyPipe)}, true);
                if (returnOpen)
                    addBranch({withPipe(key1, kReturnPipe)}, {withPipe(key2, kReturnPipe)}, true);
            } else if (supplyOpen && returnOpen) {
                // Both ends name a single pipe, so the keys are used as they are and either mark
                // interrupts the branch.
                addBranch({key1}, {key2}, true);
            }
        }
    }

    std::map<NodeKey, int, NodeKeyLess> consumerKinds_;
    std::map<NodeKey, int, NodeKeyLess> connectionCounts_; // owner → its connection nodes
    std::map<FragmentKey, int, FragmentKeyLess> nodes_;
    std::vector<FragmentKey> keys_;
    std::vector<std::vector<int>> adjacent_;
};

} // namespace

// A number outside the list gives an empty name and not an error.
std::string_view tableNameOfKind(int kind) {
    return kind >= 0 && kind < static_cast<int>(kKindTables.size())
               ? kKindTables[static_cast<std::size_t>(kind)]
               : std::string_view();
}

// Builds the network afresh from the tables, walks it from the start and carries the result over
// to the graph. It only adds to the selection and clears nothing; `link` takes precedence over
// `start`, and the result is 0 on every path.
int selectConnectedFragment(dbaccess::CDbFile& cursor, CNetworkGraph& graph, const ElementRecord* start,
                            LinkRef link) {
    FragmentNetwork network;
    network.build(cursor);

    FragmentKey startKey, alternativeKey;
    if (link) {
        const ElementRecord* thisEnd = link.node();
        const ElementRecord* otherEnd = link.other();
        // A common link has no pipe of its own to follow, so the walk goes along the supply.
        const char32_t pipe = thisEnd->key.kind == kCommonPipe ? kSupplyPipe : thisEnd->key.kind;
        FragmentKey key1{withPipe(thisEnd->key, pipe)};
        FragmentKey key2{withPipe(otherEnd->key, pipe)};
        // The ends must go through the same replacement as in addBranch, or an end with an inner
        // scheme would be looked up under a key the branches do not use.
        network.resolveConnectionEnds(key1, key2);
        startKey = alternativeKey = key1;
    } else if (start) {
        startKey = {start->key};
        // A common node is not stored under its own key but as two halves. The first lookup then
        // fails and the second starts from the supply half.
        alternativeKey = {withPipe(start->key, kSupplyPipe)};
    } else {
        return 0;
    }
    int startNode = network.find(startKey);
    if (startNode < 0)
        startNode = network.find(alternativeKey);
    if (startNode < 0)
        return 0;

    for (const FragmentKey& key : network.reachedFrom(startNode)) {
        // A reached inner node selects its owner.
        const NodeKey& shown = key.front();
        // The network may hold a supply or return half where the graph has one common node, so the
        // exact key is tried first and the common one after it.
        ElementRecord* node = graph.FindNode(shown);
        if (!node)
            node = graph.FindNode(withPipe(shown, kCommonPipe));
        if (node)
            node->selected = 1;
    }
    // Runs after all nodes are marked, since a link is selected only when both its ends are. Nodes
    // selected earlier count as well, and the link's own open or closed state is not looked at.
    for (auto& [key, node] : graph.nodes())
        if (node.selected)
            for (LinkRef ref : linksOf(&node))
                if (ref.other()->selected)
                    ref.link->selected = 1;
    return 0;
}

} // namespace pelta::model
