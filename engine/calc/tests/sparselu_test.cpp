#include "engine/calc/hydraulics/numericroutines.h"
#include "engine/calc/hydraulics/sparselu.h"
#include "engine/calc/tests/testsupport.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>
#include <suitesparse/amd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>

using namespace pelta::engine;
using pelta::engine::testing::fromDense;

TEST(SparseLu, PivotReplacementInNaturalOrder) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> a;
        std::vector<double> rhs, expected;
    };
    const Case cases[] = {
        // The second pivot is exactly 0 and becomes +1e8: its unknown barely moves.
        {"zero pivot", {{1, 1}, {1, 1}}, {1, 2}, {1 - 1e-8, 1e-8}},
        // -1e-9 keeps its sign: -1e8.
        {"negative tiny pivot", {{1, 1}, {1, 1 - 1e-9}}, {1, 2}, {1 + 1e-8, -1e-8}},
        {"regular", {{4, 1}, {2, 3}}, {6, 8}, {1, 2}},
    };
    for (const Case& c : cases) {
        const JacobianMatrix m = fromDense(c.a);
        SparseLu lu;
        ASSERT_TRUE(lu.analyse(m.rows, m.rowStart.data(), m.columnIndex.data(), SparseLu::Ordering::Natural));
        lu.factor(m.values.data(), 1e-6);
        std::vector<double> out(c.rhs.size());
        lu.solve(c.rhs.data(), out.data());
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-15) << c.name << " " << i;
    }
}

TEST(SparseLu, RefusesBadPattern) {
    const int rowStart[] = {0, 1, 2};
    const int columns[] = {0, 5};
    SparseLu lu;
    EXPECT_FALSE(lu.analyse(2, rowStart, columns));
}

namespace {

// A random unsymmetric system with a dominant diagonal and some structurally
// missing diagonals, solved sparse and dense.
struct RandomSystem {
    JacobianMatrix sparse;
    std::vector<double> dense; // column-major, floors applied
    std::vector<double> rhs;
};

RandomSystem makeSystem(std::mt19937& rng, int n, double density) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<double>> rows(n, std::vector<double>(n, 0.0));
    std::vector<std::vector<bool>> present(n, std::vector<bool>(n, false));
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            if (i != j && unit(rng) < density) {
                rows[i][j] = value(rng);
                present[i][j] = true;
                sum += std::fabs(rows[i][j]);
            }
        }
        rows[i][i] = (sum + 1.0) * (unit(rng) < 0.5 ? -1.0 : 1.0);
        present[i][i] = true;
    }
    RandomSystem s;
    s.sparse.rows = s.sparse.columns = n;
    s.sparse.rowStart.push_back(0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (present[i][j]) {
                s.sparse.columnIndex.push_back(j);
                s.sparse.values.push_back(rows[i][j]);
            }
        }
        s.sparse.rowStart.push_back(static_cast<int>(s.sparse.columnIndex.size()));
    }
    s.dense.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            s.dense[static_cast<std::size_t>(j) * n + i] = rows[i][j];
    for (int i = 0; i < n; ++i)
        s.rhs.push_back(value(rng) * 10.0);
    return s;
}

std::vector<double> denseSolve(RandomSystem s) {
    const int n = s.sparse.rows;
    std::vector<int> pivots(n);
    int code = 0;
    CapturedRun run;
    ASG9D(s.dense.data(), n, n, pivots.data(), s.rhs.data(), 0, code, run);
    EXPECT_EQ(code, 0);
    return s.rhs;
}

} // namespace

TEST(SparseLu, MatchesDenseReferenceOnRandomSystems) {
    std::mt19937 rng(20261212);
    struct Shape {
        int n;
        double density;
    };
    for (const Shape shape :
         {Shape{1, 0.0}, Shape{5, 0.5}, Shape{30, 0.1}, Shape{120, 0.03}, Shape{300, 0.01}}) {
        for (int trial = 0; trial < 4; ++trial) {
            const RandomSystem s = makeSystem(rng, shape.n, shape.density);
            const std::vector<double> expected = denseSolve(s);
            std::vector<double> out(shape.n);
            solveSparseDirect(s.sparse, s.rhs.data(), out.data(), 1e-6);
            for (int i = 0; i < shape.n; ++i)
                ASSERT_NEAR(out[i], expected[i], 1e-10 * (1.0 + std::fabs(expected[i])))
                    << shape.n << " " << i;
        }
    }
}

