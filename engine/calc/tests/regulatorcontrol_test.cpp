/*
 * Checks how regulators, check valves and a three-way valve change their resistances between
 * hydraulic solves. Small networks with heads that can be worked out by hand are either run
 * through the whole loop or prepared and handed to a single adjusting step of RegulatorControl.
 * Preparation has to come first, because the solver, the solution vector and the indices into it
 * are used only after it. Between passes the previous setting, the previous controlled value and
 * the last correction are carried in each branch, so single-step cases plant them by hand. The
 * last test compares the loop with a plainly written one, digit for digit.
 */
#include "engine/calc/hydraulics/hydraulicreports.h"
#include "engine/calc/hydraulics/regulatorcontrol.h"
#include "engine/calc/tests/networkfixture.h"
#include "engine/calc/tests/testsupport.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelta::engine;
using pelta::engine::testing::TestNetwork;

TEST(RegulatorHelpers, BandAndDifferentialHead) {
    struct Band {
        double a, b, c, expected;
    };
    // Each row is lower edge, upper edge, value and expected distance. Both edges belong to the
    // band, and the distance is unsigned: 0 lies 1 below the band and 5 lies 2 above it.
    for (const Band c :
         {Band{1, 3, 0, 1}, Band{1, 3, 1, 0}, Band{1, 3, 2, 0}, Band{1, 3, 3, 0}, Band{1, 3, 5, 2}})
        EXPECT_EQ(distanceOutsideBand(c.a, c.b, c.c), c.expected) << c.c;
    EXPECT_EQ(differentialHead(10, 4, 12), 2); // impulse above both ends
    EXPECT_EQ(differentialHead(10, 4, 1), 3);  // otherwise min - impulse
    // An impulse head between the two ends gives a negative result, 4 - 7 = -3, so callers must
    // not expect a distance here.
    EXPECT_EQ(differentialHead(10, 4, 7), -3);
}

namespace {

// A pressure regulator from `from` to `to` holding the head at `impulse`.
NetBranch& pressureRegulator(TestNetwork& t, const char* from, const char* to, double setting,
                             NetNode& impulse, double target, double band, double lower, double upper) {
    NetBranch& reg = t.branch(kBranchPressureRegulator, from, to, setting);
    // The branch refers to the caller's node, so that node must live in the same network and
    // outlast the branch's use.
    reg.setImpulseNode(&impulse);
    reg.setTarget(target);
    reg.figures().band = band;
    reg.setLowerLimit(lower);
    reg.setUpperLimit(upper);
    return reg;
}

// A (fixed 100) -> pressure regulator -> B -> pipe -> C drawing 10 t/h; the
// regulator holds the head at C.
struct PressureCase {
    TestNetwork t;
    // Points at a branch owned by the network in t, so it is valid only as long as that network
    // is.
    NetBranch* reg = nullptr;
    // Ten t/h flow through 0.1 + 0.01 in series, so before any regulation the head at C is 100 -
    // 0.11·10² = 89. The default limits are wide enough not to interfere.
    explicit PressureCase(double target, double band, double lower = 0.0, double upper = 1000.0) {
        NetNode& a = t.node("A");
        t.node("B");
        NetNode& c = t.node("C");
        c.extFlow = 10.0;
        t.fixHead(a, 100.0);
        reg = &pressureRegulator(t, "A", "B", 0.1, c, target, band, lower, upper);
        t.branch(kBranchPipeSection, "B", "C", 0.01);
    }
};

// Tightens the solver's tolerance so that heads can be compared with hand-worked values to about
// 1e-9.
HydraulicOptions tight() {
    HydraulicOptions o;
    o.eps = 1e-9;
    return o;
}

} // namespace

// The exact answer is 0.19, as 100 - (0.19 + 0.01)·10² = 80. The band of 0.5 allows settings from
// 0.185 to 0.195, which is where the tolerance of 0.005 comes from. One solve finds the error and
// at least one more confirms the new setting. Nothing here can switch, so no restart is expected.
TEST(PressureRegulator, EndsInItsBand) {
    PressureCase p(80.0, 0.5);
    const RegulatorLoopResult r = p.t.solve(*p.t.net.FindNode(TestNetwork::key("A")), tight());
    EXPECT_NEAR(p.t.head("C"), 80.0, 0.5);
    EXPECT_NEAR(p.reg->resistance, 0.19, 0.005);
    EXPECT_EQ(r.restarts, 0);
    EXPECT_GE(r.solves, 2);
}

