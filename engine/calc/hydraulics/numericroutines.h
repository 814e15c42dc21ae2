#pragma once
// The engine's numeric layer: sparse direct and relaxation solves, a dense LU
// factorisation and solve with their error report, and the dense and scalar
// Newton drivers. Failures are integer codes: 0 success, 65 bad size or no
// convergence, 66 iterate outside its interval or failed linear step, 67
// singular triangular system with a non-zero right-hand side, -n zero last
// pivot of the dense factorisation. Nothing here ends the process.

#include "engine/calc/hydraulics/jacobianmatrix.h"

#include <functional>

namespace pelta::engine {

class RunContext;

// Solves matrix·out = rhs (square compressed-row matrix) by analysis, numeric
// factorisation and solve in one call; rhs is left as it was. Returns 1.
int solveSparseDirect(const JacobianMatrix& matrix, const double* rhs, double* out, double diagonalFloor);

// Relaxation solve of the thermal balance (omega 1, tolerance 0.001, 500 sweeps). Returns 1.
int solveSparseIterative(const JacobianMatrix& matrix, const double* rhs, double* out);

// Gauss–Seidel/SOR sweeps on an off-diagonal compressed-row matrix with a
// separate diagonal. 0 when a sweep changed no unknown by more than tolerance,
// 1 when maxSweeps sweeps were made.
int solveSparseSor(const int* rowStart, const int* columns, const double* values, const double* diagonal,
                   int m, const double* rhs, double* x, double omega, double tolerance, int maxSweeps);

// In-place LU factorisation with partial pivoting of the n × n matrix stored
// column by column with leading dimension lda; pivots are 1-based rows.
int AFG5D(double* a, int lda, int n, int* pivots, int& errorCode, RunContext& run);
// Solves a·x = b, x overwriting b; factorises first unless factored is non-zero.
int ASG9D(double* a, int lda, int n, int* pivots, double* b, int factored, int& errorCode, RunContext& run);

// "\n   UTAFSI *********\n" and "\n %s\n IERR = %3i\n" on the run's error stream.
void reportNumericError(RunContext& run, const char* tag, int errorCode);

// callback(n, x, jacobian, residual): dense Jacobian column by column (lda = n)
// and the negated function values.
using DenseSystemCallback = std::function<void(int, const double*, double*, double*)>;
int solveNewtonDense(const DenseSystemCallback& callback, double* x, int n, double stepTolerance,
                     double residualTolerance, int maxIterations, int& errorCode, RunContext& run);

// callback(x, value, derivative). Starts at the middle of [a, b]; x receives
// the root. Returns 0, 65 or 66 (an iterate outside [a, b], or a zero or
// non-finite derivative or value, which leaves x at the last iterate).
using ScalarCallback = std::function<void(double, double&, double&)>;
int solveScalarNewton(const ScalarCallback& callback, double a, double b, double tolerance, double& x,
                      int maxIterations);

} // namespace pelta::engine
