// The numeric edit's cleaning rules and the number it shows when left.

#include "dialogs/controls/maskfilter.h"

#include <gtest/gtest.h>

namespace pelta::dialogs {
namespace {

struct FilterCase {
    MaskMode mode;
    bool signs;
    const char* text;
    const char* expected;
    bool removed;
};

TEST(FilterText, CleansByModeAndSignPermission) {
    const MaskMode I = MaskMode::Integer;
    const MaskMode R = MaskMode::Real;
    const FilterCase cases[] = {
        {R, true, "12,5", "12.5", false},
        {R, true, "1e5-", "1e5", true},     // a sign after the exponent's digits
        {R, true, "1.5.3", "1.5e3", false}, // a second point after a digit is the exponent
        {R, true, "1E-5", "1e-5", false},
        {R, true, "1e+5", "1e+5", false},
        {R, true, "-3", "-3", false},
        {R, false, "-3", "3", true},
        {I, true, "-3", "-3", false},
        {I, false, "-3", "3", true},
        {R, true, "e5", "5", true},
        {R, true, "12-", "12e", false}, // a sign after a digit passes on to the exponent
        {R, true, "1.5e3.2", "1.5e32", true},
        {R, true, "1e400", "1e400", false},
        {R, true, "nan", "", true},
        {I, true, "12.5", "12", true}, // an integer ends at its point
        {I, true, "12,5", "12", true},
        {I, true, "1.2.3", "1", true},
        {I, true, ",5", ",5", false}, // a leading point stays where signs are allowed
        {I, false, ",5", "5", true},
        {I, true, "1e5", "15", true},
        {I, true, "12 345", "12345", true},
        // Digits of other scripts and the minus sign U+2212 are other characters.
        {I, true, "\u0661\u0662", "", true},
        {R, true, "\u22125", "5", true},
        {I, true, "", "", false},
    };
    for (const FilterCase& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(FilterText(c.mode, c.signs, text), c.removed) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(FilterText, FreeTextIsUntouched) {
    std::string text = "Узел 12,5 e-";
    EXPECT_FALSE(FilterText(MaskMode::FreeText, false, text));
    EXPECT_EQ(text, "Узел 12,5 e-");
}

TEST(FilterText, ALongPasteIsCleanedWhole) {
    std::string text(10000, '7');
    text[5000] = 'x';
    EXPECT_TRUE(FilterText(MaskMode::Integer, false, text));
    EXPECT_EQ(text, std::string(9999, '7'));
}

TEST(NormalizeNumberText, ShowsTheNumberItReads) {
    struct Case {
        MaskMode mode;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {MaskMode::Real, "", ""}, // empty stays empty (Null), not 0
        {MaskMode::Real, "1e", "1"},       {MaskMode::Integer, "007", "7"}, {MaskMode::Real, "12.50", "12.5"},
        {MaskMode::Real, ".5", "0.5"},     {MaskMode::Integer, ",", "0"},   {MaskMode::Real, "-", "0"},
        {MaskMode::Real, "1e400", "old"}, // out of range: the text before the edit
        {MaskMode::Real, "-1e400", "old"}, {MaskMode::Real, "1e-400", "0"}, {MaskMode::FreeText, "1e", "1e"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeNumberText(c.mode, c.text, "old"), c.expected) << c.text;
}

TEST(CaretAfterFilter, KeepsTheDistanceFromTheEnd) {
    // "12x5" with the caret after the x (3) becomes "125": the caret stays after "12".
    EXPECT_EQ(caretAfterFilter(3, 3, 4), 2);
    EXPECT_EQ(caretAfterFilter(2, 3, 3), 2); // typed at the end
    EXPECT_EQ(caretAfterFilter(3, 0, 4), 0); // kept inside the text
}

} // namespace
} // namespace pelta::dialogs
