// The sizing on a small network: the throttling-mode solve gives the
// consumer's heads at its design flow; the orifice sized from them, put into
// the consumer's branch, throttles the free solve back to the design flow,
// leaving the heating system exactly its design loss.

#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/calc/sizing/tests/sizingtestsupport.h"
#include "engine/calc/sizing/throttlingformulas.h"
#include "engine/calc/sizing/throttlingsizing.h"
#include "engine/calc/tests/networkfixture.h"

#include <gtest/gtest.h>

using namespace pelta::engine;
using pelta::engine::testing::TestNetwork;

namespace {

constexpr double kDesignFlow = 10.0; // t/h
constexpr double kHeatingLoss = 4.0; // m at the design flow
constexpr double kPipeResistance = 0.05;

HydraulicOptions tight() {
    HydraulicOptions o;
    o.eps = 1e-10;
    return o;
}

// Source heads 60 / 30 m, supply and return pipes to consumer K, the
// consumer a branch of the given resistance between them.
struct Network {
    TestNetwork t;
    NetNode* supplySource = nullptr;
    NetBranch* consumer = nullptr;

    explicit Network(double consumerResistance) {
        supplySource = &t.node("S");
        t.node("K");
        t.node("K", "О");
        t.fixHead(*supplySource, 60.0);
        t.fixHead(t.node("S", "О"), 30.0);
        t.branch(kBranchPipeSection, "S", "K", kPipeResistance);
        t.branch(kBranchPipeSection, "K", "S", kPipeResistance, "О", "О");
        consumer = &t.branch(kBranchPipeSection, "K", "K", consumerResistance, "П", "О");
    }
};

// Throttling mode: the consumer's design flow leaves the supply pipe and comes
// back into the return pipe; each side is a fragment of its own.
double throttlingModeHead(const char* pipe, double sourceHead, double consumerFlow) {
    TestNetwork t;
    NetNode& source = t.node("S", pipe);
    t.node("K", pipe).extFlow = consumerFlow;
    t.fixHead(source, sourceHead);
    t.branch(kBranchPipeSection, "S", "K", kPipeResistance, pipe, pipe);
    EXPECT_EQ(t.solve(source, tight()).lastErrorCode, 0);
    return t.head("K", pipe);
}

} // namespace

TEST(ThrottlingNetwork, SizedOrificeThrottlesTheConsumerToItsDesignFlow) {
    // Throttling mode: the consumer draws its design flow.
    ThrottlingPtOut pt;
    pt.a4 = kDesignFlow;
    pt.a21 = throttlingModeHead("П", 60.0, kDesignFlow);
    pt.a22 = throttlingModeHead("О", 30.0, -kDesignFlow);
    ASSERT_NEAR(pt.a21, 55.0, 1e-6);
    ASSERT_NEAR(pt.a22, 35.0, 1e-6);

    ThrottlingConsumer c;
    c.kod = "K";
    c.uzel = "Дом";
    c.a13 = "1";
    c.h = 10.0;
    c.a7 = kHeatingLoss;
    c.a15 = 3.0;
    CapturedRun run;
    RunContextLog errors(run);
    ThrottlingDrOutRow record;
    ASSERT_EQ(sizeConsumerThrottling(c, openDrawOffFlows(c, pt), {}, pt, record, run.messageLog(), errors),
              SizingOutcome::Sized);
    // 20 m available less 4 m of the heating system: 16 m on the orifice.
    pelta::engine::testing::expectSignificant(record.b[21], 15.81139);
    pelta::engine::testing::expectSignificant(record.b[22], 16.0);

    // The free solve with the heating system and the sized orifice in series.
    const double heatingResistance = kHeatingLoss / (kDesignFlow * kDesignFlow);
    const double orificeResistance = orificeHead(1.0, record.b[21]);
    Network throttled(heatingResistance + orificeResistance);
    ASSERT_EQ(throttled.t.solve(*throttled.supplySource, tight()).lastErrorCode, 0);
    const double flow = throttled.t.flow(*throttled.consumer);
    EXPECT_NEAR(flow, kDesignFlow, 1e-6 * kDesignFlow);
    // What the orifice leaves of the available head is the heating system's loss.
    const double available = throttled.t.head("K") - throttled.t.head("K", "О");
    EXPECT_NEAR(available - orificeResistance * flow * flow, kHeatingLoss, 1e-5);

    // Without the orifice the consumer takes sqrt(30 / (0.04 + 2 * 0.05)) = 14.63850 t/h.
    Network unthrottled(heatingResistance);
    unthrottled.t.solve(*unthrottled.supplySource, tight());
    EXPECT_NEAR(unthrottled.t.flow(*unthrottled.consumer), 14.63850, 1e-5);
}
