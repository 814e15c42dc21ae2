#pragma once
// A hash index beside a map ordered by NodeKeyLess. A tree of 10^5 consumer
// keys costs a cache miss per level of its descent; the index costs one or
// two. The maps keep their order for the readers that walk them.
//
// Two plain keys (ASCII and the Russian letters А..я, Ё, ё) are equivalent
// under NodeKeyLess only when they are equal byte for byte, so for them the
// index answers alone. Any other key that the index does not hold is looked
// up in the map, which may hold an equivalent key of other bytes.

#include "engine/input/flatkeyindex.h"
#include "engine/input/heatnetwork.h"

#include <map>
#include <string>
#include <string_view>

namespace pelta::engine {

// ASCII bytes and the two-byte letters А..я, Ё and ё only.
inline bool isPlainNodeKey(std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x80)
            continue;
        if (i + 1 >= key.size())
            return false;
        const auto next = static_cast<unsigned char>(key[++i]);
        const bool letter = (c == 0xD0 && ((next >= 0x90 && next <= 0xBF) || next == 0x81)) ||
                            (c == 0xD1 && ((next >= 0x80 && next <= 0x8F) || next == 0x91));
        if (!letter)
            return false;
    }
    return true;
}

// `Key` is the map's key type: std::string, or a view of texts kept elsewhere.
template <class Value, class Key = std::string> class NodeKeyIndex {
public:
    using Map = std::map<Key, Value, NodeKeyLess>;

    // Indexes every entry of `map`, which must not lose entries while indexed.
    void rebuild(const Map& map) {
        clear();
        index_.reserve(map.size());
        for (const auto& entry : map)
            add(entry);
    }
    void clear() {
        index_.clear();
        plain_ = true;
    }
    // An entry inserted into the map since.
    void add(const typename Map::value_type& entry) {
        index_.set(std::string_view(entry.first), &entry.second);
        plain_ = plain_ && isPlainNodeKey(entry.first);
    }

    // What map.find(key) finds, null when nothing.
    const Value* find(const Map& map, std::string_view key) const {
        if (const Value* const* hit = index_.find(key))
            return *hit;
        if (plain_ && isPlainNodeKey(key))
            return nullptr;
        const auto entry = map.find(key);
        return entry == map.end() ? nullptr : &entry->second;
    }

    // What FlatKeyIndex's prefetch and prefetchEntry start for find(map, key).
    void prefetch(std::string_view key) const { index_.prefetch(key); }
    void prefetchEntry(std::string_view key) const { index_.prefetchEntry(key); }

private:
    FlatKeyIndex<const Value*> index_;
    bool plain_ = true; // every key indexed is plain
};

} // namespace pelta::engine
