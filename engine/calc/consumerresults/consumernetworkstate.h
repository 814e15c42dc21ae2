#pragma once
// What the consumer rows read from a solved fragment: the consumer's supply
// and return nodes with their heads and temperatures, the flows of its
// circulation and draw-off branches, and whether the network carries it
// through its own branches.

#include "engine/calc/consumerresults/consumerresults.h"

#include <span>
#include <string_view>
#include <vector>

namespace pelta::engine {

class CHeatNetwork;
struct NetNode;

// The solution of a fragment: branch flows (t/h) at flowIndex and full heads
// (m) at headIndex in `unknowns`; node temperatures at headIndex −
// `temperatureOffset` in `temperatures` (empty when the thermal regime did not run).
struct ConsumerFragmentSolution {
    std::span<const double> unknowns;
    std::span<const double> temperatures;
    int temperatureOffset = 0;
};

// Fills the network part of `inputs` (nodes, branch flows, return-node flow,
// linked mark) for the consumer kod/uzel of `inputs.kind`.
void readConsumerNetworkState(ConsumerResultInputs& inputs, CHeatNetwork& network, const NetNode* atmosphere,
                              const ConsumerFragmentSolution& solution);

// A consumer of the fragment: its supply node and the row id of its record.
struct FragmentConsumer {
    ConsumerKind kind = ConsumerKind::Real;
    int recordNumber = -1;
    NetNode* supply = nullptr;
};

// The fragment's consumers in node-key order, real ones first, then the
// generalised ones; each supply node gets its result-written mark.
std::vector<FragmentConsumer> fragmentConsumers(CHeatNetwork& network);

} // namespace pelta::engine
