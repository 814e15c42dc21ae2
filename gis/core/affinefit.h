#pragma once
// Plane affine transform that carries three source points exactly onto three
// target points (georeferencing a scheme onto a map), and the small dense solver
// it uses: determinant by elimination and Cramer's rule.

#include "gis/core/point3.h"

#include <span>

namespace pelta::gis {

// Determinant of the n × n row-major `matrix` (n × n values), by Gaussian elimination
// with partial pivoting on a copy; `matrix` is not changed. 0 when a pivot column is
// all zero. Throws std::invalid_argument when the span does not hold n × n values.
double determinant(int n, std::span<const double> matrix);

// Solves matrix · solution = rightHandSide (n × n, row-major) by Cramer's rule.
// Returns false and leaves `solution` untouched when the determinant is exactly 0.
// Throws std::invalid_argument when the spans do not fit n.
bool solveCramer(int n, std::span<const double> matrix, std::span<const double> rightHandSide,
                 std::span<double> solution);

// Fits X = a·x + b·y + c, Y = d·x + e·y + f so that each source point (x, y) goes
// onto its target (X, Y); the third values are ignored. `coefficients` receives
// a, b, c, d, e, f. Returns false and leaves `coefficients` untouched when the
// source points are collinear or coincide, or so nearly collinear that the
// triangle's height is below 1e-9 of its longest side or below the rounding
// noise of the coordinates.
bool affineFromThreePoints(std::span<const Point3, 3> source, std::span<const Point3, 3> target,
                           std::span<double, 6> coefficients);

// Applies the coefficients of affineFromThreePoints to a point; z is kept.
inline Point3 applyAffine(std::span<const double, 6> c, const Point3& p) {
    return {c[0] * p.x + c[1] * p.y + c[2], c[3] * p.x + c[4] * p.y + c[5], p.z};
}

} // namespace pelta::gis
