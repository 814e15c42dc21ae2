#pragma once
// Helpers of the sizing tests.

#include <gtest/gtest.h>

#include <cmath>

namespace pelta::engine::testing {

// Equal to 7 significant digits; prints expected, actual and difference.
inline void expectSignificant(double actual, double expected) {
    const double tolerance = std::max(std::fabs(expected) * 5e-7, 5e-12);
    EXPECT_NEAR(actual, expected, tolerance)
        << "expected " << expected << ", actual " << actual << ", difference " << actual - expected;
}

} // namespace pelta::engine::testing
