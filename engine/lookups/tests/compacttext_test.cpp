#include "engine/lookups/compacttext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pelta::engine::lookups::CompactText;
using pelta::engine::lookups::SpelledText;
using pelta::engine::lookups::TextArena;

// Every stored text reads back as it was, across many blocks, while the
// arena lives: the blocks never move.
TEST(CompactText, StoredTextsReadBackAcrossBlocks) {
    TextArena arena;
    std::vector<std::string> originals;
    std::vector<CompactText> stored;
    for (int i = 0; i < 20000; ++i) {
        // Up to 60 bytes, Cyrillic among them: about 10 blocks of 64 KiB.
        std::string text = "Жилой дом ул. Квартальная " + std::to_string(i) + std::string(i % 7, 'x');
        originals.push_back(text);
        stored.push_back(arena.store(text));
    }
    stored.push_back(arena.store(std::string(100000, 'z'))); // longer than a block
    originals.push_back(std::string(100000, 'z'));
    for (std::size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(originals[i], stored[i].view()) << i;
}

TEST(CompactText, ValuesAndComparisons) {
    TextArena arena;
    const std::string kept = "П1";
    const struct {
        CompactText text;
        std::string_view expected;
    } cases[] = {
        {CompactText(), ""},
        {arena.store(""), ""},
        {arena.store("А"), "А"},
        {arena.store(std::string_view("ab\0cd", 5)), "ab"}, // stops at the first null
        {"literal", "literal"},
        {CompactText::borrow(kept), "П1"},
        {CompactText::borrow(std::string()), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.text.view());
        EXPECT_EQ(c.expected.empty(), c.text.empty());
        EXPECT_EQ(c.expected.size(), c.text.size());
        EXPECT_EQ(std::string(c.expected), c.text.str());
        EXPECT_STREQ(std::string(c.expected).c_str(), c.text.c_str());
        EXPECT_TRUE(c.text == c.expected);
        EXPECT_TRUE(c.text == std::string(c.expected));
        EXPECT_FALSE(c.text == "other");
    }
    CompactText text = arena.store("А");
    EXPECT_EQ("1 А", "1 " + text);
    EXPECT_EQ("А П", text + ' ' + "П");
    text.clear();
    EXPECT_TRUE(text.empty());
}

// Reuse keeps one block and starts over: a new text reads back whole.
TEST(CompactText, ReuseStartsOver) {
    TextArena arena;
    for (int i = 0; i < 5000; ++i)
        arena.store("a text of some thirty bytes ..");
    arena.reuse();
    const CompactText text = arena.store("after reuse");
    EXPECT_EQ("after reuse", text.view());
    TextArena empty;
    empty.reuse();
    EXPECT_EQ("x", empty.store("x").view());
}

// A text of one byte comes from the shared table: it reads back as stored,
// from any arena and after the arena is gone, and takes no room in a block.
TEST(CompactText, OneByteTextsShareATable) {
    std::vector<CompactText> texts;
    {
        TextArena arena;
        for (int c = 1; c < 256; ++c)
            texts.push_back(arena.store(std::string(1, static_cast<char>(c))));
        TextArena other;
        EXPECT_EQ(other.store("+").c_str(), arena.store("+").c_str());
        EXPECT_NE(other.store("+1").c_str(), arena.store("+1").c_str());
        EXPECT_TRUE(arena.store(std::string_view("\0", 1)).empty());
    }
    for (int c = 1; c < 256; ++c) {
        ASSERT_EQ(texts[static_cast<std::size_t>(c - 1)].size(), 1u) << c;
        EXPECT_EQ(static_cast<unsigned char>(texts[static_cast<std::size_t>(c - 1)][0]), c);
    }
}

// A spelled text reads back as it was given, up to its first null; Cyrillic
// letters take a byte each (the stored bytes counted by hand: a count byte,
// a byte per character, the closing null), other texts keep their bytes.
TEST(CompactText, SpelledTextsReadBackAndTakeAByteALetter) {
    struct Case {
        std::string given;
        std::string expected;
        std::size_t storedBytes;
    };
    const std::string longName = "Жилой дом ул. Квартальная " + std::string(100, 'x'); // count of two bytes
    const Case cases[] = {
        {"", "", 0},
        {std::string("\0abc", 4), "", 0},
        {"Жилой дом ул. Квартальная 1, 1", "Жилой дом ул. Квартальная 1, 1", 1 + 30 + 1},
        {"ЁёАяЯа", "ЁёАяЯа", 1 + 6 + 1},
        {"School 5", "School 5", 1 + 8 + 1},
        {"Дом №5", "Дом №5", 1 + 11 + 1}, // "№" is no letter: the UTF-8 bytes as given
        {std::string("Дом\0 5", 7), "Дом", 1 + 3 + 1},
        {longName, longName, 2 + 126 + 1},
    };
    for (const Case& c : cases) {
        TextArena arena;
        arena.store("ab"); // a block begun
        const char* before = arena.store("cd").c_str();
        const SpelledText spelled = arena.spell(c.given);
        const char* after = arena.store("ef").c_str();
        EXPECT_EQ(spelled.str(), c.expected) << c.expected;
        EXPECT_EQ(spelled.empty(), c.expected.empty()) << c.expected;
        const std::string converted = spelled;
        EXPECT_EQ(converted, c.expected);
        EXPECT_EQ(static_cast<std::size_t>(after - before) - 3, c.storedBytes) << c.expected;
    }
    EXPECT_TRUE(SpelledText().empty());
    EXPECT_EQ(SpelledText().str(), "");
}
