/*
 * Runs roundHalfAway over a table of doubles and compares each result with its int, covering both
 * signs, exact halves, values just below a half and one beyond 1e9.
 */
#include "dialogs/framework/roundhalfaway.h"

#include <gtest/gtest.h>

namespace pelta::dialogs {
namespace {

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
    const struct {
        double value;
        int expected;
    } cases[] = {{0.5, 1},   {-0.5, -1}, {0.49999, 0}, {-3.0, -3}, {2.5, 3},      {-2.5, -3},
                 {2.4, 2},   {-2.4, -2}, {0.0, 0},     {-0.0, 0},  {-0.49999, 0}, {1e9 + 0.5, 1000000001},
                 {-7.5, -8}, {7.5, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfAway(c.value), c.expected) << c.value;
}

} // namespace
} // namespace pelta::dialogs
