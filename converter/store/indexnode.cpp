/*
 * Keeps an index node as its raw record and reads or changes header fields and entries in place,
 * with no decoded copy to fall out of step. A record passed to the checking constructor is
 * validated once, and the accessors then rely on its header. Entries are numbered from 1 and hold
 * a key followed by a four-byte handle. To rearrange a node, take copies with entries() and put
 * them back with setEntries, which also sets the count.
 */
#include "converter/store/indexnode.h"

#include "converter/store/bytes.h"
#include "converter/store/storeerror.h"

#include <algorithm>

namespace pelta::store {

IndexNode::IndexNode(RecordHandle self, std::vector<std::uint8_t> record, int leafKeyLength,
                     int internalKeyLength)
    : self_(self), record_(std::move(record)) {
    auto damaged = [&](const std::string& what) {
        raise(ErrChildNotInParent, "index node " + std::to_string(self) + " damaged: " + what);
    };
    // The size test comes first so that the header reads below stay inside the record.
    if (record_.size() < EntriesOffset + 4 || getU16(record_, 0) != Magic)
        damaged("not a node record");
    const std::uint16_t mark = getU16(record_, 2);
    if (mark != LeafMark && mark != 0)
        damaged("leaf mark " + std::to_string(mark));
    // Leaf and internal nodes of one index may have different key lengths, so the mark must be
    // known to be valid before it selects the expected one.
    const int expectedKey = mark == LeafMark ? leafKeyLength : internalKeyLength;
    if (keyLength() != expectedKey)
        damaged("key length " + std::to_string(keyLength()));
    const int cap = capacity();
    if (cap < 3 || EntriesOffset + static_cast<std::size_t>(cap) * entrySize() > record_.size())
        damaged("capacity " + std::to_string(cap));
    // An empty node is refused here, so a node from make, whose count is 0, needs entries before
    // its record can pass this constructor.
    if (count() < 1 || count() > cap)
        damaged("entry count " + std::to_string(count()));
}

IndexNode IndexNode::make(int recordLength, bool leaf, int keyType, int keyLength) {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(recordLength), 0);
    putU16(record, 0, Magic);
    putU16(record, 2, leaf ? LeafMark : 0);
    // Whole entries only: 500 bytes after the header with a 16-byte key give 500 / 20 = 25
    // entries, and a remainder stays unused.
    putU16(record, 4, static_cast<std::uint16_t>((recordLength - EntriesOffset) / (keyLength + 4)));
    putU16(record, 6, static_cast<std::uint16_t>(keyType));
    putU16(record, 8, static_cast<std::uint16_t>(keyLength));
    // Skips the checks, which would reject the zero count. The handle is 0, and so are both
    // neighbour links, from the zero-filled record.
    return IndexNode(0, std::move(record), Unchecked{});
}

bool IndexNode::leaf() const {
    return getU16(record_, 2) == LeafMark;
}
int IndexNode::capacity() const {
    return getU16(record_, 4);
}
int IndexNode::keyLength() const {
    return getU16(record_, 8);
}
int IndexNode::count() const {
    return getU16(record_, 12);
}
RecordHandle IndexNode::previous() const {
    return getI32(record_, 14);
}
RecordHandle IndexNode::next() const {
    return getI32(record_, 18);
}
void IndexNode::setPrevious(RecordHandle h) {
    putI32(record_, 14, h);
}
void IndexNode::setNext(RecordHandle h) {
    putI32(record_, 18, h);
}
void IndexNode::setCount(int n) {
    putU16(record_, 12, static_cast<std::uint16_t>(n));
}

// Returns a view into the record, so a later change to that entry shows through it. With 20-byte
// entries, entry 3 starts 40 bytes after EntriesOffset.
std::span<const std::uint8_t> IndexNode::entry(int i) const {
    if (i < 1 || i > count())
        raise(ErrChildNotInParent, "entry " + std::to_string(i) + " outside node " + std::to_string(self_));
    return subBlock(std::span<const std::uint8_t>(record_),
                    EntriesOffset + static_cast<std::size_t>(i - 1) * entrySize(),
                    static_cast<std::size_t>(entrySize()));
}

RecordHandle IndexNode::handle(int i) const {
    return getI32(entry(i), static_cast<std::size_t>(keyLength()));
}

void IndexNode::setHandle(int i, RecordHandle h) {
    entry(i); // range check
    putI32(record_, EntriesOffset + static_cast<std::size_t>(i - 1) * entrySize() + keyLength(), h);
}

std::vector<std::vector<std::uint8_t>> IndexNode::entries() const {
    std::vector<std::vector<std::uint8_t>> out;
    for (int i = 1; i <= count(); ++i) {
        auto e = entry(i);
        out.emplace_back(e.begin(), e.end());
    }
    return out;
}

// Checked against the record's size, not the count, so that setEntries can fill places beyond the
// present count. Input shorter than an entry is refused; extra bytes are ignored.
void IndexNode::setEntry(int i, std::span<const std::uint8_t> bytes) {
    auto target = subBlock(std::span<std::uint8_t>(record_),
                           EntriesOffset + static_cast<std::size_t>(i - 1) * entrySize(),
                           static_cast<std::size_t>(entrySize()));
    checkField(bytes.size(), 0, target.size());
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(target.size()), target.begin());
}

void IndexNode::setEntries(const std::vector<std::vector<std::uint8_t>>& entries) {
    if (static_cast<int>(entries.size()) > capacity())
        raise(ErrChildNotInParent, "node " + std::to_string(self_) + " overfilled");
    for (std::size_t i = 0; i < entries.size(); ++i)
        setEntry(static_cast<int>(i) + 1, entries[i]);
    // Set last, so a refused entry leaves the old count. After shrinking, the old bytes past the
    // new count remain in the record, but entry() no longer reaches them.
    setCount(static_cast<int>(entries.size()));
}

} // namespace pelta::store
