#include "engine/input/nodekey.h"
#include "engine/input/nodekeyindex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pelta::engine {
namespace {

TEST(NodeKeyIndex, PlainKeysAreAsciiAndRussianLetters) {
    EXPECT_TRUE(isPlainNodeKey(""));
    EXPECT_TRUE(isPlainNodeKey(formatNodeName("12", "Аяёр", U'П')));
    EXPECT_TRUE(isPlainNodeKey("ЁЖЯабвюя 0-9"));
    EXPECT_FALSE(isPlainNodeKey("№1"));       // a sign of 1251 outside the letters
    EXPECT_FALSE(isPlainNodeKey("\xD0\x80")); // Ѐ: not in 1251
    EXPECT_FALSE(isPlainNodeKey("\xD0"));     // cut short
    EXPECT_FALSE(isPlainNodeKey("a\xFF"
                                "b")); // not UTF-8
}

// Whatever the index answers, the map answers too: for every key stored, for
// keys absent, and for keys of other bytes that the map's order may hold
// equivalent to a stored one.
TEST(NodeKeyIndex, FindsWhatTheMapFinds) {
    const std::vector<std::string> queries = {formatNodeName("1", "А", U'П'),
                                              formatNodeName("1", "А", U'О'),
                                              formatNodeName("1", "ё", U' '),
                                              formatNodeName("2", "я", U'П'),
                                              "",
                                              "\xD0\x80",
                                              "\xD1\x90",
                                              "?",
                                              "№1",
                                              "a\xFF",
                                              "a\xFE",
                                              formatNodeName("1", "Б", U'П')};
    const std::vector<std::vector<std::string>> stored = {
        {formatNodeName("1", "А", U'П'), formatNodeName("1", "ё", U' ')}, // plain keys only
        {formatNodeName("1", "А", U'П'), "\xD0\x80", "a\xFF"},            // and others
        {},
    };
    for (const std::vector<std::string>& keys : stored) {
        std::map<std::string, int, NodeKeyLess> map;
        for (const std::string& k : keys)
            map.emplace(k, static_cast<int>(map.size()) + 1);
        NodeKeyIndex<int> index;
        index.rebuild(map);
        for (const std::string& q : queries) {
            const auto entry = map.find(q);
            const int* expected = entry == map.end() ? nullptr : &entry->second;
            EXPECT_EQ(index.find(map, q), expected)
                << "query of " << q.size() << " bytes among " << keys.size();
        }
        // An entry added after the index was made.
        const auto [added, inserted] = map.emplace(formatNodeName("3", "Ж", U'П'), 99);
        ASSERT_TRUE(inserted);
        index.add(*added);
        EXPECT_EQ(index.find(map, formatNodeName("3", "Ж", U'П')), &added->second);
    }
}

} // namespace
} // namespace pelta::engine
