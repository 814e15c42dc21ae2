#pragma once
// The order of a network along the flow of its supply pipe: nodes numbered
// from the sources downstream, branch numbers of the links, and the rewrite of
// "Участок теплопровода" so that its rows follow the water.
//
// The visit keeps its own stack (no recursion, so a chain of any length runs
// on the default stack) and its queue belongs to the caller's FlowOrder, not
// to the process.

#include <deque>
#include <string>
#include <unordered_map>

#include "model/elementrecord.h"

namespace pelta::model {

class CNetworkGraph;
class CSchemeModel;

// Order numbers of the nodes of a graph. A link counts as running from its
// first end to its second when its supply flow is 0 or more, else the other
// way. Upstream nodes get lower numbers; nodes on a closed flow ring, and the
// nodes that were being visited when the ring was met, get none.
struct FlowOrder {
    std::unordered_map<const ElementRecord*, int> number; // absent: none
    std::deque<ElementRecord*> queue;                     // numbered nodes, lowest first

    int of(const ElementRecord* node) const {
        const auto found = number.find(node);
        return found == number.end() ? 0 : found->second;
    }
};

FlowOrder orderNodesAlongFlow(CNetworkGraph& graph);

// Gives branch numbers to the links along the flow: from each numbered node
// (upstream first) the unnumbered link of a supply row to a downstream node
// with the largest supply diameter continues the branch; a branch grows its
// number where it meets a link numbered before. Numbers given earlier stay.
void numberBranchesAlongFlow(CNetworkGraph& graph);

// What the section-order command did.
struct SectionOrderResult {
    bool done = false;
    int turned = 0; // links turned to run with the flow
    long rows = 0;  // rows of "Участок теплопровода" before, and after
    bool keysRenumbered = false;
    std::string message; // why not, when not done
};

// Turns every pipe section and valve whose supply flow runs against its drawn
// direction and rewrites "Участок теплопровода" with its rows in flow order:
// the sections leaving each numbered node (upstream first), then every other
// row in its old order. Rows get new keys (the key is the row's place in the
// table); columns of other tables that hold a section's key follow it. One
// write: any failure leaves the database as it was, the reason in `message`
// (also told through the model's prompter). The network is read again
// afterwards.
SectionOrderResult sortSectionsAlongFlow(CSchemeModel& model);

} // namespace pelta::model
