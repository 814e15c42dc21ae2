/*
 * Checks the chain from determinant through Cramer's rule to the affine fit of three point pairs.
 * Failing calls are checked for leaving their output alone as well as for returning false, which
 * is why outputs start from marker values. The fit is tried on simple figures, on map-sized
 * coordinates and on triangles just thin enough to be refused or still accepted.
 */
#include "gis/core/affinefit.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace {

using pelta::gis::affineFromThreePoints;
using pelta::gis::applyAffine;
using pelta::gis::determinant;
using pelta::gis::Point3;
using pelta::gis::solveCramer;

using Coefficients = std::array<double, 6>;
using Triple = std::array<Point3, 3>;

// Marker that no expected result here contains, so a refused fit that wrote even one coefficient
// would show.
constexpr Coefficients kUntouched{-7, -7, -7, -7, -7, -7};

// The letters follow the array order: x' = a·x + b·y + c and y' = d·x + e·y + f.
void expectCoefficients(const Coefficients& actual, const Coefficients& expected, double tolerance) {
    const char* names = "abcdef";
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "coefficient " << names[i];
}

TEST(Determinant, Cases) {
    struct Case {
        const char* what;
        int n;
        std::vector<double> matrix;
        double expected;
    };
    // The general matrix expands along its first row to 2·(0·5 + 1·4) + 3·(2·5 + 1·1) + 1·(2·4 -
    // 0·1) = 8 + 33 + 8 = 49. The row exchange has a zero in the first pivot place, so elimination
    // without a swap would divide by zero there.
    const Case cases[] = {
        {"one row exchange", 2, {0, 1, 1, 0}, -1.0},
        {"1 × 1", 1, {-4.5}, -4.5},
        {"identity", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1.0},
        {"general 3 × 3", 3, {2, -3, 1, 2, 0, -1, 1, 4, 5}, 49.0},
        {"zero column", 3, {1, 0, 2, 3, 0, 4, 5, 0, 6}, 0.0},
        {"equal rows", 3, {1, 2, 3, 1, 2, 3, 4, 5, 6}, 0.0},
    };
    for (const Case& c : cases) {
        // Copied before the call, since the comparison after it shows whether the working steps
        // leaked into the caller's matrix.
        const std::vector<double> before = c.matrix;
        EXPECT_NEAR(determinant(c.n, c.matrix), c.expected, 1e-12) << c.what;
        EXPECT_EQ(c.matrix, before) << c.what << ": the matrix must not change";
    }
}

TEST(Determinant, RefusesAMatrixOfTheWrongSize) {
    const std::vector<double> five{1, 2, 3, 4, 5};
    EXPECT_THROW(determinant(2, five), std::invalid_argument);
    // An empty matrix does have 0 × 0 entries, so this case pins that order 0 itself is refused.
    EXPECT_THROW(determinant(0, {}), std::invalid_argument);
}

TEST(SolveCramer, SolvesAndLeavesTheSolutionAloneWhenSingular) {
    // The system is 2x + y = 3, x + 3y = 5: the determinant is 5, so x = (9 - 5) / 5 = 0.8 and y =
    // (10 - 3) / 5 = 1.4.
    const std::vector<double> m{2, 1, 1, 3};
    const std::vector<double> r{3, 5};
    std::vector<double> solution{-1, -1};
    ASSERT_TRUE(solveCramer(2, m, r, solution));
    EXPECT_NEAR(solution[0], 0.8, 1e-15);
    EXPECT_NEAR(solution[1], 1.4, 1e-15);

    // The second row is twice the first, so the determinant 1·4 - 2·2 is zero and the markers must
    // survive.
    const std::vector<double> singular{1, 2, 2, 4};
    std::vector<double> untouched{-1, -1};
    EXPECT_FALSE(solveCramer(2, singular, r, untouched));
    EXPECT_EQ(untouched, (std::vector<double>{-1, -1}));

    // A solution vector of the wrong size is an error of the caller and throws, unlike a singular
    // matrix, which only returns false.
    std::vector<double> shortSolution{0};
    EXPECT_THROW(solveCramer(2, m, r, shortSolution), std::invalid_argument);
}