TEST(SparseLu, OneAnalysisServesNewValues) {
    std::mt19937 rng(7);
    RandomSystem s = makeSystem(rng, 80, 0.05);
    SparseLu lu;
    ASSERT_TRUE(lu.analyse(80, s.sparse.rowStart.data(), s.sparse.columnIndex.data()));
    EXPECT_TRUE(lu.samePattern(80, s.sparse.rowStart.data(), s.sparse.columnIndex.data()));
    for (int round = 0; round < 3; ++round) {
        // New values on the same pattern.
        std::uniform_real_distribution<double> scale(0.5, 2.0);
        for (std::size_t e = 0; e < s.sparse.values.size(); ++e)
            s.sparse.values[e] *= scale(rng);
        for (int i = 0; i < 80; ++i)
            for (int e = s.sparse.rowStart[i]; e < s.sparse.rowStart[i + 1]; ++e)
                s.dense[static_cast<std::size_t>(s.sparse.columnIndex[e]) * 80 + i] = s.sparse.values[e];
        // Keep the diagonal dominant.
        for (int i = 0; i < 80; ++i) {
            double sum = 0;
            int diag = -1;
            for (int e = s.sparse.rowStart[i]; e < s.sparse.rowStart[i + 1]; ++e) {
                if (s.sparse.columnIndex[e] == i)
                    diag = e;
                else
                    sum += std::fabs(s.sparse.values[e]);
            }
            s.sparse.values[diag] = sum + 1.0;
            s.dense[static_cast<std::size_t>(i) * 80 + i] = sum + 1.0;
        }
        lu.factor(s.sparse.values.data(), 1e-6);
        std::vector<double> out(80);
        lu.solve(s.rhs.data(), out.data());
        const std::vector<double> expected = denseSolve(s);
        for (int i = 0; i < 80; ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-10 * (1.0 + std::fabs(expected[i])));
    }
}

TEST(SparseLu, MinimumDegreeOrderIsTheLibraryOrder) {
    // Symmetric patterns (with or without their diagonal) take the direct way
    // into AMD, the others amd_order itself; either way the order must be
    // amd_order's, rows given jumbled as the solver gives them.
    std::mt19937 rng(33);
    for (const bool symmetric : {true, false}) {
        for (const int m : {1, 2, 9, 60, 400}) {
            std::uniform_int_distribution<int> index(0, m - 1);
            std::vector<std::set<int>> rows(m);
            for (int i = 0; i < m; ++i)
                if (i % 3 != 0)
                    rows[i].insert(i);
            for (int t = 0; t < 2 * m; ++t) {
                const int i = index(rng), j = index(rng);
                rows[i].insert(j);
                if (symmetric)
                    rows[j].insert(i);
            }
            std::vector<int> rowStart{0}, columns;
            for (int i = 0; i < m; ++i) {
                std::vector<int> row(rows[i].begin(), rows[i].end());
                std::shuffle(row.begin(), row.end(), rng);
                columns.insert(columns.end(), row.begin(), row.end());
                rowStart.push_back(static_cast<int>(columns.size()));
            }
            std::vector<int> ours(m), library(m);
            ASSERT_TRUE(minimumDegreeOrder(m, rowStart.data(), columns.data(), ours.data()));
            ASSERT_GE(amd_order(m, rowStart.data(), columns.data(), library.data(), nullptr, nullptr),
                      AMD_OK);
            EXPECT_EQ(ours, library) << (symmetric ? "symmetric " : "unsymmetric ") << m;
        }
    }
}

TEST(SparseLu, SamePatternSeesEveryMovedEntry) {
    std::mt19937 rng(11);
    RandomSystem s = makeSystem(rng, 50, 0.08);
    SparseLu lu;
    ASSERT_TRUE(lu.analyse(50, s.sparse.rowStart.data(), s.sparse.columnIndex.data()));
    // Any one column index moved by one, in each of the four lanes of the
    // fingerprint, is another pattern.
    for (std::size_t e = 0; e < s.sparse.columnIndex.size(); ++e) {
        std::vector<int> columns = s.sparse.columnIndex;
        columns[e] = (columns[e] + 1) % 50;
        EXPECT_FALSE(lu.samePattern(50, s.sparse.rowStart.data(), columns.data())) << e;
    }
    // The same entries split differently between two rows.
    std::vector<int> rowStart = s.sparse.rowStart;
    for (int i = 1; i < 50; ++i) {
        if (rowStart[i] > rowStart[i - 1]) {
            --rowStart[i];
            break;
        }
    }
    EXPECT_FALSE(lu.samePattern(50, rowStart.data(), s.sparse.columnIndex.data()));
    EXPECT_TRUE(lu.samePattern(50, s.sparse.rowStart.data(), s.sparse.columnIndex.data()));
}

