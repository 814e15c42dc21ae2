#pragma once
// Checks of result-row fields: present and equal to a value worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace pelta::engine::testing {

inline void expectValue(const std::optional<double>& field, double expected, const char* name) {
    ASSERT_TRUE(field.has_value()) << name << " is empty, expected " << expected;
    EXPECT_NEAR(*field, expected, 1e-9 * std::max(1.0, std::fabs(expected)))
        << name << ": difference " << *field - expected;
}

} // namespace pelta::engine::testing