// Checks one adjusting step at a time, from the same solved state with a setting of 0.1. The step
// is the head error divided by G², then limited by the regulator's range: 0.1 + 0.09 = 0.19 is cut
// to 0.15 in the upper-limit row. Later passes also cap the step by the last correction, so a
// correction of 0 freezes the setting while the regulator still counts as unsettled.
TEST(PressureRegulator, SettingRules) {
    struct Case {
        const char* name;
        double target, band, lower, upper;
        int pass;
        double previousSetting, previousControlled, lastCorrection;
        double expectedSetting;
        int expectedSettled;
    };
    // Solved without regulation the head at C is 89 with G = 10 (q = (89 - target) / 100).
    const Case cases[] = {
        {"inside band keeps setting", 88.0, 1.5, 0, 1000, 1, 0, 0, 0, 0.1, 1},
        {"first pass adds |q| below band", 80.0, 0.5, 0, 1000, 1, 0, 0, 0, 0.1 + 0.09, 0},
        {"first pass adds |q| above band", 95.0, 0.5, 0, 1000, 1, 0, 0, 0, 0.1 + 0.06, 0},
        {"clamped to upper limit", 80.0, 0.5, 0, 0.15, 1, 0, 0, 0, 0.15, 0},
        {"clamped to lower limit", 95.0, 0.5, 0.5, 1000, 1, 0, 0, 0, 0.5, 0},
        {"zero last correction keeps setting", 80.0, 0.5, 0, 1000, 2, 0.05, 85, 0.0, 0.1, 0},
        // Later pass: q = 0.09 capped to 0.02; S - q·sign(S - prev)·sign(H - prevH) = 0.1 - 0.02·1·1.
        {"later pass, capped step", 80.0, 0.5, 0, 1000, 2, 0.05, 85, 0.02, 0.08, 0},
    };
    for (const Case& c : cases) {
        PressureCase p(c.target, c.band, c.lower, c.upper);
        NetNode& a = *p.t.net.FindNode(TestNetwork::key("A"));
        p.t.prepare(a);
        HydraulicOptions o = tight();
        int code = 0;
        // Solves once without the regulator loop, so the setting is still 0.1 when the single step
        // is tried.
        p.t.solver->solveNewtonSparse(p.t.x.data(), p.t.solver->unknownCount(), o.eps, o.eps, 15, code);
        // Stops the test on failure, because every expected setting in the table is derived from
        // this head.
        ASSERT_NEAR(p.t.head("C"), 89.0, 1e-9);
        // These three values stand in for what an earlier pass would have left behind. On pass 1
        // they are zero, and the expected settings do not depend on them.
        p.reg->editControl().previousSetting = c.previousSetting;
        p.reg->editControl().previousControlled = c.previousControlled;
        p.reg->editControl().lastCorrection = c.lastCorrection;
        RegulatorControl control(*p.t.solver, o);
        EXPECT_EQ(control.adjustPressureRegulators(c.pass, p.t.x.data()), c.expectedSettled) << c.name;
        EXPECT_NEAR(p.reg->resistance, c.expectedSetting, 1e-9) << c.name;
        // The controlled head is remembered in every case, even when the setting does not move,
        // since the next pass takes its direction from it.
        EXPECT_NEAR(p.reg->control().previousControlled, 89.0, 1e-9) << c.name;
    }
}

// Closing means giving the valve a resistance of 1e6 and solving again, not removing the branch. A
// small reverse flow therefore remains: with about 20 m across it, √(20 / 1e6) is roughly 0.0045,
// under the 0.01 allowed. The second round finds nothing more to switch, so there is exactly one
// restart.
TEST(CheckValve, ClosesOnReverseFlow) {
    // D (fixed 120) feeds B, which also reaches A (fixed 100) through a check
    // valve pointing from A to B: its flow would be negative.
    TestNetwork t;
    NetNode& a = t.node("A");
    t.node("B").extFlow = 5.0;
    NetNode& d = t.node("D");
    t.fixHead(a, 100.0);
    t.fixHead(d, 120.0);
    NetBranch& valve = t.branch(kBranchCheckValve, "A", "B", 0.5);
    NetBranch& pipe = t.branch(kBranchPipeSection, "D", "B", 0.01);
    const RegulatorLoopResult r = t.solve(a, tight());
    EXPECT_EQ(valve.resistance, 1000000.0);
    EXPECT_EQ(r.restarts, 1);
    EXPECT_LT(std::fabs(t.flow(valve)), 0.01);
    // Balance at B: what the valve and the pipe bring in together must equal the 5 t/h drawn
    // there.
    EXPECT_NEAR(t.flow(pipe), 5.0 - t.flow(valve), 1e-9);

    // A valve of resistance 1.0 or more is never closed by the rule.
    TestNetwork u;
    NetNode& a2 = u.node("A");
    u.node("B").extFlow = 5.0;
    NetNode& d2 = u.node("D");
    u.fixHead(a2, 100.0);
    u.fixHead(d2, 120.0);
    // Sits exactly on the threshold, so the reverse flow stays and causes no restart.
    NetBranch& heavy = u.branch(kBranchCheckValve, "A", "B", 1.0);
    u.branch(kBranchPipeSection, "D", "B", 0.01);
    EXPECT_EQ(u.solve(a2, tight()).restarts, 0);
    EXPECT_EQ(heavy.resistance, 1.0);
    EXPECT_LT(u.flow(heavy), 0.0);
}

