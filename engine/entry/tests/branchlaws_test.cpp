// The check of every branch's head loss against its law after a fragment's
// solve, on networks whose flows and heads are worked out by hand.

#include "engine/calc/tests/networkfixture.h"
#include "engine/entry/fragmentsolve.h"

#include <gtest/gtest.h>

namespace pelta::engine::testing {
namespace {

// Fixed head 100 m at A; sections A-B (S = 1) and B-C (S = 2); 3 t/h leave at C.
// By hand: both sections carry 3 t/h; B lies 1·3² = 9 m and C 9 + 2·3² = 27 m below A.
struct SeriesNetwork : TestNetwork {
    SeriesNetwork() {
        NetNode& a = node("A");
        node("B");
        node("C").extFlow = 3.0;
        fixHead(a, 100.0);
        first = &branch(kBranchPipeSection, "A", "B", 1.0);
        second = &branch(kBranchPipeSection, "B", "C", 2.0);
        // A tolerance far below the default, so the heads are the hand values.
        HydraulicOptions options;
        options.eps = 1e-12;
        solve(a, options);
    }
    NetBranch* first;
    NetBranch* second;
};

TEST(BranchLaws, ASolvedSeriesFollowsItsLaws) {
    SeriesNetwork net;
    EXPECT_NEAR(net.flow(*net.first), 3.0, 1e-9);
    EXPECT_NEAR(net.flow(*net.second), 3.0, 1e-9);
    EXPECT_NEAR(net.head("B"), 91.0, 1e-9);
    EXPECT_NEAR(net.head("C"), 73.0, 1e-9);
    const BranchLawCheck check = checkBranchLaws(*net.solver, net.x);
    EXPECT_EQ(check.mismatchedBranches, 0);
    EXPECT_EQ(check.worstBranch, nullptr);
}

TEST(BranchLaws, FlowsOffTheSolutionNameTheWorstBranch) {
    struct Case {
        const char* name;
        double firstFactor, secondFactor;
        int mismatched;
        bool secondWorst;
        double worst; // |Δh − law| / max(|Δh|, |law|)
    };
    // A-B with 3.3 t/h: law 10.89 m against 9 m, 0.1736; B-C with 3.09 t/h:
    // law 19.0962 against 18, 0.0574; with 3.01 t/h 18.1202 against 18, 0.0066.
    const Case cases[] = {
        {"first off by 10%", 1.1, 1.0, 1, false, (10.89 - 9.0) / 10.89},
        {"second off by 3%", 1.0, 1.03, 1, true, (19.0962 - 18.0) / 19.0962},
        {"both off", 1.1, 1.03, 2, false, (10.89 - 9.0) / 10.89},
        {"within the tolerance", 1.0, 1.0033333333333334, 0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeriesNetwork net;
        net.x[net.first->flowIndex] = 3.0 * c.firstFactor;
        net.x[net.second->flowIndex] = 3.0 * c.secondFactor;
        const BranchLawCheck check = checkBranchLaws(*net.solver, net.x);
        EXPECT_EQ(check.mismatchedBranches, c.mismatched);
        if (c.mismatched == 0)
            continue;
        EXPECT_EQ(check.worstBranch, c.secondWorst ? net.second : net.first);
        EXPECT_NEAR(check.worstMismatch, c.worst, 1e-9);
    }
}

} // namespace
} // namespace pelta::engine::testing
