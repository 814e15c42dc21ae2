/*
 * Pins the rounding of doubles to seven significant digits: ordinary values against exact results,
 * then independence from the process locale, then NaN and infinity.
 */
#include "platform/text/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

// The rule the engine stores its doubles by, with the engine's cases.
using pelta::text::roundToSevenDigits;

TEST(SevenDigits, CutsToSevenSignificantDigits) {
    struct Case {
        double value, expected;
    };
    // Digits count from the first non-zero one, so 0.000123456789 keeps 1234568 after its zeros.
    // Results are compared exactly, so each must be the very double its literal gives.
    const Case cases[] = {
        {1234.56789, 1234.568},
        {0.000123456789, 0.0001234568},
        {-0.5, -0.5},
        {0.0, 0.0},
        {123456789.0, 123456800.0},
        {-2.00000049, -2.0},
        {-2.0000005, -2.000001}, // rounds as printf does
        {1e-300, 1e-300},
        {9999999.5, 10000000.0},
        {0.1, 0.1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundToSevenDigits(c.value), c.expected) << c.value;
}

TEST(SevenDigits, IndependentOfTheLocale) {
    // Copied because a later setlocale call may overwrite the returned text.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
    const double v = roundToSevenDigits(1234.56789);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(v, 1234.568);
}

TEST(SevenDigits, NonFiniteValuesPassThrough) {
    EXPECT_TRUE(std::isnan(roundToSevenDigits(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(roundToSevenDigits(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}
