/*
 * Solves linear systems in sparse and dense form and runs Newton iterations. A sparse system goes
 * either through SparseLu or, with its diagonal split off, through relaxation sweeps. For a dense
 * one the factorisation overwrites the matrix and records the row swaps, and the solve replays
 * both on the right-hand side, so the two must agree on storage and on the sign of the
 * multipliers. The dense Newton driver repeats this at every iteration that needs a step. Nothing
 * is kept between calls: results and codes go back through arguments and return values.
 */
#include "engine/calc/hydraulics/numericroutines.h"

#include "engine/calc/hydraulics/sparselu.h"
#include "engine/run/runcontext.h"
#include "platform/text/numtext.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace pelta::engine {

// The analysis takes only the structure, the factorisation adds the values and the solve works
// from the factors, so the order is fixed. When the size is not positive or the analysis fails,
// out keeps what the caller put there.
int solveSparseDirect(const JacobianMatrix& matrix, const double* rhs, double* out, double diagonalFloor) {
    const int m = matrix.rows;
    if (m <= 0)
        return 1;
    SparseLu lu;
    if (!lu.analyse(m, matrix.rowStart.data(), matrix.columnIndex.data()))
        return 1;
    lu.factor(matrix.values.data(), diagonalFloor);
    lu.solve(rhs, out);
    return 1;
}

// Regroups the matrix for solveSparseSor, which wants the diagonal apart from the other entries. A
// row 0 holding 4 in column 0 and -1 in column 1 gives diagonal[0] = 4 and a single off-diagonal
// entry, -1.
int solveSparseIterative(const JacobianMatrix& matrix, const double* rhs, double* out) {
    const int m = matrix.rows;
    std::vector<int> rowStart(static_cast<std::size_t>(m > 0 ? m : 0) + 1, 0);
    std::vector<int> columns;
    std::vector<double> values;
    std::vector<double> diagonal(m > 0 ? m : 0, 0.0);
    for (int i = 0; i < m; ++i) {
        bool found = false;
        for (int e = matrix.rowStart[i]; e < matrix.rowStart[i + 1]; ++e) {
            if (matrix.columnIndex[e] == i) {
                diagonal[i] = matrix.values[e];
                found = true;
            } else {
                columns.push_back(matrix.columnIndex[e]);
                values.push_back(matrix.values[e]);
            }
        }
        // The sweeps divide by the diagonal, so a missing, zero or very small entry is replaced
        // before it gets there.
        if (!found || diagonal[i] == 0.0 || std::fabs(diagonal[i]) < 1e-6)
            diagonal[i] = 1e-6;
        rowStart[i + 1] = static_cast<int>(columns.size());
    }
    solveSparseSor(rowStart.data(), columns.data(), values.data(), diagonal.data(), m, rhs, out, 1.0, 0.001,
                   500);
    return 1;
}

// Starts from rhs / diagonal and then updates x in place, so each row already uses the new values
// of the rows before it. The diagonal must be non-zero, and x must not share storage with rhs,
// which is read again in every sweep.
int solveSparseSor(const int* rowStart, const int* columns, const double* values, const double* diagonal,
                   int m, const double* rhs, double* x, double omega, double tolerance, int maxSweeps) {
    if (m <= 0)
        return 0;
    for (int j = 0; j < m; ++j)
        x[j] = rhs[j] / diagonal[j];
    for (int sweep = 0; sweep < maxSweeps; ++sweep) {
        bool moved = false;
        for (int j = 0; j < m; ++j) {
            double s = rhs[j];
            for (int e = rowStart[j]; e < rowStart[j + 1]; ++e)
                s -= values[e] * x[columns[e]];
            // The tolerance is compared with this full change, before omega scales it, so a small
            // omega cannot pass for convergence.
            const double delta = s / diagonal[j] - x[j];
            x[j] += omega * delta;
            if (std::fabs(delta) > tolerance)
                moved = true;
        }
        if (!moved)
            return 0;
    }
    return 1;
}

void reportNumericError(RunContext& run, const char* tag, int errorCode) {
    run.errorStream("\n   UTAFSI *********\n");
    run.errorStream(text::formatC("\n %s\n IERR = %3i\n", tag, errorCode));
}

// Eliminates column by column, taking the largest entry on or below the diagonal as pivot. The
// multipliers are stored negated below the diagonal, so that later steps add instead of subtract.
// For a first column (2, 4) the rows are swapped, pivots[0] becomes 2 and the stored multiplier is
// 2 * (-1/4) = -0.5.
int AFG5D(double* a, int lda, int n, int* pivots, int& errorCode, RunContext& run) {
    if (n < 1 || lda < 1) {
        errorCode = 65;
        reportNumericError(run, "AFG5D 1", errorCode);
        return 0;
    }
    errorCode = 0;
    auto at = [a, lda](int i, int k) -> double& { return a[static_cast<std::size_t>(k) * lda + i]; };
    for (int k = 0; k < n - 1; ++k) {
        int p = k;
        double largest = std::fabs(at(k, k));
        for (int i = k + 1; i < n; ++i) {
            if (std::fabs(at(i, k)) > largest) {
                largest = std::fabs(at(i, k));
                p = i;
            }
        }
        pivots[k] = p + 1;
        // A column without a non-zero pivot is left as it stands; the solve
        // meets its zero diagonal in back substitution.
        if (at(p, k) == 0.0)
            continue;
        // Only this column and those to its right are swapped. Multipliers of earlier columns stay
        // where they were, which is why the solve must mix its swaps with the elimination.
        if (p != k)
            std::swap(at(k, k), at(p, k));
        const double t = -1.0 / at(k, k);
        for (int i = k + 1; i < n; ++i)
            at(i, k) *= t;
        for (int j = k + 1; j < n; ++j) {
            double u = at(p, j);
            if (p != k) {
                at(p, j) = at(k, j);
                at(k, j) = u;
            }
            for (int i = k + 1; i < n; ++i)
                at(i, j) += u * at(i, k);
        }
    }
    pivots[n - 1] = n;
    // The loop stops one column short, so the last pivot is tested here. A zero pivot in an
    // earlier column leaves errorCode at 0.
    if (at(n - 1, n - 1) == 0.0) {
        errorCode = -n;
        reportNumericError(run, "AFG5D 2", errorCode);
    }
    return 0;
}

