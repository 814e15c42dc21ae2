// The check of every branch's head loss against its law after a fragment's
// solve, on networks whose flows and heads are worked out by hand.

#include "engine/calc/tests/networkfixture.h"
#include "engine/entry/fragmentsolve.h"

#include <gtest/gtest.h>

#include <cmath>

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
    const BranchLawCheck check = checkBranchLaws(*net.solver, net.x, 0.001);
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
        const BranchLawCheck check = checkBranchLaws(*net.solver, net.x, 0.001);
        EXPECT_EQ(check.mismatchedBranches, c.mismatched);
        if (c.mismatched == 0)
            continue;
        EXPECT_EQ(check.worstBranch, c.secondWorst ? net.second : net.first);
        EXPECT_NEAR(check.worstMismatch, c.worst, 1e-9);
    }
}

// A loop of three equal sections around a demand of 0.3 t/h at C. By hand:
// S·g_ac² = 2·S·g_ab² and g_ab + g_ac = 0.3, so g_ab = 0.3 / (1 + √2) =
// 0.124264 t/h and g_ac = 0.175736 t/h. With large pipes (small S) the
// head-loss rows are tiny in absolute terms, the absolute residual test of the
// solve is met far from the solution, and only the law check tells.
TEST(BranchLaws, ALoopOfLargePipesConvergesFarFromItsSolution) {
    const double exactPath = 0.3 / (1.0 + std::sqrt(2.0));
    struct LoopCase {
        double resistance;
        bool flagged;
    };
    for (const LoopCase c : {LoopCase{1e-4, true}, LoopCase{1.0, false}}) {
        SCOPED_TRACE(c.resistance);
        TestNetwork net;
        NetNode& a = net.node("A");
        net.node("B");
        net.node("C").extFlow = 0.3;
        net.fixHead(a, 100.0);
        NetBranch& ab = net.branch(kBranchPipeSection, "A", "B", c.resistance);
        net.branch(kBranchPipeSection, "B", "C", c.resistance);
        NetBranch& ac = net.branch(kBranchPipeSection, "A", "C", c.resistance);
        net.solve(a);
        const BranchLawCheck check = checkBranchLaws(*net.solver, net.x, 0.001);
        if (c.flagged) {
            EXPECT_GT(std::fabs(net.flow(ab) - exactPath), 0.01); // the solve stopped far off
            EXPECT_EQ(check.mismatchedBranches, 3);
            EXPECT_GT(check.worstMismatch, 0.5);
        } else {
            EXPECT_NEAR(net.flow(ab), exactPath, 1e-4);
            EXPECT_NEAR(net.flow(ac), 0.3 - exactPath, 1e-4);
            EXPECT_EQ(check.mismatchedBranches, 0);
        }
    }
}

TEST(BranchLaws, FlowsBelowTheToleranceAreNotJudged) {
    SeriesNetwork net;
    // 0.0005 t/h on a section whose heads say 3 t/h: below a tolerance of 0.001.
    net.x[net.first->flowIndex] = 0.0005;
    EXPECT_EQ(checkBranchLaws(*net.solver, net.x, 0.001).mismatchedBranches, 0);
    EXPECT_EQ(checkBranchLaws(*net.solver, net.x, 0.0001).mismatchedBranches, 1);
}

} // namespace
} // namespace pelta::engine::testing
