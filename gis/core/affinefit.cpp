/*
 * Fits a plane affine transform through three point pairs by setting up six linear equations and
 * solving them with determinants. affineFromThreePoints rejects flat triangles, builds the system
 * and hands it to solveCramer, which calls determinant once for the whole matrix and once per
 * unknown. Wrong sizes end in an exception, while singular or degenerate input is an ordinary
 * false return.
 */
#include "gis/core/affinefit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

namespace pelta::gis {

namespace {

std::size_t checkedSquare(int n, std::size_t size) {
    // Must come before the cast: a negative n would turn into a huge unsigned order.
    if (n <= 0)
        throw std::invalid_argument("matrix order must be positive");
    const std::size_t order = static_cast<std::size_t>(n);
    if (size != order * order)
        throw std::invalid_argument("matrix does not hold n × n values");
    return order;
}

} // namespace

double determinant(int n, std::span<const double> matrix) {
    const std::size_t order = checkedSquare(n, matrix.size());
    std::vector<double> m(matrix.begin(), matrix.end());
    auto at = [&](std::size_t row, std::size_t column) -> double& { return m[row * order + column]; };

    double result = 1.0;
    for (std::size_t b = 0; b < order; ++b) {
        std::size_t pivotRow = b;
        for (std::size_t row = b + 1; row < order; ++row) {
            if (std::fabs(at(row, b)) > std::fabs(at(pivotRow, b)))
                pivotRow = row;
        }
        const double pivot = at(pivotRow, b);
        // The pivot is the largest remaining value in the column, so zero here means the matrix is
        // singular; leaving now also avoids dividing by zero below.
        if (pivot == 0.0)
            return 0.0;
        if (pivotRow != b) {
            for (std::size_t column = b; column < order; ++column)
                std::swap(at(b, column), at(pivotRow, column));
            // Each row swap flips the sign. For rows (0 2), (3 4) the swap gives -1, then the
            // pivots 3 and 2 make it -6.
            result = -result;
        }
        for (std::size_t row = b + 1; row < order; ++row) {
            const double factor = at(row, b) / pivot;
            // Starts right of the pivot column: the values below a pivot are not read again, so
            // they are left uncleared.
            for (std::size_t column = b + 1; column < order; ++column)
                at(row, column) -= factor * at(b, column);
        }
        result *= pivot;
    }
    return result;
}

bool solveCramer(int n, std::span<const double> matrix, std::span<const double> rightHandSide,
                 std::span<double> solution) {
    const std::size_t order = checkedSquare(n, matrix.size());
    if (rightHandSide.size() != order || solution.size() != order)
        throw std::invalid_argument("right-hand side or solution does not hold n values");

    const double d = determinant(n, matrix);
    if (d == 0.0)
        return false;

    // Work out every component before writing any, so a solution span that
    // aliases the right-hand side still gets the right answer.
    std::vector<double> values(order);
    std::vector<double> replaced(matrix.begin(), matrix.end());
    for (std::size_t i = 0; i < order; ++i) {
        for (std::size_t row = 0; row < order; ++row)
            replaced[row * order + i] = rightHandSide[row];
        values[i] = determinant(n, replaced) / d;
        // Puts the original column back, so that the next pass differs from the matrix in one
        // column only.
        for (std::size_t row = 0; row < order; ++row)
            replaced[row * order + i] = matrix[row * order + i];
    }
    std::copy(values.begin(), values.end(), solution.begin());
    return true;
}

bool affineFromThreePoints(std::span<const Point3, 3> source, std::span<const Point3, 3> target,
                           std::span<double, 6> coefficients) {
    // Refuse a degenerate triangle before elimination: rounding can leave a tiny
    // non-zero determinant for collinear points, which would give huge coefficients.
    // The triangle's height over its longest side must exceed 1e-9 of that side and
    // the rounding noise of the coordinates (a thousand ulps of the largest).
    const double ux = source[1].x - source[0].x;
    const double uy = source[1].y - source[0].y;
    const double vx = source[2].x - source[0].x;
    const double vy = source[2].y - source[0].y;
    const double wx = source[2].x - source[1].x;
    const double wy = source[2].y - source[1].y;
    const double longest = std::sqrt(std::max({ux * ux + uy * uy, vx * vx + vy * vy, wx * wx + wy * wy}));
    // The cross product is twice the area, so dividing by the longest side gives the height over
    // it: (0,0), (4,0), (0,3) gives 12 / 5 = 2.4.
    const double height = std::fabs(ux * vy - vx * uy) / longest;
    double largest = 0.0;
    for (const Point3& p : source)
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
    const double noise = 1024.0 * std::numeric_limits<double>::epsilon() * largest;
    // Written as a negated test so that NaN is refused too: three coinciding points make the
    // height 0 / 0, and both comparisons with NaN are false.
    if (!(height > 1e-9 * longest && height > noise))
        return false;

    std::array<double, 36> m{};
    std::array<double, 6> r{};
    for (std::size_t k = 0; k < 3; ++k) {
        // Source point k fills rows 2k and 2k + 1. The X equation uses columns 0 to 2 and the Y
        // equation columns 3 to 5; the other entries stay zero from the initialisation.
        double* rowX = &m[(2 * k) * 6];
        double* rowY = &m[(2 * k + 1) * 6];
        rowX[0] = source[k].x;
        rowX[1] = source[k].y;
        rowX[2] = 1.0;
        rowY[3] = source[k].x;
        rowY[4] = source[k].y;
        rowY[5] = 1.0;
        r[2 * k] = target[k].x;
        r[2 * k + 1] = target[k].y;
    }
    return solveCramer(6, m, r, coefficients);
}

} // namespace pelta::gis