// Holding 10 t/h puts B at 50 + 0.01·10² = 51, so the regulator would need (100 - 51) / 10² =
// 0.49, which is below its lower limit of 0.5. It gives up the flow and becomes a plain resistance
// with both limits at 0.5. The flow then follows from the whole line: √(50 / 0.51), about 9.9 t/h.
TEST(FlowRegulator, SwitchesToItsLimitWhenTheFlowCannotBeHeld) {
    // A (fixed 100) -> flow regulator holding 10 t/h -> B -> pipe -> C (fixed 50).
    TestNetwork t;
    NetNode& a = t.node("A");
    NetNode& b = t.node("B");
    NetNode& c = t.node("C");
    t.fixHead(a, 100.0);
    t.fixHead(c, 50.0);
    NetBranch& reg = t.branch(kBranchFlowRegulator, "A", "B", 0.1);
    reg.setTarget(10.0);
    reg.setLowerLimit(0.5);
    reg.setUpperLimit(100.0);
    // The test has to add this pair before solving. On switching, the control takes the target
    // back out of both nodes, which is why both external flows are expected to end at 0; without
    // the pair they would be left unbalanced.
    a.extFlow += reg.control().target; // the held flow is drawn off at end1 and fed in at end2
    b.extFlow -= reg.control().target;
    t.branch(kBranchPipeSection, "B", "C", 0.01);
    const RegulatorLoopResult r = t.solve(a, tight());
    EXPECT_EQ(r.restarts, 1);
    EXPECT_EQ(reg.control().lowerLimit, 0.5);
    EXPECT_EQ(reg.control().upperLimit, 0.5);
    EXPECT_EQ(reg.resistance, 0.5);
    EXPECT_EQ(a.extFlow, 0.0);
    EXPECT_EQ(b.extFlow, 0.0);
    EXPECT_NEAR(t.flow(reg), std::sqrt(50.0 / 0.51), 1e-7);
}

// The last solve of a round is not followed by an adjustment, so a limit of one leaves no
// adjusting pass. The setting stays at 0.1 although the head of 89 is far outside the band around
// 80.
TEST(RegulatorLoop, IterationLimitOneMeansOneSolve) {
    PressureCase p(80.0, 0.5);
    HydraulicOptions o = tight();
    o.iterationLimit = 1;
    const RegulatorLoopResult r = p.t.solve(*p.t.net.FindNode(TestNetwork::key("A")), o);
    EXPECT_EQ(r.solves, 1);
    EXPECT_EQ(p.reg->resistance, 0.1);
}

TEST(RegulatorLoop, RestartCapIsTheSwitchableElementsPlusOne) {
    TestNetwork t;
    NetNode& a = t.node("A");
    t.node("B").extFlow = 5.0;
    NetNode& d = t.node("D");
    t.fixHead(a, 100.0);
    t.fixHead(d, 120.0);
    t.branch(kBranchCheckValve, "A", "B", 0.5);
    t.branch(kBranchPipeSection, "D", "B", 0.01);
    const RegulatorLoopResult r = t.solve(a, tight());
    EXPECT_EQ(r.restartCap, 2); // one open check valve
    EXPECT_EQ(r.restarts, 1);   // it closes, and the loop ends by itself
    EXPECT_FALSE(r.capped);

    // The network above ends before its cap, so the report is tested with a result filled in by
    // hand. Returning true tells the caller that the loop was cut short.
    CapturedRun run;
    RegulatorLoopResult capped;
    capped.capped = true;
    capped.restartCap = 2;
    EXPECT_TRUE(reportRegulatorLoop(run, capped));
    EXPECT_EQ(run.protocolText, "Цикл регуляторов остановлен после 2 перезапусков\n");
}

