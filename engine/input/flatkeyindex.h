#pragma once
// A hash index from text keys to small values, in one flat array probed
// linearly. A node-based hash table costs a cache miss for its bucket, one
// for the node and one for the key's text; here a probe reads one slot, and
// the text is compared only when the slot's hash matches.
//
// The index does not copy the keys: their text must stay where it is while
// the index holds them. Keys are shorter than 4 GB (16 MB for a one-byte
// value, which shares a word with the length: a slot of 16 bytes, not 24),
// and it holds fewer than 2^31 of them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pelta::engine {

template <class Value> class FlatKeyIndex {
public:
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }

    void clear() {
        slots_.clear();
        used_ = 0;
    }

    void reserve(std::size_t keys) {
        std::size_t capacity = 16;
        while (!fits(keys, capacity))
            capacity *= 2;
        if (capacity > slots_.size())
            rehash(capacity);
    }

    // The value of `key`; null when the index does not hold it.
    const Value* find(std::string_view key) const {
        if (used_ == 0)
            return nullptr;
        const std::uint32_t hash = hashOf(key);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.data == nullptr)
                return nullptr;
            if (slot.hash == hash && slot.view() == key)
                return &slot.value;
        }
    }
    Value* find(std::string_view key) {
        return const_cast<Value*>(static_cast<const FlatKeyIndex&>(*this).find(key));
    }

    // For a batch of look-ups: `prefetch` starts fetching the slot where the
    // probe for `key` begins; `prefetchEntry`, once that slot is at hand, the
    // text of the entry there and, for a pointer value, what it points to.
    // Neither changes anything.
    void prefetch(std::string_view key) const {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[hashOf(key) & (slots_.size() - 1)]);
    }
    void prefetchEntry(std::string_view key) const {
        if (slots_.empty())
            return;
        const std::uint32_t hash = hashOf(key);
        const Slot& slot = slots_[hash & (slots_.size() - 1)];
        if (slot.data == nullptr || slot.hash != hash)
            return;
        __builtin_prefetch(slot.data);
        if constexpr (std::is_pointer_v<Value>)
            __builtin_prefetch(slot.value);
    }

    // The value of `key`, made from `initial` when the index does not hold
    // it yet; `key`'s text is then kept by reference.
    Value& findOrAdd(std::string_view key, const Value& initial) {
        if (!fits(used_ + 1, slots_.size()))
            rehash(slots_.empty() ? 16 : slots_.size() * 2);
        const std::uint32_t hash = hashOf(key);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.data == nullptr) {
                slot.hash = hash;
                slot.setLength(key.size());
                slot.data = key.data() != nullptr ? key.data() : "";
                slot.value = initial;
                ++used_;
                return slot.value;
            }
            if (slot.hash == hash && slot.view() == key)
                return slot.value;
        }
    }

    // Sets the value of `key`, keeping `key`'s text by reference; an entry
    // already held keeps the text it was added with.
    void set(std::string_view key, const Value& value) { findOrAdd(key, value) = value; }

private:
    // The slot keeps 32 bits of the key's hash (their lower bits place it)
    // and the key's text, which is compared only when the hashes match.
    static constexpr bool kSmallValue = sizeof(Value) == 1 && std::is_trivially_copyable_v<Value>;
    struct WideSlot {
        std::uint32_t hash = 0;
        std::uint32_t length = 0;
        const char* data = nullptr; // null: the slot is free
        Value value{};
        std::string_view view() const { return {data, length}; }
        void setLength(std::size_t size) { length = static_cast<std::uint32_t>(size); }
    };
    struct SmallSlot {
        std::uint32_t hash = 0;
        std::uint8_t lengthBytes[3] = {};
        Value value{};
        const char* data = nullptr; // null: the slot is free
        std::size_t length() const {
            return lengthBytes[0] | (std::size_t(lengthBytes[1]) << 8) | (std::size_t(lengthBytes[2]) << 16);
        }
        std::string_view view() const { return {data, length()}; }
        void setLength(std::size_t size) {
            if (size >= (std::size_t(1) << 24))
                throw std::length_error("FlatKeyIndex: a key of 16 MB or more");
            lengthBytes[0] = static_cast<std::uint8_t>(size);
            lengthBytes[1] = static_cast<std::uint8_t>(size >> 8);
            lengthBytes[2] = static_cast<std::uint8_t>(size >> 16);
        }
    };
    using Slot = std::conditional_t<kSmallValue, SmallSlot, WideSlot>;
    static_assert(!kSmallValue || sizeof(SmallSlot) == 16);

    static std::uint32_t hashOf(std::string_view key) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
    }
    // At most three quarters used: a probe stays within a cache line or two.
    static bool fits(std::size_t keys, std::size_t capacity) { return keys * 4 <= capacity * 3; }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        const std::size_t mask = capacity - 1;
        for (const Slot& slot : old) {
            if (slot.data == nullptr)
                continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].data != nullptr)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_; // a power of two in size
    std::size_t used_ = 0;
};

} // namespace pelta::engine
