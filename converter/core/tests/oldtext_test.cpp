#include "converter/core/oldtext.h"

#include "platform/text/codepage.h"

#include <gtest/gtest.h>

namespace pelta::converter {
namespace {

TEST(OldText, OemBytesBecomeTheOlderProductsAnsiBytes) {
    struct Case {
        unsigned char oem;
        const char* utf8;
    };
    // Letters as the two code pages define them, then the table's own pairings.
    const Case cases[] = {
        {0x80, "А"}, {0x9F, "Я"}, {0xA0, "а"}, {0xAF, "п"}, {0xE0, "р"},
        {0xEF, "я"}, {0xF0, "Ё"}, {0xF1, "ё"}, {0xF8, "ё"}, // the degree sign pairs with ё
        {0xFC, "ј"},                                        // № pairs with 1251's 0xBC
        {0xB0, "€"},                                        // pseudo-graphics land on 0x88..
        {0xC3, "Ѓ"}, {0xF4, "Ђ"}, {0xC0, "?"},              // its partner 0x98 is unassigned in 1251
        {'A', "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oemToUtf8(std::string(1, static_cast<char>(c.oem))), c.utf8) << std::hex << int(c.oem);
}

TEST(OldText, LettersSurviveTheRoundTrip) {
    for (int b = 0xC0; b <= 0xFF; ++b) {
        const std::string ansi(1, static_cast<char>(b));
        EXPECT_EQ(oemToAnsiText(ansiToOemText(ansi)), ansi) << b;
    }
    const std::string word = text::fromUtf8(text::CodePage::Cp866, "Узел подпитки ЁЖ");
    EXPECT_EQ(oemToUtf8(word), "Узел подпитки ЁЖ");
}

TEST(OldText, ColumnTextsDropTrailingBlanksButKeepASingleBlank) {
    struct Case {
        std::string oem;
        std::string expected;
    };
    const Case cases[] = {
        {" ", " "}, {"  ", ""}, {"", ""}, {"K1 ", "K1"}, {" K1", " K1"}, {std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oldColumnText(c.oem), c.expected) << "[" << c.oem << "]";
}

} // namespace
} // namespace pelta::converter
