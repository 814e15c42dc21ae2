#include "engine/input/flatkeyindex.h"
#include "engine/input/runregistry.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace pelta::engine {
namespace {

// Against a map, through many growths: keys that share long prefixes, keys
// that differ in their last byte, keys longer than 255 and 65 535 bytes, an
// empty key, absent keys and values set again. Run for a wide value and for
// a one-byte value, which shares a word with the key's length.
template <class Value> void answerAsAMapThroughGrowth() {
    std::mt19937 random(7);
    std::deque<std::string> text; // the index keeps the keys by reference
    std::map<std::string, Value> expected;
    FlatKeyIndex<Value> index;
    EXPECT_EQ(index.find("a"), nullptr);
    for (int i = 0; i < 20000; ++i) {
        std::string key = "узел " + std::to_string(random() % 5000) + (i % 3 == 0 ? "П" : "О");
        if (i == 10)
            key.clear();
        if (i % 997 == 1)
            key = std::string(i % 2 == 0 ? 70000 : 300, 'k') + key;
        const std::string& kept = text.emplace_back(key);
        const auto value = static_cast<Value>(i);
        if (expected.contains(key)) {
            index.set(kept, value); // an entry held keeps its first text
            expected[key] = value;
        } else {
            EXPECT_EQ(index.findOrAdd(kept, value), value);
            expected[key] = value;
        }
    }
    ASSERT_EQ(index.size(), expected.size());
    for (const auto& [key, value] : expected) {
        const Value* found = index.find(key);
        ASSERT_NE(found, nullptr) << key.size();
        EXPECT_EQ(*found, value) << key.size();
    }
    const std::string longAbsent = std::string(70000, 'k') + "узел 1П";
    for (const std::string& absent : {std::string("узел 5000П"), std::string("узел 1"), std::string("узел 1ПП"),
                                     std::string("x"), longAbsent, longAbsent.substr(0, 70000 - 65536)})
        EXPECT_EQ(index.find(absent), nullptr) << absent.size();
    // findOrAdd leaves a held value as it is.
    const std::string& first = expected.begin()->first;
    EXPECT_EQ(index.findOrAdd(first, Value(99)), expected.begin()->second);

    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.find(first), nullptr);
    index.reserve(100);
    index.findOrAdd(first, Value(5));
    EXPECT_EQ(*index.find(first), Value(5));
}

TEST(FlatKeyIndex, AnswersAsAMapDoesThroughGrowth) {
    answerAsAMapThroughGrowth<int>();
    answerAsAMapThroughGrowth<std::uint8_t>();
}

// A one-byte value's key is at most 16 MB long: a longer one is refused and
// leaves the index as it was.
TEST(FlatKeyIndex, RefusesAKeyTooLongForASmallSlot) {
    FlatKeyIndex<std::uint8_t> index;
    const std::string longest((std::size_t(1) << 24) - 1, 'k');
    const std::string tooLong(std::size_t(1) << 24, 'k');
    index.findOrAdd(longest, 1);
    EXPECT_THROW(index.findOrAdd(tooLong, 2), std::length_error);
    EXPECT_EQ(index.size(), 1u);
    EXPECT_EQ(*index.find(longest), 1);
    EXPECT_EQ(index.find(tooLong), nullptr);
}

// A key registered as both kinds answers both; blank keys answer neither,
// and the registry keeps its own copy of each key.
TEST(RunRegistry, KeepsTheConsumerKindsOfEachKey) {
    RunRegistry registry;
    {
        std::string real = "100   Дом 1";
        std::string general = "200   Квартал";
        registry.registerRealConsumer(real);
        registry.registerGeneralConsumer(general);
        registry.registerGeneralConsumer(real);
        registry.registerRealConsumer(real); // again: nothing changes
        registry.registerRealConsumer("   ");
        real.assign(real.size(), '#'); // the callers' text goes away
        general.assign(general.size(), '#');
    }
    const struct {
        const char* key;
        unsigned kinds;
    } cases[] = {{"100   Дом 1", RunRegistry::kRealConsumerKey | RunRegistry::kGeneralConsumerKey},
                 {"200   Квартал", RunRegistry::kGeneralConsumerKey},
                 {"300   Дом 2", 0},
                 {"   ", 0},
                 {"", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(registry.consumerKindsOf(c.key), c.kinds) << c.key;
        EXPECT_EQ(registry.isRealConsumerKey(c.key), (c.kinds & RunRegistry::kRealConsumerKey) != 0) << c.key;
        EXPECT_EQ(registry.isGeneralConsumerKey(c.key), (c.kinds & RunRegistry::kGeneralConsumerKey) != 0)
            << c.key;
        EXPECT_EQ(registry.isConsumerKey(c.key), c.kinds != 0) << c.key;
    }
}

} // namespace
} // namespace pelta::engine