// Runs forward through the columns, applying each swap to b just before that column's multipliers,
// then substitutes backwards. With factored non-zero, a and pivots must still hold what AFG5D left
// in them.
int ASG9D(double* a, int lda, int n, int* pivots, double* b, int factored, int& errorCode, RunContext& run) {
    if (n <= 0 || lda <= 0) {
        errorCode = 65;
        reportNumericError(run, "ASG9D 1", errorCode);
        return 0;
    }
    errorCode = 0;
    if (factored == 0) {
        AFG5D(a, lda, n, pivots, errorCode, run);
        if (errorCode != 0) {
            reportNumericError(run, "ASG9D 2", errorCode);
            // A negative code only marks a zero last pivot. The solve goes on, because the system
            // still has a solution if the matching right-hand value comes out as zero.
            if (errorCode > 0)
                return 0;
        }
    }
    auto at = [a, lda](int i, int k) -> double& { return a[static_cast<std::size_t>(k) * lda + i]; };
    for (int k = 0; k < n - 1; ++k) {
        const int p = pivots[k] - 1;
        const double t = b[p];
        if (p != k) {
            b[p] = b[k];
            b[k] = t;
        }
        for (int i = k + 1; i < n; ++i)
            b[i] += t * at(i, k);
    }
    for (int k = n - 1; k >= 0; --k) {
        if (at(k, k) != 0.0) {
            b[k] /= at(k, k);
        } else if (b[k] != 0.0) {
            errorCode = 67;
            reportNumericError(run, "ASG9D 3", errorCode);
            return 0;
        } else {
            // Here the row reads 0 * x = 0, which any value satisfies; 1 is taken.
            b[k] = 1.0;
        }
        const double t = -b[k];
        for (int i = 0; i < k; ++i)
            b[i] += t * at(i, k);
    }
    return 0;
}

namespace {

// The Newton drivers' report hook prints nothing.
int newtonReportHook(int, int) {
    return 0;
}

} // namespace

// The callback must write every Jacobian entry each time, since the array still holds the factors
// of the previous iteration. The return value is the index of the iteration that ended the loop,
// so a first step that is already small enough returns 0 although x has moved.
int solveNewtonDense(const DenseSystemCallback& callback, double* x, int n, double stepTolerance,
                     double residualTolerance, int maxIterations, int& errorCode, RunContext& run) {
    errorCode = 0;
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    std::vector<double> jacobian(size * size);
    std::vector<double> r(size);
    std::vector<int> pivots(size);
    for (int i = 0; i < maxIterations; ++i) {
        callback(n, x, jacobian.data(), r.data());
        double residual = 0.0;
        for (double v : r)
            residual += std::fabs(v);
        if (residual <= std::fabs(residualTolerance))
            return i;
        int code = 0;
        // The callback supplies negated function values, so the solution that overwrites r is the
        // step to add to x.
        ASG9D(jacobian.data(), n, n, pivots.data(), r.data(), 0, code, run);
        if (code != 0) {
            errorCode = 66;
            newtonReportHook(66, 0);
            return i;
        }
        double step = 0.0;
        for (std::size_t j = 0; j < size; ++j) {
            x[j] += r[j];
            step += std::fabs(r[j]);
        }
        if (step <= std::fabs(stepTolerance))
            return i;
    }
    errorCode = 65;
    newtonReportHook(65, 31);
    return maxIterations;
}

// An exact zero of the function is accepted before the derivative is looked at, so a flat root
// still succeeds. For f = x * x - 4 on [1, 4] the start is 2.5, the step 2.25 / 5 = 0.45 and the
// next iterate 2.05.
int solveScalarNewton(const ScalarCallback& callback, double a, double b, double tolerance, double& x,
                      int maxIterations) {
    x = (a + b) / 2;
    if (maxIterations < 1)
        return 65;
    for (int i = 1; i <= maxIterations; ++i) {
        double f = 0.0;
        double df = 0.0;
        callback(x, f, df);
        if (f == 0.0)
            return 0;
        // A flat or broken function gives no step: x stays at the last iterate.
        if (df == 0.0 || !std::isfinite(f) || !std::isfinite(df))
            return 66;
        const double step = f / df;
        x = x - step;
        // The product is negative only outside the interval, whichever end is larger: for 0 and
        // 10, x = 12 gives -12 * 2 = -24, while x = 4 gives -4 * -6 = 24.
        if ((a - x) * (x - b) < 0)
            return 66;
        if (std::fabs(step) < tolerance)
            return 0;
    }
    return 65;
}

} // namespace pelta::engine