TEST(SparseLu, SolvesInPlaceToTheSameBits) {
    // The Newton loop solves its step into the residual vector itself.
    std::mt19937 rng(5);
    for (const int n : {1, 40, 300}) {
        const RandomSystem s = makeSystem(rng, n, 0.03);
        SparseLu lu;
        ASSERT_TRUE(lu.analyse(n, s.sparse.rowStart.data(), s.sparse.columnIndex.data()));
        lu.factor(s.sparse.values.data(), 1e-6);
        std::vector<double> apart(n);
        lu.solve(s.rhs.data(), apart.data());
        std::vector<double> inPlace = s.rhs;
        lu.solve(inPlace.data(), inPlace.data());
        EXPECT_EQ(std::memcmp(apart.data(), inPlace.data(), sizeof(double) * n), 0) << n;
        // The work vector came back clean: a second solve gives the same again.
        std::vector<double> again(n);
        lu.solve(s.rhs.data(), again.data());
        EXPECT_EQ(std::memcmp(apart.data(), again.data(), sizeof(double) * n), 0) << n;
    }
}

TEST(SparseLu, LowDegreeFirstOrderOnNetworkShapes) {
    // Symmetric patterns shaped like networks: trees (no fill at all), a
    // cycle and a ladder (reduced in series and parallel), a grid and a hub
    // with more branches than are searched on each elimination (left to AMD).
    // The order is a permutation, and the factors solve a diagonally dominant
    // system on the pattern as a dense solve does.
    struct Shape {
        const char* name;
        int n;
        std::vector<std::pair<int, int>> edges;
        long factorEntries; // off-diagonal entries of L, -1: not checked
    };
    std::vector<Shape> shapes;
    {
        Shape path{"path", 50, {}, 49};
        for (int i = 1; i < 50; ++i)
            path.edges.emplace_back(i - 1, i);
        shapes.push_back(path);
        Shape tree{"random tree", 200, {}, 199};
        std::mt19937 rng(3);
        for (int i = 1; i < 200; ++i)
            tree.edges.emplace_back(std::uniform_int_distribution<int>(0, i - 1)(rng), i);
        shapes.push_back(tree);
        Shape hub{"hub of 300 leaves and a cycle through them", 301, {}, -1};
        for (int i = 1; i <= 300; ++i) {
            hub.edges.emplace_back(0, i);
            if (i > 1)
                hub.edges.emplace_back(i - 1, i);
        }
        shapes.push_back(hub);
        // A cycle of n: each elimination of degree two adds one edge until a triangle is left.
        Shape cycle{"cycle", 40, {}, 40 + 40 - 3};
        for (int i = 0; i < 40; ++i)
            cycle.edges.emplace_back(i, (i + 1) % 40);
        shapes.push_back(cycle);
        Shape ladder{"ladder", 60, {}, -1};
        for (int i = 0; i < 30; ++i) {
            ladder.edges.emplace_back(2 * i, 2 * i + 1);
            if (i > 0) {
                ladder.edges.emplace_back(2 * i - 2, 2 * i);
                ladder.edges.emplace_back(2 * i - 1, 2 * i + 1);
            }
        }
        shapes.push_back(ladder);
        Shape grid{"grid", 144, {}, -1};
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c) {
                if (c > 0)
                    grid.edges.emplace_back(12 * r + c - 1, 12 * r + c);
                if (r > 0)
                    grid.edges.emplace_back(12 * (r - 1) + c, 12 * r + c);
            }
        shapes.push_back(grid);
    }
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const Shape& shape : shapes) {
        const int n = shape.n;
        std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
        for (const auto& [i, j] : shape.edges) {
            a[i][j] = value(rng);
            a[j][i] = value(rng);
        }
        for (int i = 0; i < n; ++i) {
            double sum = 1.0;
            for (int j = 0; j < n; ++j)
                sum += std::fabs(a[i][j]);
            a[i][i] = sum;
        }
        const JacobianMatrix m = fromDense(a);
        std::vector<int> perm(n);
        ASSERT_TRUE(lowDegreeFirstOrder(n, m.rowStart.data(), m.columnIndex.data(), perm.data()))
            << shape.name;
        std::vector<int> sorted = perm;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(sorted[i], i) << shape.name;

        SparseLu lu;
        ASSERT_TRUE(lu.analyse(n, m.rowStart.data(), m.columnIndex.data())) << shape.name;
        if (shape.factorEntries >= 0)
            EXPECT_EQ(static_cast<long>(lu.factorNonZeros()), shape.factorEntries) << shape.name;
        lu.factor(m.values.data(), 1e-6);
        RandomSystem s;
        s.sparse = m;
        s.dense.assign(static_cast<std::size_t>(n) * n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                s.dense[static_cast<std::size_t>(j) * n + i] = a[i][j];
        for (int i = 0; i < n; ++i)
            s.rhs.push_back(value(rng) * 10.0);
        std::vector<double> out(n);
        lu.solve(s.rhs.data(), out.data());
        const std::vector<double> expected = denseSolve(s);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-10 * (1.0 + std::fabs(expected[i])))
                << shape.name << " " << i;
    }
}

