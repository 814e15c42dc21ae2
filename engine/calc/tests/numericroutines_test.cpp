/*
 * Runs the linear and Newton solvers on systems small enough to work out by hand, comparing both
 * the solution and the returned code. The direct and iterative sparse solvers take matrices built
 * by fromDense, while the SOR sweep takes its row arrays directly. The dense routines work on
 * column-major arrays and write their reports into a CapturedRun, whose text is compared too. The
 * Newton tests pass the function and its derivatives in as lambdas.
 */
#include "engine/calc/hydraulics/numericroutines.h"
#include "engine/calc/tests/testsupport.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelta::engine;
using pelta::engine::testing::fromDense;

TEST(SparseDirect, FloorsAndPivotReplacement) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> a;
        std::vector<double> rhs;
        std::vector<double> expected;
    };
    const Case cases[] = {
        // Row and column 1 empty: the unknown gets rhs / 1e-6.
        {"empty row and column", {{2, 0, 0}, {0, 0, 0}, {0, 0, 4}}, {2, 5, 8}, {1, 5e6, 2}},
        {"empty row, zero rhs", {{2, 0}, {0, 0}}, {2, 0}, {1, 0}},
        // A tiny negative diagonal loses its sign.
        {"diagonal -1e-7", {{-1e-7}}, {1}, {1e6}},
        {"diagonal exactly 0", {{0, 1}, {1, 0}}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // The case is picked by its name, so renaming it in the table would change how its matrix
        // is built.
        const JacobianMatrix m = fromDense(c.a, std::string(c.name) == "diagonal exactly 0");
        // Prefilled with -7, which no case expects, so an entry the solver leaves unwritten fails
        // the comparison.
        std::vector<double> out(c.rhs.size(), -7.0);
        const std::vector<double> rhsBefore = c.rhs;
        EXPECT_EQ(solveSparseDirect(m, c.rhs.data(), out.data(), 1e-6), 1);
        EXPECT_EQ(c.rhs, rhsBefore) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-12 * std::max(1.0, std::fabs(c.expected[i])))
                << c.name << " " << i;
    }
}

TEST(DenseLu, ReportsAndSolves) {
    CapturedRun captured;
    // Last diagonal becomes exactly zero after pivoting.
    double a[] = {1, 2, 2, 4}; // columns (1, 2) and (2, 4)
    int pivots[2];
    int code = 0;
    AFG5D(a, 2, 2, pivots, code, captured);
    // The larger entry 2 of column 1 moves row 2 up, so the first pivot is 2, counted from one.
    // The factor 0.5 then leaves 2 - 0.5·4 = 0 as the last diagonal, which gives -2.
    EXPECT_EQ(code, -2);
    EXPECT_EQ(pivots[0], 2);
    EXPECT_EQ(pivots[1], 2);
    EXPECT_EQ(captured.errorText, "\n   UTAFSI *********\n\n AFG5D 2\n IERR =  -2\n");

    struct Case {
        double b0, b1;
        int code;
        const char* report;
        double x0, x1;
    };
    // After the row swap, b = (1, 2) reduces to a last entry 1 - 0.5·2 = 0. The free unknown is
    // taken as 1 and x0 = (2 - 4·1)/2 = -1. With b = (1, 3) the entry is 1 - 1.5 = -0.5, which no
    // x can meet, hence 67.
    const Case cases[] = {
        {1, 2, -2, "\n AFG5D 2\n IERR =  -2\n", -1.0, 1.0}, // x_n = 1.0
        {1, 3, 67, "\n ASG9D 3\n IERR =  67\n", 0.0, 0.0},  // singular, b_n not 0
    };
    for (const Case& c : cases) {
        captured.errorText.clear();
        double m[] = {1, 2, 2, 4};
        double b[] = {c.b0, c.b1};
        ASG9D(m, 2, 2, pivots, b, 0, code, captured);
        EXPECT_EQ(code, c.code);
        EXPECT_NE(captured.errorText.find("\n ASG9D 2\n IERR =  -2\n"), std::string::npos);
        EXPECT_NE(captured.errorText.find(c.report), std::string::npos);
        if (c.code != 67) {
            EXPECT_DOUBLE_EQ(b[0], c.x0);
            EXPECT_DOUBLE_EQ(b[1], c.x1);
        }
    }

    // Cleared once for both calls, because the comparison below expects their two reports joined
    // in call order.
    captured.errorText.clear();
    AFG5D(a, 2, 0, pivots, code, captured);
    EXPECT_EQ(code, 65);
    ASG9D(a, 0, 2, pivots, a, 0, code, captured);
    EXPECT_EQ(code, 65);
    EXPECT_EQ(
        captured.errorText,
        "\n   UTAFSI *********\n\n AFG5D 1\n IERR =  65\n\n   UTAFSI *********\n\n ASG9D 1\n IERR =  65\n");
}

TEST(DenseLu, SolvesWithPartialPivoting) {
    // Column-major 3 × 3.
    double a[] = {2, 4, -2, 1, -6, 7, 1, 0, 2};
    // The rows are (2, 1, 1), (4, -6, 0) and (-2, 7, 2), so x = (1, 1, 2) gives this b. The
    // largest entry of column 1 is in row 2, which forces an exchange at once.
    double b[] = {5, -2, 9};
    int pivots[3];
    int code = 0;
    CapturedRun captured;
    ASG9D(a, 3, 3, pivots, b, 0, code, captured);
    EXPECT_EQ(code, 0);
    EXPECT_NEAR(b[0], 1, 1e-14);
    EXPECT_NEAR(b[1], 1, 1e-14);
    EXPECT_NEAR(b[2], 2, 1e-14);
}

