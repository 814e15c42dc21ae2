/*
 * Checks the conversions between UTF-8 and the two Cyrillic code pages, then the ordering of UTF-8
 * texts by their 1251 bytes. The conversion tests go from a full sweep of the byte values to
 * chosen characters and to characters a code page lacks. The ordering tests compare pairs, sort a
 * list with the container comparator and end with letters outside 1251.
 */
#include "platform/text/codepage.h"

#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace pelta::text;

TEST(CodePage, EveryByteRoundTrips) {
    for (CodePage cp : {CodePage::Cp1251, CodePage::Cp866}) {
        std::string all;
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        const std::string utf8 = toUtf8(cp, all);
        // One character per byte, 0 included: the string carries its length, so the NUL at its
        // start does not end it.
        EXPECT_EQ(charLength(utf8), 256u);
        EXPECT_EQ(fromUtf8(cp, utf8), all) << (cp == CodePage::Cp1251 ? "1251" : "866");
    }
}

TEST(CodePage, KnownCharacters) {
    struct Case {
        CodePage cp;
        unsigned char byte;
        const char* utf8;
    };
    const Case cases[] = {
        {CodePage::Cp1251, 0xC0, "А"}, {CodePage::Cp1251, 0xFF, "я"}, {CodePage::Cp1251, 0xA8, "Ё"},
        {CodePage::Cp1251, 0xB8, "ё"}, {CodePage::Cp1251, 0xB9, "№"}, {CodePage::Cp1251, 0x88, "€"},
        {CodePage::Cp866, 0x80, "А"},  {CodePage::Cp866, 0xA0, "а"},  {CodePage::Cp866, 0xE0, "р"},
        {CodePage::Cp866, 0xF0, "Ё"},  {CodePage::Cp866, 0xF1, "ё"},  {CodePage::Cp866, 0xFC, "№"},
        {CodePage::Cp866, 0xC4, "─"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf8(c.cp, std::string(1, static_cast<char>(c.byte))), c.utf8);
        // Checked in both directions, since a round trip alone would also pass if two characters
        // were swapped consistently in both tables.
        EXPECT_EQ(fromUtf8(c.cp, c.utf8), std::string(1, static_cast<char>(c.byte)));
    }
}

TEST(CodePage, UnmappedCharactersBecomeReplacement) {
    // The unassigned byte 0x98 of 1251 decodes to U+0098 and back.
    EXPECT_EQ(decodeByte(CodePage::Cp1251, 0x98), U'\u0098');
    // Characters a code page lacks: Greek alpha, CJK, emoji; "─" is not in 1251, "€" not in 866.
    EXPECT_EQ(fromUtf8(CodePage::Cp1251, "aαb中😀─"), "a?b???");
    // The replacement is counted per character, not per UTF-8 byte: "€" is three bytes long and
    // leaves a single "_".
    EXPECT_EQ(fromUtf8(CodePage::Cp866, "€x", '_'), "_x");
    // encodeChar reports a missing character as -1, which no byte value can equal.
    EXPECT_EQ(encodeChar(CodePage::Cp866, U'€'), -1);
}

TEST(Cp1251Order, CyrillicOrderFollowsCodePageBytes) {
    // In 1251 "Ё" (0xA8) and "ё" (0xB8) and "№" (0xB9) come before every
    // other Cyrillic letter; in UTF-8 byte order they would not.
    EXPECT_LT(compareCp1251("Ё", "А"), 0);
    EXPECT_LT(compareCp1251("Е", "Ж"), 0);
    EXPECT_LT(compareCp1251("ё", "а"), 0);
    EXPECT_LT(compareCp1251("Ё", "ё"), 0);
    EXPECT_LT(compareCp1251("ё", "№"), 0);
    EXPECT_LT(compareCp1251("№", "А"), 0);
    EXPECT_LT(compareCp1251("Я", "а"), 0);
    // ASCII keeps its byte values in 1251, so "z" (0x7A) sorts before "Ё" (0xA8).
    EXPECT_LT(compareCp1251("z", "Ё"), 0);
    // When one text is the start of the other, the shorter comes first, as with strcmp.
    EXPECT_LT(compareCp1251("АБ", "АБВ"), 0);
    EXPECT_EQ(compareCp1251("Узел 1", "Узел 1"), 0);

    std::vector<std::string> keys = {"Ж", "Ё", "Е", "ё", "№", "а", "A", "я", "Я"};
    std::sort(keys.begin(), keys.end(), Cp1251Less{});
    // The bytes behind this order are 41, A8, B8, B9, C5, C6, DF, E0 and FF in hexadecimal; the
    // "A" is the Latin letter.
    const std::vector<std::string> expected = {"A", "Ё", "ё", "№", "Е", "Ж", "Я", "а", "я"};
    EXPECT_EQ(keys, expected);
}

// Encoding both letters first would turn each into "?" and make them equal keys. By rank, α
// (U+03B1) is 256 + 945 = 1201 and β is 1202, both above 255, the rank of "я".
TEST(Cp1251Order, CharactersOutside1251StayDistinct) {
    EXPECT_NE(compareCp1251("α", "β"), 0);
    EXPECT_GT(compareCp1251("α", "я"), 0);
}
