/*
 * Links one real or generalised consumer into a heat network and checks what appears there:
 * external flows at its supply and return nodes in flow mode, branches with a resistance S in
 * resistance mode. A test sets the options and the record on a ConsumerFlowBench, calls the link
 * function, then finds the nodes by key and compares the whole branch list as text. Options and
 * record must be complete before the link call, because the checks read its result. The last test
 * solves a small network in both modes and expects equal heads and circulating flow.
 */
#include "engine/calc/consumers/consumerbranches.h"
#include "engine/calc/tests/consumerflowfixture.h"
#include "engine/calc/tests/networkfixture.h"
#include "engine/input/nodekey.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace pelta::engine;
using pelta::engine::testing::ConsumerFlowBench;
using pelta::engine::testing::TestNetwork;

namespace {

// Key text of the supply node as the messages quote it. The log is compared as one whole string,
// so the padding inside the brackets has to match character for character.
const std::string kHouse = "[1     Дом1                      П]";

// "uzel pipe" of a key; "atm" for the atmosphere.
std::string shortName(const NetNode& node) {
    // The atmosphere is recognised by its kind before any key is split, so the rows do not depend
    // on how its key is laid out.
    if (node.kind == kNodeAtmosphere)
        return "atm";
    const NodeKeyParts parts = splitNodeKey(node.Key());
    std::string name = parts.uzel + " ";
    // The pipe letter is encoded as UTF-8 here, because the expected rows are UTF-8 literals and
    // are compared byte by byte.
    pelta::text::appendUtf8(name, parts.pipe);
    return name;
}

// Every branch of the network once, as "end1 -> end2 kind S", in node order.
std::vector<std::string> branchTable(CHeatNetwork& network) {
    std::vector<std::string> rows;
    for (NetNode* node : network.orderedNodes()) {
        for (BranchLink link = node->incident; link; link = link.next()) {
            // A branch is met at both of its ends. Taking it only at the first end gives one row
            // per branch, filed under end1, which is why the rows of "Дом1 О" stand before those
            // of "Дом1 П" in the tables.
            if (link.atSecondEnd())
                continue;
            const NetBranch& b = *link.branch();
            // %g keeps six significant digits and drops trailing zeros, so 30.0 becomes "30" and
            // 0.578125 still prints in full.
            rows.push_back(shortName(*b.end1) + " -> " + shortName(*b.end2) + " " + std::to_string(b.kind) +
                           " " + pelta::text::formatC("%g", b.resistance));
        }
    }
    return rows;
}

// The result of FindNode is dereferenced at once, so the node must already be in the network. The
// tests call this and returnNode only after linking.
NetNode& supplyNode(ConsumerFlowBench& b, const char* uzel = "Дом1") {
    return *b.network.FindNode(formatNodeName("1", uzel, U'П'));
}
NetNode& returnNode(ConsumerFlowBench& b, const char* uzel = "Дом1") {
    return *b.network.FindNode(formatNodeName("1", uzel, U'О'));
}

void setResistances(RealConsumerRecord& r) {
    // The values differ so that a row shows which one was taken: 0.5 in winter and 0.8 in summer
    // between the pipes, 20 and 30 for the draw-offs to the atmosphere. The factor 2 enters
    // squared: under AtMaximumLoad 20 / 2² = 5 and 30 / 2² = 7.5.
    r.gsz = 0.5, r.gszl = 0.8, r.gsop = 20.0, r.gsoo = 30.0, r.gvs_max = 2.0;
}

} // namespace

