// The one-sided factorisation and its solve shared among threads: the same
// bits as on one thread. Also built with the thread sanitizer.

#include "engine/calc/hydraulics/jacobianmatrix.h"
#include "engine/calc/hydraulics/sparselu.h"
#include "engine/run/workerpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

using namespace pelta::engine;

TEST(SparseLu, SymmetricFactorsOnWorkersKeepTheirBits) {
    // Network shapes: a tree, a tree with loops, and a long chain under a
    // tree. Off the diagonal ±1 and
    // ±1e5, on it variable values, some 0 or tiny; zeros in the rhs. Shared
    // among 2, 3 and 8 threads in runs as small as one subtree, the factors
    // solve to the bits of one thread, in place and not, for a second set of
    // values on the same analysis too.
    struct Shape {
        const char* name;
        int n;
        int loops;
        int chain;
    };
    const Shape shapes[] = {{"tree", 1500, 0, 0}, {"tree with loops", 2500, 60, 0}, {"chain under a tree", 1200, 10, 400}};
    const double constants[] = {0.0, 1.0, -1.0, 1e5, -1e5};
    std::mt19937 rng(59);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const int n = shape.n;
        std::vector<std::set<int>> neighbours(n);
        for (int i = 1; i < n; ++i) {
            const int j = i <= shape.chain ? i - 1 : std::uniform_int_distribution<int>(0, i - 1)(rng);
            neighbours[i].insert(j);
            neighbours[j].insert(i);
        }
        for (int l = 0; l < shape.loops; ++l) {
            const int i = std::uniform_int_distribution<int>(0, n - 1)(rng);
            const int j = std::uniform_int_distribution<int>(0, n - 1)(rng);
            if (i != j) {
                neighbours[i].insert(j);
                neighbours[j].insert(i);
            }
        }
        JacobianMatrix m;
        m.rows = m.columns = n;
        m.rowStart.push_back(0);
        std::vector<std::uint8_t> entryCode;
        std::vector<std::vector<std::uint8_t>> pairCode(n);
        for (int i = 0; i < n; ++i) {
            neighbours[i].insert(i);
            for (const int j : neighbours[i]) {
                m.columnIndex.push_back(j);
                std::uint8_t code = SparseLu::kVariableValue;
                if (j != i) // the same constant on both sides of the pair
                    code = static_cast<std::uint8_t>(1 + (std::min(i, j) * 7 + std::max(i, j)) % 4);
                entryCode.push_back(code);
            }
            m.rowStart.push_back(static_cast<int>(m.columnIndex.size()));
        }
        const auto valuesOf = [&](int set) {
            std::vector<double> v(n);
            for (int i = 0; i < n; ++i)
                v[i] = i % 11 == 3 ? 0.0 : (i % 13 == 5 ? 1e-9 : (4.0 + set) * value(rng));
            return v;
        };
        const std::vector<double> diagonal[] = {valuesOf(0), valuesOf(1)};
        std::vector<double> rhs(n);
        for (int i = 0; i < n; ++i)
            rhs[i] = i % 5 == 0 ? 0.0 : 10.0 * value(rng);
        rhs[1] = -0.0;

        // Codes by slot, and the variable values in slot order.
        const auto prepare = [&](SparseLu& lu, std::vector<std::uint8_t>& codes,
                                 std::vector<std::vector<double>>& variable) {
            ASSERT_TRUE(lu.analyse(n, m.rowStart.data(), m.columnIndex.data()));
            const std::vector<int> slots = lu.entrySlots();
            codes.assign(lu.slotCount(), 0);
            std::vector<int> rowOfSlot(lu.slotCount(), -1);
            for (int row = 0; row < n; ++row)
                for (int e = m.rowStart[row]; e < m.rowStart[row + 1]; ++e) {
                    codes[slots[e]] = entryCode[e];
                    if (m.columnIndex[e] == row)
                        rowOfSlot[slots[e]] = row;
                }
            variable.assign(2, {});
            for (const int row : rowOfSlot)
                if (row >= 0)
                    for (int set = 0; set < 2; ++set)
                        variable[set].push_back(diagonal[set][row]);
            lu.releaseEntryMap();
            ASSERT_TRUE(lu.adoptSymmetricCodes(codes.data()));
        };
        SparseLu alone;
        std::vector<std::uint8_t> codes;
        std::vector<std::vector<double>> variable;
        prepare(alone, codes, variable);
        std::vector<double> expected[2];
        for (int set = 0; set < 2; ++set) {
            alone.factorCoded(codes.data(), constants, variable[set].data(), 1e-6);
            expected[set].resize(n);
            alone.solve(rhs.data(), expected[set].data());
        }
        for (const int threads : {2, 3, 8})
            for (const std::size_t smallest : {std::size_t{1}, std::size_t{40}}) {
                SCOPED_TRACE(threads * 1000 + static_cast<int>(smallest));
                WorkerPool pool(threads);
                SparseLu lu;
                prepare(lu, codes, variable);
                lu.setWorkers(&pool, smallest);
                lu.factorCoded(codes.data(), constants, variable[0].data(), 1e-6);
                EXPECT_GT(lu.parallelRuns(), 1u);
                EXPECT_GT(lu.stepsAboveRuns(), 0u);
                std::vector<double> inPlace = rhs;
                lu.solve(inPlace.data(), inPlace.data());
                EXPECT_EQ(std::memcmp(inPlace.data(), expected[0].data(), sizeof(double) * n), 0);
                lu.factorCoded(codes.data(), constants, variable[1].data(), 1e-6);
                std::vector<double> out(n);
                lu.solve(rhs.data(), out.data());
                EXPECT_EQ(std::memcmp(out.data(), expected[1].data(), sizeof(double) * n), 0);
            }
    }
}