TEST(ThreeWayValve, SetsGateValveResistancesInRegimeModeOnly) {
    for (const bool regime : {true, false}) {
        TestNetwork t;
        NetNode& s = t.node("S");
        t.node("V").kind = kNodeThreeWayValve;
        t.node("M");
        t.node("НС");
        t.node("R", "О").extFlow = 0.0;
        t.fixHead(s, 100.0);
        NetNode& sink = t.node("Z");
        sink.extFlow = 20.0;
        NetBranch& g1 = t.branch(kBranchGateValve, "S", "M", 0.01);
        NetBranch& g3 = t.branch(kBranchGateValve, "НС", "M", 0.01);
        // R was created with "О", so every branch that touches it must pass "О" for that end to
        // meet the same node.
        NetBranch& g2 = t.branch(kBranchGateValve, "R", "НС", 0.01, "О", "П");
        t.branch(kBranchPipeSection, "S", "R", 0.01, "П", "О");
        t.branch(kBranchPipeSection, "M", "Z", 0.01);
        ThreeWayValveState valve;
        valve.u = 1.0;
        valve.kv_s = 40.0;
        valve.Gmax = 30.0;
        valve.slot1 = BranchLink(&g1, false);
        valve.slot2 = BranchLink(&g2, false);
        valve.slot3 = BranchLink(&g3, false);
        valve.slot4 = true;
        // The control asks for valve states by node key through the callback below, which answers
        // only this exact key and returns null for others.
        const std::string valveKey = formatNodeName("1", "V", " ");
        t.prepare(s);
        int code = 0;
        t.solver->solveNewtonSparse(t.x.data(), t.solver->unknownCount(), 1e-9, 1e-9, 15, code);
        // Read before the update, because the expected resistances are worked out from the flows
        // of the unregulated solution.
        const double f1 = t.flow(g1), f2 = t.flow(g2), f3 = t.flow(g3);
        HydraulicOptions o;
        o.regimeMode = regime;
        RegulatorControl control(*t.solver, o,
                                 [&](const std::string& k) { return k == valveKey ? &valve : nullptr; });
        // Changing the gate valves does not count as a switch, so no restart is asked for.
        EXPECT_EQ(control.updateFlowRegulatorsAndCheckValves(t.x.data()), 0);
        // Outside regime mode the gate valve must keep the resistance it was built with.
        if (!regime) {
            EXPECT_EQ(g1.resistance, 0.01);
            continue;
        }
        // The shortfall against Gmax is shared equally between the first two gates. With 20 t/h
        // drawn, f3 and f2 are about 7.32 and f1 about 12.68, so the shortfall is 22.68 and the
        // new flows are about 24.02 and 18.66. The factor coef is 1.02e-5·750² = 5.7375.
        const double diff = 30.0 - f3;
        const double n1 = f1 + diff / 2, n2 = f2 + diff / 2;
        const double coef = 1.02e-5 * (1000.0 * 30.0 / 40.0) * (1000.0 * 30.0 / 40.0);
        EXPECT_NEAR(g1.resistance, coef * (n1 / 30.0 - 0.0183) * 1.0186411327289395 / (n1 * n1), 1e-12);
        EXPECT_NEAR(g2.resistance, coef * (n2 / 30.0 - 0.0183) * 1.0186411327289395 / (n2 * n2), 1e-12);
    }
}

