#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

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
    // A two-byte lead before another lead, and the last overlong two-byte lead.
    const std::string broken[] = {"\xD0",         "a\x80z",       "\xE2\x84",         "Ж\xD0", "\xC0\x80",
                                  "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xD0Ж", "\xC1\xBF"};
    const std::size_t lengths[] = {1, 3, 2, 2, 2, 3, 3, 4, 2, 2};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(charLength(broken[i]), lengths[i]) << i;
        EXPECT_LE(cutChars(broken[i], 10).size(), broken[i].size());
    }
}

TEST(Utf8, CountingStepsAsDecodingDoes) {
    // Random bytes drawn from ASCII, two-byte leads (overlong ones among
    // them), longer leads and continuation bytes: every character boundary
    // the counters find is one decodeUtf8 finds.
    const unsigned char pool[] = {'a',  ' ',  0xC0, 0xC1, 0xC2, 0xD0, 0xD1, 0xDF, 0xE0,
                                  0xE2, 0xED, 0xF0, 0xF4, 0xF8, 0x80, 0x90, 0x9F, 0xBF};
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof pool - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int trial = 0; trial < 20000; ++trial) {
        std::string s;
        for (int i = length(rng); i > 0; --i)
            s += static_cast<char>(pool[pick(rng)]);
        std::vector<std::size_t> boundaries;
        for (std::size_t pos = 0; pos < s.size();) {
            decodeUtf8(s, pos);
            boundaries.push_back(pos);
        }
        ASSERT_EQ(charLength(s), boundaries.size());
        for (std::size_t n = 0; n < boundaries.size(); ++n)
            ASSERT_EQ(byteOffsetOfChar(s, n + 1), boundaries[n]);
    }
}

TEST(Utf8, CountingStepsAsDecodingDoesOverAsciiRuns) {
    // Runs of ASCII of every length up to 19 (the counters take eight bytes
    // at a time) between Cyrillic letters, broken sequences and a
    // three-byte character: the same boundaries as decodeUtf8's.
    const std::string between[] = {"Ж", "\xD0", "\x80", "\xE2\x84\x96", "\xC1\xBF", ""};
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> run(0, 19);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(between) - 1);
    for (int trial = 0; trial < 5000; ++trial) {
        std::string s;
        for (int piece = 0; piece < 4; ++piece) {
            s.append(static_cast<std::size_t>(run(rng)), static_cast<char>('a' + piece));
            s += between[pick(rng)];
        }
        std::vector<std::size_t> boundaries;
        for (std::size_t pos = 0; pos < s.size();) {
            decodeUtf8(s, pos);
            boundaries.push_back(pos);
        }
        ASSERT_EQ(charLength(s), boundaries.size()) << s;
        ASSERT_EQ(byteOffsetOfChar(s, 0), 0u);
        for (std::size_t n = 0; n < boundaries.size(); ++n)
            ASSERT_EQ(byteOffsetOfChar(s, n + 1), boundaries[n]) << s << " " << n;
        // Past the last character: the whole text.
        ASSERT_EQ(byteOffsetOfChar(s, boundaries.size() + 9), s.size()) << s;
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

// Texts with a long shared start, as node keys have, and broken sequences
// around the first difference: the ordering is the one of the characters
// each text decodes to, compared one by one.
TEST(Utf8, CharacterKeyOrderIsTheOrderOfTheDecodedCharacters) {
    const auto decoded = [](std::string_view s) {
        std::vector<char32_t> characters;
        for (std::size_t pos = 0; pos < s.size();)
            characters.push_back(decodeUtf8(s, pos));
        return characters;
    };
    const auto rank = [](char32_t c) {
        return static_cast<std::uint32_t>(c) ^ 0x55u;
    }; // not code point order
    const char* const pieces[] = {"a", "Z", " ", "П", "О", "Ё", "я", "1", "\xD0", "\x9F", "\xE2\x84", "€"};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> piece(0, 11), length(0, 5);
    for (int trial = 0; trial < 20000; ++trial) {
        std::string shared = "1     ТК";
        for (int n = length(random); n > 0; --n)
            shared += pieces[piece(random)];
        std::string a = shared, b = shared;
        for (int n = length(random); n > 0; --n)
            a += pieces[piece(random)];
        for (int n = length(random); n > 0; --n)
            b += pieces[piece(random)];
        const std::vector<char32_t> da = decoded(a), db = decoded(b);
        const bool less =
            std::lexicographical_compare(da.begin(), da.end(), db.begin(), db.end(),
                                         [&](char32_t x, char32_t y) { return rank(x) < rank(y); });
        const bool greater =
            std::lexicographical_compare(db.begin(), db.end(), da.begin(), da.end(),
                                         [&](char32_t x, char32_t y) { return rank(x) < rank(y); });
        const int expected = less ? -1 : greater ? 1 : 0;
        const int got = compareByCharacterKey(a, b, rank);
        ASSERT_EQ((got > 0) - (got < 0), expected) << a << " | " << b;
    }
}