TEST(SparseLu, CodedValuesFactorToTheSameBitsAsTheEntries) {
    // Every entry given as the next variable value in slot order, every other
    // slot (fill, missing diagonals) as the constant 0: the same factors to
    // the bit as the entries themselves. Some diagonals are missing and some
    // below the floor; the entry map is dropped for the coded factorisation
    // and made again after it, and the factorisation from the entries that
    // follows finds its work pairs zeroed again.
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // Patterns symmetric and not: in the second an entry's mirror is often fill.
    for (const bool symmetric : {true, false})
        for (const int n : {1, 7, 60, 250}) {
            SCOPED_TRACE(symmetric ? "symmetric" : "one-sided");
            std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
            for (int i = 0; i < n; ++i) {
                for (int t = 0; t < 3; ++t) {
                    const int j = std::uniform_int_distribution<int>(0, n - 1)(rng);
                    if (j == i)
                        continue;
                    const int sides = symmetric ? 3 : std::uniform_int_distribution<int>(1, 3)(rng);
                    if (sides & 1)
                        a[i][j] = value(rng);
                    if (sides & 2)
                        a[j][i] = value(rng);
                }
            }
            for (int i = 0; i < n; ++i)
                a[i][i] = i % 5 == 1 ? 0.0 : (i % 5 == 2 ? 1e-9 : 4.0 + value(rng));
            const JacobianMatrix m = fromDense(a);
            std::vector<double> rhs(n);
            for (double& v : rhs)
                v = 10.0 * value(rng);

            SparseLu lu;
            ASSERT_TRUE(lu.analyse(n, m.rowStart.data(), m.columnIndex.data())) << n;
            ASSERT_FALSE(lu.repeatsEntries());
            lu.factor(m.values.data(), 1e-6);
            std::vector<double> fromEntries(n);
            lu.solve(rhs.data(), fromEntries.data());

            const std::vector<int> slots = lu.entrySlots();
            ASSERT_EQ(slots.size(), m.values.size());
            std::vector<int> entryAt(lu.slotCount(), -1);
            for (std::size_t e = 0; e < slots.size(); ++e) {
                ASSERT_EQ(entryAt[slots[e]], -1) << "two entries in one slot";
                entryAt[slots[e]] = static_cast<int>(e);
            }
            const double constants[] = {0.0};
            std::vector<std::uint8_t> codes(lu.slotCount(), 0);
            std::vector<double> variable;
            for (std::size_t slot = 0; slot < entryAt.size(); ++slot)
                if (entryAt[slot] >= 0) {
                    codes[slot] = SparseLu::kVariableValue;
                    variable.push_back(m.values[entryAt[slot]]);
                }
            // The same codes placed by the map from one code per entry.
            const std::vector<std::uint8_t> entryCodes(m.values.size(), SparseLu::kVariableValue);
            EXPECT_EQ(lu.slotCodes(entryCodes.data(), 0), codes);
            lu.releaseEntryMap();
            EXPECT_FALSE(lu.hasEntryMap());
            lu.factorCoded(codes.data(), constants, variable.data(), 1e-6);
            std::vector<double> fromCodes(n);
            lu.solve(rhs.data(), fromCodes.data());
            EXPECT_EQ(std::memcmp(fromEntries.data(), fromCodes.data(), sizeof(double) * n), 0) << n;

            ASSERT_TRUE(lu.restoreEntryMap(n, m.rowStart.data(), m.columnIndex.data()));
            lu.factor(m.values.data(), 1e-6);
            std::vector<double> again(n);
            lu.solve(rhs.data(), again.data());
            EXPECT_EQ(std::memcmp(fromEntries.data(), again.data(), sizeof(double) * n), 0) << n;
        }
}

