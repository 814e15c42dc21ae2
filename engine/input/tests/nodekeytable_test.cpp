#include "engine/input/nodekeytable.h"

#include "engine/input/nodekeyless.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace pelta::engine {
namespace {

// Tables whose first records live in the table itself: none, two (as a
// network's node table) and three.
template <class T> class NodeKeyTableTest : public ::testing::Test {};
using Tables = ::testing::Types<NodeKeyTable<int>, NodeKeyTable<int, 2>, NodeKeyTable<int, 3>>;
TYPED_TEST_SUITE(NodeKeyTableTest, Tables);

// The table against a map ordered by NodeKeyLess, added to in batches with a
// walk after each: lookups of held and missing keys, the walk's order, and
// records that stay where they were made.
TYPED_TEST(NodeKeyTableTest, FindsAndWalksAsAMapDoes) {
    using Table = TypeParam;
    // Cyrillic keys as the network names its nodes, ASCII ones, keys that
    // are one another's first bytes, letters whose UTF-8 byte order differs
    // from their 1251 order (Ё, ё, №).
    const std::vector<std::string> fixed = {"",         "1 Узел-1П", "1 Узел-1О",  "1 Узел-1",  "1 узел-1П",
                                            "1 Ёлка П", "1 ёлка П",  "1 Жук П",    "z",         "Ã",
                                            "1 Ж",      "1 ЖуП",     "1 Узел-1П2", "№ 7П",      "1 Я П",
                                            "1 а П",    "1 ї П",     "1 ЁП",       "\xD0\x90П", "1 Ў П"};
    std::mt19937 random(11);
    std::deque<std::string> text; // the table keeps views of the first text of each key
    std::map<std::string, int, NodeKeyLess> expected;
    std::map<const int*, int> placed; // each record's address and value
    Table table;
    const auto add = [&](const std::string& key, int value) {
        const std::string& kept = text.emplace_back(key);
        const auto [entry, added] = table.findOrAdd(kept, [](std::string_view k) { return k; });
        const auto [at, fresh] = expected.emplace(key, value);
        ASSERT_EQ(added, fresh) << key;
        if (added) {
            entry->second = value;
            placed[&entry->second] = value;
        }
        // The entry keeps the text it was first added with, as the map does.
        EXPECT_EQ(entry->first, at->first) << key;
    };
    for (int batch = 0; batch < 6; ++batch) {
        if (batch < static_cast<int>(fixed.size()) / 4)
            for (int i = 0; i < 4; ++i)
                add(fixed[static_cast<std::size_t>(batch * 4 + i)], batch * 100 + i);
        for (int i = 0; i < 3000; ++i) {
            const unsigned n = random() % 20000;
            add((n % 2 ? "1 Узел-" : "10 ТК ") + std::to_string(n) + (n % 3 == 0 ? "П" : "О"), 1000 + i);
        }
        ASSERT_EQ(table.size(), expected.size());
        std::vector<std::string_view> walked;
        for (const auto& [key, value] : table) {
            walked.push_back(key);
            EXPECT_EQ(value, expected.find(std::string(key))->second) << key;
        }
        std::vector<std::string_view> mapOrder;
        for (const auto& entry : expected)
            mapOrder.push_back(entry.first);
        ASSERT_EQ(walked, mapOrder) << "batch " << batch;
    }
    // Every key, its equivalents and keys held nowhere.
    for (const auto& [key, value] : expected) {
        const int* found = table.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
    for (const std::string absent :
         {"1 Узел-20000П", "1 Узел-1 ", "1 Узел", "1 УЗЕЛ-1П", "\xD1", "Ä", "1 Ёлка О"})
        EXPECT_EQ(table.find(absent), nullptr) << absent;
    // Records never moved.
    for (const auto& [address, value] : placed)
        EXPECT_EQ(*address, value);

    // Numbers and memory order: the order of adding.
    std::vector<std::string_view> addedOrder;
    table.forEachAdded([&](typename Table::Entry& entry) { addedOrder.push_back(entry.first); });
    ASSERT_EQ(addedOrder.size(), table.size());
    for (std::size_t n = 0; n < addedOrder.size(); n += 997)
        EXPECT_EQ(table.entryAt(n).first, addedOrder[n]);
    EXPECT_EQ(addedOrder.front(), fixed.front());

    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.begin(), table.end());
    EXPECT_EQ(table.find("1 Узел-1П"), nullptr);
}

// Broken UTF-8 decodes byte by byte: its bytes may stand for the characters
// of a well-formed key, which then finds the same record, as NodeKeyLess
// holds the two equivalent. A text that is the other's first bytes is not
// equivalent to it.
TYPED_TEST(NodeKeyTableTest, BrokenTextFindsTheKeyOfTheSameCharacters) {
    const NodeKeyLess less;
    TypeParam table;
    const auto add = [&](std::string_view key, int value) {
        table.findOrAdd(key, [](std::string_view k) { return k; }).first->second = value;
    };
    // "\xC3" "b": the lone C3 stands for Ã (C3 83); "\xC0\x80": C0 is an
    // overlong lead, so À then U+0080; "\xD0" alone is Ð (C3 90).
    const std::pair<const char*, const char*> same[] = {{"a\xC3"
                                                         "b",
                                                         "aÃb"},
                                                        {"\xC0\x80", "À\xC2\x80"},
                                                        {"1 \xD0", "1 Ð"}};
    int value = 0;
    for (const auto& [broken, wellFormed] : same) {
        ASSERT_FALSE(less(broken, wellFormed) || less(wellFormed, broken)) << wellFormed;
        add(broken, ++value);
        ASSERT_NE(table.find(wellFormed), nullptr) << wellFormed;
        EXPECT_EQ(*table.find(wellFormed), value) << wellFormed;
        EXPECT_FALSE(table.findOrAdd(wellFormed, [](std::string_view k) { return k; }).second) << wellFormed;
    }
    EXPECT_EQ(table.size(), 3u);
    add("\xC3", 10);
    EXPECT_TRUE(less("\xC3", "Ã"));
    EXPECT_EQ(table.find("Ã"), nullptr);
    EXPECT_EQ(table.size(), 4u);
}

// The walk sorts new keys by their first sixteen characters packed, and
// reads whole keys only where those tie: random keys built from pieces that
// break the packing (a NUL, characters without a 1251 byte, stray
// continuation bytes, letters whose 1251 order is not their UTF-8 order),
// with long shared heads, walk in the map's order, added in batches so the
// sorted part is merged with each new one.
TYPED_TEST(NodeKeyTableTest, WalksRandomKeysAsTheMapOrdersThem) {
    // No piece ends in a lone lead byte: a key ending in one is ordered by
    // its bytes against a key that goes on with that character, and by its
    // character against others, which no sort can follow.
    const std::vector<std::string> pieces = {"1",  " ", "Узел-", "П", "О",  "Ё", "ё",      "№",
                                             "中", "Ð", "Ã",     "a", "-",  "9", "0123456", "10 ТК ",
                                             "Я",  "я", "z",     "Ў", "\x80", "\x80\x80", std::string(1, '\0')};
    std::mt19937 random(5);
    std::deque<std::string> text;
    std::map<std::string, int, NodeKeyLess> expected;
    TypeParam table;
    for (int batch = 0; batch < 4; ++batch) {
        for (int i = 0; i < 4000; ++i) {
            std::string key = random() % 3 == 0 ? "1    Узел-000000" : "";
            for (unsigned n = random() % 9; n > 0; --n)
                key += pieces[random() % pieces.size()];
            const std::string& kept = text.emplace_back(key);
            const bool added = table.findOrAdd(kept, [](std::string_view k) { return k; }).second;
            ASSERT_EQ(added, expected.emplace(key, i).second) << key;
        }
        std::vector<std::string_view> walked, mapOrder;
        for (const auto& entry : table)
            walked.push_back(entry.first);
        for (const auto& entry : expected)
            mapOrder.push_back(entry.first);
        ASSERT_EQ(walked, mapOrder) << "batch " << batch;
    }
}

// Small tables, as a consumer's scheme makes them, checked after every add:
// the records held in place, the first record past them and the index made
// then. Each round clears the table and fills it with other keys, one of
// them broken UTF-8 standing for a key added before it.
TYPED_TEST(NodeKeyTableTest, SmallTablesFindWalkAndRefillAsAMap) {
    const std::vector<std::vector<std::string>> rounds = {
        {"1 Узел-1П", "1 Узел-1О", "1 Узел-1", "1 Узел-1П2", "1 Ёлка П", "1 ёлка П"},
        {"10 ТК 5О", "10 ТК 5П",
         "a\xC3"
         "b",
         "aÃb", "z", "1 Ж", "1 ЖуП"},
        {"\xC0\x80", "À\xC2\x80", "1 \xD0", "1 Ð", "1 Я П"},
    };
    std::deque<std::string> text;
    TypeParam table;
    for (const std::vector<std::string>& keys : rounds) {
        table.clear();
        std::map<std::string, int, NodeKeyLess> expected;
        std::map<const int*, int> placed;
        for (const std::string& key : keys) {
            const std::string& kept = text.emplace_back(key);
            const auto [entry, added] = table.findOrAdd(kept, [](std::string_view k) { return k; });
            const int value = static_cast<int>(text.size());
            const auto [at, fresh] = expected.emplace(key, value);
            ASSERT_EQ(added, fresh) << key;
            if (added) {
                // A record reused after clear() starts blank.
                EXPECT_EQ(entry->second, 0) << key;
                entry->second = value;
                placed[&entry->second] = value;
            }
            EXPECT_EQ(entry->first, at->first) << key;
            ASSERT_EQ(table.size(), expected.size());
            for (const auto& [held, heldValue] : expected) {
                const int* found = table.find(held);
                ASSERT_NE(found, nullptr) << held << " after " << key;
                EXPECT_EQ(*found, heldValue) << held << " after " << key;
            }
            EXPECT_EQ(table.find("1 Узел-2П"), nullptr);
            std::vector<std::string_view> walked, mapOrder, addedOrder;
            for (const auto& e : table)
                walked.push_back(e.first);
            for (const auto& e : expected)
                mapOrder.push_back(e.first);
            EXPECT_EQ(walked, mapOrder) << "after " << key;
            table.forEachAdded([&](typename TypeParam::Entry& e) { addedOrder.push_back(e.first); });
            ASSERT_EQ(addedOrder.size(), table.size());
            for (std::size_t n = 0; n < addedOrder.size(); ++n)
                EXPECT_EQ(table.entryAt(n).first, addedOrder[n]);
            for (const auto& [address, held] : placed)
                EXPECT_EQ(*address, held);
        }
    }
}

// The hash and the packed prefix of a key read its characters as decoding
// reads them: worked out here by decoding each character and writing it
// again, over well-formed two-byte letters at both ends of their range,
// overlong and cut-off leads, a lead before ASCII or before another lead,
// stray continuation bytes and three-byte characters.
TEST(NodeKeyHash, ReadsTheCharactersDecodingReads) {
    const std::vector<std::string> keys = {
        "",
        "1    Узел-1                   П",
        "\xC2\x80\xDF\xBF",
        "\xC1\xBF",
        "\xC0\x80",
        "1 \xD0",
        "\xD0"
        "A",
        "\xD0\xD0\x90",
        "\x80\xBF",
        "№ 7 ЁёЎўЯя",
        "\xE0\x80\x80",
        "\xE2\x84",
        "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ",
        "abcdefghijklmnop\xC1\xBF",
        "Узел\xDF",
    };
    for (const std::string& key : keys) {
        std::string written;
        std::uint64_t words[2] = {0, 0};
        bool exact = true;
        std::size_t at = 0;
        for (unsigned n = 0; at < key.size(); ++n) {
            const std::size_t from = at;
            const char32_t c = text::decodeUtf8(key, at);
            std::string one;
            text::appendUtf8(one, c);
            written += one;
            if (n < 16) {
                const unsigned rank = c < 0x80 ? static_cast<unsigned>(c) : text::cp1251Rank(c);
                if (one != key.substr(from, at - from) || rank > 0xFF)
                    exact = false;
                else
                    words[n / 8] |= std::uint64_t{rank} << (8 * (7 - n % 8));
            }
        }
        EXPECT_EQ(nodeKeyHash(key), static_cast<std::uint32_t>(std::hash<std::string_view>{}(written)))
            << key;
        const NodeKeyPrefix prefix = nodeKeyPrefix(key);
        EXPECT_EQ(prefix.exact, exact) << key;
        if (exact && prefix.exact) {
            EXPECT_EQ(prefix.high, words[0]) << key;
            EXPECT_EQ(prefix.low, words[1]) << key;
        }
    }
}

} // namespace
} // namespace pelta::engine
