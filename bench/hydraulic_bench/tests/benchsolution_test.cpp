// The solution on the benchmark network of 1000 consumers against values
// stored at 7 significant digits, the digits the engine writes to its result
// tables. The order of elimination may change (and with it the rounding of
// every step), the written digits may not.

#include "bench/hydraulic_bench/benchnetwork.h"
#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/calc/hydraulics/regulatorcontrol.h"
#include "engine/run/workerpool.h"

#include <gtest/gtest.h>
#include <suitesparse/amd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pelta::engine::bench {
namespace {

struct FragmentSolution {
    std::vector<double> x;
    RegulatorLoopResult loop;
    int iterations = 0;
    std::size_t parallelRuns = 0;
};

// The benchmark's fragment solve: marking, numbering, start vector, regulator
// loop and the held flows restored.
FragmentSolution solveBenchFragment(BuiltNetwork& b, WorkerPool* workers = nullptr, int smallestPart = 1) {
    markBenchFragment(b);
    HydraulicSolver solver(b.net, b.atmosphere);
    solver.setWorkers(workers, smallestPart);
    solver.numberUnknowns(b.marked);
    solver.sizeSystem();
    FragmentSolution s;
    const int n = solver.unknownCount();
    s.x.assign(n, 0.0);
    solver.initialGuess(n, s.x.data());
    RegulatorControl control(solver, HydraulicOptions{});
    s.loop = control.solveWithRegulators(s.x.data());
    s.iterations = solver.statistics().factorisations;
    s.parallelRuns = solver.factorisation().parallelRuns();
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

TEST_F(BenchSolution, SolutionAgreesToSevenDigitsWithTheStoredOne) {
    // Every 71st unknown and the last three (flows first, then heads, then the
    // extra flows of the fixed-head nodes), as the solver with AMD's order over
    // the whole pattern gave them, rounded to 7 digits. The iteration count
    // must not move either.
    struct Stored {
        int index;
        double value;
    };
    const Stored stored[] = {
        {0, 4210.84},     {71, 3.714405},    {142, 7.023211},       {213, 2.451882},   {284, 11.34671},
        {355, 5.45611},   {426, 104.4128},   {497, 1.171079},       {568, 12.434},     {639, 7.137658},
        {710, 1.732297},  {781, 9.43648},    {852, 5.476092},       {923, 5.846185},   {994, 7.080976},
        {1065, 6.034479}, {1136, 1.029632},  {1207, 9.818238},      {1278, 1.774895},  {1349, 4.641953},
        {1420, 10.2955},  {1491, 8.185781},  {1562, 3.253845},      {1633, 5.434291},  {1704, 5.586946},
        {1775, 40.79925}, {1846, 6.436432},  {1917, 12.0674},       {1988, 3.666345},  {2059, 9.685796},
        {2130, 1.032775}, {2201, 5.877671},  {2272, 2.677194},      {2343, 1.04163},   {2414, 2.863468},
        {2485, 2.065923}, {2556, 1.386297},  {2627, 1.748711},      {2698, 0.7077705}, {2769, 3.156743},
        {2840, 6.168097}, {2911, 6.017254},  {2982, 4.235117},      {3053, 2.374102},  {3124, 3.507252},
        {3195, 1.703618}, {3266, 4.611244},  {3337, 5.080176},      {3408, 1.469829},  {3479, 2.182581},
        {3550, 1.774895}, {3621, 6.175667},  {3692, 0.8173646},     {3763, 4.315416},  {3834, 1.701707},
        {3905, 6.347761}, {3976, 0.7523763}, {4047, 6.324152},      {4118, 176.5177},  {4189, 148.7485},
        {4260, 174.6509}, {4331, 150.2864},  {4402, 175.116},       {4473, 149.7643},  {4544, 174.6265},
        {4615, 149.4196}, {4686, 174.2499},  {4757, 147.6349},      {4828, 175.5658},  {4899, 149.4093},
        {4970, 173.858},  {5041, 147.019},   {5112, 175.7581},      {5183, 149.3763},  {5254, 175.068},
        {5325, 144.4352}, {5396, 174.1763},  {5467, 147.1845},      {5538, 175.2438},  {5609, 150.3475},
        {5680, 174.1643}, {5751, 149.4942},  {5822, 174.5134},      {5893, 148.7395},  {5964, 174.1911},
        {6035, 149.8125}, {6106, 174.0276},  {6177, 150.1988},      {6248, 172.8022},  {6319, 149.0258},
        {6390, 173.1312}, {6461, 148.7716},  {6532, 174.7799},      {6603, 150.5916},  {6674, 173.9564},
        {6745, 150.6297}, {6816, 175.6305},  {6887, 149.9556},      {6958, 174.0306},  {7029, 150.312},
        {7100, 174.4473}, {7101, 1.576799},  {7102, -5.114125e-08},
    };
    const std::vector<double>& x = solution_->x;
    ASSERT_EQ(x.size(), 7103u);
    EXPECT_EQ(solution_->loop.solves, 2);
    EXPECT_EQ(solution_->loop.lastErrorCode, 0);
    EXPECT_EQ(solution_->iterations, 11);
    for (const Stored& s : stored) {
        const double v = x[static_cast<std::size_t>(s.index)];
        if (std::fabs(s.value) < 1e-6) {
            // An extra flow that carries nothing: zero to the rounding of the solve.
            EXPECT_LT(std::fabs(v), 1e-6) << s.index;
            continue;
        }
        // The stored value is within half a unit of the 7th digit of the old
        // one; the new one may lie as far on the other side.
        EXPECT_NEAR(v, s.value, 1e-6 * std::fabs(s.value)) << s.index;
    }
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

TEST_F(BenchSolution, SolvedOnSeveralThreadsToTheSameBits) {
    // Rows, steps and factorisation shared among the threads, in parts as
    // small as they come: every unknown and the iteration count as on one.
    for (const int threads : {2, 4, 7}) {
        BuiltNetwork b;
        buildBenchNetwork(b, 1000);
        WorkerPool pool(threads);
        const FragmentSolution shared = solveBenchFragment(b, &pool, 32);
        EXPECT_GT(shared.parallelRuns, 1u) << threads;
        ASSERT_EQ(shared.x.size(), solution_->x.size());
        EXPECT_EQ(std::memcmp(shared.x.data(), solution_->x.data(), sizeof(double) * shared.x.size()), 0)
            << threads;
        EXPECT_EQ(shared.iterations, solution_->iterations) << threads;
    }
}

TEST(BenchOrdering, SameOrderAsTheLibraryEntry) {
    // The ordering hands the benchmark's symmetric pattern to AMD's core
    // routine itself; the order must be the one amd_order gives.
    for (int consumers : {1000, 10000}) {
        BuiltNetwork b;
        buildBenchNetwork(b, consumers);
        markBenchFragment(b);
        HydraulicSolver solver(b.net, b.atmosphere);
        solver.numberUnknowns(b.marked);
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

} // namespace
} // namespace pelta::engine::bench
