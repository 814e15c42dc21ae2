// The solution on the benchmark network of 1000 consumers, bit for bit: a
// change of data layout, ordering input or work arrays must not move a digit.

#include "bench/hydraulic_bench/benchnetwork.h"
#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/calc/hydraulics/regulatorcontrol.h"

#include <gtest/gtest.h>
#include <suitesparse/amd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pelta::engine::bench {
namespace {

// FNV-1a over the bit patterns of the values, in order.
std::uint64_t bitHash(const std::vector<double>& values) {
    std::uint64_t hash = 14695981039346656037ull;
    for (double v : values) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xFFu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

struct FragmentSolution {
    std::vector<double> x;
    RegulatorLoopResult loop;
};

// The benchmark's fragment solve: marking, numbering, start vector, regulator
// loop and the held flows restored.
FragmentSolution solveBenchFragment(BuiltNetwork& b) {
    markBenchFragment(b);
    HydraulicSolver solver(b.net, b.atmosphere);
    solver.numberUnknowns();
    solver.sizeSystem();
    FragmentSolution s;
    const int n = solver.unknownCount();
    s.x.assign(n, 0.0);
    solver.initialGuess(n, s.x.data());
    RegulatorControl control(solver, HydraulicOptions{});
    s.loop = control.solveWithRegulators(s.x.data());
    solver.addBranchValuesToVector(n, s.x.data());
    return s;
}

class BenchSolution : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        network_ = new BuiltNetwork;
        buildBenchNetwork(*network_, 1000);
        solution_ = new FragmentSolution(solveBenchFragment(*network_));
    }
    static void TearDownTestSuite() {
        delete solution_;
        delete network_;
    }
    static BuiltNetwork* network_;
    static FragmentSolution* solution_;
};
BuiltNetwork* BenchSolution::network_ = nullptr;
FragmentSolution* BenchSolution::solution_ = nullptr;

TEST_F(BenchSolution, SolutionIsBitIdenticalToTheStoredOne) {
    const std::vector<double>& x = solution_->x;
    ASSERT_EQ(x.size(), 7103u);
    EXPECT_EQ(solution_->loop.solves, 2);
    EXPECT_EQ(solution_->loop.lastErrorCode, 0);
    EXPECT_EQ(bitHash(x), 0x00b82c08fdd2bc67ull) << std::hex << bitHash(x);
}

TEST_F(BenchSolution, PumpFeedsEveryConsumer) {
    // What the pump delivers is what the consumer branches take (no other
    // outflow in this network), to the Newton tolerance.
    double consumed = 0.0;
    for (const auto& [key, node] : network_->net.nodes())
        for (BranchLink l = node.incident; l; l = l.next())
            if (!l.atSecondEnd() && l.branch()->kind == kBranchRealConsumer)
                consumed += solution_->x[l.branch()->flowIndex];
    const double pumped = solution_->x[network_->pump->flowIndex];
    EXPECT_NEAR(pumped, consumed, 1e-3 * pumped);
    EXPECT_GT(pumped, 1000.0);
}

TEST(BenchOrdering, SameOrderAsTheLibraryEntry) {
    // The ordering hands the benchmark's symmetric pattern to AMD's core
    // routine itself; the order must be the one amd_order gives.
    for (int consumers : {1000, 10000}) {
        BuiltNetwork b;
        buildBenchNetwork(b, consumers);
        markBenchFragment(b);
        HydraulicSolver solver(b.net, b.atmosphere);
        solver.numberUnknowns();
        solver.sizeSystem();
        const JacobianMatrix& jac = solver.jacobian();
        const int m = jac.rows;
        std::vector<int> transposeStart, transposeColumns;
        offDiagonalTranspose(m, jac.rowStart.data(), jac.columnIndex.data(), transposeStart,
                             transposeColumns);
        // Symmetric off the diagonal: each row of A holds the columns of that row of Aᵀ.
        for (int i = 0; i < m; ++i) {
            std::vector<int> row(jac.columnIndex.begin() + jac.rowStart[i],
                                 jac.columnIndex.begin() + jac.rowStart[i + 1]);
            const std::vector<int> column(transposeColumns.begin() + transposeStart[i],
                                          transposeColumns.begin() + transposeStart[i + 1]);
            std::erase(row, i);
            std::sort(row.begin(), row.end());
            ASSERT_EQ(row, column) << "row " << i;
        }
        std::vector<int> ours(m), library(m);
        ASSERT_TRUE(minimumDegreeOrder(m, jac.rowStart.data(), jac.columnIndex.data(), ours.data()));
        ASSERT_EQ(amd_order(m, jac.rowStart.data(), jac.columnIndex.data(), library.data(), nullptr, nullptr),
                  AMD_OK_BUT_JUMBLED);
        EXPECT_EQ(ours, library) << consumers;
    }
}

TEST_F(BenchSolution, HashSeesEveryBit) {
    std::vector<double> x = solution_->x;
    const std::uint64_t original = bitHash(x);
    x[x.size() / 2] = std::nextafter(x[x.size() / 2], 1e300);
    EXPECT_NE(bitHash(x), original);
}

} // namespace
} // namespace pelta::engine::bench
