/*
 * Computes the heads of tree-shaped networks from what their consumers need. Nodes are placed
 * first, sources are marked with root(), and link() grows each tree outwards from nodes already
 * reached; require() states the needs. solve() then runs over the links inwards to sum the needs
 * and outwards to set the heads, and picks one return head per root. A change made by root(),
 * link() or require() clears solved_, and the queries for results throw until solve() has run
 * again.
 */
#include "tools/netgen/designregime.h"

#include <algorithm>
#include <stdexcept>

namespace pelta::netgen {

// A name placed again changes nothing, so the first ground level stays. The index stored is the
// size before the push, which is where the new node lands.
void DesignRegime::place(const std::string& node, double ground) {
    if (byName_.emplace(node, static_cast<int>(nodes_.size())).second) {
        nodes_.push_back(Node{});
        nodes_.back().ground = ground;
    }
}

int DesignRegime::index(const std::string& node) const {
    const auto it = byName_.find(node);
    if (it == byName_.end())
        throw std::logic_error("design regime: no node " + node);
    return it->second;
}

const DesignRegime::Node& DesignRegime::at(const std::string& node) const {
    if (!solved_)
        throw std::logic_error("design regime: not solved");
    return nodes_[static_cast<std::size_t>(index(node))];
}

void DesignRegime::root(const std::string& node) {
    const int i = index(node);
    // A root carries its own index as root; a value below 0 means that no source reaches the node.
    nodes_[static_cast<std::size_t>(i)].root = i;
    roots_.push_back(i);
    solved_ = false;
}

// Returns the link's number for throttleLoss(). Because from must be reached already and to must
// not be, each node has one parent and no loop can form. It also puts each link into edges_ after
// the one that feeds it, the order both passes of solve() rely on.
int DesignRegime::link(const std::string& from, const std::string& to, const Link& link) {
    const int a = index(from), b = index(to);
    Node& near = nodes_[static_cast<std::size_t>(a)];
    Node& far = nodes_[static_cast<std::size_t>(b)];
    if (near.root < 0)
        throw std::logic_error("design regime: no source reaches " + from);
    if (far.root >= 0)
        throw std::logic_error("design regime: " + to + " is reached twice");
    far.root = near.root;
    far.parentLink = static_cast<int>(edges_.size());
    edges_.push_back(Edge{a, b, link});
    solved_ = false;
    return far.parentLink;
}

// Several consumers may sit at one node; the largest need of each kind counts, not the sum.
void DesignRegime::require(const std::string& node, double available, double returnHead) {
    Node& n = nodes_[static_cast<std::size_t>(index(node))];
    n.need = std::max(n.need, available);
    n.returnNeed = std::max(n.returnNeed, returnHead);
    solved_ = false;
}

// Can be run again after changes, since it derives its results anew from the stated needs and the
// links.
void DesignRegime::solve() {
    // What each node and all it feeds need, from the far ends in; every node
    // keeps its supply head above its return head.
    std::vector<double> need(nodes_.size()), returnNeed(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        need[i] = std::max(0.0, nodes_[i].need);
        returnNeed[i] = nodes_[i].returnNeed;
    }
    // Backwards through edges_, so a node's need is complete before it is passed to its feeder. A
    // far need of 20 with losses of 3 and 3 asks 26 of the near node; a lift of 5 on the link
    // brings that down to 21.
    for (auto e = edges_.rbegin(); e != edges_.rend(); ++e) {
        const auto near = static_cast<std::size_t>(e->from), far = static_cast<std::size_t>(e->to);
        need[near] = std::max(need[near], need[far] + e->supplyLoss() + e->returnLoss() - e->link.lift);
        // The return head is lower towards the root by the return loss. kNone marks a node with no
        // such need and must not enter the subtraction.
        if (returnNeed[far] != kNone)
            returnNeed[near] = std::max(returnNeed[near], returnNeed[far] - e->returnLoss());
    }
    // Heads from the roots out: a root holds what its zone needs.
    for (int r : roots_) {
        Node& n = nodes_[static_cast<std::size_t>(r)];
        n.available = need[static_cast<std::size_t>(r)];
        n.returnRise = 0;
    }
    // Forwards, so the near node is final before the far one is worked out from it.
    for (Edge& e : edges_) {
        const Node& near = nodes_[static_cast<std::size_t>(e.from)];
        Node& far = nodes_[static_cast<std::size_t>(e.to)];
        far.available = near.available - e.supplyLoss() - e.returnLoss() + e.link.lift;
        e.throttleLoss = 0;
        const double kept = need[static_cast<std::size_t>(e.to)];
        // A throttled link burns what the far side does not need: with 40 at the near node, losses
        // of 6 and a far need of 20, the 34 that arrive are cut by 14.
        if (e.link.throttled && far.available > kept) {
            e.throttleLoss = far.available - kept;
            far.available = kept;
        }
        far.returnRise = near.returnRise + e.returnLoss();
    }
    // The return head of each root: the lowest that keeps the supply above
    // boiling and the return above the atmosphere in the whole zone, raised
    // towards the return heads the consumers need to keep their heating
    // systems full as far as the pipes' strength lets the supply pressure go.
    std::vector<double> lowest(nodes_.size(), kNone), filling(nodes_.size(), kNone),
        strength(nodes_.size(), std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        if (n.root < 0)
            continue;
        const auto r = static_cast<std::size_t>(n.root);
        // Supply pressure at a node is root return head + returnRise + available - ground. Solving
        // that for the root's head gives one bound per node, and the highest bound of the zone
        // counts. These arrays are indexed by the root's node number.
        lowest[r] = std::max({lowest[r], n.ground + kMinSupplyPressure - n.available - n.returnRise,
                              n.ground + kMinReturnPressure - n.returnRise});
        strength[r] = std::min(strength[r], n.ground + kMaxSupplyPressure - n.available - n.returnRise);
        if (n.returnNeed != kNone)
            filling[r] = std::max(filling[r], n.returnNeed - n.returnRise);
    }
    std::vector<double> rootReturn(nodes_.size(), kNone);
    for (int root : roots_) {
        const auto r = static_cast<std::size_t>(root);
        // With filling 50 and strength 42 the root gets 42; if lowest were 45 it would get 45,
        // because the lower bound wins over the pipes' strength.
        rootReturn[r] = std::max(lowest[r], std::min(filling[r], strength[r]));
    }
    // Reset for all roots before the next loop, where a zone's nodes may come ahead of their root.
    for (int r : roots_)
        nodes_[static_cast<std::size_t>(r)].highestSupplyPressure = kNone;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        Node& n = nodes_[i];
        if (n.root < 0)
            continue;
        n.returnHead = rootReturn[static_cast<std::size_t>(n.root)] + n.returnRise;
        double& highest = nodes_[static_cast<std::size_t>(n.root)].highestSupplyPressure;
        highest = std::max(highest, n.returnHead + n.available - n.ground);
    }
    // Set last, when heads and needs belong to the same run.
    returnNeeds_ = std::move(returnNeed);
    solved_ = true;
}