// The difference of 20 lies outside 15 ± 1, and the step is measured from the target and not from
// the band's edge: 5 / 10² = 0.05. The correction that is remembered is the change really made, so
// a setting cut to 0.12 stores 0.02. Almost no flow would make the division by G² explode, so the
// setting and the last correction are kept and the regulator counts as settled.
TEST(DiffPressureRegulator, SettingAndStepSize) {
    struct Case {
        const char* name;
        double flow, upper;
        int pass;
        double previousSetting, previousControlled, lastCorrection;
        double expectedSetting, expectedCorrection;
        int settled;
    };
    // Heads 100 and 90 at the ends, 70 at the impulse node: v = 90 - 70 = 20;
    // target 15 ± 1, so q = (20 - 15) / G².
    const Case cases[] = {
        {"first pass", 10.0, 1000.0, 1, 0, 0, 0, 0.15, 0.05, 0},
        {"clamped, step is the clamped change", 10.0, 0.12, 1, 0, 0, 0, 0.12, 0.02, 0},
        {"no flow keeps the setting", 1e-7, 1000.0, 1, 0, 0, 0.3, 0.1, 0.3, 1},
        // S - q·sign(S - prev)·sign(v - prevV) = 0.1 - 0.01·(-1)·(-1).
        {"later pass, capped", 10.0, 1000.0, 2, 0.2, 25.0, 0.01, 0.09, 0.01, 0},
    };
    for (const Case& c : cases) {
        TestNetwork t;
        NetNode& a = t.node("A");
        t.node("B");
        NetNode& imp = t.node("C");
        t.fixHead(a, 100.0);
        NetBranch& reg = t.branch(kBranchDiffPressureRegulator, "A", "B", 0.1);
        reg.setImpulseNode(&imp);
        reg.setTarget(15.0);
        reg.figures().band = 1.0;
        reg.setLowerLimit(0.0);
        reg.setUpperLimit(c.upper);
        reg.editControl().previousSetting = c.previousSetting;
        reg.editControl().previousControlled = c.previousControlled;
        reg.editControl().lastCorrection = c.lastCorrection;
        t.branch(kBranchPipeSection, "B", "C", 0.1);
        t.prepare(a);
        // The state is written in by hand instead of solved, so flow and heads can be chosen
        // freely. The indices used here exist only once the network has been prepared.
        std::vector<double> x(t.solver->unknownCount(), 0.0);
        x[reg.flowIndex] = c.flow;
        x[a.headIndex] = 100.0;
        x[reg.end2->headIndex] = 90.0;
        x[imp.headIndex] = 70.0;
        RegulatorControl control(*t.solver, HydraulicOptions{});
        EXPECT_EQ(control.adjustDiffPressureRegulators(c.pass, x.data()), c.settled) << c.name;
        EXPECT_NEAR(reg.resistance, c.expectedSetting, 1e-12) << c.name;
        EXPECT_NEAR(reg.control().lastCorrection, c.expectedCorrection, 1e-12) << c.name;
        EXPECT_EQ(reg.control().previousControlled, 20.0) << c.name;
    }
}

TEST(FlowRegulator, RequiredResistanceOnALimitKeepsHolding) {
    for (const double limit : {0.25, 0.5}) {
        TestNetwork t;
        NetNode& a = t.node("A");
        t.node("B");
        t.fixHead(a, 100.0);
        NetBranch& reg = t.branch(kBranchFlowRegulator, "A", "B", 0.1);
        reg.setTarget(10.0);
        reg.setLowerLimit(limit == 0.25 ? 0.25 : 0.1);
        reg.setUpperLimit(limit == 0.25 ? 1.0 : 0.25);
        t.prepare(a);
        std::vector<double> x(t.solver->unknownCount(), 0.0);
        x[a.headIndex] = 100.0;
        // Both 25 / 100 and the limit are exact in binary, so this tests true equality and not a
        // rounding result.
        x[reg.end2->headIndex] = 75.0; // g = 25 / 100 = 0.25, exactly on the limit
        RegulatorControl control(*t.solver, HydraulicOptions{});
        EXPECT_EQ(control.updateFlowRegulatorsAndCheckValves(x.data()), 0) << limit;
        EXPECT_NE(reg.control().lowerLimit, reg.control().upperLimit);
    }
}