TEST(SparseLu, SymmetricCodesKeepOneSideToTheSameBits) {
    // A network's shape: off the diagonal only the constants ±1 (a few
    // scaled by 1e5, the same on both sides), on the diagonal variable
    // values, some 0 or tiny (floored), and fill. Adopted as symmetric, the
    // factors are one-sided and solve to the same bits as the two-sided
    // ones; one pair whose sides differ is not adopted. A factorisation from
    // the entries after a one-sided one makes the other side again.
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    const double constants[] = {0.0, 1.0, -1.0, 1e5, -1e5};
    for (const int n : {1, 9, 80, 400}) {
        SCOPED_TRACE(n);
        std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
        for (int i = 1; i < n; ++i)
            for (int t = 0; t < 2; ++t) {
                const int j = std::uniform_int_distribution<int>(0, i - 1)(rng);
                a[i][j] = a[j][i] = constants[std::uniform_int_distribution<int>(1, 4)(rng)];
            }
        for (int i = 0; i < n; ++i)
            a[i][i] = i % 7 == 3 ? 0.0 : (i % 7 == 5 ? 1e-9 : 6.0 * value(rng));
        const JacobianMatrix m = fromDense(a, false);
        std::vector<double> rhs(n);
        for (double& v : rhs)
            v = 10.0 * value(rng);

        SparseLu lu;
        ASSERT_TRUE(lu.analyse(n, m.rowStart.data(), m.columnIndex.data()));
        const std::vector<int> slots = lu.entrySlots();
        std::vector<std::uint8_t> codes(lu.slotCount(), 0);
        std::vector<int> diagonalAt(lu.slotCount(), -1);
        for (int row = 0; row < n; ++row)
            for (int e = m.rowStart[row]; e < m.rowStart[row + 1]; ++e) {
                const int column = m.columnIndex[e];
                if (column == row) {
                    codes[slots[e]] = SparseLu::kVariableValue;
                    diagonalAt[slots[e]] = row;
                } else {
                    codes[slots[e]] = static_cast<std::uint8_t>(
                        std::find(std::begin(constants), std::end(constants), m.values[e]) - constants);
                }
            }
        std::vector<double> variable;
        for (const int row : diagonalAt)
            if (row >= 0)
                variable.push_back(a[row][row]);

        lu.factorCoded(codes.data(), constants, variable.data(), 1e-6);
        const std::size_t twoSidedBytes = lu.memoryBytes();
        std::vector<double> twoSided(n);
        lu.solve(rhs.data(), twoSided.data());

        ASSERT_TRUE(lu.adoptSymmetricCodes(codes.data()));
        lu.factorCoded(codes.data(), constants, variable.data(), 1e-6);
        std::vector<double> oneSided(n);
        lu.solve(rhs.data(), oneSided.data());
        EXPECT_EQ(std::memcmp(twoSided.data(), oneSided.data(), sizeof(double) * n), 0);

        // A fresh analysis factors one-sided from the start: less memory.
        SparseLu fresh;
        ASSERT_TRUE(fresh.analyse(n, m.rowStart.data(), m.columnIndex.data()));
        ASSERT_TRUE(fresh.adoptSymmetricCodes(codes.data()));
        fresh.factorCoded(codes.data(), constants, variable.data(), 1e-6);
        std::vector<double> freshOut(n);
        fresh.solve(rhs.data(), freshOut.data());
        EXPECT_EQ(std::memcmp(twoSided.data(), freshOut.data(), sizeof(double) * n), 0);
        if (n > 1) {
            EXPECT_LT(fresh.memoryBytes(), twoSidedBytes);
        }
        fresh.factor(m.values.data(), 1e-6);
        std::vector<double> fromEntries(n);
        fresh.solve(rhs.data(), fromEntries.data());
        EXPECT_EQ(std::memcmp(twoSided.data(), fromEntries.data(), sizeof(double) * n), 0);

        // One pair with two different constants: not symmetric.
        if (n > 1) {
            const int row = n - 1;
            for (int e = m.rowStart[row]; e < m.rowStart[row + 1]; ++e)
                if (m.columnIndex[e] != row) {
                    codes[slots[e]] = codes[slots[e]] == 1 ? 2 : 1;
                    break;
                }
            EXPECT_FALSE(lu.adoptSymmetricCodes(codes.data()));
            EXPECT_FALSE(lu.symmetricCodes());
        }
    }
}

