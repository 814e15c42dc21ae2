/*
 * Checks number formatting, parsing and rounding against fixed results and against the C library's
 * own text conversion. The parameterized tests run once per locale named at the instantiation
 * below, because a decimal comma in the process locale must not reach the results. The remaining
 * tests run in whatever locale the process has. The seven-digit rounding gets the widest coverage,
 * as its arithmetic shortcut has to agree exactly with printing and parsing.
 */
#include "platform/text/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

using namespace pelta::text;

namespace {
// Runs the checks under the C locale and again under a decimal-comma locale.
class NumTextLocale : public ::testing::TestWithParam<const char*> {
protected:
    // A locale that is not installed leaves the current one in place, and the skip keeps the test
    // body from running under it. TearDown still runs after a skip, so the name has to be saved
    // first.
    void SetUp() override {
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, GetParam()))
            GTEST_SKIP() << "locale " << GetParam() << " is not installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    // A copy of the name, because a later setlocale call may overwrite the string the library
    // returned.
    std::string saved_;
};
} // namespace

TEST_P(NumTextLocale, FormatsWithAPoint) {
    EXPECT_EQ(formatC("%g", -2.5), "-2.5");
    EXPECT_EQ(formatC("%lg", 0.001), "0.001");
    EXPECT_EQ(formatC("%.7g", 1234.56789), "1234.568");
    EXPECT_EQ(formatC("%.15g", 0.1), "0.1");
    EXPECT_EQ(formatC("%f", 1.5), "1.500000");
    EXPECT_EQ(formatC("%.2f", 2.345), "2.35");
    EXPECT_EQ(formatC("%d|%s", 42, "x"), "42|x");
    // 1e300 has 301 digits before the point; with the point and three decimals that makes 305.
    // formatC learns this length from its first pass and prints again into a string of that size.
    EXPECT_EQ(formatC("%.3f", 1e300).size(), 305u); // longer than the stack buffer
}

// Ten significant digits decide the form: 1234567890 still fits and gets its point at the end,
// while 12345678901 goes to exponent form. In "1e-07" the point goes in before the "e".
TEST_P(NumTextLocale, GcvtKeepsThePointOfAWholeNumber) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{100.0, "100."},
                 {0.0, "0."},
                 {-3.0, "-3."},
                 {0.5, "0.5"},
                 {-1.25, "-1.25"},
                 {1234567890.0, "1234567890."},
                 {12345678901.0, "1.23456789e+10"},
                 {1e-7, "1.e-07"},
                 {1.0 / 3.0, "0.3333333333"},
                 {2.5e15, "2.5e+15"}};
    for (const auto& c : cases) {
        EXPECT_EQ(formatGcvt(c.value), c.text);
        // The added point must not change the number read back.
        EXPECT_EQ(parseDouble(formatGcvt(c.value)), parseDouble(formatC("%.10g", c.value)));
    }
    EXPECT_EQ(formatGcvt(2.0 / 3.0, 3), "0.667");
}

TEST_P(NumTextLocale, ParsesLikeStrtodInC) {
    struct Case {
        const char* text;
        double value;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"-2.5", -2.5, 4},   {"  1234.568", 1234.568, 10},
        {"1,5", 1.0, 1},     {"", 0.0, 0},
        {"abc", 0.0, 0},     {"+3e2x", 300.0, 4},
        {".5", 0.5, 2},      {"  -", 0.0, 0},
        {"12.5kg", 12.5, 4}, {"\t7", 7.0, 2},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a parse that failed to write the count would show.
        std::size_t consumed = 99;
        EXPECT_DOUBLE_EQ(parseDouble(c.text, &consumed), c.value) << c.text;
        // The count includes leading blanks, as in "  1234.568" with 10. A lone sign after blanks
        // is no number, so the count falls back to 0.
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_DOUBLE_EQ(atofC(formatC("%.7g", 1234.56789)), 1234.568);
    EXPECT_EQ(atoiC(" -17xyz"), -17);
    EXPECT_EQ(atoiC("x"), 0);
}

