#include "engine/calc/hydraulics/hydraulicreports.h"
#include "engine/calc/tests/networkfixture.h"
#include "engine/calc/tests/testsupport.h"
#include "engine/run/engineexit.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace pelta::engine;
using pelta::engine::testing::TestNetwork;

namespace {

HydraulicOptions tight() {
    HydraulicOptions o;
    o.eps = 1e-9;
    return o;
}

} // namespace

TEST(HydraulicNetwork, PipesInSeries) {
    TestNetwork t;
    NetNode& a = t.node("A");
    t.node("B");
    t.node("C").extFlow = 10.0;
    t.fixHead(a, 100.0);
    NetBranch& p1 = t.branch(kBranchPipeSection, "A", "B", 0.02);
    NetBranch& p2 = t.branch(kBranchPipeSection, "B", "C", 0.03);
    const RegulatorLoopResult r = t.solve(a, tight());
    EXPECT_EQ(r.lastErrorCode, 0);
    EXPECT_NEAR(t.flow(p1), 10.0, 1e-9);
    EXPECT_NEAR(t.flow(p2), 10.0, 1e-9);
    EXPECT_NEAR(t.head("B"), 98.0, 1e-9);
    EXPECT_NEAR(t.head("C"), 95.0, 1e-9);
    // The source's extra flow feeds the network: q = -10.
    EXPECT_NEAR(t.x.back(), -10.0, 1e-9);
}

TEST(HydraulicNetwork, ParallelPipesSplitAsInverseRootOfResistance) {
    struct Case {
        double s1, s2;
    };
    for (const Case c : {Case{0.01, 0.04}, Case{0.02, 0.02}, Case{0.005, 0.08}}) {
        TestNetwork t;
        NetNode& a = t.node("A");
        t.node("B").extFlow = 30.0;
        t.fixHead(a, 100.0);
        NetBranch& p1 = t.branch(kBranchPipeSection, "A", "B", c.s1);
        NetBranch& p2 = t.branch(kBranchPipeSection, "A", "B", c.s2);
        t.solve(a, tight());
        const double w1 = 1 / std::sqrt(c.s1), w2 = 1 / std::sqrt(c.s2);
        EXPECT_NEAR(t.flow(p1), 30.0 * w1 / (w1 + w2), 1e-7) << c.s1;
        EXPECT_NEAR(t.flow(p2), 30.0 * w2 / (w1 + w2), 1e-7) << c.s1;
        EXPECT_NEAR(t.head("B"), 100.0 - c.s1 * t.flow(p1) * t.flow(p1), 1e-7);
    }
}

TEST(HydraulicNetwork, PumpCurve) {
    TestNetwork t;
    NetNode& a = t.node("A", "О");
    t.node("B");
    t.node("C").extFlow = 20.0;
    t.fixHead(a, 10.0);
    NetBranch& pump = t.branch(kBranchPumpUnit, "A", "B", 50.0, "О", "П");
    pump.setLowerLimit(-0.1);  // b
    pump.setUpperLimit(-0.01); // c
    t.branch(kBranchPipeSection, "B", "C", 0.02);
    t.solve(a, tight());
    EXPECT_NEAR(t.flow(pump), 20.0, 1e-9);
    EXPECT_NEAR(t.head("B"), 10.0 + 50.0 - 2.0 - 4.0, 1e-9);
    EXPECT_NEAR(t.head("C"), 54.0 - 8.0, 1e-9);
}

TEST(HydraulicNetwork, ControlValveHoldsItsHeadDrop) {
    TestNetwork t;
    NetNode& a = t.node("A");
    t.node("B");
    t.node("C").extFlow = 10.0;
    t.fixHead(a, 100.0);
    NetBranch& valve = t.branch(kBranchControlValve, "A", "B", 0.1);
    valve.setLowerLimit(5.0);
    t.branch(kBranchPipeSection, "B", "C", 0.01);
    t.solve(a, tight());
    EXPECT_NEAR(t.flow(valve), 10.0, 1e-9);
    EXPECT_NEAR(t.head("B"), 95.0, 1e-9);
    EXPECT_NEAR(t.head("C"), 94.0, 1e-9);
}