TEST(SparseLu, SlotCodesFromTheRowsMatchTheEntryMap) {
    // A symmetric pattern asked for its slot codes gets them from its rows,
    // without the entry map: the same order, factors and codes as the entry
    // map places, so a coded factorisation solves to the same bits. The rows
    // list their columns in any order (a network's do), a hub has more
    // neighbours than the others, some diagonals are missing. A pattern not
    // symmetric gets no codes and keeps the entry map.
    struct Shape {
        const char* name;
        int n;
        int hubNeighbours;
        bool oneSided; // entries without their mirror
    };
    const Shape shapes[] = {
        {"single", 1, 0, false},  {"sparse", 12, 0, false},   {"network-like", 150, 0, false},
        {"hub", 200, 120, false}, {"larger", 600, 30, false}, {"one-sided", 80, 0, true},
    };
    const double constants[] = {0.0, 1.0, -1.0, 1e5, -1e5};
    std::mt19937 rng(59);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const int n = shape.n;
        // code[i][j]: 0 none, 1..4 the constant, 255 the diagonal's variable.
        std::vector<std::vector<int>> code(n, std::vector<int>(n, 0));
        const auto link = [&](int i, int j) {
            if (i == j)
                return;
            code[i][j] = std::uniform_int_distribution<int>(1, 4)(rng);
            if (!shape.oneSided || (i + j) % 3 != 0)
                code[j][i] = std::uniform_int_distribution<int>(1, 4)(rng);
        };
        for (int i = 1; i < n; ++i) {
            link(i, std::uniform_int_distribution<int>(0, i - 1)(rng));
            if (i % 4 == 0)
                link(i, std::uniform_int_distribution<int>(0, n - 1)(rng));
        }
        for (int h = 1; h <= shape.hubNeighbours && h < n; ++h)
            link(0, n - h);
        std::vector<double> diagonal(n, 0.0);
        for (int i = 0; i < n; ++i)
            if (i % 6 != 5) {
                code[i][i] = SparseLu::kVariableValue;
                diagonal[i] = i % 6 == 2 ? 1e-9 : 8.0 * value(rng);
            }
        // Rows with their columns shuffled.
        std::vector<int> rowStart{0};
        std::vector<int> columns;
        for (int i = 0; i < n; ++i) {
            const std::size_t first = columns.size();
            for (int j = 0; j < n; ++j)
                if (code[i][j] != 0)
                    columns.push_back(j);
            std::shuffle(columns.begin() + static_cast<long>(first), columns.end(), rng);
            rowStart.push_back(static_cast<int>(columns.size()));
        }
        std::vector<std::uint8_t> entryCodes(columns.size());
        std::vector<std::uint8_t> mirrorCodes(columns.size());
        for (int i = 0; i < n; ++i)
            for (int e = rowStart[i]; e < rowStart[i + 1]; ++e) {
                entryCodes[e] = static_cast<std::uint8_t>(code[i][columns[e]]);
                mirrorCodes[e] = static_cast<std::uint8_t>(code[columns[e]][i]);
            }

        SparseLu byMap;
        ASSERT_TRUE(byMap.analyse(n, rowStart.data(), columns.data()));
        EXPECT_TRUE(byMap.takeSlotCodes().empty());
        const std::vector<std::uint8_t> expected = byMap.slotCodes(entryCodes.data(), 0);

        SparseLu byRows;
        int calls = 0;
        SparseLu::SlotCodeRequest request;
        request.codesOf = [&](std::uint8_t* entry, std::uint8_t* mirror) {
            ++calls;
            std::copy(entryCodes.begin(), entryCodes.end(), entry);
            std::copy(mirrorCodes.begin(), mirrorCodes.end(), mirror);
        };
        ASSERT_TRUE(
            byRows.analyse(n, rowStart.data(), columns.data(), SparseLu::Ordering::MinimumDegree, &request));
        EXPECT_EQ(byRows.pivotOrder(), byMap.pivotOrder());
        EXPECT_EQ(byRows.factorNonZeros(), byMap.factorNonZeros());
        const std::vector<std::uint8_t> codes = byRows.takeSlotCodes();
        if (shape.oneSided) {
            EXPECT_EQ(calls, 0);
            EXPECT_TRUE(codes.empty());
            EXPECT_TRUE(byRows.hasEntryMap());
            continue;
        }
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(byRows.hasEntryMap());
        ASSERT_EQ(codes, expected);

        // The variable values are the diagonals, in pivot order.
        std::vector<double> variable;
        for (const int index : byMap.pivotOrder())
            if (code[index][index] != 0)
                variable.push_back(diagonal[index]);
        std::vector<double> rhs(n);
        for (double& v : rhs)
            v = 10.0 * value(rng);
        std::vector<double> fromMap(n), fromRows(n);
        byMap.factorCoded(expected.data(), constants, variable.data(), 1e-6);
        byMap.solve(rhs.data(), fromMap.data());
        byRows.factorCoded(codes.data(), constants, variable.data(), 1e-6);
        byRows.solve(rhs.data(), fromRows.data());
        EXPECT_EQ(std::memcmp(fromMap.data(), fromRows.data(), sizeof(double) * n), 0);
        // The map comes back from the pattern when it is asked for.
        ASSERT_TRUE(byRows.restoreEntryMap(n, rowStart.data(), columns.data()));
        EXPECT_EQ(byRows.slotCodes(entryCodes.data(), 0), expected);
    }
}

