#include "platform/text/utf8.h"

#include <gtest/gtest.h>

using namespace pelta::text;

TEST(Utf8, CutAndPadCountCharacters) {
    struct Case {
        const char* text;
        std::size_t width;
        const char* cut;
        const char* padded;
    };
    const Case cases[] = {
        {"Насосная", 5, "Насос", "Насосная"},
        {"ТК-1", 5, "ТК-1", "ТК-1 "},
        {"", 5, "", "     "},
        {"Узел присоединения потребителя", 25, "Узел присоединения потреб", "Узел присоединения потребителя"},
        {"Ёж", 25, "Ёж", "Ёж                       "},
        {"abc", 0, "", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cutChars(c.text, c.width), c.cut) << c.text;
        EXPECT_EQ(padChars(c.text, c.width), c.padded) << c.text;
        EXPECT_EQ(charLength(fitChars(c.text, c.width)), c.width) << c.text;
    }
}

TEST(Utf8, BrokenSequencesNeverStallOrOverrun) {
    // A lone lead byte at the end, a lone continuation byte, a cut sequence.
    // Also an overlong NUL, an overlong "/", a surrogate and a value past U+10FFFF.
    const std::string broken[] = {"\xD0",     "a\x80z",       "\xE2\x84",     "Ж\xD0",
                                  "\xC0\x80", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    const std::size_t lengths[] = {1, 3, 2, 2, 2, 3, 3, 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(charLength(broken[i]), lengths[i]) << i;
        EXPECT_LE(cutChars(broken[i], 10).size(), broken[i].size());
    }
}

TEST(Utf8, MidAndCase) {
    EXPECT_EQ(midChars("Потребитель", 3, 4), "реби");
    EXPECT_EQ(midChars("абв", 1), "бв");
    EXPECT_EQ(toUpper("участок ёлка abc"), "УЧАСТОК ЁЛКА ABC");
    EXPECT_EQ(toLower("УЧАСТОК ЁЛКА ABC"), "участок ёлка abc");
    EXPECT_TRUE(equalNoCase("Участок", "УЧАСТОК"));
    EXPECT_LT(compareNoCase("ая", "Б"), 0);
    EXPECT_EQ(trim("  a b \r\n"), "a b");
}