namespace {

// The regulator loop as written: every pass solved and adjusted, up to the limit.
int literalRegulatorLoop(TestNetwork& t, const HydraulicOptions& o) {
    // Reference for the comparison below: it repeats every solve, even when nothing has changed
    // since the one before. It has no restart cap, so it may only be used on networks that stop
    // switching by themselves.
    RegulatorControl control(*t.solver, o);
    const int n = t.solver->unknownCount();
    int solves = 0;
    auto solve = [&] {
        int code = 0;
        t.solver->solveNewtonSparse(t.x.data(), n, o.eps, o.eps, o.newtonIterations, code);
        ++solves;
    };
    for (;;) {
        // Pass numbers begin at 1 again after each restart, and the first pass follows a different
        // rule from later ones. With the solve after this loop, a round takes at most
        // iterationLimit solves.
        for (int pass = 1; pass < o.iterationLimit; ++pass) {
            solve();
            // The order and the short circuit matter: differential regulators are adjusted only in
            // a pass where the pressure regulators have settled. Adjusting both each time would
            // lead to other settings.
            if (control.adjustPressureRegulators(pass, t.x.data()) == 1 &&
                control.adjustDiffPressureRegulators(pass, t.x.data()) == 1)
                break;
        }
        solve();
        if (control.updateFlowRegulatorsAndCheckValves(t.x.data()) == 0)
            break;
    }
    return solves;
}

// A (fixed 100) -> upstream regulator -> B -> pipe -> C (draws 10 t/h) ->
// downstream regulator -> D -> pipe -> E (draws 5 t/h); each regulator holds
// the head at the end of its pipe. A downstream regulator inside its band on
// the first pass keeps a last correction of 0: when the upstream one moves
// it out of the band, it stays unsettled with its setting as it is.
struct TwoRegulators {
    TestNetwork t;
    NetBranch* upstream = nullptr;
    NetBranch* downstream = nullptr;
    // Only the upstream upper limit varies between cases, so that the upstream regulator can be
    // made to stick at its limit.
    TwoRegulators(double upstreamTarget, double downstreamTarget, double upstreamUpper) {
        NetNode& a = t.node("A");
        t.node("B");
        NetNode& c = t.node("C");
        c.extFlow = 10.0;
        t.node("D");
        NetNode& e = t.node("E");
        e.extFlow = 5.0;
        t.fixHead(a, 100.0);
        upstream = &pressureRegulator(t, "A", "B", 0.05, c, upstreamTarget, 0.5, 0.0, upstreamUpper);
        t.branch(kBranchPipeSection, "B", "C", 0.01);
        downstream = &pressureRegulator(t, "C", "D", 0.1, e, downstreamTarget, 1.0, 0.0, 1000.0);
        t.branch(kBranchPipeSection, "D", "E", 0.02);
    }
};

} // namespace

TEST(RegulatorLoop, PassesThatRepeatTheOneBeforeAreSkippedWithTheSameDigits) {
    // Without regulation C is at 100 - 0.06·15² = 86.5 and E at 86.5 - 0.12·25 = 83.5.
    struct Case {
        double upstreamTarget, downstreamTarget, upstreamUpper;
    };
    // In the first case the downstream regulator starts in its band with a last correction of 0.
    // The upstream one then lowers C from 86.5 to 80, which takes E to 80 - 3 = 77, outside 82.5
    // to 84.5. The downstream setting cannot move, so the remaining passes repeat one another. In
    // the second case the limit of 0.07 stops C at 100 - 0.08·15² = 82, still above its band. In
    // the last case both start on target.
    const Case cases[] = {
        {80.0, 83.5, 1000.0}, {80.0, 83.0, 0.07},   {70.0, 83.5, 1000.0},
        {90.0, 84.0, 1000.0}, {86.5, 83.5, 1000.0},
    };
    int repeated = 0;
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.upstreamTarget) + "/" + std::to_string(c.downstreamTarget);
        HydraulicOptions o;
        o.eps = 1e-9;
        TwoRegulators literal(c.upstreamTarget, c.downstreamTarget, c.upstreamUpper);
        literal.t.prepare(*literal.t.net.FindNode(TestNetwork::key("A")));
        const int literalSolves = literalRegulatorLoop(literal.t, o);
        // A second network is needed because a run changes the settings in place.
        TwoRegulators looped(c.upstreamTarget, c.downstreamTarget, c.upstreamUpper);
        looped.t.prepare(*looped.t.net.FindNode(TestNetwork::key("A")));
        const RegulatorLoopResult r =
            RegulatorControl(*looped.t.solver, o).solveWithRegulators(looped.t.x.data());
        repeated += r.repeatedPasses;
        // Skipped passes still count as solves, so the total must match the loop that really
        // performs them.
        EXPECT_EQ(r.solves, literalSolves) << name;
        // Compared for exact equality and not within a tolerance: skipping a pass is allowed only
        // if the repeat would have given the same digits.
        EXPECT_EQ(looped.t.x, literal.t.x) << name;
        EXPECT_EQ(looped.upstream->resistance, literal.upstream->resistance) << name;
        EXPECT_EQ(looped.downstream->resistance, literal.downstream->resistance) << name;
        // This carried state steers later passes, so it must agree as well as the settings do.
        for (auto member : {&BranchControl::previousSetting, &BranchControl::previousControlled,
                            &BranchControl::lastCorrection}) {
            EXPECT_EQ(looped.upstream->control().*member, literal.upstream->control().*member) << name;
            EXPECT_EQ(looped.downstream->control().*member, literal.downstream->control().*member) << name;
        }
    }
    // Guards the test itself: if no case produced a repeated pass, the comparisons above would
    // pass without ever exercising the skipping.
    EXPECT_GT(repeated, 0);
}