// Answers without solve() and without throwing, for unknown names too.
bool DesignRegime::reached(const std::string& node) const {
    const auto it = byName_.find(node);
    return it != byName_.end() && nodes_[static_cast<std::size_t>(it->second)].root >= 0;
}

double DesignRegime::available(const std::string& node) const {
    return at(node).available;
}

double DesignRegime::returnHead(const std::string& node) const {
    return at(node).returnHead;
}

double DesignRegime::supplyHead(const std::string& node) const {
    const Node& n = at(node);
    return n.returnHead + n.available;
}

double DesignRegime::ground(const std::string& node) const {
    return nodes_[static_cast<std::size_t>(index(node))].ground;
}

double DesignRegime::throttleLoss(int link) const {
    // A link number has no node to go through at(), so the check is repeated here.
    if (!solved_)
        throw std::logic_error("design regime: not solved");
    return edges_.at(static_cast<std::size_t>(link)).throttleLoss;
}

double DesignRegime::returnHeadNeeded(const std::string& node) const {
    // Called for its checks alone: it throws for an unsolved regime or an unknown node. The result
    // is kNone when neither the node nor what it feeds stated a return head.
    at(node);
    return returnNeeds_[static_cast<std::size_t>(index(node))];
}

// solve() writes this value at roots, so the name given has to be a root's.
double DesignRegime::highestSupplyPressure(const std::string& root) const {
    return at(root).highestSupplyPressure;
}

} // namespace pelta::netgen
