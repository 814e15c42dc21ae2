#pragma once
// A hash index of a graph's node records beside its map ordered by key. A tree
// of 10^5 nodes costs a cache miss per level of each descent; the index costs
// one or two. The map keeps the key order for everything that walks it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/nodekey.h"

namespace pelta::model {

struct ElementRecord;

class NodeHashIndex {
public:
    // The record whose key is equivalent to `key` under NodeKeyLess, or null.
    ElementRecord* find(const NodeKey& key) const;
    // The same for the key {kod, uzel, kind} whose nodeKeyHash is `hash`.
    ElementRecord* find(std::string_view kod, std::string_view uzel, char32_t kind, std::uint64_t hash) const;
    // Brings toward the cache what that find reads first: the slot of `hash`,
    // or with `record` the key of the record the slot names (best once the
    // slot has come). For look-ups made in batches.
    void prefetch(std::uint64_t hash, bool record) const;
    // `node` stays where it is and keeps its key while indexed; no record with
    // an equivalent key is indexed.
    void add(ElementRecord* node);
    // The same with the node's nodeKeyHash computed before.
    void add(ElementRecord* node, std::uint64_t hash);
    void remove(const ElementRecord* node);
    // Room for `count` records in all without growing.
    void reserve(std::size_t count);
    void clear();

private:
    struct Slot {
        std::uint64_t hash = 0;
        ElementRecord* node = nullptr;
    };
    void grow();
    void grow(std::size_t size);
    void place(const Slot& slot);

    std::vector<Slot> slots_; // a power of two of them, at most three quarters used
    std::size_t count_ = 0;
};

} // namespace pelta::model