TEST(ScalarNewton, Codes) {
    struct Case {
        const char* name;
        double root, a, b, tolerance;
        int maxIterations, expected;
        double x;
    };
    // f(x) = x² - root, f'(x) = 2x.
    const Case cases[] = {
        {"converges", 2.0, 0.0, 4.0, 1e-12, 50, 0, std::sqrt(2.0)},
        {"no iterations", 2.0, 0.0, 4.0, 1e-12, 0, 65, 2.0},
        {"iteration limit", 2.0, 0.0, 2.0, 1e-12, 1, 65, 1.5},
        {"leaves interval", 100.0, 0.0, 4.0, 1e-12, 50, 66, 26.0},
        {"zero-length interval, exact root", 1.0, 1.0, 1.0, 1e-12, 5, 0, 1.0},
        {"zero-length interval, off root", 2.0, 1.0, 1.0, 1e-12, 5, 66, 1.5},
        // f'(0) = 0: no step, x stays where it is; at an exact root f = 0 it is done.
        {"zero derivative", -1.0, -1.0, 1.0, 1e-12, 5, 66, 0.0},
        {"zero derivative at the root", 0.0, -1.0, 1.0, 1e-12, 5, 0, 0.0},
    };
    for (const Case& c : cases) {
        // This value has no effect on the result: the search starts at the middle of [a, b]. For
        // root 100 on [0, 4] that is 2, and the step 96/4 leads to 26, outside the interval.
        double x = -1;
        const int code = solveScalarNewton(
            [&c](double v, double& f, double& df) {
                f = v * v - c.root;
                df = 2 * v;
            },
            c.a, c.b, c.tolerance, x, c.maxIterations);
        EXPECT_EQ(code, c.expected) << c.name;
        // x is checked for failing codes as well, since it keeps the last point reached.
        EXPECT_NEAR(x, c.x, 1e-12) << c.name;
    }
}

TEST(Sor, StopsWhenNoChangeExceedsTolerance) {
    // Row 0: x0 - x1 = 0; row 1: x1 = 0.001. The first sweep changes x0 by 0.001 exactly.
    const int rowStart[] = {0, 1, 1};
    const int columns[] = {1};
    const double values[] = {-1.0};
    const double diagonal[] = {1.0, 1.0};
    const double rhs[] = {0.0, 0.001};
    struct Case {
        double tolerance;
        int expected;
    };
    // The tolerances lie at and just below the change of 0.001. x[0] ends the same in both runs,
    // so only the code tells them apart.
    for (const Case c : {Case{0.001, 0}, Case{0.0009, 1}}) {
        double x[2];
        EXPECT_EQ(solveSparseSor(rowStart, columns, values, diagonal, 2, rhs, x, 1.0, c.tolerance, 1),
                  c.expected);
        EXPECT_DOUBLE_EQ(x[0], 0.001);
    }
    EXPECT_EQ(solveSparseSor(rowStart, columns, values, diagonal, 0, rhs, nullptr, 1.0, 0.001, 1), 0);
}

TEST(Sor, IterativeSolveFloorsDiagonal) {
    const JacobianMatrix tiny = fromDense({{-1e-7}});
    const double rhs[] = {1.0};
    double out[1];
    EXPECT_EQ(solveSparseIterative(tiny, rhs, out), 1);
    EXPECT_NEAR(out[0], 1e6, 1e-6);

    const JacobianMatrix m = fromDense({{4, 1}, {1, 3}});
    const double rhs2[] = {1, 2};
    double out2[2];
    solveSparseIterative(m, rhs2, out2);
    EXPECT_NEAR(out2[0], 1.0 / 11, 1e-3);
    EXPECT_NEAR(out2[1], 7.0 / 11, 1e-3);
}

TEST(DenseNewton, ConvergesAndReportsLimit) {
    // f0 = x0² - 4, f1 = x1 - x0.
    auto system = [](int, const double* x, double* jac, double* r) {
        // The residual is -f, so solving with the Jacobian gives the step to add. From (1, 0) it
        // is (1.5, 2.5), which leads to (2.5, 2.5).
        r[0] = -(x[0] * x[0] - 4);
        r[1] = -(x[1] - x[0]);
        jac[0] = 2 * x[0]; // (0,0)
        jac[1] = -1;       // (1,0)
        jac[2] = 0;        // (0,1)
        jac[3] = 1;        // (1,1)
    };
    double x[] = {1, 0};
    int code = -1;
    CapturedRun run;
    const int iterations = solveNewtonDense(system, x, 2, 1e-12, 1e-12, 50, code, run);
    EXPECT_EQ(code, 0);
    EXPECT_GT(iterations, 2);
    EXPECT_NEAR(x[0], 2, 1e-10);
    EXPECT_NEAR(x[1], 2, 1e-10);

    double y[] = {1, 0};
    // The run above needed more than two iterations from the same start, so a limit of 2 must stop
    // this one early.
    EXPECT_EQ(solveNewtonDense(system, y, 2, 1e-12, 1e-12, 2, code, run), 2);
    EXPECT_EQ(code, 65);
}
