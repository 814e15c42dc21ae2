#pragma once
// Records keyed by node key texts, in place of a tree map ordered by
// NodeKeyLess: the records sit in blocks that never move, in the order they
// were added; a flat hash index of 8-byte slots finds them by key; the key
// order is a list of record numbers sorted when a walk needs it. A tree costs
// 48 bytes and an allocation per entry and a cache miss per level of each
// descent; this costs about 18 bytes per entry beside the record.
//
// The first `Inline` records live in the table itself, found by a scan of
// their hashes: a table of many made (a consumer's scheme) that holds no more
// allocates nothing.
//
// Keys equivalent under NodeKeyLess (the same characters where broken UTF-8
// decodes byte by byte, neither text the other's first bytes) find the same
// record, as in the map: the hash is taken over the text's characters
// written out again in UTF-8.
//
// The table does not copy the key texts: they must stay where they are while
// the table holds them. Records are never removed one by one.

#include "engine/input/nodekeyless.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pelta::engine {

// A hash of `key` equal for all keys NodeKeyLess holds equivalent.
std::uint32_t nodeKeyHash(std::string_view key);
// Whether two keys are equivalent under NodeKeyLess.
bool sameNodeKey(std::string_view a, std::string_view b);

template <class Value, std::size_t Inline = 0> class NodeKeyTable {
public:
    // As a map's entry: the key, then the record.
    struct Entry {
        std::string_view first;
        Value second{};
    };

    // Walks the entries in key order. Adding an entry while walking leaves
    // the walk's place undefined, as the orders of the two would differ.
    template <bool Const> class Walker {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using Table = std::conditional_t<Const, const NodeKeyTable, NodeKeyTable>;
        using reference = std::conditional_t<Const, const Entry&, Entry&>;
        using pointer = std::conditional_t<Const, const Entry*, Entry*>;

        Walker() = default;
        Walker(Table* table, std::size_t place) : table_(table), place_(place) {}
        operator Walker<true>() const { return Walker<true>(table_, place_); }

        reference operator*() const { return table_->entryAt(table_->order_[place_]); }
        pointer operator->() const { return &**this; }
        Walker& operator++() {
            ++place_;
            return *this;
        }
        Walker operator++(int) {
            Walker before = *this;
            ++place_;
            return before;
        }
        bool operator==(const Walker& other) const { return place_ == other.place_; }
        // Place in the key order.
        std::size_t place() const { return place_; }

    private:
        Table* table_ = nullptr;
        std::size_t place_ = 0;
    };
    using iterator = Walker<false>;
    using const_iterator = Walker<true>;

    NodeKeyTable() = default;
    NodeKeyTable(const NodeKeyTable&) = delete;
    NodeKeyTable& operator=(const NodeKeyTable&) = delete;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Walks sort the key order on first use after an add, even on a const
    // table: threads may walk it together only once it has been
    // walked since the last add.

    iterator begin() {
        sortOrder();
        return {this, 0};
    }
    iterator end() {
        sortOrder();
        return {this, count_};
    }
    const_iterator begin() const {
        sortOrder();
        return {this, 0};
    }
    const_iterator end() const {
        sortOrder();
        return {this, count_};
    }

    // The record of `key`; null when the table holds none.
    Value* find(std::string_view key) {
        Entry* entry = findEntry(key);
        return entry == nullptr ? nullptr : &entry->second;
    }
    const Value* find(std::string_view key) const { return const_cast<NodeKeyTable*>(this)->find(key); }
    // The same with the key as the table holds it.
    Entry* findEntry(std::string_view key) {
        const std::uint32_t number = lookUp(key, nodeKeyHash(key)).second;
        return number == kNone ? nullptr : &entryAt(number);
    }

    // For a batch of look-ups: `prefetch` starts fetching the slot where the
    // probe for `key` begins; `prefetchEntry`, once that slot is at hand, the
    // entry it names. Neither changes anything.
    void prefetch(std::string_view key) const {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[nodeKeyHash(key) & (slots_.size() - 1)]);
    }
    void prefetchEntry(std::string_view key) const {
        if (slots_.empty())
            return;
        const std::uint32_t hash = nodeKeyHash(key);
        const Slot& slot = slots_[hash & (slots_.size() - 1)];
        if (slot.number == kNone || slot.hash != hash)
            return;
        __builtin_prefetch(&entryAt(slot.number));
    }

    // The entry of `key` and whether it is new. A new entry's key is
    // store(key), a view that must stay valid while the table holds it.
    template <class Store> std::pair<Entry*, bool> findOrAdd(std::string_view key, Store&& store) {
        const std::uint32_t hash = nodeKeyHash(key);
        if constexpr (Inline > 0) {
            if (slots_.empty()) {
                const std::uint32_t held = scanInline(key, hash);
                if (held != kNone)
                    return {&inline_[held], false};
                if (count_ < Inline) {
                    Entry& entry = inline_[count_];
                    entry = Entry{}; // a cleared table's record is reused
                    entry.first = store(key);
                    inlineHashes_[count_] = hash;
                    ++count_;
                    return {&entry, true};
                }
                // Past the records held in place: index them all by hash.
                rehash(4);
                for (std::size_t n = 0; n < Inline; ++n)
                    place(Slot{inlineHashes_[n], static_cast<std::uint32_t>(n)});
            }
        }
        const auto [slot, number] = lookUp(key, hash);
        if (number != kNone)
            return {&entryAt(number), false};
        if (!fits(count_ + 1, slots_.size())) {
            rehash(slots_.empty() ? 4 : slots_.size() * 2);
            return findOrAdd(key, store);
        }
        Entry& entry = append();
        entry.first = store(key);
        slots_[slot] = Slot{hash, static_cast<std::uint32_t>(count_)};
        ++count_;
        return {&entry, true};
    }

    // The entries in the order they were added (their numbers), the order of
    // their memory.
    template <class F> void forEachAdded(F&& f) {
        for (std::size_t n = 0; n < std::min(count_, Inline); ++n)
            f(inline_[n]);
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            const std::size_t used =
                b + 1 == blocks_.size() ? count_ - Inline - firstOfBlock(b) : blockSize(b);
            Entry* block = blocks_[b].get();
            for (std::size_t i = 0; i < used; ++i)
                f(block[i]);
        }
    }
    // The entry added as number `number`.
    Entry& entryAt(std::size_t number) {
        if constexpr (Inline > 0) {
            if (number < Inline)
                return inline_[number];
            number -= Inline;
        }
        const auto [block, offset] = blockOf(number);
        return blocks_[block][offset];
    }
    const Entry& entryAt(std::size_t number) const {
        return const_cast<NodeKeyTable*>(this)->entryAt(number);
    }

    void clear() {
        blocks_.clear();
        slots_.clear();
        order_.clear();
        order_.shrink_to_fit();
        count_ = 0;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // Blocks of 1, 2, 4, ... up to 4096 records: most of a run's networks
    // (a consumer's scheme) hold a node or two.
    static constexpr std::size_t kLargestBlockShift = 12;
    static constexpr std::size_t kLargestBlock = std::size_t{1} << kLargestBlockShift;
    static constexpr std::size_t kGrowingRecords = 2 * kLargestBlock - 1; // in the growing blocks

    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t number = kNone; // kNone: free
    };

    static std::size_t blockSize(std::size_t b) { return std::size_t{1} << std::min(b, kLargestBlockShift); }
    static std::size_t firstOfBlock(std::size_t b) {
        if (b <= kLargestBlockShift)
            return (std::size_t{1} << b) - 1;
        return kGrowingRecords + (b - kLargestBlockShift - 1) * kLargestBlock;
    }
    static std::pair<std::size_t, std::size_t> blockOf(std::size_t number) {
        if (number < kGrowingRecords) {
            const auto b = static_cast<std::size_t>(std::bit_width(number + 1) - 1);
            return {b, number + 1 - (std::size_t{1} << b)};
        }
        const std::size_t past = number - kGrowingRecords;
        return {kLargestBlockShift + 1 + past / kLargestBlock, past % kLargestBlock};
    }

    Entry& append() {
        const auto [block, offset] = blockOf(count_ - Inline);
        if (block == blocks_.size())
            blocks_.push_back(std::make_unique<Entry[]>(blockSize(block)));
        return blocks_[block][offset];
    }

    // At most three quarters of the slots used.
    static bool fits(std::size_t keys, std::size_t capacity) { return keys * 4 <= capacity * 3; }

    // The slot where `key` is or would go, and its record's number (kNone
    // when absent).
    std::pair<std::size_t, std::uint32_t> lookUp(std::string_view key, std::uint32_t hash) const {
        if (slots_.empty())
            return {0, scanInline(key, hash)};
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.number == kNone)
                return {at, kNone};
            if (slot.hash == hash) {
                const std::string_view held = entryAt(slot.number).first;
                if (held == key || sameNodeKey(held, key))
                    return {at, slot.number};
            }
        }
    }

    // The number of the record held in place under `key`, kNone when none.
    std::uint32_t scanInline(std::string_view key, std::uint32_t hash) const {
        for (std::size_t n = 0; n < std::min(count_, Inline); ++n) {
            if (inlineHashes_[n] != hash)
                continue;
            const std::string_view held = inline_[n].first;
            if (held == key || sameNodeKey(held, key))
                return static_cast<std::uint32_t>(n);
        }
        return kNone;
    }

    void place(const Slot& slot) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = slot.hash & mask;
        while (slots_[at].number != kNone)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.number != kNone)
                place(slot);
    }

    // Brings the key order up to date: the entries added since are sorted
    // and merged in.
    void sortOrder() const {
        const std::size_t sorted = order_.size();
        if (sorted == count_)
            return;
        const NodeKeyLess less;
        const auto before = [&](std::uint32_t a, std::uint32_t b) {
            return less(entryAt(a).first, entryAt(b).first);
        };
        // The new entries sorted by their first characters packed beside
        // their numbers; the keys themselves (a cache miss or two each) are
        // read only where those tie.
        struct Added {
            NodeKeyPrefix prefix;
            std::uint32_t number;
        };
        std::vector<Added> added;
        added.reserve(count_ - sorted);
        for (std::size_t n = sorted; n < count_; ++n)
            added.push_back({nodeKeyPrefix(entryAt(n).first), static_cast<std::uint32_t>(n)});
        std::sort(added.begin(), added.end(), [&](const Added& a, const Added& b) {
            if (a.prefix.exact && b.prefix.exact) {
                if (a.prefix.high != b.prefix.high)
                    return a.prefix.high < b.prefix.high;
                if (a.prefix.low != b.prefix.low)
                    return a.prefix.low < b.prefix.low;
            }
            return before(a.number, b.number);
        });
        order_.reserve(count_);
        for (const Added& a : added)
            order_.push_back(a.number);
        const auto middle = order_.begin() + static_cast<std::ptrdiff_t>(sorted);
        std::inplace_merge(order_.begin(), middle, order_.end(), before);
    }

    std::array<Entry, Inline> inline_;
    std::array<std::uint32_t, Inline> inlineHashes_{};
    std::vector<std::unique_ptr<Entry[]>> blocks_; // the records past the first Inline
    std::vector<Slot> slots_; // a power of two in size; empty while the records held in place suffice
    mutable std::vector<std::uint32_t> order_;
    std::size_t count_ = 0;
};

} // namespace pelta::engine
