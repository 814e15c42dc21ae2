#pragma once
// One node of a key index, held as a copy of its record. Header fields and
// entries are read and written at their offsets with checked access.
//
//   0 u16 magic 0x8004      2 u16 127 leaf / 0 internal   4 u16 capacity
//   6 u16 key type          8 u16 key length k           10 u16 0
//  12 u16 entry count      14 i32 previous node          18 i32 next node
//  22 14 zero bytes        36 entries of k key bytes and an i32 handle

#include "converter/store/storefile.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pelta::store {

class IndexNode {
public:
    static constexpr std::uint16_t Magic = 0x8004;
    static constexpr std::uint16_t LeafMark = 127;
    static constexpr int EntriesOffset = 36;

    // A node read from `record`; raises ErrChildNotInParent when its layout is
    // not that of a node with `leafKeyLength` (leaf) or `internalKeyLength`.
    IndexNode(RecordHandle self, std::vector<std::uint8_t> record, int leafKeyLength, int internalKeyLength);

    // A new node laid out in a zeroed record of `recordLength` bytes.
    static IndexNode make(int recordLength, bool leaf, int keyType, int keyLength);

    RecordHandle self() const { return self_; }
    void setSelf(RecordHandle h) { self_ = h; }
    bool leaf() const;
    int capacity() const;
    int keyLength() const;
    int entrySize() const { return keyLength() + 4; }
    int count() const;
    RecordHandle previous() const;
    RecordHandle next() const;
    void setPrevious(RecordHandle h);
    void setNext(RecordHandle h);

    // Entry i, 1-based: key bytes then the handle.
    std::span<const std::uint8_t> entry(int i) const;
    RecordHandle handle(int i) const;
    void setHandle(int i, RecordHandle h);

    std::vector<std::vector<std::uint8_t>> entries() const;
    // Replaces the entries (at most the capacity); bytes past them stay as they were.
    void setEntries(const std::vector<std::vector<std::uint8_t>>& entries);
    void setEntry(int i, std::span<const std::uint8_t> bytes);

    const std::vector<std::uint8_t>& record() const { return record_; }

private:
    struct Unchecked {};
    IndexNode(RecordHandle self, std::vector<std::uint8_t> record, Unchecked)
        : self_(self), record_(std::move(record)) {}
    void setCount(int n);

    RecordHandle self_;
    std::vector<std::uint8_t> record_;
};

} // namespace pelta::store
