/*
 * Finds node records through an open-addressed table: a key's hash picks a home slot, and a clash
 * goes to the next free one, wrapping at the end. Look-ups and removals walk such a run until an
 * empty slot, so no gap may open inside it: removal closes its hole, and adding grows the table
 * before it can fill. The index neither copies nor frees the records.
 */
#include "model/nodehashindex.h"

#include "model/elementrecord.h"

namespace pelta::model {

ElementRecord* NodeHashIndex::find(const NodeKey& key) const {
    if (count_ == 0)
        return nullptr;
    return find(key.kod, key.uzel, key.kind, nodeKeyHash(key));
}

ElementRecord* NodeHashIndex::find(std::string_view kod, std::string_view uzel, char32_t kind,
                                   std::uint64_t hash) const {
    if (count_ == 0)
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.node == nullptr)
            return nullptr;
        // The full hash is compared first to spare string comparisons with other keys in the run;
        // different keys can still share a hash, so the key decides.
        if (slot.hash == hash) {
            const NodeKey& stored = slot.node->key;
            if (stored.kod == kod && stored.uzel == uzel && nodeKindsEquivalent(stored.kind, kind))
                return slot.node;
        }
    }
}

void NodeHashIndex::prefetch(std::uint64_t hash, bool record) const {
    if (count_ == 0)
        return;
    const Slot& slot = slots_[hash & (slots_.size() - 1)];
    if (!record) {
        __builtin_prefetch(&slot);
        return;
    }
    if (const ElementRecord* node = slot.node) {
        __builtin_prefetch(&node->key.kod);
        __builtin_prefetch(&node->key.uzel);
    }
}

void NodeHashIndex::add(ElementRecord* node) {
    add(node, nodeKeyHash(node->key));
}

void NodeHashIndex::add(ElementRecord* node, std::uint64_t hash) {
    // Counts the new record in: with 16 slots the 12th fits (48 > 48 is false) and the 13th
    // doubles the table (52 > 48). With no slots yet, the first record makes 16.
    if ((count_ + 1) * 4 > slots_.size() * 3)
        grow();
    place(Slot{hash, node});
    ++count_;
}

void NodeHashIndex::remove(const ElementRecord* node) {
    if (count_ == 0)
        return;
    const std::size_t mask = slots_.size() - 1;
    // The hash is computed anew from the key, so a record must be removed before its key changes.
    std::size_t at = nodeKeyHash(node->key) & mask;
    while (slots_[at].node != node) {
        if (slots_[at].node == nullptr)
            return;
        at = (at + 1) & mask;
    }
    // Backward shift: each later slot of the run moves into the hole unless
    // its home lies cyclically after the hole, up to it.
    std::size_t hole = at;
    for (std::size_t next = (hole + 1) & mask; slots_[next].node != nullptr; next = (next + 1) & mask) {
        const std::size_t home = slots_[next].hash & mask;
        // With 16 slots, the hole at 14 and next at 1, a home of 15 stays, while a home of 14
        // fails both tests and moves.
        const bool staysAfterHole = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (staysAfterHole)
            continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = Slot{};
    --count_;
}

void NodeHashIndex::clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    count_ = 0;
}

void NodeHashIndex::reserve(std::size_t count) {
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while (count * 4 > size * 3)
        size *= 2;
    if (size != slots_.size())
        grow(size);
}

void NodeHashIndex::grow() {
    grow(slots_.empty() ? 16 : slots_.size() * 2);
}

void NodeHashIndex::grow(std::size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots_);
    for (const Slot& slot : old)
        if (slot.node != nullptr)
            place(slot);
}

void NodeHashIndex::place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots_[at].node != nullptr)
        at = (at + 1) & mask;
    slots_[at] = slot;
}

} // namespace pelta::model
