#pragma once
// The design regime of a generated network as its generator plans it. Each
// source's zone is a tree of links from the source's fixed point out to its
// consumers: a link carries its design flows on the supply and on the return
// pipe and has a resistance on each (a pump lifts the supply head on some).
// From the heads each consumer needs, the regime finds the available head
// every node gets, the available head and the return head each source must
// hold, and what the throttles (orifices, flow regulators) take.
// Rings are left out: the tree alone carries the design flows.

#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelta::netgen {

class DesignRegime {
public:
    // One link of the tree, from the node nearer the source to the other.
    struct Link {
        double supplyResistance = 0, returnResistance = 0; // m per (t/h)²
        double supplyFlow = 0, returnFlow = 0;             // t/h, away from the source and back
        double lift = 0;                                   // m a pump adds on the supply pipe
        // A throttle on the supply: the far node keeps only the head its
        // branch needs, the throttle takes the rest.
        bool throttled = false;
    };

    // Pressures (m of water above the ground) the regime keeps: the supply
    // above boiling at 150 °C, the return above the atmosphere, and the
    // supply within the strength of 1.6 MPa pipes.
    static constexpr double kMinSupplyPressure = 40;
    static constexpr double kMinReturnPressure = 5;
    static constexpr double kMaxSupplyPressure = 160;

    // A node and its ground level (m); placing it again changes nothing.
    void place(const std::string& node, double ground);
    // A placed node that a source holds: the root of a zone.
    void root(const std::string& node);
    // Links placed node `to` to node `from`, which a root already reaches;
    // returns the link's number. A link to a node that is no placed node, or
    // from one no root reaches, is a fault of the caller (std::logic_error).
    int link(const std::string& from, const std::string& to, const Link& link);
    // Node `node` needs an available head of `available` and a full return
    // head of at least `returnHead` (m); the return head gives way where
    // the supply pressure would pass its limit.
    void require(const std::string& node, double available, double returnHead);

    // Works the heads out; the queries below answer after it.
    void solve();

    bool reached(const std::string& node) const;
    // Supply head minus return head at the node (m).
    double available(const std::string& node) const;
    // Full heads (m) at the node.
    double returnHead(const std::string& node) const;
    double supplyHead(const std::string& node) const;
    double ground(const std::string& node) const;
    // The head a throttled link takes beyond its resistance's loss.
    double throttleLoss(int link) const;
    // The highest full return head among the nodes `node` feeds (itself
    // included) that their return heads need, carried back to `node`.
    double returnHeadNeeded(const std::string& node) const;
    // Highest supply pressure of the zone of root `node` (m).
    double highestSupplyPressure(const std::string& root) const;

private:
    static constexpr double kNone = -std::numeric_limits<double>::infinity();
    struct Node {
        double ground = 0;
        int root = -1;       // the zone's root node, -1 while no root reaches it
        int parentLink = -1; // the link from the node nearer the source
        double need = kNone; // available head the node and all it feeds need
        double returnNeed = kNone;
        double available = 0;
        double returnRise = 0; // return head above the root's
        double returnHead = 0;
        double highestSupplyPressure = kNone; // roots only
    };
    struct Edge {
        int from, to;
        Link link;
        double throttleLoss = 0;
        double supplyLoss() const { return link.supplyResistance * link.supplyFlow * link.supplyFlow; }
        double returnLoss() const { return link.returnResistance * link.returnFlow * link.returnFlow; }
    };

    int index(const std::string& node) const;
    const Node& at(const std::string& node) const;

    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    std::vector<int> roots_;
    std::vector<double> returnNeeds_; // by node, from solve()
    std::unordered_map<std::string, int> byName_;
    bool solved_ = false;
};

} // namespace pelta::netgen
