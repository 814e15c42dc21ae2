#pragma once
// The synthetic district network of the hydraulic benchmark: a heat source
// (fixed head on its return node, a pump to its supply node), a tree of street
// nodes with rings on both pipes, and per consumer two nodes, two service pipes
// and the consumer branch. The same network serves the benchmark and the test
// that guards the solver's digits.

#include "engine/input/heatnetwork.h"

#include <vector>

namespace pelta::engine::bench {

struct BuiltNetwork {
    CHeatNetwork net;
    NetNode* start = nullptr;      // the source's return node, start of the fragment
    NetNode* atmosphere = nullptr; // the run's atmosphere node (no branches)
    NetBranch* pump = nullptr;
    int streets = 0;
    int rings = 0;
    std::vector<NetNode*> marked; // the nodes of the fragment last marked, the atmosphere's too
};

// Builds the network of `consumers` consumers; the random values come from a
// seed fixed by the size, so a size always gives the same network.
void buildBenchNetwork(BuiltNetwork& b, int consumers);

// Marks the fragment of the source afresh (the atmosphere node kept out) and
// lists its nodes in `marked`, as trelk's driver does before it numbers them:
// the marks of the nodes listed before are cleared, no other.
void markBenchFragment(BuiltNetwork& b);

} // namespace pelta::engine::bench
