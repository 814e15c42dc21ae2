#include "dbaccess/labeltext.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pelta::dbaccess;

namespace {

// Each value by its own fraction: 3.02 has 0.02 < 0.05 and is written "3". A
// value that is not finite or above 1e9 in size shows as 0, and two values are
// equal when they show equal.
TEST(LabelText, ValueTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        long supplyKey, returnKey;
        double supply, back;
        const char* expected;
    };
    const Case cases[] = {{1, 2, 12.97, 12.97, "q=13.0"}, {1, 2, 12.97, 3.02, "q=13.0; 3"},
                          {1, -1, 5.02, 0, "q=5;"},       {-1, 2, 0, -5.3, "q=;-5.3"},
                          {1, 2, 2.96, 2.96, "q=3.0"},    {1, 2, 2e9, 0, "q=0"},
                          {1, 2, 4.04, 4.0, "q=4; 4"},    {-1, -1, 1, 2, ""},
                          {1, 2, -0.02, 0.0, "q=-0; 0"},  {1, 2, nan, 7, "q=0; 7"},
                          {1, 2, 2e9, nan, "q=0"},        {1, -1, -inf, 0, "q=0;"},
                          {-1, 2, 0, -2e9, "q=;0"},       {1, 2, 1e9, 12.5, "q=1000000000; 12.5"},
                          {0, -1, 12.5, 0, "q=12.5;"},    {-2, 3, 1, 2, "q=;2"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatLabelValues('q', c.supplyKey, c.returnKey, c.supply, c.back), c.expected)
            << c.supply << " " << c.back;
    EXPECT_EQ(formatLabelNumber(5.02), "5");
    EXPECT_EQ(formatLabelNumber(-5.3), "-5.3");
    EXPECT_EQ(formatLabelNumber(12.05), "12.1");
    EXPECT_EQ(formatLabelNumber(2.96), "3.0");
    EXPECT_EQ(formatLabelNumber(1e10), "0");
    EXPECT_EQ(formatLabelNumber(nan), "0");
}

} // namespace