TEST(HydraulicNetwork, LoopSplitsByPathResistance) {
    // A feeds B directly (S) and through C (S + S): flows in the ratio sqrt(2) : 1.
    TestNetwork t;
    NetNode& a = t.node("A");
    t.node("B").extFlow = 10.0;
    t.node("C");
    t.fixHead(a, 100.0);
    NetBranch& direct = t.branch(kBranchPipeSection, "A", "B", 0.05);
    NetBranch& viaC1 = t.branch(kBranchPipeSection, "A", "C", 0.05);
    NetBranch& viaC2 = t.branch(kBranchPipeSection, "C", "B", 0.05);
    t.solve(a, tight());
    const double r2 = std::sqrt(2.0);
    EXPECT_NEAR(t.flow(direct), 10.0 * r2 / (1 + r2), 1e-7);
    EXPECT_NEAR(t.flow(viaC1), 10.0 / (1 + r2), 1e-7);
    EXPECT_NEAR(t.flow(viaC2), 10.0 / (1 + r2), 1e-7);
}

TEST(HydraulicNetwork, SupplyReturnCircuitWithConsumer) {
    // Source return node fixed, pump to the supply node, supply pipe, a
    // consumer branch, return pipe back.
    TestNetwork t;
    NetNode& ret = t.node("S", "О");
    t.node("S", "П");
    t.node("K", "П").kind = kNodeRealConsumer;
    t.node("K", "О").kind = kNodeRealConsumer;
    t.fixHead(ret, 20.0);
    NetBranch& pump = t.branch(kBranchPumpUnit, "S", "S", 60.0, "О", "П");
    t.branch(kBranchPipeSection, "S", "K", 0.01, "П", "П");
    NetBranch& consumer = t.branch(kBranchRealConsumer, "K", "K", 0.2, "П", "О");
    t.branch(kBranchPipeSection, "K", "S", 0.01, "О", "О");
    t.solve(ret, tight());
    // 60 = (0.01 + 0.2 + 0.01) G²
    const double g = std::sqrt(60.0 / 0.22);
    EXPECT_NEAR(t.flow(pump), g, 1e-7);
    EXPECT_NEAR(t.flow(consumer), g, 1e-7);
    EXPECT_NEAR(minConsumerHeadDifference(*t.solver, t.x.data()), 0.2 * g * g, 1e-6);
}

TEST(HydraulicNumbering, CountsStartVectorAndDetachedConsumers) {
    TestNetwork t;
    NetNode& a = t.node("A");
    t.node("B");
    t.node("C");
    NetNode& k = t.node("K", "П");
    k.kind = kNodeRealConsumer;
    k.extFlow = 7.0;
    t.node("K", "О").kind = kNodeRealConsumer; // twin outside the fragment
    t.fixHead(a, 100.0);
    NetBranch& p1 = t.branch(kBranchPipeSection, "A", "B", 0.01);
    NetBranch& off = t.branch(kBranchPipeSection, "B", "C", 0.01);
    off.disconnected = 1;
    NetBranch& valve = t.branch(kBranchGateValve, "B", "K", 0.01);
    t.prepare(a);

    HydraulicSolver& s = *t.solver;
    EXPECT_EQ(s.branchUnknownCount(), 2);
    EXPECT_EQ(s.nodeUnknownCount(), 3); // A, B, K: C is reached only through the switched-off branch
    EXPECT_EQ(s.fixedHeadCount(), 1);
    EXPECT_EQ(off.flowIndex, -1);
    EXPECT_EQ(k.extFlow, 0.0);
    const int n = s.unknownCount();
    ASSERT_EQ(n, 6);
    // Walk: A's list (p1), then B's list newest first (valve, off, p1).
    EXPECT_EQ(p1.flowIndex, 0);
    EXPECT_EQ(valve.flowIndex, 1);
    EXPECT_EQ(t.x[0], 0.0);             // pipe section
    EXPECT_EQ(t.x[1], 1.0 / n + 100.0); // link 1 of the walk, end1 on the supply pipe
    EXPECT_EQ(t.x[n - 1], 0.0);         // extra flow of the last position
    // Heads: the counter runs on over the whole node map (A, B, C, K, K-return).
    EXPECT_EQ(t.x[a.headIndex], 100.0); // fixed head
    EXPECT_EQ(t.x[t.net.FindNode(TestNetwork::key("B"))->headIndex], 6.0 / n);
    EXPECT_EQ(t.x[k.headIndex], 9.0 / n); // K-return sorts before K-supply
}

TEST(HydraulicNumbering, ExtraFlowsStartAbove100) {
    TestNetwork t;
    NetNode& a = t.node("A");
    NetNode& b = t.node("B");
    t.node("C");
    t.fixHead(a, 100.0);
    t.fixHead(b, 90.0);
    t.branch(kBranchPipeSection, "A", "C", 0.01);
    t.branch(kBranchPipeSection, "C", "B", 0.01);
    t.prepare(a);
    const int n = t.solver->unknownCount();
    ASSERT_EQ(n, 2 + 3 + 2);
    EXPECT_EQ(t.x[n - 2], 100.0 + (n - 2.0) / n);
    EXPECT_EQ(t.x[n - 1], 0.0);
}