// Flow mode and resistance mode of one real consumer (specific flows of a
// regime run), by season and -GWS2: the node values and the branches.
TEST(ConsumerBranches, RealConsumerByModeSeasonAndDhwShare) {
    struct Case {
        const char* name;
        ConsumerLinkMode mode;
        bool summer;
        DhwShareMode share;
        // Flow leaving the network is positive. In flow mode the supply has Gc + Gs = 29.558 +
        // 2.342 = 31.9 and the return Gr - Gc = 1.656 - 29.558 = -27.902, while the second values
        // hold Gs and Gr without Gc. In resistance mode branches take over the rest, and only the
        // leaks 0.15 and 0.1 stay as external flows.
        double supplyExt, supplyExt2, returnExt, returnExt2, heatLoad;
        // Has to follow the order of branchTable. An empty list also asserts that flow mode adds
        // no branch at all.
        std::vector<std::string> branches;
        std::string lines;
    };
    // Gc = 0.693 + 0.648 + 0.567 + 0.54 + 3.15 + 2.1 + 4.16 + 6.48 + 11 + G_rez 0.22 = 29.558,
    // Gs = 1.04 + 1.152 + 0.15 = 2.342, Gr = 0.672 + 0.884 + 0.1 = 1.656;
    // Q = 0.2·10·0.01 + 0.11 + 0.09 + 0.07 + 0.06 + 0.15 + 0.1 + 0.2 + 0.3 + 0.5 = 1.6 (0.6 in summer).
    // clang-format off
    const Case cases[] = {
        // name                           mode                           summer share                        P.ext  P.ext2  R.ext    R.ext2 Q
        {"flows, winter",                 ConsumerLinkMode::Flows,       false, DhwShareMode::AsStored,      31.9,  2.342,  -27.902, 1.656, 1.6, {}, ""},
        // The regime run's summer keeps the heating flows here; only the load leaves them out.
        {"flows, summer",                 ConsumerLinkMode::Flows,       true,  DhwShareMode::AsStored,      31.9,  2.342,  -27.902, 1.656, 0.6, {}, ""},
        {"flows, -GWS2 2 changes nothing", ConsumerLinkMode::Flows,      false, DhwShareMode::NoDrawOff,     31.9,  2.342,  -27.902, 1.656, 1.6, {}, ""},
        {"resistances, winter, -GWS2 0",  ConsumerLinkMode::Resistances, false, DhwShareMode::AsStored,      0.15,  0.15,   0.1,     0.1,   1.6,
         {"Дом1 О -> atm 19 30", "Дом1 П -> atm 19 20", "Дом1 П -> Дом1 О 19 0.5"}, ""},
        {"resistances, winter, -GWS2 1",  ConsumerLinkMode::Resistances, false, DhwShareMode::AtMaximumLoad, 0.15,  0.15,   0.1,     0.1,   1.6,
         {"Дом1 О -> atm 19 7.5", "Дом1 П -> atm 19 5", "Дом1 П -> Дом1 О 19 0.5"}, ""},
        {"resistances, winter, -GWS2 2",  ConsumerLinkMode::Resistances, false, DhwShareMode::NoDrawOff,     0.15,  0.15,   0.1,     0.1,   1.6,
         {"Дом1 П -> Дом1 О 19 0.5"}, ""},
        {"resistances, summer, -GWS2 0",  ConsumerLinkMode::Resistances, true,  DhwShareMode::AsStored,      0.15,  0.15,   0.1,     0.1,   0.6,
         {"Дом1 О -> atm 19 30", "Дом1 П -> atm 19 20", "Дом1 П -> Дом1 О 19 0.8"}, ""},
        {"resistances, summer, -GWS2 1",  ConsumerLinkMode::Resistances, true,  DhwShareMode::AtMaximumLoad, 0.15,  0.15,   0.1,     0.1,   0.6,
         {"Дом1 О -> atm 19 7.5", "Дом1 П -> atm 19 5", "Дом1 П -> Дом1 О 19 0.8"}, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, since nodes and branches linked by one case would otherwise
        // still be there in the next.
        ConsumerFlowBench bench;
        bench.context.options.summer = c.summer;
        bench.context.options.dhwShare = c.share;
        setResistances(bench.real);
        linkRealConsumerBranch(bench.context, bench.real, c.mode, false, -26.0);
        for (NetNode* node : {&supplyNode(bench), &returnNode(bench)}) {
            EXPECT_EQ(node->kind, kNodeRealConsumer);
            EXPECT_EQ(node->consumerMark, 1);
            EXPECT_EQ(node->elevation, 12.5);
            // Both nodes carry the whole load Q, not half of it each. Summer leaves out the last
            // three terms, 0.2 + 0.3 + 0.5 = 1.0, and 1.6 becomes 0.6.
            EXPECT_NEAR(bench.network.heatLoad(*node), c.heatLoad, 1e-12);
        }
        EXPECT_NEAR(supplyNode(bench).extFlow, c.supplyExt, 1e-12);
        EXPECT_NEAR(bench.network.extFlow2(supplyNode(bench)), c.supplyExt2, 1e-12);
        EXPECT_NEAR(returnNode(bench).extFlow, c.returnExt, 1e-12);
        EXPECT_NEAR(bench.network.extFlow2(returnNode(bench)), c.returnExt2, 1e-12);
        // The draw-off loads depend on neither mode, season nor -GWS2: they stay the same even
        // where NoDrawOff leaves out the draw-off branches.
        EXPECT_NEAR(bench.network.drawOffLoad(supplyNode(bench)), 0.47, 1e-12);
        EXPECT_NEAR(bench.network.drawOffLoad(returnNode(bench)), 0.32, 1e-12);
        EXPECT_EQ(branchTable(bench.network), c.branches);
        EXPECT_EQ(bench.log.lines, c.lines);
        // The atmosphere node exists only once a draw-off branch ends at it. Flow mode gives no
        // rows and NoDrawOff gives one, both without that node; the other cases give three rows.
        EXPECT_EQ(bench.registry.atmosphereNode != nullptr, c.branches.size() > 1);
    }
}

TEST(ConsumerBranches, OpenHotWaterFromTheReturnOnlyAddsNoRecirculation) {
    ConsumerFlowBench bench;
    // Removes two flows at once: G_gvop 1.152 leaves Gs, which falls from 2.342 to 1.19, and the
    // recirculation 0.22 leaves Gc. The supply flow becomes 30.528.
    bench.real.gvop = 0.0;
    linkRealConsumerBranch(bench.context, bench.real, ConsumerLinkMode::Flows, false, -26.0);
    // Gc without G_rez: 29.338; Gs = 1.04 + 0.15.
    EXPECT_NEAR(supplyNode(bench).extFlow, 29.338 + 1.19, 1e-12);
    // The open hot water of the return, 0.672, still counts, so Gr stays 1.656 and the node gets
    // 1.656 - 29.338 = -27.682.
    EXPECT_NEAR(returnNode(bench).extFlow, 0.672 + 0.884 + 0.1 - 29.338, 1e-12);
}

TEST(ConsumerBranches, MessagesOfResistanceMode) {
    struct Case {
        const char* name;
        std::function<void(RealConsumerRecord&)> change;
        DhwShareMode share;
        std::string lines;
        std::vector<std::string> branches;
    };
    // A zero gsz drops only the branch between the pipes; both draw-offs remain. In the last row
    // the draw-off resistances are zero too, so there is nothing to recalculate and the missing
    // factor is not reported.
    const Case cases[] = {
        {"no resistance",
         [](RealConsumerRecord& r) { r.gsz = 0.0; },
         DhwShareMode::AsStored,
         "Для потребителя " + kHouse + " не задано сопротивление\n",
         {"Дом1 О -> atm 19 30", "Дом1 П -> atm 19 20"}},
        // A zero maximum factor would divide by zero: the stored draw-off resistances stay.
        {"-GWS2 1 without maximum factor",
         [](RealConsumerRecord& r) { r.gvs_max = 0.0; },
         DhwShareMode::AtMaximumLoad,
         "Для потребителя " + kHouse +
             " не задан коэффициент максимального водоразбора, сопротивления водоразбора не "
             "пересчитываются\n",
         {"Дом1 О -> atm 19 30", "Дом1 П -> atm 19 20", "Дом1 П -> Дом1 О 19 0.5"}},
        {"-GWS2 1 without maximum factor or draw-off",
         [](RealConsumerRecord& r) { r.gvs_max = r.gsop = r.gsoo = 0.0; },
         DhwShareMode::AtMaximumLoad,
         "",
         {"Дом1 П -> Дом1 О 19 0.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumerFlowBench bench;
        bench.context.options.dhwShare = c.share;
        setResistances(bench.real);
        // Must follow setResistances, which would otherwise overwrite the zeros set by the case.
        c.change(bench.real);
        linkRealConsumerBranch(bench.context, bench.real, ConsumerLinkMode::Resistances, false, -26.0);
        EXPECT_EQ(bench.log.lines, c.lines);
        EXPECT_EQ(branchTable(bench.network), c.branches);
        // Missing data is reported and linking goes on, so the run is not marked as failed.
        EXPECT_FALSE(bench.log.fatalError);
    }
}

TEST(ConsumerBranches, DisconnectedConsumerKeepsZeroNodesAndItsStoredBranches) {
    ConsumerFlowBench bench;
    setResistances(bench.real);
    // Marks the consumer as disconnected. Its nodes still get their kind, but flows and heat load
    // are zero.
    bench.real.sost = "*";
    linkRealConsumerBranch(bench.context, bench.real, ConsumerLinkMode::Resistances, false, -26.0);
    EXPECT_EQ(supplyNode(bench).kind, kNodeRealConsumer);
    EXPECT_EQ(supplyNode(bench).extFlow, 0.0);
    EXPECT_EQ(bench.network.heatLoad(supplyNode(bench)), 0.0);
    EXPECT_EQ(returnNode(bench).extFlow, 0.0);
    // The two draw-off branches and the one between the pipes, as for a connected consumer.
    EXPECT_EQ(branchTable(bench.network).size(), 3u);
}

TEST(ConsumerBranches, SecondLinkReusesTheBranches) {
    ConsumerFlowBench bench;
    setResistances(bench.real);
    linkRealConsumerBranch(bench.context, bench.real, ConsumerLinkMode::Resistances, false, -26.0);
    // The second link has to find the three branches and overwrite S. Adding them again would give
    // six rows, and keeping the old value would leave 0.5 in the last one.
    bench.real.gsz = 0.7;
    linkRealConsumerBranch(bench.context, bench.real, ConsumerLinkMode::Resistances, false, -26.0);
    EXPECT_EQ(
        branchTable(bench.network),
        (std::vector<std::string>{"Дом1 О -> atm 19 30", "Дом1 П -> atm 19 20", "Дом1 П -> Дом1 О 19 0.7"}));
}

TEST(ConsumerBranches, GeneralConsumer) {
    struct Case {
        const char* name;
        ConsumerLinkMode mode;
        bool summer;
        DhwShareMode share;
        // Summing the specific flows gives Gc = 23.437. The supply adds open hot water 0.384 and
        // leak 0.05, making 23.871; the return has 0.221 + 0.168 + 0.025 - 23.437 = -23.023.
        double supplyExt, returnExt, heatLoad;
        std::vector<std::string> branches;
    };
    // Flows of the specific-flow table (G1); Q = 0.06·20·0.01 + 0.03 + 0.06 + 0.05 + 0.02 + 0.1 + 0.2 + 0.4.
    // Winter draw-off from the supply: (pP + geodz) / G_gvop² = (30 + 7) / 4².
    const Case cases[] = {
        {"flows", ConsumerLinkMode::Flows, false, DhwShareMode::AsStored, 23.871, -23.023, 0.872, {}},
        {"resistances, winter",
         ConsumerLinkMode::Resistances,
         false,
         DhwShareMode::AsStored,
         0.05,
         0.025,
         0.872,
         {"Квартал О -> atm 18 3", "Квартал П -> atm 18 2.3125", "Квартал П -> Квартал О 18 0.4"}},
        {"resistances, winter, -GWS2 1",
         ConsumerLinkMode::Resistances,
         false,
         DhwShareMode::AtMaximumLoad,
         0.05,
         0.025,
         0.872,
         {"Квартал О -> atm 18 0.75", "Квартал П -> atm 18 0.578125", "Квартал П -> Квартал О 18 0.4"}},
        {"resistances, summer",
         ConsumerLinkMode::Resistances,
         true,
         DhwShareMode::AsStored,
         0.05,
         0.025,
         0.872,
         {"Квартал О -> atm 18 3", "Квартал П -> atm 18 2", "Квартал П -> Квартал О 18 0.6"}},
        {"resistances, summer, -GWS2 2",
         ConsumerLinkMode::Resistances,
         true,
         DhwShareMode::NoDrawOff,
         0.05,
         0.025,
         0.872,
         {"Квартал П -> Квартал О 18 0.6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumerFlowBench bench;
        bench.context.options.summer = c.summer;
        bench.context.options.dhwShare = c.share;
        GeneralConsumerRecord& g = bench.general;
        // In winter the supply draw-off is computed from pP and G_gvop and the stored gsop 2 is
        // not used: 37 / 16 = 2.3125, or 2.3125 / 2² = 0.578125 at maximum load. Summer takes the
        // stored 2. The return uses gsoo 3 in both seasons.
        g.gsz = 0.4, g.gszl = 0.6, g.gsop = 2.0, g.gsoo = 3.0, g.pP = 30.0, g.G_gvop = 4.0, g.gvs_max_o = 2.0;
        linkGeneralConsumerBranch(bench.context, g, c.mode, false, -26.0);
        NetNode& supply = supplyNode(bench, "Квартал");
        NetNode& ret = returnNode(bench, "Квартал");
        EXPECT_EQ(supply.kind, kNodeGeneralConsumer);
        // The mark stays 0 here, whereas a real consumer sets it to 1 on both nodes.
        EXPECT_EQ(supply.consumerMark, 0);
        EXPECT_EQ(ret.consumerMark, 0);
        EXPECT_NEAR(supply.extFlow, c.supplyExt, 1e-12);
        EXPECT_NEAR(ret.extFlow, c.returnExt, 1e-12);
        // Unlike the load of the real consumer, this one is the same in the summer rows.
        EXPECT_NEAR(bench.network.heatLoad(supply), c.heatLoad, 1e-12);
        EXPECT_NEAR(bench.network.drawOffLoad(supply), 0.14, 1e-12);
        EXPECT_NEAR(bench.network.drawOffLoad(ret), 0.08, 1e-12);
        EXPECT_EQ(branchTable(bench.network), c.branches);
    }
}

// One small network: a source with a pump of 60 m, supply and return pipes of
// S = 0.01 and one consumer. In flow mode the consumer is two fixed external
// flows; its head difference ΔH then gives the resistance gsz = ΔH / Gc², and
// in resistance mode that branch carries the same circulating flow.
TEST(ConsumerBranches, FlowModeAndResistanceModeOnOneNetwork) {
    // Builds the loop without its last link: nothing joins "Дом1 П" to "Дом1 О" until the consumer
    // is linked. The returned node is where the solver starts.
    const auto build = [](TestNetwork& t) -> NetNode& {
        NetNode& sourceReturn = t.node("S", "О");
        t.node("S", "П");
        // The only given head. The pump adds 60 to it, so the supply side of the source stands at
        // 80.
        t.fixHead(sourceReturn, 20.0);
        t.branch(kBranchPumpUnit, "S", "S", 60.0, "О", "П");
        t.net.FindOrAddNode(TestNetwork::key("Дом1", "П"));
        t.net.FindOrAddNode(TestNetwork::key("Дом1", "О"));
        t.branch(kBranchPipeSection, "S", "Дом1", 0.01, "П", "П");
        t.branch(kBranchPipeSection, "Дом1", "S", 0.01, "О", "О");
        return sourceReturn;
    };
    HydraulicOptions tight;
    // Convergence has to be much finer than the head tolerances of 1e-7 and 1e-6 used below.
    tight.eps = 1e-10;

    // Closed loads only: the draw-off is the leaks, fixed in both modes.
    const auto consumer = [](ConsumerFlowBench& bench) {
        // With open hot water gone the recirculation goes as well, so Gc is 29.338 in both
        // networks, and no draw-off branch to the atmosphere is made.
        bench.real.txop = bench.real.txoo = bench.real.gvop = bench.real.gvoo = 0.0;
    };

    TestNetwork flowNet;
    NetNode& flowStart = build(flowNet);
    ConsumerFlowBench flowBench;
    consumer(flowBench);
    // Redirects the link from the bench's own network to the one that is solved, so it has to come
    // before the link call.
    flowBench.registry.network = &flowNet.net;
    linkRealConsumerBranch(flowBench.context, flowBench.real, ConsumerLinkMode::Flows, false, -26.0);
    flowNet.solve(flowStart, tight);
    // Gc = 29.338 without recirculation (no open hot water); leaks 0.15 and 0.1.
    const double circulating = 29.338;
    NetNode& flowSupply = *flowNet.net.FindNode(TestNetwork::key("Дом1", "П"));
    EXPECT_NEAR(flowSupply.extFlow, circulating + 0.15, 1e-12);
    // Pump head 60 at S: H(Дом1 П) = 80 - 0.01·(Gc + 0.15)², H(Дом1 О) = 20 + 0.01·(Gc - 0.1)².
    const double supplyHead = 80.0 - 0.01 * std::pow(circulating + 0.15, 2);
    const double returnHead = 20.0 + 0.01 * std::pow(circulating - 0.1, 2);
    EXPECT_NEAR(flowNet.head("Дом1", "П"), supplyHead, 1e-7);
    EXPECT_NEAR(flowNet.head("Дом1", "О"), returnHead, 1e-7);
    // Only the three branches of the builder: flow mode leaves the consumer itself without one.
    EXPECT_EQ(branchTable(flowNet.net), (std::vector<std::string>{"S О -> S П 13 60", "S П -> Дом1 П 38 0.01",
                                                                  "Дом1 О -> S О 38 0.01"}));

    TestNetwork resistanceNet;
    NetNode& resistanceStart = build(resistanceNet);
    ConsumerFlowBench resistanceBench;
    consumer(resistanceBench);
    resistanceBench.registry.network = &resistanceNet.net;
    // The heads are about 71.305 and 28.549, so gsz = 42.756 / 29.338², roughly 0.0497. Gc alone
    // is used, because the leaks leave at the nodes and do not pass through this branch.
    resistanceBench.real.gsz = (supplyHead - returnHead) / (circulating * circulating);
    linkRealConsumerBranch(resistanceBench.context, resistanceBench.real, ConsumerLinkMode::Resistances,
                           false, -26.0);
    EXPECT_EQ(branchTable(resistanceNet.net),
              (std::vector<std::string>{"S О -> S П 13 60", "S П -> Дом1 П 38 0.01", "Дом1 О -> S О 38 0.01",
                                        "Дом1 П -> Дом1 О 19 " +
                                            pelta::text::formatC("%g", resistanceBench.real.gsz)}));
    resistanceNet.solve(resistanceStart, tight);
    NetNode& supply = *resistanceNet.net.FindNode(TestNetwork::key("Дом1", "П"));
    const NetBranch& branch =
        *CHeatNetwork::FindBranchOfKind(&supply, resistanceNet.net.FindNode(TestNetwork::key("Дом1", "О")),
                                        kBranchRealConsumer)
             .branch();
    // Only the leak is left as an external flow; the circulating part has moved into the branch
    // checked next.
    EXPECT_NEAR(supply.extFlow, 0.15, 1e-12);
    EXPECT_NEAR(resistanceNet.flow(branch), circulating, 1e-6);
    EXPECT_NEAR(resistanceNet.head("Дом1", "П"), supplyHead, 1e-6);
    EXPECT_NEAR(resistanceNet.head("Дом1", "О"), returnHead, 1e-6);
}
