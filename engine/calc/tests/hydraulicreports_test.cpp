/*
 * Small heat networks are built in memory, the report routines run on them, and the captured
 * protocol text or returned number is compared with values worked out by hand. Cases that need a
 * solver add nodes and branches first, fix a head, and only then number the unknowns, because the
 * reports reach heads and flows through the indices held by nodes and branches. No equations are
 * solved here: the tests write the solution vector themselves. Each case owns its network, so only
 * the constant expected texts are shared.
 */
#include "engine/calc/hydraulics/hydraulicreports.h"
#include "engine/calc/tests/networkfixture.h"
#include "engine/calc/tests/testsupport.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace pelta::engine;
using pelta::engine::testing::TestNetwork;

namespace {

// Adjacent literals join into one string that is compared whole, so dots, spacing and line order
// all count. The ones stand for the supply node, the return node, the pipe section and the gate
// valve that ElementCounts builds.
const char* const kCommonCounts = "кол-во узлов сети на подающем трубопроводе......... 1\n"
                                  "кол-во узлов сети на обратном трубопроводе......... 1\n"
                                  "кол-во участков сети............................... 1\n"
                                  "кол-во регуляторов давления сети................... 0\n"
                                  "кол-во регуляторов расхода сети.................... 0\n"
                                  "кол-во насосных станций (насосов) сети............. 0\n"
                                  "кол-во задвижек сети............................... 1\n"
                                  "кол-во обратных клапанов........................... 0\n";

// Expected only when the regime flag is true, between the common counts and the cycle count.
const char* const kRegimeCounts = "кол-во дроссельных органов сети.................... 0\n"
                                  "кол-во гидравлических трактов отопительных приборов 0\n"
                                  "кол-во гидравлических трактов теплообменников...... 0\n"
                                  "кол-во гидравлических трактов колориферов.......... 0\n";

// Two branches run between the same two nodes, giving 2 - 2 + 1 = 1 independent cycle. The second
// newline is the blank line that closes the report.
const char* const kCycles = "кол-во циклов сети................................. 1\n\n";

} // namespace

TEST(HydraulicReports, ElementCounts) {
    for (const bool regime : {true, false}) {
        // Created anew on each pass, so the text of the first regime does not run into the second.
        CapturedRun captured;
        TestNetwork t;
        NetNode& s = t.node("A", "П");
        t.node("A", "О");
        t.fixHead(s, 50.0);
        t.branch(kBranchPipeSection, "A", "A", 0.1, "П", "О");
        t.branch(kBranchGateValve, "A", "A", 0.1, "П", "О");
        t.prepare(s);
        printElementCounts(captured, *t.solver, regime);
        EXPECT_EQ(captured.protocolText,
                  std::string(kCommonCounts) + (regime ? kRegimeCounts : "") + kCycles);
    }
}

// Two fragments fed from the shared atmosphere: while the stage driver solves
// the first, its counts take none of the second fragment's branches.
TEST(HydraulicReports, ElementCountsOfAFragmentLeaveOutTheOtherFragmentsAtTheAtmosphere) {
    CapturedRun captured;
    TestNetwork t;
    t.atmosphere();
    // Each fragment is a supply node with a fixed head, a pipe section to its return node, and a
    // makeup branch from the atmosphere to that return node. The atmosphere is the only node they
    // have in common.
    for (const char* name : {"A", "B"}) {
        t.fixHead(t.node(name, "П"), 50.0);
        t.node(name, "О");
        t.branch(kBranchPipeSection, name, name, 0.1, "П", "О");
        t.net.AddBranch(atmosphereNodeKey(), TestNetwork::key(name, "О"), true)->kind = kBranchMakeup;
    }
    t.net.ResetMarks();
    // Set after the reset, so the value is in place when marking starts from A's supply node.
    t.atm->fragmentMark = -2;
    FragmentHubLinks atmosphereLinks;
    markFragment(t.net.FindNode(TestNetwork::key("A", "П")), nullptr, nullptr, &atmosphereLinks.links);
    HubLinkOrder(t.atm).order(atmosphereLinks);
    // The network is given the address of a local, which has to stay in scope until the report has
    // been printed. The links are collected and ordered before they are handed over.
    t.net.setFragmentHub(t.atm, &atmosphereLinks);
    HydraulicSolver solver(t.net, t.atm);
    solver.numberUnknowns();
    // For A alone the count is 2 branches - 3 nodes + 1 = 0. Adding B's two branches to the same
    // nodes would give 4 - 3 + 1 = 2.
    printElementCounts(captured, solver, false);
    // A's section and its feed against one supply node, A's return node and the atmosphere.
    EXPECT_NE(captured.protocolText.find("кол-во циклов сети................................. 0\n"),
              std::string::npos)
        << captured.protocolText;
}