TEST(HydraulicAssembly, BranchRows) {
    struct Case {
        const char* name;
        int kind;
        double s, b, c, g;
        double residual;             // r = -f at H1 = 10, H2 = 4
        std::vector<double> entries; // values of the row in order
    };
    const double h = 6.0;
    const Case cases[] = {
        {"pipe at rest", kBranchPipeSection, 2.0, 0, 0, 0.0, -h, {1, -1, 0}},
        {"pipe just below 0.001",
         kBranchPipeSection,
         1.0,
         0,
         0,
         0.0316,
         -(h - 1.0 * 0.0316 * 0.0316),
         {1, -1, 0}},
        {"pipe at 0.001",
         kBranchPipeSection,
         1000.0,
         0,
         0,
         0.001,
         -(h - 1000.0 * 0.001 * 0.001),
         {1, -1, -2.0 * 1000.0 * 0.001}},
        {"friction branch, negative flow",
         kBranchGateValve,
         0.5,
         0,
         0,
         -2.0,
         -(h + 0.5 * 4.0),
         {1, -1, -2.0}},
        {"friction branch at rest", kBranchGateValve, 0.5, 0, 0, 0.0, -h, {1, -1, 0}},
        {"pump, constant rise", kBranchPumpUnit, 30.0, 0, 0, 5.0, -(h + 30.0), {1, -1, 0}},
        {"pump curve", kBranchPumpUnit, 30.0, -0.5, -0.1, 5.0, -(h + 30.0 - 2.5 - 2.5), {1, -1, -0.5 - 1.0}},
        {"control valve",
         kBranchControlValve,
         0.1,
         3.0,
         0,
         1.0,
         -100000.0 * (h - 3.0),
         {100000.0, -100000.0}},
        {"control valve at rest",
         kBranchControlValve,
         0.1,
         3.0,
         0,
         0.0,
         -100000.0 * (h + 3.0),
         {100000.0, -100000.0}},
    };
    for (const Case& c : cases) {
        TestNetwork t;
        NetNode& a = t.node("A");
        t.node("B");
        t.fixHead(a, 10.0);
        NetBranch& br = t.branch(c.kind, "A", "B", c.s);
        br.setLowerLimit(c.b);
        br.setUpperLimit(c.c);
        t.prepare(a);
        const int n = t.solver->unknownCount();
        std::vector<double> x(n, 0.0), r(n, 0.0);
        x[br.flowIndex] = c.g;
        x[br.end1->headIndex] = 10.0;
        x[br.end2->headIndex] = 4.0;
        t.solver->assembleHydraulicSystem(n, x.data(), r.data());
        EXPECT_NEAR(r[br.flowIndex], c.residual, 1e-9) << c.name;
        const JacobianMatrix& j = t.solver->jacobian();
        // One value per entry of the pattern, whatever the factor keeps besides.
        EXPECT_EQ(j.values.size(), static_cast<std::size_t>(j.entryCount())) << c.name;
        const int row = br.flowIndex;
        std::vector<double> values(j.values.begin() + j.rowStart[row],
                                   j.values.begin() + j.rowStart[row + 1]);
        ASSERT_EQ(values.size(), c.entries.size()) << c.name;
        for (std::size_t e = 0; e < values.size(); ++e)
            EXPECT_NEAR(values[e], c.entries[e], 1e-12) << c.name << " " << e;
    }
}

TEST(HydraulicAssembly, RowCountMismatchEndsWithMinusOne) {
    TestNetwork t;
    t.prepareRowCountMismatch();
    const int n = t.solver->unknownCount();
    std::vector<double> r(n);
    try {
        t.solver->assembleHydraulicSystem(n, t.x.data(), r.data());
        FAIL() << "no exit";
    } catch (const EngineExit& e) {
        EXPECT_EQ(e.exitCode, -1);
        EXPECT_EQ(e.message, "\nошибка n = 5 i = 6");
    }
}