// Letters other than "e" and "E", and the comma, are refused before strtod sees the text, which
// rules out "nan", "inf" and "0x10". "1e999" passes that filter but overflows to infinity and is
// refused afterwards.
TEST_P(NumTextLocale, WholeTextNumbersOnly) {
    struct Case {
        const char* text;
        bool valid;
        double value;
    };
    const Case cases[] = {
        {" 12.5 ", true, 12.5}, {"-3e2", true, -300.0}, {"12.5kg", false, 0}, {"", false, 0},
        {"1,5", false, 0},      {"nan", false, 0},      {"inf", false, 0},    {"0x10", false, 0},
        {"1e999", false, 0},    {"+.5", true, 0.5},
    };
    for (const Case& c : cases) {
        const std::optional<double> v = parseWholeDouble(c.text);
        EXPECT_EQ(v.has_value(), c.valid) << c.text;
        // EXPECT_EQ does not stop the test, so an unexpected empty result must not be dereferenced
        // here.
        if (v && c.valid) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
    EXPECT_EQ(parseWholeLong(" -17 "), -17L);
    EXPECT_FALSE(parseWholeLong("17x"));
    EXPECT_FALSE(parseWholeLong("1.5"));
    // Twenty nines exceed a 64-bit long; strtol clamps and sets ERANGE, which becomes an empty
    // result.
    EXPECT_FALSE(parseWholeLong("99999999999999999999"));
}

TEST_P(NumTextLocale, SevenDigitRoundingKeepsNonFiniteValues) {
    // Worked by hand: 7 significant digits, half away from zero on the digit printed.
    EXPECT_EQ(roundToSevenDigits(1234.56789), 1234.568);
    // The sign is set aside first. The magnitude times 10^10 is 1234567.89, which rounds to
    // 1234568 and is divided by 10^10 again.
    EXPECT_EQ(roundToSevenDigits(-0.000123456789), -0.0001234568);
    // Eight digits before the point need a negative shift: 9876543.21 is cut to 9876543 and
    // multiplied by 10.
    EXPECT_EQ(roundToSevenDigits(98765432.1), 98765430.0);
    EXPECT_EQ(roundToSevenDigits(0.0), 0.0);
    EXPECT_TRUE(std::isnan(roundToSevenDigits(std::nan(""))));
    EXPECT_EQ(roundToSevenDigits(-HUGE_VAL), -HUGE_VAL);
}

TEST(SevenDigitRounding, ArithmeticPathGivesTheTextRoundTrip) {
    // The text round trip is the definition; compare over many magnitudes,
    // over values one step either side of a halfway point of the seventh
    // digit, and over exact halfway points.
    std::uint64_t state = 88172645463325252ull;
    // A xorshift generator with a fixed start, so each run tests the same values. The state must
    // never be zero, or it would stay zero.
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Exact equality is intended: a difference in the last bit counts as a failure. The ASSERT
    // leaves only this lambda, so the loops go on to further values.
    auto expectSame = [](double v) {
        const double byText = parseDouble(formatC("%.7g", v));
        ASSERT_EQ(roundToSevenDigits(v), byText) << formatC("%.17g", v);
    };
    for (int i = 0; i < 300000; ++i) {
        const double mantissa = 1.0 + static_cast<double>(next() % 9000000000ull) / 1e9;
        // Exponents from -22 to 21 reach beyond the range 1e-15 to 1e15 that the arithmetic path
        // handles, so both paths are exercised.
        const int exponent = static_cast<int>(next() % 44) - 22;
        const double v = mantissa * std::pow(10.0, exponent) * ((next() & 1) ? -1.0 : 1.0);
        expectSame(v);
        // The power of ten that brings seven digits before the point: 1234.5 has a decimal
        // exponent of 3, so the scale is 10^3.
        const double scale = std::pow(10.0, 6 - std::floor(std::log10(std::fabs(v))));
        const double halfway = (std::floor(v * scale) + 0.5) / scale; // between two seventh digits
        expectSame(halfway);
        expectSame(std::nextafter(halfway, 0.0));
        expectSame(std::nextafter(halfway, 1e300));
    }
    for (const double v :
         {0.15, 2.5, 1234567.5, 0.12345675, 9999999.5, 99999995.0, 1e-15, 1e15, 5e-324, -0.0})
        expectSame(v);
    // Powers of ten and their neighbours, where the decimal exponent changes.
    for (int exponent = -16; exponent <= 16; ++exponent) {
        // Here the exponent estimate can be one too low: for 1000 it gives 2, the scaled value
        // reaches 10^7, and the shift drops from 4 to 3.
        const double power = std::pow(10.0, exponent);
        for (const double v : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300),
                               power * (1.0 - 1e-16), power * 0.99999995, power * 9.9999995})
            expectSame(v);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, NumTextLocale, ::testing::Values("C", "ru_RU.UTF-8"));

TEST(NumText, RoundHalfAwayTakesHalvesAwayFromZero) {
    // The cast to int drops the fraction, so -2.5 becomes -2; the difference of 0.5 then moves it
    // on to -3.
    const std::pair<double, int> cases[] = {{2.5, 3},   {-2.5, -3},   {2.4, 2},   {-2.4, -2}, {0.5, 1},
                                            {-0.5, -1}, {0.49999, 0}, {-3.0, -3}, {0.0, 0},   {7.9999, 8}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(roundHalfAway(value), expected) << value;
}
