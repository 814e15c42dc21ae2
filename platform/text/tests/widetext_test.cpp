/*
 * Checks the conversion between 1251 bytes and UTF-16 in both directions, along with its status
 * codes. Results arrive through an out pointer and are released with freeConvertedText.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/widetext.h"

namespace pelta::text {
namespace {

// The literal is split before "5" because a hex escape takes in every hex digit that follows it.
TEST(WideText, CyrillicTextsGoRoundTripThroughCodePage1251) {
    // "Узел №5" in 1251 bytes.
    const char ansi[] = "\xD3\xE7\xE5\xEB \xB9"
                        "5";
    char16_t* wide = nullptr;
    ASSERT_EQ(ansiToWide(ansi, &wide), 0);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"Узел №5");
    char* back = nullptr;
    ASSERT_EQ(wideToAnsi(wide, &back), 0);
    EXPECT_STREQ(back, ansi);
    freeConvertedText(wide);
    freeConvertedText(back);
}

TEST(WideText, NullTextsGiveNullAndSuccess) {
    // A non-null start value shows that the call itself writes the null.
    char16_t* wide = reinterpret_cast<char16_t*>(0x1);
    EXPECT_EQ(ansiToWide(nullptr, &wide), 0);
    EXPECT_EQ(wide, nullptr);
    char* ansi = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(wideToAnsi(nullptr, &ansi), 0);
    EXPECT_EQ(ansi, nullptr);
}

TEST(WideText, CharactersWithoutA1251FormBecomeQuestionMarksAndBrokenUtf16Fails) {
    char* ansi = nullptr;
    // The emoji takes two UTF-16 units but yields one question mark.
    ASSERT_EQ(wideToAnsi(u"A\u4E2D\U0001F600Я", &ansi), 0);
    EXPECT_STREQ(ansi, "A??\xDF");
    freeConvertedText(ansi);

    // 0xD800 opens a surrogate pair that "B" cannot complete.
    const char16_t unpaired[] = {u'A', 0xD800, u'B', 0};
    ansi = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(wideToAnsi(unpaired, &ansi), kConversionFailed);
    EXPECT_EQ(ansi, nullptr);
}

} // namespace
} // namespace pelta::text