TEST(HydraulicNewton, StartThatSatisfiesToleranceTakesNoStep) {
    TestNetwork t;
    NetNode& a = t.node("A");
    t.node("B").extFlow = 10.0;
    t.fixHead(a, 100.0);
    t.branch(kBranchPipeSection, "A", "B", 0.01);
    t.prepare(a);
    const int n = t.solver->unknownCount();
    int code = -1;
    const int first = t.solver->solveNewtonSparse(t.x.data(), n, 1e-12, 1e-12, 15, code);
    EXPECT_GT(first, 0);
    const std::vector<double> solved = t.x;
    EXPECT_EQ(t.solver->solveNewtonSparse(t.x.data(), n, 1e-12, 1e-6, 15, code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(t.x, solved);
    // One analysis for the fragment, one numeric factorisation per step.
    EXPECT_EQ(t.solver->statistics().analyses, 1);
    EXPECT_EQ(t.solver->statistics().factorisations, t.solver->totalNewtonIterations());
}

TEST(HydraulicNewton, SolveOnTheSameCoefficientsReadsThemOncePerNumbering) {
    // A -> B with 10 t/h drawn at B: the loss is S G² = 0.01 * 100 = 1 m.
    // A first solve on "the same coefficients" of a fresh numbering still
    // reads them; a later one keeps what the last solve read (the caller
    // says nothing changed), and a new numbering reads them again.
    TestNetwork t;
    NetNode& a = t.node("A");
    NetNode& b = t.node("B");
    b.extFlow = 10.0;
    t.fixHead(a, 100.0);
    NetBranch& pipe = t.branch(kBranchPipeSection, "A", "B", 0.01);
    t.prepare(a);
    const int n = t.solver->unknownCount();
    int code = -1;
    t.solver->solveNewtonSparseOnSameCoefficients(t.x.data(), n, 1e-12, 1e-12, 15, code);
    EXPECT_EQ(code, kNewtonConverged);
    EXPECT_NEAR(t.x[b.headIndex], 99.0, 1e-9);
    pipe.resistance = 0.04; // 4 m at 10 t/h, not yet read
    t.solver->solveNewtonSparseOnSameCoefficients(t.x.data(), n, 1e-12, 1e-12, 15, code);
    EXPECT_NEAR(t.x[b.headIndex], 99.0, 1e-9);
    t.solver->solveNewtonSparse(t.x.data(), n, 1e-12, 1e-12, 15, code);
    EXPECT_NEAR(t.x[b.headIndex], 96.0, 1e-9);
    pipe.resistance = 0.09;
    t.prepare(a);
    t.solver->solveNewtonSparseOnSameCoefficients(t.x.data(), n, 1e-12, 1e-12, 15, code);
    EXPECT_NEAR(t.x[b.headIndex], 91.0, 1e-9);
}

TEST(HydraulicNewton, IterationLimitResetsHugeUnknowns) {
    // Two fixed heads 50 m apart joined only by a control valve that would hold
    // 5000 m: no solution. The valve's row has no flow entry, so its floored
    // diagonal turns every residual into a flow step of some 1e9 t/h.
    auto solveFor = [](int iterations, std::vector<double>& x) {
        TestNetwork t;
        NetNode& a = t.node("A");
        NetNode& b = t.node("B");
        t.fixHead(a, 100.0);
        t.fixHead(b, 50.0);
        NetBranch& valve = t.branch(kBranchControlValve, "A", "B", 0.1);
        valve.setLowerLimit(5000.0);
        t.prepare(a);
        int code = 0;
        EXPECT_EQ(
            t.solver->solveNewtonSparse(t.x.data(), t.solver->unknownCount(), 1e-12, 1e-12, iterations, code),
            iterations);
        EXPECT_EQ(code, kNewtonNoConvergence);
        x = t.x;
        return valve.flowIndex;
    };
    std::vector<double> x;
    // Two iterations stay below 1e10 and are kept.
    const int flow = solveFor(2, x);
    EXPECT_GT(std::fabs(x[flow]), 1e9);
    EXPECT_LT(std::fabs(x[flow]), 1e10);
    // Fifteen pass 1e10: the flow and both extra flows are reset, the heads kept.
    solveFor(15, x);
    ASSERT_EQ(x.size(), 5u);
    EXPECT_EQ(x[flow], 0.0);
    EXPECT_EQ(x[3], 0.0);
    EXPECT_EQ(x[4], 0.0);
    EXPECT_NE(x[1], 0.0);
    EXPECT_NE(x[2], 0.0);
}

TEST(HydraulicNewton, NonFiniteResistanceIsAFailedSolve) {
    for (const double s : {std::nan(""), HUGE_VAL}) {
        TestNetwork t;
        NetNode& a = t.node("A");
        t.node("B");
        t.node("C").extFlow = 10.0;
        t.fixHead(a, 100.0);
        t.branch(kBranchPipeSection, "A", "B", 0.02);
        t.branch(kBranchPipeSection, "B", "C", s);
        const RegulatorLoopResult loop = t.solve(a);
        EXPECT_EQ(loop.worstErrorCode, kNewtonNotFinite) << s;
        EXPECT_TRUE(loop.notFinite());
        EXPECT_EQ(loop.solves, 1) << s; // the loop stops at the first such solve

        CapturedRun run;
        EXPECT_FALSE(reportRegulatorLoop(run, loop));
        EXPECT_TRUE(run.isFatalError());
        EXPECT_EQ(run.protocolText, "Гидравлический расчет не выполнен: получено нечисловое значение "
                                    "(проверьте сопротивления элементов фрагмента)\n"
                                    "Фатальная ошибка\n");
    }
}

TEST(HydraulicNumbering, HeldFlowsRestoredAndTinyValuesCleared) {
    TestNetwork t;
    NetNode& a = t.node("A");
    t.node("B");
    t.fixHead(a, 100.0);
    NetBranch& reg = t.branch(kBranchFlowRegulator, "A", "B", 0.1);
    reg.setTarget(12.0);
    reg.setLowerLimit(0.0);
    reg.setUpperLimit(1.0);
    NetBranch& fixedReg = t.branch(kBranchFlowRegulator, "A", "B", 0.1);
    fixedReg.setTarget(5.0);
    fixedReg.setLowerLimit(0.1);
    fixedReg.setUpperLimit(0.1);
    t.prepare(a);
    const int n = t.solver->unknownCount();
    std::vector<double> x(n, 5e-9);
    x[reg.flowIndex] = 0.5;
    x[fixedReg.flowIndex] = 3.0;
    t.solver->addBranchValuesToVector(n, x.data());
    EXPECT_EQ(x[reg.flowIndex], 12.5);
    EXPECT_EQ(x[fixedReg.flowIndex], 3.0);
    for (int i = 0; i < n; ++i)
        if (i != reg.flowIndex && i != fixedReg.flowIndex) {
            EXPECT_EQ(x[i], 0.0);
        }
}

TEST(HydraulicNumbering, FragmentsThatAreNotSolved) {
    struct Case {
        const char* name;
        bool fixed, toAtmosphere, branch, expected;
    };
    const Case cases[] = {
        {"fixed head and a branch", true, false, true, true},
        {"no fixed head", false, false, true, false},
        {"only the atmosphere", false, true, true, false},
        {"fixed head and the atmosphere", true, true, true, true},
        {"one node, no branch", true, false, false, false},
    };
    for (const Case& c : cases) {
        TestNetwork t;
        NetNode& a = t.node("A");
        t.node("B");
        t.atmosphere();
        if (c.fixed)
            t.fixHead(a, 10.0);
        if (c.branch)
            t.branch(kBranchPipeSection, "A", "B", 0.1);
        if (c.toAtmosphere)
            t.net.AddBranch(TestNetwork::key("B"), atmosphereNodeKey(), true)->kind = kBranchMakeup;
        t.net.ResetMarks();
        t.atm->fragmentMark = -2;
        markFragment(&a, nullptr);
        HydraulicSolver s(t.net, t.atm);
        s.numberUnknowns();
        EXPECT_EQ(s.fragmentIsSolvable(), c.expected) << c.name;
    }
}

TEST(HydraulicNumbering, SharedAtmosphereKeepsFragmentsApart) {
    // Fragment 1: A (fixed) - B, fed from the atmosphere (atmosphere is end1).
    // Fragment 2: C (fixed) - D, draining to the atmosphere.
    TestNetwork t;
    NetNode& a = t.node("A");
    t.node("B");
    NetNode& c = t.node("C");
    t.node("D").extFlow = 4.0;
    t.atmosphere();
    t.fixHead(a, 20.0);
    t.fixHead(c, 30.0);
    t.branch(kBranchPipeSection, "A", "B", 0.1);
    t.branch(kBranchPipeSection, "C", "D", 0.1);
    NetBranch* feed = t.net.AddBranch(atmosphereNodeKey(), TestNetwork::key("B"), true);
    feed->kind = kBranchMakeup;
    feed->resistance = 1.0;
    NetBranch* drain = t.net.AddBranch(TestNetwork::key("D"), atmosphereNodeKey(), true);
    drain->kind = kBranchDrawOff;
    drain->resistance = 1.0;

    HydraulicOptions o;
    o.eps = 1e-9;
    t.solve(a, o);
    EXPECT_GE(feed->flowIndex, 0);
    t.solve(c, o);
    // The feed into the first fragment has no unknown in the second one.
    EXPECT_TRUE(t.solver->atmosphereLinked());
    EXPECT_EQ(t.solver->branchUnknownCount(), 2);
    EXPECT_EQ(t.solver->unknownCount(), 2 + 3 + 2);
    // D drains 4 t/h to the network's users and the rest to the atmosphere at head 0.
    EXPECT_NEAR(t.x[drain->flowIndex] * std::fabs(t.x[drain->flowIndex]), t.head("D"), 1e-7);
}

TEST(HydraulicNewton, AStepWhosePatternDoesNotAnalyseStopsWithTheSolversCode) {
    // A pattern that does not analyse leaves no factor arrays that fit it:
    // the step must not factor stale ones.
    TestNetwork t;
    NetNode& ret = t.node("S", "О");
    t.node("S", "П");
    t.node("A", "П");
    t.node("A", "О");
    t.fixHead(ret, 20.0);
    t.branch(kBranchPumpUnit, "S", "S", 60.0, "О", "П").setUpperLimit(-0.001);
    t.branch(kBranchPipeSection, "S", "A", 0.01, "П", "П");
    t.branch(kBranchRealConsumer, "A", "A", 0.5, "П", "О");
    t.branch(kBranchPipeSection, "A", "S", 0.01, "О", "О");
    t.prepare(ret);
    const int n = t.solver->unknownCount();
    std::vector<double> r(n, 1.0), dx(n, 7.0);
    t.solver->assembleHydraulicSystem(n, t.x.data(), r.data());
    ASSERT_EQ(t.solver->solveHydraulicStep(n, r.data(), dx.data(), 0.001), kNewtonConverged);
    // An entry out of range: the pattern changes and its analysis fails.
    t.solver->jacobian().columnIndex[0] = n + 3;
    std::fill(dx.begin(), dx.end(), 7.0);
    EXPECT_EQ(t.solver->solveHydraulicStep(n, r.data(), dx.data(), 0.001), kNewtonStepFailed);
    EXPECT_EQ(dx, std::vector<double>(n, 7.0));
    // Asked again, it does not factor the arrays of the earlier pattern either.
    EXPECT_EQ(t.solver->solveHydraulicStep(n, r.data(), dx.data(), 0.001), kNewtonStepFailed);
}

TEST(HydraulicNewton, PivotOrderedValuesGiveTheSameDigits) {
    // The Newton loop factors from its pivot-ordered copy of the values; the
    // public step factors the compressed rows. Both must agree to the bit.
    auto build = [](TestNetwork& t) {
        NetNode& ret = t.node("S", "О");
        t.node("S", "П");
        for (const char* n : {"A", "B", "C"}) {
            t.node(n, "П");
            t.node(n, "О");
        }
        t.fixHead(ret, 20.0);
        NetBranch& pump = t.branch(kBranchPumpUnit, "S", "S", 60.0, "О", "П");
        pump.setUpperLimit(-0.001);
        t.branch(kBranchPipeSection, "S", "A", 0.01, "П", "П");
        t.branch(kBranchControlValve, "A", "B", 0.1, "П", "П").setLowerLimit(2.0);
        t.branch(kBranchPipeSection, "A", "C", 0.02, "П", "П");
        t.branch(kBranchPipeSection, "B", "C", 0.03, "П", "П");
        t.branch(kBranchRealConsumer, "B", "B", 0.5, "П", "О");
        t.branch(kBranchRealConsumer, "C", "C", 0.7, "П", "О");
        t.branch(kBranchPipeSection, "B", "S", 0.02, "О", "О");
        t.branch(kBranchPipeSection, "C", "S", 0.02, "О", "О");
        return &ret;
    };
    TestNetwork a, b;
    a.prepare(*build(a));
    b.prepare(*build(b));
    const int n = a.solver->unknownCount();
    int code = 0;
    const int iterations = a.solver->solveNewtonSparse(a.x.data(), n, 1e-12, 1e-12, 15, code);
    ASSERT_GT(iterations, 2);

    std::vector<double> r(n), dx(n);
    for (int i = 0; i < iterations + 1 && i < 15; ++i) {
        b.solver->assembleHydraulicSystem(n, b.x.data(), r.data());
        double residual = 0;
        for (double v : r)
            residual += std::fabs(v);
        if (residual <= 1e-12)
            break;
        b.solver->solveHydraulicStep(n, r.data(), dx.data(), 0.001);
        double step = 0;
        for (int j = 0; j < n; ++j) {
            b.x[j] += dx[j];
            step += std::fabs(dx[j]);
        }
        if (step <= 1e-12)
            break;
    }
    EXPECT_EQ(a.x, b.x);
    // The Newton loop leaves the compressed rows to the copy; asked for, they
    // hold its last assembly.
    EXPECT_EQ(a.solver->jacobian().values, b.solver->jacobian().values);
}

TEST(HydraulicNewton, RowsAndStepsOnSeveralThreadsKeepTheirBits) {
    // A main of 700 consumers with a few loops. With a control valve in every
    // 9th supply section and a pump in every 13th, the limits are read in
    // every block of branch rows (the factors stay two-sided, on one
    // thread); without them the factors are one-sided and their steps are
    // shared among the threads too. Solved on 2, 3 and 8 threads, every
    // unknown, solve count and error code is the one-thread solve's.
    const auto build = [](TestNetwork& t, bool devices) -> NetNode& {
        NetNode& ret = t.node("S", "О");
        t.node("S", "П");
        t.fixHead(ret, 20.0);
        t.branch(kBranchPumpUnit, "S", "S", 60.0, "О", "П").setUpperLimit(-0.001);
        std::string previous = "S";
        for (int i = 0; i < 700; ++i) {
            const std::string name = "N" + std::to_string(i);
            t.node(name, "П", 0.1 * (i % 5));
            t.node(name, "О", 0.1 * (i % 5));
            int kind = kBranchPipeSection;
            if (devices && i % 9 == 4)
                kind = kBranchControlValve;
            else if (devices && i % 13 == 6)
                kind = kBranchPumpUnit;
            NetBranch& supply = t.branch(kind, previous, name, 0.001 * (1 + i % 7), "П", "П");
            if (kind == kBranchControlValve)
                supply.setLowerLimit(0.05 * (1 + i % 3));
            if (kind == kBranchPumpUnit) {
                supply.resistance = 2.0 + i % 4;
                supply.setUpperLimit(-0.0005);
            }
            t.branch(kBranchRealConsumer, name, name, 0.5 + 0.01 * (i % 11), "П", "О");
            t.branch(kBranchPipeSection, name, previous, 0.001 * (1 + i % 5), "О", "О");
            if (i >= 25 && i % 50 == 0)
                t.branch(kBranchPipeSection, "N" + std::to_string(i - 25), name, 0.004, "П", "П");
            previous = name;
        }
        return ret;
    };
    for (const bool devices : {true, false}) {
        SCOPED_TRACE(devices ? "valves and pumps" : "pipes only");
        TestNetwork one;
        const RegulatorLoopResult alone = one.solve(build(one, devices));
        ASSERT_GT(one.solver->statistics().factorisations, 2);
        for (const int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            WorkerPool pool(threads);
            TestNetwork many;
            many.workers = &pool;
            many.smallestPart = 16;
            const RegulatorLoopResult shared = many.solve(build(many, devices));
            ASSERT_EQ(many.x.size(), one.x.size());
            EXPECT_EQ(std::memcmp(many.x.data(), one.x.data(), sizeof(double) * one.x.size()), 0);
            EXPECT_EQ(shared.solves, alone.solves);
            EXPECT_EQ(shared.worstErrorCode, alone.worstErrorCode);
            EXPECT_EQ(many.solver->statistics().factorisations, one.solver->statistics().factorisations);
            EXPECT_EQ(many.solver->factorisation().symmetricCodes(), !devices);
            if (!devices) {
                EXPECT_GT(many.solver->factorisation().parallelRuns(), 1u);
            }
        }
    }
}

TEST(HydraulicNumbering, MarkedNodesNumberAsTheWalkOverTheNetwork) {
    // Keys out of the order the marking reaches them, a switched-off branch,
    // a consumer whose twin lies outside, and a second fragment through the
    // atmosphere: the numbering from the nodes the marking reached must be the
    // one the walk over every node makes, and so must the numbering that
    // reads only the atmosphere's links into the fragment, which the marking
    // collected. The atmosphere's list mixes both fragments' links, and a
    // node whose key follows the atmosphere's counts its whole list.
    TestNetwork t;
    NetNode& start = t.node("M");
    for (const char* name : {"Z", "B", "Q", "A", "X", "Y"})
        t.node(name);
    NetNode& consumer = t.node("C", "П");
    consumer.kind = kNodeRealConsumer;
    consumer.extFlow = 3.0;
    t.node("C", "О").kind = kNodeRealConsumer;
    const std::string late = formatNodeName("b", "W", "П");
    t.net.FindOrAddNode(late).kind = kNodePlain;
    t.atmosphere();
    t.fixHead(start, 50.0);
    t.fixHead(t.node("X"), 40.0);
    t.branch(kBranchPipeSection, "M", "Z", 0.1);
    t.branch(kBranchGateValve, "Z", "B", 0.2);
    t.branch(kBranchPipeSection, "Q", "B", 0.3);
    t.branch(kBranchPipeSection, "B", "A", 0.4).disconnected = 1;
    t.branch(kBranchPipeSection, "Q", "A", 0.5);
    t.branch(kBranchRealConsumer, "A", "C", 0.6);
    t.net.AddBranch(late, TestNetwork::key("A"), true)->kind = kBranchPipeSection;
    t.net.AddBranch(TestNetwork::key("Q"), atmosphereNodeKey(), true)->kind = kBranchDrawOff;
    t.branch(kBranchPipeSection, "X", "Y", 0.7);
    t.net.AddBranch(atmosphereNodeKey(), TestNetwork::key("Y"), true)->kind = kBranchMakeup;
    t.net.AddBranch(atmosphereNodeKey(), TestNetwork::key("M"), true)->kind = kBranchMakeup;
    NetBranch* off = t.net.AddBranch(TestNetwork::key("Z"), atmosphereNodeKey(), true);
    off->kind = kBranchDrawOff;
    off->disconnected = 1;
    t.net.AddBranch(TestNetwork::key("X"), atmosphereNodeKey(), true)->kind = kBranchDrawOff;
    t.net.AddBranch(late, atmosphereNodeKey(), true)->kind = kBranchDrawOff;

    struct Numbering {
        std::vector<NetNode*> nodes;
        std::vector<NetBranch*> flows;
        std::vector<int> heads;
        std::vector<double> start;
        int fixedHeads = 0;
        bool atmosphereLinked = false;
        JacobianMatrix jacobian;
        std::vector<double> residual;
    };
    auto numbering = [&t](HydraulicSolver& s) {
        Numbering out;
        out.nodes = s.fragmentNodes();
        out.flows = s.flowBranches();
        out.fixedHeads = s.fixedHeadCount();
        out.atmosphereLinked = s.atmosphereLinked();
        for (const NetNode* node : s.fragmentNodes())
            out.heads.push_back(node->headIndex);
        const int n = s.unknownCount();
        out.start.assign(n, 0.0);
        s.initialGuess(n, out.start.data());
        s.sizeSystem();
        out.residual.assign(n, 0.0);
        s.assembleHydraulicSystem(n, out.start.data(), out.residual.data());
        out.jacobian = s.jacobian();
        return out;
    };
    const HubLinkOrder atmosphereOrder(t.atm);
    std::vector<NetNode*> marked;
    FragmentHubLinks atmosphereLinks;
    // The list, newest first: W, X, Z (switched off), M, Y, Q.
    const std::vector<int> fragmentLinks[] = {{0, 2, 3, 5}, {1, 4}};
    int fragment = 0;
    for (NetNode* from : {&start, t.net.FindNode(TestNetwork::key("Y"))}) {
        t.net.ResetMarks();
        t.atm->fragmentMark = -2;
        markFragment(from, nullptr, &marked, &atmosphereLinks.links);
        marked.push_back(t.atm);
        atmosphereOrder.order(atmosphereLinks);
        EXPECT_EQ(atmosphereLinks.places, fragmentLinks[fragment++]);
        EXPECT_EQ(atmosphereLinks.listLength, 6);
        for (const BranchLink link : atmosphereLinks.links)
            EXPECT_EQ(link.ownEnd(), t.atm);
        HydraulicSolver whole(t.net, t.atm);
        whole.numberUnknowns();
        const Numbering expected = numbering(whole);
        HydraulicSolver fromMarked(t.net, t.atm);
        fromMarked.numberUnknowns(marked);
        const Numbering byMarking = numbering(fromMarked);
        t.net.setFragmentHub(t.atm, &atmosphereLinks);
        HydraulicSolver fromHub(t.net, t.atm);
        fromHub.numberUnknowns(marked);
        const Numbering byHub = numbering(fromHub);
        t.net.setFragmentHub(nullptr, nullptr);
        for (const Numbering* actual : {&byMarking, &byHub}) {
            EXPECT_EQ(actual->nodes, expected.nodes);
            EXPECT_EQ(actual->flows, expected.flows);
            EXPECT_EQ(actual->heads, expected.heads);
            EXPECT_EQ(actual->start, expected.start);
            EXPECT_EQ(actual->fixedHeads, expected.fixedHeads);
            EXPECT_EQ(actual->atmosphereLinked, expected.atmosphereLinked);
            EXPECT_EQ(actual->jacobian.rowStart, expected.jacobian.rowStart);
            EXPECT_EQ(actual->jacobian.columnIndex, expected.jacobian.columnIndex);
            EXPECT_EQ(actual->jacobian.values, expected.jacobian.values);
            EXPECT_EQ(actual->residual, expected.residual);
        }
        EXPECT_GT(expected.flows.size(), 1u);
    }
    EXPECT_EQ(consumer.extFlow, 0.0);
}