TEST(SparseLu, RepeatedEntriesAddUp) {
    // Row 0 names column 0 twice (1.5 + 2.5) and column 1 twice (0.25 +
    // 0.75): A = [[4, 1], [1, 4]], and A x = (5, 5) gives x = (1, 1).
    const int rowStart[] = {0, 4, 6};
    const int columns[] = {0, 1, 0, 1, 1, 0};
    const double values[] = {1.5, 0.25, 2.5, 0.75, 4.0, 1.0};
    SparseLu lu;
    ASSERT_TRUE(lu.analyse(2, rowStart, columns));
    EXPECT_TRUE(lu.repeatsEntries());
    lu.factor(values, 1e-6);
    const double rhs[] = {5.0, 5.0};
    double x[2];
    lu.solve(rhs, x);
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 1.0, 1e-15);
}

TEST(SparseLu, PostorderPositionsFollowTheDepthFirstWalk) {
    // Against a depth-first walk: roots in ascending order, the children of
    // a node in ascending order, each node after its children. Forests with
    // chains, a wide node, children far below their parent and several roots.
    struct Forest {
        const char* name;
        std::vector<int> parent;
    };
    std::vector<Forest> forests = {
        {"empty", {}},
        {"single", {-1}},
        {"chain", {1, 2, 3, 4, -1}},
        {"star", {5, 5, 5, 5, 5, -1}},
        {"two roots", {2, 2, -1, 5, 5, -1}},
        {"interleaved", {6, 4, 6, 4, 6, -1, -1}},
        {"only roots", {-1, -1, -1}},
    };
    std::mt19937 rng(23);
    for (int size : {40, 300, 2000}) {
        Forest random{"random", std::vector<int>(size)};
        for (int j = 0; j < size; ++j) {
            // A root now and then, otherwise a parent near or far above.
            if (j + 1 == size || rng() % 9 == 0) {
                random.parent[j] = -1;
                continue;
            }
            const int reach = rng() % 2 == 0 ? 3 : size;
            random.parent[j] = j + 1 + static_cast<int>(rng() % std::min(reach, size - j - 1));
        }
        forests.push_back(random);
    }
    for (const Forest& forest : forests) {
        const int m = static_cast<int>(forest.parent.size());
        std::vector<std::vector<int>> children(m);
        for (int j = 0; j < m; ++j)
            if (forest.parent[j] >= 0)
                children[forest.parent[j]].push_back(j);
        std::vector<int> expected(m, -1);
        int next = 0;
        const std::function<void(int)> walk = [&](int node) {
            for (int child : children[node])
                walk(child);
            expected[node] = next++;
        };
        for (int j = 0; j < m; ++j)
            if (forest.parent[j] < 0)
                walk(j);
        EXPECT_EQ(postorderPositions(forest.parent), expected) << forest.name << " " << m;
    }
}
