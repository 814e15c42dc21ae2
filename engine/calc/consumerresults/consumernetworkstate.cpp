/*
 * Reads what the result rows need about a consumer out of a solved fragment. Each node and flow is
 * fetched through an index kept on the node or branch, and that index is checked against the
 * solution before use. Absence has two forms that later code tells apart: an empty optional means
 * that the node or branch does not exist, while a flow of 0 means that the branch exists but has
 * no unknown here. fragmentConsumers lists the consumers and also marks their supply nodes.
 */
#include "engine/calc/consumerresults/consumernetworkstate.h"

#include "engine/input/heatnetwork.h"
#include "engine/input/nodekey.h"

namespace pelta::engine {

namespace {

std::optional<ConsumerNodeState> nodeState(const CHeatNetwork& network, const NetNode* node,
                                           const ConsumerFragmentSolution& solution) {
    if (node == nullptr)
        return std::nullopt;
    ConsumerNodeState state;
    state.elevation = node->elevation;
    state.inFragment = node->fragmentMark != -1;
    // A node with a valid unknown takes its head from the solution; failing that, from the
    // network's fixed heads. With neither, the head keeps the default of the state.
    state.hasHeadUnknown =
        node->headIndex >= 0 && static_cast<std::size_t>(node->headIndex) < solution.unknowns.size();
    if (state.hasHeadUnknown)
        state.head = solution.unknowns[node->headIndex];
    else if (node->fixedHeadIndex >= 0)
        state.head = network.fixedHead(*node);
    // Temperatures are numbered from the offset: head index 120 with offset 100 reads element 20.
    // The range check also covers an empty temperature span.
    const long at = static_cast<long>(node->headIndex) - solution.temperatureOffset;
    if (node->headIndex >= 0 && at >= 0 && static_cast<std::size_t>(at) < solution.temperatures.size())
        state.temperature = solution.temperatures[at];
    return state;
}

// Empty when an end or the branch is missing, which the result rows take as "no such branch".
std::optional<double> branchFlow(const NetNode* a, const NetNode* b, int kind,
                                 const ConsumerFragmentSolution& solution) {
    if (a == nullptr || b == nullptr)
        return std::nullopt;
    const BranchLink link = CHeatNetwork::FindBranchOfKind(a, b, kind);
    if (!link)
        return std::nullopt;
    const int index = link.branch()->flowIndex;
    // A branch without a flow unknown carries nothing in this fragment.
    if (index < 0 || static_cast<std::size_t>(index) >= solution.unknowns.size())
        return 0.0;
    return solution.unknowns[index];
}

} // namespace

void readConsumerNetworkState(ConsumerResultInputs& inputs, CHeatNetwork& network, const NetNode* atmosphere,
                              const ConsumerFragmentSolution& solution) {
    const std::string& kod = inputs.consumer.kod;
    const std::string& uzel = inputs.consumer.uzel;
    const NetNode* supply = network.FindNode(formatNodeName(kod, uzel, U'П'));
    const NetNode* ret = network.FindNode(formatNodeName(kod, uzel, U'О'));
    const int kind = inputs.kind == ConsumerKind::Real ? kBranchRealConsumer : kBranchGeneralConsumer;
    inputs.supply = nodeState(network, supply, solution);
    inputs.ret = nodeState(network, ret, solution);
    inputs.circulationFlow = branchFlow(supply, ret, kind, solution);
    inputs.supplyDrawOffFlow = branchFlow(supply, atmosphere, kind, solution);
    inputs.returnDrawOffFlow = branchFlow(ret, atmosphere, kind, solution);
    // The subtraction runs the other way round from the supply node's below. A missing return node
    // gives 0, while a missing supply node leaves nodeCirculation untouched.
    inputs.returnNodeFlow = ret != nullptr ? network.extFlow2(*ret) - ret->extFlow : 0.0;
    if (supply != nullptr)
        inputs.nodeCirculation = supply->extFlow - network.extFlow2(*supply);
    inputs.linked = inputs.kind == ConsumerKind::Real && supply != nullptr && supply->consumerMark != 0;
}

std::vector<FragmentConsumer> fragmentConsumers(CHeatNetwork& network) {
    std::vector<FragmentConsumer> consumers;
    // Walking the nodes once per kind puts the real consumers before the generalised ones and
    // keeps the node order within each group. Filtering on the supply pipe yields one entry per
    // supply node.
    for (const auto& [kind, nodeKind] : {std::pair{ConsumerKind::Real, int(kNodeRealConsumer)},
                                        std::pair{ConsumerKind::General, int(kNodeGeneralConsumer)}}) {
        for (NetNode* node : network.fragmentOrderedNodes()) {
            if (node->fragmentMark == -1 || node->kind != nodeKind || node->pipe != U'П')
                continue;
            node->resultWritten = 1;
            consumers.push_back({kind, node->recordNumber, node});
        }
    }
    return consumers;
}

} // namespace pelta::engine
