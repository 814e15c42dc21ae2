#include "bench/hydraulic_bench/benchnetwork.h"

#include "engine/input/nodekey.h"
#include "engine/input/runregistry.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace pelta::engine::bench {

namespace {

std::string nodeKey(const char* prefix, int number, const char* pipe) {
    return formatNodeName("1", std::string(prefix) + std::to_string(number), pipe);
}

// Resistance of a pipe of length L carrying its design flow with a
// head loss of about 8 mm per metre (roughly 80 Pa/m), S = dH / G².
double pipeResistance(std::mt19937& rng, double length, double designFlow) {
    std::uniform_real_distribution<double> spread(0.6, 1.4);
    const double loss = 0.008 * length * spread(rng);
    return loss / (designFlow * designFlow);
}

} // namespace

void buildBenchNetwork(BuiltNetwork& b, int consumers) {
    std::mt19937 rng(20261212u + static_cast<unsigned>(consumers));
    std::uniform_real_distribution<double> consumerFlow(0.5, 6.0); // t/h
    std::uniform_real_distribution<double> streetLength(30.0, 150.0);
    std::uniform_real_distribution<double> serviceLength(10.0, 40.0);
    std::uniform_real_distribution<double> ground(100.0, 130.0);
    CHeatNetwork& net = b.net;

    // Heat source: return node with a fixed head, pump to the supply node.
    NetNode& sourceReturn = net.FindOrAddNode(formatNodeName("1", "ИСТ", "О"));
    NetNode& sourceSupply = net.FindOrAddNode(formatNodeName("1", "ИСТ", "П"));
    sourceReturn.kind = sourceSupply.kind = kNodeHeatSource;
    sourceReturn.elevation = sourceSupply.elevation = 110.0;
    net.setFixedHead(sourceReturn, 110.0 + 30.0);
    sourceReturn.fixedHeadIndex = 0;
    b.start = &sourceReturn;

    // Street nodes: a tree (each node feeds up to three) over which the
    // consumers hang, two per street node.
    const int streets = std::max(1, consumers / 2);
    b.streets = streets;
    std::vector<double> streetFlow(streets, 0.0);
    std::vector<double> demand(consumers);
    for (int c = 0; c < consumers; ++c) {
        demand[c] = consumerFlow(rng);
        streetFlow[c / 2 < streets ? c / 2 : streets - 1] += demand[c];
    }
    std::vector<int> parent(streets, -1);
    for (int i = 1; i < streets; ++i)
        parent[i] = (i - 1) / 3;
    for (int i = streets - 1; i > 0; --i)
        streetFlow[parent[i]] += streetFlow[i];
    double total = 0.0;
    for (double d : demand)
        total += d;

    // A supply and a return node on one ground level.
    auto nodePair = [&](const char* prefix, int number, int kind) {
        const double z = ground(rng);
        for (const char* pipe : {"П", "О"}) {
            NetNode& n = net.FindOrAddNode(nodeKey(prefix, number, pipe));
            n.kind = kind;
            n.elevation = z;
        }
    };
    for (int i = 0; i < streets; ++i)
        nodePair("Д", i, kNodePlain);
    for (int c = 0; c < consumers; ++c)
        nodePair("К", c, kNodeRealConsumer);

    // Pump: a + c·G² with about 55 m at the total design flow.
    NetBranch* pump = net.AddBranch(sourceReturn.Key(), sourceSupply.Key(), true);
    pump->kind = kBranchPumpUnit;
    pump->resistance = 70.0;
    pump->setLowerLimit(0.0);
    pump->setUpperLimit(-15.0 / (total * total));
    b.pump = pump;

    auto pipePair = [&](std::string_view fromSupply, std::string_view toSupply, std::string_view fromReturn,
                        std::string_view toReturn, double length, double flow) {
        NetBranch* s = net.AddBranch(fromSupply, toSupply, true);
        s->kind = kBranchPipeSection;
        s->resistance = pipeResistance(rng, length, flow);
        NetBranch* r = net.AddBranch(fromReturn, toReturn, true);
        r->kind = kBranchPipeSection;
        r->resistance = pipeResistance(rng, length, flow);
    };

    // Main from the source to street node 0.
    pipePair(sourceSupply.Key(), nodeKey("Д", 0, "П"), nodeKey("Д", 0, "О"), sourceReturn.Key(), 200.0,
             total);
    for (int i = 1; i < streets; ++i)
        pipePair(nodeKey("Д", parent[i], "П"), nodeKey("Д", i, "П"), nodeKey("Д", i, "О"),
                 nodeKey("Д", parent[i], "О"), streetLength(rng), streetFlow[i]);
    // Rings: every tenth street node is joined to a neighbour of another branch.
    for (int i = 10; i + 7 < streets; i += 10) {
        pipePair(nodeKey("Д", i, "П"), nodeKey("Д", i + 7, "П"), nodeKey("Д", i + 7, "О"),
                 nodeKey("Д", i, "О"), streetLength(rng), std::max(1.0, 0.3 * streetFlow[i + 7]));
        ++b.rings;
    }
    // Consumers: service pipes and the consumer branch (about 15 m at design flow).
    for (int c = 0; c < consumers; ++c) {
        const int street = std::min(c / 2, streets - 1);
        pipePair(nodeKey("Д", street, "П"), nodeKey("К", c, "П"), nodeKey("К", c, "О"),
                 nodeKey("Д", street, "О"), serviceLength(rng), demand[c]);
        NetBranch* k = net.AddBranch(nodeKey("К", c, "П"), nodeKey("К", c, "О"), true);
        k->kind = kBranchRealConsumer;
        k->resistance = 15.0 / (demand[c] * demand[c]);
    }

    b.atmosphere = &net.FindOrAddNode(atmosphereNodeKey());
    b.atmosphere->kind = kNodeAtmosphere;
}

void markBenchFragment(BuiltNetwork& b) {
    // Only the nodes marked last carry a mark (a new network none).
    b.net.ResetMarksOf(b.marked);
    b.atmosphere->fragmentMark = -2;
    markFragment(b.start, nullptr, &b.marked);
    b.marked.push_back(b.atmosphere);
}

} // namespace pelta::engine::bench