TEST(AffineFromThreePoints, ScaleAndShift) {
    const Triple source{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    // The origin gives the shift (10, 20); one step along x adds 2 to x', one step along y adds 3
    // to y'.
    const Triple target{{{10, 20, 0}, {12, 20, 0}, {10, 23, 0}}};
    Coefficients c = kUntouched;
    ASSERT_TRUE(affineFromThreePoints(source, target, c));
    expectCoefficients(c, {2, 0, 10, 0, 3, 20}, 1e-12);
}

TEST(AffineFromThreePoints, IdenticalPointsGiveTheIdentity) {
    const Triple points{{{3, 4, 1}, {-2, 8, 2}, {5, -1, 3}}};
    Coefficients c = kUntouched;
    ASSERT_TRUE(affineFromThreePoints(points, points, c));
    expectCoefficients(c, {1, 0, 0, 0, 1, 0}, 1e-12);
}

// A scheme in centimetres (y down) put onto Gauss-Krüger centimetres: a small
// rotation, a scale and a shift of hundreds of kilometres. Every source point
// must land on its target, and other points follow the same transform.
TEST(AffineFromThreePoints, GeoreferencesASchemeOntoTheMap) {
    // The negative e coefficient turns the downward y axis of the scheme upwards.
    const Coefficients truth{1.0002, 0.0203, 739016512.25, -0.0197, -0.9998, 610004233.5};
    const Triple source{{{1520.0, -3340.0, 0}, {481200.0, -12850.0, 0}, {96300.0, -392100.0, 0}}};
    Triple target;
    for (int k = 0; k < 3; ++k)
        target[k] = applyAffine(truth, source[k]);

    Coefficients c = kUntouched;
    ASSERT_TRUE(affineFromThreePoints(source, target, c));
    // The fourth point took no part in the fit, and its z of 5 shows that applyAffine passes z
    // through.
    for (const Point3& p : {source[0], source[1], source[2], Point3{250000.0, -200000.0, 5.0}}) {
        const Point3 got = applyAffine(c, p);
        const Point3 expected = applyAffine(truth, p);
        EXPECT_NEAR(got.x, expected.x, 0.01); // a tenth of a millimetre in centimetres
        EXPECT_NEAR(got.y, expected.y, 0.01);
        EXPECT_EQ(got.z, p.z);
    }
}

TEST(AffineFromThreePoints, RefusesDegenerateTriples) {
    const Triple target{{{10, 20, 0}, {12, 20, 0}, {10, 23, 0}}};
    struct Case {
        const char* what;
        Triple source;
    };
    // In the fractional cases 0.1, 0.2 and 0.3 are not exact in binary, so a determinant compared
    // with exactly zero could miss them. The last triangle is 1e-4 high on a base of 1e6, so it
    // has an area but must still be refused.
    const Case cases[] = {
        {"collinear", {{{0, 0, 0}, {1, 1, 0}, {3, 3, 0}}}},
        {"collinear with fractions", {{{0.1, 0.1, 0}, {0.2, 0.2, 0}, {0.3, 0.3, 0}}}},
        {"collinear far from the origin", {{{1e8 + 0.1, 0.3, 0}, {1e8 + 0.2, 0.6, 0}, {1e8 + 0.3, 0.9, 0}}}},
        {"two points coincide", {{{5, 5, 0}, {5, 5, 0}, {9, 1, 0}}}},
        {"all points coincide", {{{5, 5, 0}, {5, 5, 0}, {5, 5, 0}}}},
        {"collinear on a vertical line", {{{2, 0, 0}, {2, 7, 0}, {2, -4, 0}}}},
        {"thinner than a hair over ten kilometres", {{{0, 0, 0}, {1e6, 0, 0}, {5e5, 1e-4, 0}}}},
    };
    for (const Case& c : cases) {
        Coefficients coefficients = kUntouched;
        EXPECT_FALSE(affineFromThreePoints(c.source, target, coefficients)) << c.what;
        EXPECT_EQ(coefficients, kUntouched) << c.what;
    }
}

TEST(AffineFromThreePoints, AcceptsAThinButUsableTriangle) {
    // One centimetre off a ten-kilometre line is still a triangle.
    const Triple source{{{0, 0, 0}, {1e6, 0, 0}, {5e5, 1.0, 0}}};
    // The height is 1 on a base of 1e6, ten thousand times that of the refused sliver; the
    // tolerance is looser because so thin a triangle magnifies rounding.
    Coefficients c = kUntouched;
    EXPECT_TRUE(affineFromThreePoints(source, source, c));
    expectCoefficients(c, {1, 0, 0, 0, 1, 0}, 1e-6);
}

} // namespace