TEST(HydraulicReports, IncompatibleSystem) {
    CapturedRun captured;
    printIncompatibleSystem(captured, true);
    EXPECT_EQ(captured.protocolText, "Система несовместна по физическим соображениям\n");
    // The captured text accumulates, so it is emptied before the second variant is printed.
    captured.protocolText.clear();
    printIncompatibleSystem(captured, false);
    const std::string& text = captured.protocolText;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("Система уравнений, сформированная для моделирования режима\n", 0), 0u);
    EXPECT_NE(text.find("параметрически несовместна по физической сущности установившегося \n"),
              std::string::npos);
    EXPECT_NE(text.find("изменить заданные нагрузки потребителей в меньшую сторону и \n"), std::string::npos);
    const std::string last = "пересмотреть пропускную способность теплопроводов.\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(HydraulicReports, PipeResiduals) {
    struct Case {
        double flow, elevationB;
        const char* expected;
    };
    // S chosen so that the heads 100 and 95.5 allow 98.5 t/h.
    const double s = 4.5 / (98.5 * 98.5);
    // The allowed flow is sqrt((100 - 95.5) / s) = 98.5, and the residual is the excess of the
    // flow's magnitude over it: 100 - 98.5 = 1.5, the same for -100. With B at elevation -4.5 its
    // pressure head is 95.5 + 4.5 = 100, equal to A's, and nothing is printed.
    const Case cases[] = {
        {100.0, 0.0, " Невязка 1.5\n"},
        {99.5, 0.0, ""},   // 1.0 is not above 1.0
        {101.0, -4.5, ""}, // equal pressure heads
        {97.0, 0.0, ""},   // flow below what the heads allow
        {-100.0, 0.0, " Невязка 1.5\n"},
    };
    for (const Case& c : cases) {
        CapturedRun captured;
        TestNetwork t;
        NetNode& a = t.node("A");
        t.node("B", "П", c.elevationB);
        t.fixHead(a, 100.0);
        NetBranch& pipe = t.branch(kBranchPipeSection, "A", "B", s);
        t.prepare(a);
        // Sized after prepare, which makes the solver and must come before the indices below are
        // used.
        std::vector<double> x(t.solver->unknownCount(), 0.0);
        x[pipe.flowIndex] = c.flow;
        x[pipe.end1->headIndex] = 100.0;
        x[pipe.end2->headIndex] = 95.5;
        printResiduals(captured, *t.solver, x.data());
        // The branch name leads the line only where a residual is expected; otherwise the whole
        // output must be empty, name included.
        const std::string expected =
            *c.expected ? branchDisplayName(BranchLink(&pipe, false)) + c.expected : std::string();
        EXPECT_EQ(captured.protocolText, expected) << c.flow;
    }
}

TEST(HydraulicReports, MinimumConsumerHeadDifference) {
    TestNetwork t;
    NetNode& s = t.node("S", "П");
    for (const char* k : {"K1", "K2", "K3"}) {
        t.node(k, "П").kind = kNodeRealConsumer;
        t.node(k, "О").kind = kNodeRealConsumer;
        t.branch(kBranchPipeSection, "S", k, 0.1, "П", "П");
        t.branch(kBranchRealConsumer, k, k, 0.1, "П", "О");
    }
    t.fixHead(s, 50.0);
    t.prepare(s);
    std::vector<double> x(t.solver->unknownCount(), 0.0);
    // Writes into x by reference, so a later call changes one consumer and leaves the others as
    // they were.
    auto setHeads = [&](const char* k, double supply, double ret) {
        x[t.net.FindNode(TestNetwork::key(k, "П"))->headIndex] = supply;
        x[t.net.FindNode(TestNetwork::key(k, "О"))->headIndex] = ret;
    };
    setHeads("K1", 60, 40); // 20
    setHeads("K2", 50, 45); // 5
    setHeads("K3", 30, -1); // negative return head: skipped
    EXPECT_EQ(minConsumerHeadDifference(*t.solver, x.data()), 5.0);
    // A head that is no number is handed on, not taken for "no consumer".
    setHeads("K2", std::nan(""), 45);
    // A plain less-than comparison with NaN is false, so a simple minimum could pass over K2 and
    // return K1's 20. The check uses isnan because NaN never equals itself.
    EXPECT_TRUE(std::isnan(minConsumerHeadDifference(*t.solver, x.data())));

    TestNetwork empty;
    NetNode& a = empty.node("A");
    empty.node("B");
    empty.fixHead(a, 10);
    empty.branch(kBranchPipeSection, "A", "B", 1);
    empty.prepare(a);
    // With no consumer nodes the result is 1e10, which callers must read as "none" and not as a
    // real head difference.
    EXPECT_EQ(minConsumerHeadDifference(*empty.solver, empty.x.data()), 1e10);
}

TEST(HydraulicReports, CalcSchemeRows) {
    CapturedRun captured;
    CHeatNetwork net;
    net.FindOrAddNode(formatNodeName("1", "У1", "П")).kind = kNodePlain;
    net.FindOrAddNode(formatNodeName("2", "Дом", "О")).kind = kNodeRealConsumer;
    net.FindOrAddNode(formatNodeName("2", "Дом", "П")).kind = kNodeRealConsumer;
    // Inside a scheme: the code is the own part's.
    net.FindOrAddNode(formatNodeName("9", "P", " ") + formatNodeName("1", "X", "П"));
    net.FindOrAddNode(atmosphereNodeKey()).kind = kNodeAtmosphere;
    // Only code 1 has a row. The nested node passes through its last part, "1"; had the leading
    // "9" been used, the result would be three missing rows, not two.
    const std::set<std::string> known = {"1"};
    const int missing = checkCalcSchemeRows(
        captured, net, [&](std::string_view kod) { return known.count(std::string(kod)) > 0; });
    EXPECT_EQ(missing, 2);
    EXPECT_TRUE(captured.isFatalError());
    // Both consumer nodes are reported, though they share code 2, while the fatal error line
    // appears once, after the first message.
    EXPECT_EQ(captured.protocolText,
              "Для потребителя [2     Дом                       О] не определена строка РС\n"
              "Фатальная ошибка\n"
              "Для потребителя [2     Дом                       П] не определена строка РС\n");
}
