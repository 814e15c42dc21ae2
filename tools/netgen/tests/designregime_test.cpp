#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/netgen/designregime.h"

using pelta::netgen::DesignRegime;

namespace {

// A link with resistance `s` on both pipes carrying `flow` each way.
DesignRegime::Link both(double s, double flow, double lift = 0) {
    return {
        .supplyResistance = s, .returnResistance = s, .supplyFlow = flow, .returnFlow = flow, .lift = lift};
}

} // namespace

// Root R feeds A (1 m lost on each pipe) and A feeds C (1 m on each pipe),
// all on ground 100. C needs 20 m available and a return head of 130; A
// needs 10 m and 110. By hand: C 20, A 22, R 24 available; return rises
// 0, 1, 2 from R; C's filling asks 128 at R, above what boiling (140 - 20
// - 2 = 118) and the atmosphere ask; supply pressure at most 152 - 100.
TEST(DesignRegime, HeadsFollowTheNeedsBackToTheRoot) {
    DesignRegime r;
    for (const char* node : {"R", "A", "C"})
        r.place(node, 100);
    r.root("R");
    r.link("R", "A", both(0.01, 10));
    r.link("A", "C", both(0.04, 5));
    r.require("C", 20, 130);
    r.require("A", 10, 110);
    r.solve();
    EXPECT_NEAR(r.available("C"), 20, 1e-9);
    EXPECT_NEAR(r.available("A"), 22, 1e-9);
    EXPECT_NEAR(r.available("R"), 24, 1e-9);
    EXPECT_NEAR(r.returnHead("R"), 128, 1e-9);
    EXPECT_NEAR(r.returnHead("C"), 130, 1e-9);
    EXPECT_NEAR(r.supplyHead("C"), 150, 1e-9);
    EXPECT_NEAR(r.returnHeadNeeded("A"), 129, 1e-9);
    EXPECT_NEAR(r.highestSupplyPressure("R"), 52, 1e-9);
}

// A pump lifting 30 m on the supply towards C: the root needs nothing of
// its own, and C gets the lift less the losses (0 - 2 + 30 - 2).
TEST(DesignRegime, ABoosterLiftsTheHeadBehindIt) {
    DesignRegime r;
    for (const char* node : {"R", "A", "C"})
        r.place(node, 100);
    r.root("R");
    r.link("R", "A", both(0.01, 10, 30));
    r.link("A", "C", both(0.04, 5));
    r.require("C", 20, 0);
    r.solve();
    EXPECT_NEAR(r.available("R"), 0, 1e-9);
    EXPECT_NEAR(r.available("C"), 26, 1e-9);
}

// B asks 30 m through 2 m of losses, so R holds 32; the throttle towards A
// (2 m of losses, A asking 10 m) takes the 20 m A does not need.
TEST(DesignRegime, AThrottleTakesWhatItsBranchDoesNotNeed) {
    DesignRegime r;
    for (const char* node : {"R", "A", "B"})
        r.place(node, 100);
    r.root("R");
    DesignRegime::Link throttle = both(0.01, 10);
    throttle.throttled = true;
    const int towardsA = r.link("R", "A", throttle);
    const int towardsB = r.link("R", "B", both(0.01, 10));
    r.require("A", 10, 0);
    r.require("B", 30, 0);
    r.solve();
    EXPECT_NEAR(r.available("R"), 32, 1e-9);
    EXPECT_NEAR(r.available("A"), 10, 1e-9);
    EXPECT_NEAR(r.throttleLoss(towardsA), 20, 1e-9);
    EXPECT_NEAR(r.throttleLoss(towardsB), 0, 1e-9);
}

// C needs 100 m available and a return pressure of 80 m: both would put
// 180 m on the supply. The pipes' 160 m wins over the filling: return 160.
TEST(DesignRegime, PipeStrengthBoundsTheReturnHeadAFillingAsks) {
    DesignRegime r;
    r.place("R", 100);
    r.place("C", 100);
    r.root("R");
    r.link("R", "C", both(0, 10));
    r.require("C", 100, 180);
    r.solve();
    EXPECT_NEAR(r.returnHead("C"), 160, 1e-9);
    EXPECT_NEAR(r.highestSupplyPressure("R"), DesignRegime::kMaxSupplyPressure, 1e-9);
}

TEST(DesignRegime, LinksReachOutFromARootOnly) {
    DesignRegime r;
    for (const char* node : {"R", "A", "B"})
        r.place(node, 0);
    r.root("R");
    EXPECT_THROW(r.link("A", "B", both(1, 1)), std::logic_error) << "no source reaches A";
    r.link("R", "A", both(1, 1));
    EXPECT_THROW(r.link("R", "A", both(1, 1)), std::logic_error) << "A reached twice";
    EXPECT_THROW(r.link("R", "X", both(1, 1)), std::logic_error) << "no node X";
    EXPECT_THROW(r.available("A"), std::logic_error) << "not solved";
}
