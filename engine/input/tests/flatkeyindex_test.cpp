#include "engine/input/flatkeyindex.h"
#include "engine/input/runregistry.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>

namespace pelta::engine {
namespace {

// Against a map, through many growths: keys that share long prefixes, keys
// that differ in their last byte, an empty key, absent keys and values set
// again.
TEST(FlatKeyIndex, AnswersAsAMapDoesThroughGrowth) {
    std::mt19937 random(7);
    std::deque<std::string> text; // the index keeps the keys by reference
    std::map<std::string, int> expected;
    FlatKeyIndex<int> index;
    EXPECT_EQ(index.find("a"), nullptr);
    for (int i = 0; i < 20000; ++i) {
        std::string key = "узел " + std::to_string(random() % 5000) + (i % 3 == 0 ? "П" : "О");
        if (i == 10)
            key.clear();
        const std::string& kept = text.emplace_back(key);
        const int value = i;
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
        const int* found = index.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
    for (const std::string absent : {"узел 5000П", "узел 1", "узел 1ПП", "x"})
        EXPECT_EQ(index.find(absent), nullptr) << absent;
    // findOrAdd leaves a held value as it is.
    const std::string& first = expected.begin()->first;
    EXPECT_EQ(index.findOrAdd(first, -1), expected.begin()->second);

    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.find(first), nullptr);
    index.reserve(100);
    index.findOrAdd(first, 5);
    EXPECT_EQ(*index.find(first), 5);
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
