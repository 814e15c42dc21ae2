#include "engine/lookups/compacttext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pelta::engine::lookups::CompactText;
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
