/*
 * Keeps sorted keys with their record handles in a B+ tree whose nodes are records of a store
 * file, and lets cursors seek, step, insert and delete. A descent from the root notes the visited
 * nodes in the index's path; splits and merges climb that path to fix parents, so a change must
 * directly follow a seek for its key. The last leaf ends with a reserved high key that marks the
 * end for cursors. Cursors on one index share its root, entry count and change counter, and a
 * cursor that sees a new counter value finds its buffered entry again from the root.
 */
#include "converter/store/storeindex.h"

#include "converter/store/bytes.h"
#include "converter/store/indexnode.h"
#include "converter/store/pagecache.h"
#include "converter/store/storecursor.h"
#include "converter/store/storeerror.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <set>

namespace pelta::store {

namespace {

constexpr std::uint16_t DescriptorMagic = 0x8003;
constexpr std::uint16_t DuplicatesFlag = 0x8000;
constexpr int DescriptorLength = 40;
constexpr int DescriptorLengthDuplicates = 44;
constexpr int MaxKeyLength = 504;
constexpr int DefaultKeyLength = 15;
// Bounds walks along the next links, so that a circular chain in a damaged file ends in an error
// and not in an endless loop.
constexpr int MaxHops = 65536;

[[noreturn]] void damagedIndex(const StoreIndex& ix, const std::string& what) {
    raise(ErrChildNotInParent,
          "index " + std::to_string(ix.descriptor) + " of " + ix.file->path + ": " + what);
}

// Compares one key part of two entries and returns -1, 0 or 1. Both blocks must reach at least to
// the part's offset plus its length.
int comparePart(const StoreIndex::KeyPart& part, std::span<const std::uint8_t> a,
                std::span<const std::uint8_t> b) {
    const auto x = subBlock(a, static_cast<std::size_t>(part.offset), static_cast<std::size_t>(part.length));
    const auto y = subBlock(b, static_cast<std::size_t>(part.offset), static_cast<std::size_t>(part.length));
    switch (part.type) {
    case KeyText:
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i] != y[i])
                return x[i] < y[i] ? -1 : 1;
            // Both bytes are equal here, so a zero ends both texts. Whatever follows the
            // terminator takes no part in the order: "ab", 0, 7 equals "ab", 0, 9.
            if (x[i] == 0)
                return 0;
        }
        return 0;
    case KeyUnsigned16: {
        const std::uint16_t u = getU16(x, 0), v = getU16(y, 0);
        return u < v ? -1 : u > v ? 1 : 0;
    }
    case KeySigned32: {
        const std::int32_t u = getI32(x, 0), v = getI32(y, 0);
        return u < v ? -1 : u > v ? 1 : 0;
    }
    default: {
        const int r = std::memcmp(x.data(), y.data(), x.size());
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    }
}

// Compares part by part, and the first difference decides. With duplicates the second part lies at
// offset keyLength, which in a leaf entry is the record handle itself, so equal keys are ordered
// by handle. Without duplicates the handle is ignored, and two entries with the same key count as
// equal.
int compareKeys(const StoreIndex& ix, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    for (const StoreIndex::KeyPart& part : ix.parts)
        if (const int r = comparePart(part, a, b))
            return r;
    return 0;
}

// The high key: all 0xFF bytes, the largest value for a signed 32-bit part.
std::vector<std::uint8_t> sentinelKey(const StoreIndex& ix, bool internal) {
    std::vector<std::uint8_t> key(static_cast<std::size_t>(internal ? ix.internalKeyLength() : ix.keyLength),
                                  0xFF);
    // Four 0xFF bytes would read as -1 in a signed key and sort below zero, so the largest
    // positive value is written over them.
    if (ix.keyType == KeySigned32)
        putI32(key, 0, INT_MAX);
    // The handle part of an internal high key is signed as well. INT_MAX puts it at or above any
    // handle in the leaves below.
    if (internal && ix.duplicates)
        putI32(key, static_cast<std::size_t>(ix.keyLength), INT_MAX);
    return key;
}

// In a leaf the high key carries handle 0, unlike the INT_MAX of internal nodes. TreeChecker tests
// for that zero.
std::vector<std::uint8_t> leafSentinel(const StoreIndex& ix) {
    std::vector<std::uint8_t> entry = sentinelKey(ix, false);
    entry.resize(entry.size() + 4, 0);
    return entry;
}

// Builds a block laid out like a leaf entry, so it can be compared with leaf and internal entries
// alike. A short key is padded with zero bytes and a long one is cut at keyLength.
std::vector<std::uint8_t> searchKey(const StoreIndex& ix, std::span<const std::uint8_t> key,
                                    RecordHandle handle) {
    std::vector<std::uint8_t> s(static_cast<std::size_t>(ix.keyLength) + 4, 0);
    std::copy_n(key.begin(), std::min<std::size_t>(key.size(), static_cast<std::size_t>(ix.keyLength)),
                s.begin());
    putI32(s, static_cast<std::size_t>(ix.keyLength), handle);
    return s;
}

// Reads a node and refuses handle 0 and any record whose size differs from nodeLength, which
// readDescriptor takes from the root record. The later offset arithmetic relies on this common
// length.
IndexNode loadNode(StoreIndex& ix, RecordHandle h) {
    if (h == 0)
        damagedIndex(ix, "a node refers to handle 0");
    auto record = storeReadRecord(ix.file, h);
    if (!record || static_cast<int>(record->size()) != ix.nodeLength)
        damagedIndex(ix, "node " + std::to_string(h) + " has a wrong length");
    return IndexNode(h, std::move(*record), ix.keyLength, ix.internalKeyLength());
}

// For callers that follow level links or a remembered handle, where an internal node would have a
// different entry layout.
IndexNode loadLeaf(StoreIndex& ix, RecordHandle h) {
    IndexNode node = loadNode(ix, h);
    if (!node.leaf())
        damagedIndex(ix, "node " + std::to_string(h) + " is not a leaf");
    return node;
}

void saveNode(StoreIndex& ix, const IndexNode& node) {
    storeWriteRecord(ix.file, node.self(), node.record().data(), static_cast<int>(node.record().size()));
}

// First entry not less than `search`, 1-based; count + 1 when every entry is smaller.
int lowerBound(const StoreIndex& ix, const IndexNode& node, std::span<const std::uint8_t> search) {
    // The answer stays within lo..hi, and hi starts one past the end so that "none" can be
    // returned. For keys 10, 20, 30 and search 20, mid 2 gives hi = 2, then mid 1 gives lo = 2.
    // For search 35, lo moves to 3 and then to 4, which is count + 1.
    int lo = 1, hi = node.count() + 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (compareKeys(ix, node.entry(mid), search) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Goes from the root to the leaf that should hold `search` and returns that leaf with the lower
// bound in it, which may be count + 1. As a side effect ix.path is rebuilt, root first and leaf
// last; insertEntry and rebalance read it.
std::pair<IndexNode, int> descend(StoreIndex& ix, std::span<const std::uint8_t> search) {
    if (ix.root == 0)
        raise(ErrNoRoot,
              "index " + std::to_string(ix.descriptor) + " of " + ix.file->path + " has no root node");
    ix.path.clear();
    RecordHandle h = ix.root;
    for (;;) {
        // Also stops a descent through child handles that lead back to an upper node.
        if (static_cast<int>(ix.path.size()) >= StoreIndex::MaxDepth)
            damagedIndex(ix, "deeper than 14 levels");
        IndexNode node = loadNode(ix, h);
        ix.path.push_back(h);
        int p = lowerBound(ix, node, search);
        if (node.leaf())
            return {std::move(node), p};
        // A search above the last key of an internal node still has to go somewhere, so it follows
        // the last child.
        p = std::min(p, node.count());
        h = node.handle(p);
    }
}

// Copies the entry into the cursor, so the position can be found again by value after the node has
// changed. The flags onEntry and valid are left to the caller.
void setEntry(StoreCursor& c, const IndexNode& node, int p) {
    auto e = node.entry(p);
    c.entry.assign(e.begin(), e.end());
    c.node = node.self();
}

// Places the cursor on the first entry not less than `search` and returns 0 for a match, else -1.
// With keyOnly the handle is left out of the match, so an entry with the wanted key and any handle
// counts as found.
int seekEntry(StoreCursor& c, std::span<const std::uint8_t> search, bool keyOnly) {
    StoreIndex& ix = *c.index;
    auto [node, p] = descend(ix, search);
    if (p > node.count()) {
        // A lower bound past the end means the next greater entry is the first one of the
        // following leaf. ix.path still ends at the leaf where the descent stopped.
        if (node.next() != 0) {
            node = loadLeaf(ix, node.next());
            p = 1;
        } else {
            p = node.count();
        }
    }
    setEntry(c, node, p);
    const bool exact = keyOnly ? comparePart(ix.parts[0], node.entry(p), search) == 0
                               : compareKeys(ix, node.entry(p), search) == 0;
    // The last entry of the last leaf is the high key, so the cursor is at the end and holds no
    // valid entry.
    if (p == node.count() && node.next() == 0) {
        c.onEntry = true;
        c.valid = false;
    } else {
        // onEntry stays false even after a match, so a following forward step delivers the found
        // entry itself and not the one after it.
        c.onEntry = false;
        c.valid = exact;
    }
    c.seenChanges = ix.changes;
    return exact ? 0 : -1;
}

// Walks from the root down the leftmost (or rightmost) edge and leaves the
// cursor's path and entry on the first (or last) leaf entry.
void descendToEdge(StoreCursor& c, bool rightmost) {
    StoreIndex& ix = *c.index;
    if (ix.root == 0)
        raise(ErrNoRoot, "index " + std::to_string(ix.descriptor) + " has no root node");
    ix.path.clear();
    RecordHandle h = ix.root;
    for (;;) {
        if (static_cast<int>(ix.path.size()) >= StoreIndex::MaxDepth)
            damagedIndex(ix, "deeper than 14 levels");
        IndexNode node = loadNode(ix, h);
        ix.path.push_back(h);
        const int edge = rightmost ? node.count() : 1;
        if (node.leaf()) {
            setEntry(c, node, edge);
            break;
        }
        h = node.handle(edge);
    }
    c.seenChanges = ix.changes;
}

// Leaves the cursor in front of the first entry: the next forward step returns that entry. In an
// empty index the entry is the high key.
void first(StoreCursor& c) {
    descendToEdge(c, false);
    c.onEntry = c.valid = false;
}

// Leaves the cursor on the high key, so a backward step returns the greatest real entry.
void last(StoreCursor& c) {
    descendToEdge(c, true);
    c.onEntry = true;
    c.valid = false;
}

// The place of a cursor's buffered entry in the tree: the leaf, the 1-based lower bound in it, and
// whether the entry there still equals the buffered one.
struct Position {
    IndexNode node;
    int p;
    bool exact;
};

// Finds the buffered entry again: from the current leaf while the tree is
// unchanged, from the root after a change.
Position refresh(StoreCursor& c) {
    StoreIndex& ix = *c.index;
    // The leaf handle in c.node can be used only while the change counter is unmoved, since a
    // split may have shifted the entry to another node and a merge may have freed the leaf.
    std::pair<IndexNode, int> found = c.seenChanges != ix.changes
                                          ? descend(ix, c.entry)
                                          : std::pair<IndexNode, int>{loadLeaf(ix, c.node), 0};
    IndexNode node = std::move(found.first);
    int p = c.seenChanges != ix.changes ? found.second : lowerBound(ix, node, c.entry);
    int hops = 0;
    // The buffered entry may lie past the end of this leaf, for example when it was the last one
    // and has been deleted. Its successor then stands in a following leaf.
    while (p > node.count() && node.next() != 0) {
        if (++hops > MaxHops)
            damagedIndex(ix, "level links run in a circle");
        node = loadLeaf(ix, node.next());
        p = lowerBound(ix, node, c.entry);
    }
    c.seenChanges = ix.changes;
    // The cursor has come to the high key. Clearing onEntry keeps stepNext from counting past it.
    if (node.next() == 0 && p >= node.count()) {
        p = node.count();
        c.onEntry = false;
    }
    const bool exact = compareKeys(ix, node.entry(p), c.entry) == 0;
    // The buffered entry is gone and p names its successor, which has not been delivered yet. If
    // 20 was deleted from 10, 20, 30, p is 2 and means 30; with onEntry still set, stepNext would
    // skip it.
    if (!exact)
        c.onEntry = false;
    c.node = node.self();
    return Position{std::move(node), p, exact};
}

// Moves to the next entry and returns 0, or -1 at the high key. A cursor that was never positioned
// starts at the first entry.
int stepNext(StoreCursor& c) {
    if (c.node == 0)
        first(c);
    for (int hops = 0; hops < MaxHops; ++hops) {
        Position pos = refresh(c);
        // onEntry tells whether the entry was already delivered. Among 10, 20, 30, a cursor that
        // has returned 20 goes on to position 3, while one that has just sought 20 stays at
        // position 2 and returns 20.
        int p = pos.p + (c.onEntry ? 1 : 0);
        p = std::max(p, 1);
        // Crossing into the next leaf buffers its first entry as not yet delivered and goes round
        // again, so the end test below is made on the new leaf.
        if (p > pos.node.count() && pos.node.next() != 0) {
            IndexNode next = loadLeaf(*c.index, pos.node.next());
            setEntry(c, next, 1);
            c.onEntry = false;
            continue;
        }
        int result;
        // Once p is within the leaf, a position is a real entry unless it is the last one of the
        // last leaf.
        if (p < pos.node.count() || pos.node.next() != 0) {
            c.valid = true;
            result = 0;
        } else {
            p = pos.node.count();
            c.valid = false;
            result = -1;
        }
        c.onEntry = true;
        setEntry(c, pos.node, p);
        return result;
    }
    damagedIndex(*c.index, "level links run in a circle");
}

// Moves to the previous entry and returns 0, or -1 in front of the first one. A cursor that was
// never positioned starts from the end.
int stepPrevious(StoreCursor& c) {
    if (c.node == 0)
        last(c);
    Position pos = refresh(c);
    int p = pos.p;
    // The one case without a step back is an exact seek hit that has not been delivered yet. After
    // an inexact seek p already names a greater entry, so the one before it is wanted.
    if (c.onEntry || !c.valid || !pos.exact)
        --p;
    if (p > 0) {
        c.onEntry = c.valid = true;
        setEntry(c, pos.node, p);
        return 0;
    }
    if (pos.node.previous() != 0) {
        IndexNode previous = loadLeaf(*c.index, pos.node.previous());
        c.onEntry = c.valid = true;
        setEntry(c, previous, previous.count());
        return 0;
    }
    // Nothing lies before this entry. It stays buffered with onEntry cleared, so a following
    // forward step returns it.
    c.onEntry = c.valid = false;
    setEntry(c, pos.node, 1);
    return -1;
}

// Hands out the buffered leaf entry: the handle stands right behind the key. A key buffer shorter
// than keyLength receives just the leading bytes, and an empty one receives nothing.
void output(const StoreCursor& c, RecordHandle* handle, std::span<std::uint8_t> key) {
    const int k = c.index->keyLength;
    if (handle)
        *handle = getI32(c.entry, static_cast<std::size_t>(k));
    if (!key.empty())
        std::copy_n(c.entry.begin(), std::min<std::size_t>(key.size(), static_cast<std::size_t>(k)),
                    key.begin());
}

// ---- descriptors ----

void writeDescriptorState(StoreIndex& ix) {
    // The record is read first and patched at two offsets, root at 2 and entry count at 6, so its
    // other fields survive. Updating the stored copies afterwards marks the state as written.
    auto record = storeReadRecord(ix.file, ix.descriptor);
    if (!record)
        raise(ErrNoRoot, "index descriptor missing in " + ix.file->path);
    putI32(*record, 2, ix.root);
    putI32(*record, 6, ix.entries);
    storeWriteRecord(ix.file, ix.descriptor, record->data(), static_cast<int>(record->size()));
    ix.storedRoot = ix.root;
    ix.storedEntries = ix.entries;
}

// Used when the root moves in the middle of a change. The entry count is left out, so
// storedEntries may still differ and the count is written later.
void writeDescriptorRoot(StoreIndex& ix) {
    auto record = storeReadRecord(ix.file, ix.descriptor);
    if (!record)
        raise(ErrNoRoot, "index descriptor missing in " + ix.file->path);
    putI32(*record, 2, ix.root);
    storeWriteRecord(ix.file, ix.descriptor, record->data(), static_cast<int>(record->size()));
    ix.storedRoot = ix.root;
}

// Reads a descriptor into `ix` (its file and handle already set).
void readDescriptor(StoreIndex& ix) {
    auto record = storeReadRecord(ix.file, ix.descriptor);
    if (!record)
        raise(ErrNoRoot, "no index descriptor at handle 0 of " + ix.file->path);
    const std::vector<std::uint8_t>& d = *record;
    auto bad = [&](const std::string& what) {
        raise(ErrNoRoot, "record " + std::to_string(ix.descriptor) + " of " + ix.file->path +
                             " is not an index descriptor: " + what);
    };
    // The size test comes first because the fields read below reach up to offset 37.
    if (d.size() < DescriptorLength || getU16(d, 0) != DescriptorMagic)
        bad("magic");
    const std::uint16_t flags = getU16(d, 20);
    ix.duplicates = (flags & DuplicatesFlag) != 0;
    const int parts = getU16(d, 32);
    ix.keyType = getU16(d, 34);
    ix.keyLength = getU16(d, 36);
    if (ix.keyType < KeyText || ix.keyType > KeyBytes)
        raise(ErrKeyType, "key type " + std::to_string(ix.keyType) + " in index " +
                              std::to_string(ix.descriptor) + " of " + ix.file->path);
    // Numeric keys have a fixed length, 2 or 4 bytes; -1 means that only the general range from 1
    // to MaxKeyLength applies.
    const int expected = ix.keyType == KeyUnsigned16 ? 2 : ix.keyType == KeySigned32 ? 4 : -1;
    if ((expected > 0 && ix.keyLength != expected) || ix.keyLength < 1 || ix.keyLength > MaxKeyLength)
        bad("key length " + std::to_string(ix.keyLength));
    if (parts != (ix.duplicates ? 2 : 1))
        bad("key parts " + std::to_string(parts));
    // The second part occupies offsets 38 to 41 and so goes beyond the 40 bytes of the shorter
    // descriptor. The size must be tested before those offsets are read.
    if (ix.duplicates &&
        (d.size() < DescriptorLengthDuplicates || getU16(d, 38) != KeySigned32 || getU16(d, 40) != 4))
        bad("second key part");
    ix.root = ix.storedRoot = getI32(d, 2);
    ix.entries = ix.storedEntries = getI32(d, 6);
    if (ix.entries < 0)
        bad("entry count " + std::to_string(ix.entries));
    // The part list drives compareKeys. The key starts at offset 0, and with duplicates the handle
    // follows it at keyLength.
    ix.parts = {{ix.keyType, ix.keyLength, 0}};
    if (ix.duplicates)
        ix.parts.push_back({KeySigned32, 4, ix.keyLength});
    if (ix.root != 0) {
        auto root = storeReadRecord(ix.file, ix.root);
        ix.nodeLength = static_cast<int>(root->size());
    }
}

// ---- checking ----

class TreeChecker {
public:
    // A strict check also compares the entry count and demands that the last key of an internal
    // node equals its parent's key.
    TreeChecker(StoreIndex& ix, bool strict) : ix_(ix), strict_(strict) {}

    IndexShape run() {
        if (ix_.root == 0)
            raise(ErrNoRoot,
                  "index " + std::to_string(ix_.descriptor) + " of " + ix_.file->path + " has no root node");
        walk(ix_.root, 0, nullptr, nullptr, true);
        // The walk goes from left to right, so each level's list is in key order and neighbours in
        // the list must be neighbours in the links, with 0 at both ends.
        for (const auto& level : levels_) {
            for (std::size_t i = 0; i < level.size(); ++i) {
                const RecordHandle expectPrevious = i == 0 ? 0 : level[i - 1].self;
                const RecordHandle expectNext = i + 1 == level.size() ? 0 : level[i + 1].self;
                if (level[i].previous != expectPrevious || level[i].next != expectNext)
                    damagedIndex(ix_, "level links of node " + std::to_string(level[i].self) + " damaged");
            }
        }
        if (strict_ && shape_.entries != ix_.entries)
            damagedIndex(ix_, "entry count " + std::to_string(ix_.entries) + ", tree holds " +
                                  std::to_string(shape_.entries));
        shape_.depth = leafDepth_ + 1;
        return shape_;
    }

private:
    struct Link {
        RecordHandle self, previous, next;
    };

    // Checks the subtree under h. Its keys must be greater than `lower` and not greater than
    // `upper`; a null pointer means no bound on that side. `rightmost` is true along the right
    // edge, where nodes must end with the high key.
    void walk(RecordHandle h, int depth, const std::vector<std::uint8_t>* lower,
              const std::vector<std::uint8_t>* upper, bool rightmost) {
        if (depth >= StoreIndex::MaxDepth)
            damagedIndex(ix_, "deeper than 14 levels");
        // A node seen before means a circle or a child shared by two parents. Without this test
        // entries would be counted twice.
        if (!seen_.insert(h).second)
            damagedIndex(ix_, "node " + std::to_string(h) + " reached twice");
        IndexNode node = loadNode(ix_, h);
        ++shape_.nodes;
        if (static_cast<int>(levels_.size()) <= depth)
            levels_.resize(static_cast<std::size_t>(depth) + 1);
        levels_[static_cast<std::size_t>(depth)].push_back({h, node.previous(), node.next()});
        const int n = node.count();
        for (int i = 2; i <= n; ++i)
            if (compareKeys(ix_, node.entry(i - 1), node.entry(i)) >= 0)
                damagedIndex(ix_, "keys of node " + std::to_string(h) + " out of order");
        if (lower && compareKeys(ix_, node.entry(1), *lower) <= 0)
            damagedIndex(ix_, "node " + std::to_string(h) + " holds a key below its range");
        if (upper) {
            const int r = compareKeys(ix_, node.entry(n), *upper);
            // A leaf may end below its parent's key: after 20 is deleted from a leaf with 12, 18,
            // 20, the parent may still say 20.
            if (r > 0 || (strict_ && !node.leaf() && r != 0))
                damagedIndex(ix_, "node " + std::to_string(h) + " does not match its parent's key");
        }
        if (rightmost) {
            const std::vector<std::uint8_t> high = sentinelKey(ix_, !node.leaf());
            // Only the first part is compared, because with duplicates the handle part of the high
            // key is 0 in a leaf and INT_MAX in an internal node.
            if (comparePart(ix_.parts[0], node.entry(n), high) != 0 || (node.leaf() && node.handle(n) != 0))
                damagedIndex(ix_, "node " + std::to_string(h) + " lacks the high key");
        }
        if (node.leaf()) {
            if (leafDepth_ < 0)
                leafDepth_ = depth;
            else if (leafDepth_ != depth)
                damagedIndex(ix_, "leaves on different levels");
            // The high key in the last leaf is not a user entry.
            shape_.entries += n - (rightmost ? 1 : 0);
            return;
        }
        const int ik = ix_.internalKeyLength();
        std::vector<std::uint8_t> previousKey;
        for (int i = 1; i <= n; ++i) {
            auto e = node.entry(i);
            std::vector<std::uint8_t> key(e.begin(), e.begin() + ik);
            // Child i covers the range above key i - 1 up to and including key i. The first child
            // has no key before it and inherits the lower bound.
            walk(node.handle(i), depth + 1, i == 1 ? lower : &previousKey, &key, rightmost && i == n);
            previousKey = std::move(key);
        }
    }

    StoreIndex& ix_;
    bool strict_;
    std::set<RecordHandle> seen_;
    std::vector<std::vector<Link>> levels_;
    int leafDepth_ = -1;
    IndexShape shape_;
};

// ---- changes ----

void registerUndo(StoreIndex* ix, StoreCursor* c) {
    // Must run before the seek of an insert or delete, so that the saved values are the cursor's
    // and the index's state before the operation.
    PageCache& cache = detail::cache();
    if (!cache.journalActive())
        return;
    cache.addUndo([ix, root = ix->root, entries = ix->entries, storedRoot = ix->storedRoot,
                   storedEntries = ix->storedEntries, c, node = c->node, entry = c->entry,
                   onEntry = c->onEntry, valid = c->valid] {
        // The index or cursor may have been closed before the undo runs, so each one is tested
        // before it is touched.
        if (isLiveObject(ix)) {
            ix->root = root;
            ix->entries = entries;
            ix->storedRoot = storedRoot;
            ix->storedEntries = storedEntries;
            // Raising the counter instead of restoring it makes cursors that remember node handles
            // from the undone change search again from the root.
            ++ix->changes;
        }
        if (isLiveObject(c)) {
            c->node = node;
            c->entry = entry;
            c->onEntry = onEntry;
            c->valid = valid;
        }
    });
}

// The greatest key of the node without the trailing child handle. For a leaf with duplicates it
// includes the record handle, so two equal keys can be told apart in the parent.
std::vector<std::uint8_t> separatorOf(const StoreIndex& ix, const IndexNode& node) {
    auto e = node.entry(node.count());
    return std::vector<std::uint8_t>(e.begin(), e.begin() + ix.internalKeyLength());
}

// Puts `entry` at position p of the node at `level` of the path. In an internal
// node the new key keeps the child that was at p and the entry after it gets
// `newChild`. A full node is split and its separator goes to the parent.
void insertEntry(StoreIndex& ix, int level, IndexNode node, int p, const std::vector<std::uint8_t>& entry,
                 RecordHandle newChild) {
    auto list = node.entries();
    if (p < 1 || p > static_cast<int>(list.size()) + 1)
        damagedIndex(ix, "insert position outside node " + std::to_string(node.self()));
    if (node.leaf()) {
        list.insert(list.begin() + (p - 1), entry);
    } else {
        if (p > static_cast<int>(list.size()))
            damagedIndex(ix, "separator beyond the last key of node " + std::to_string(node.self()));
        const int ik = node.keyLength();
        std::vector<std::uint8_t> e(entry.begin(), entry.begin() + ik);
        e.resize(static_cast<std::size_t>(ik) + 4);
        putI32(e, static_cast<std::size_t>(ik),
               getI32(list[static_cast<std::size_t>(p - 1)], static_cast<std::size_t>(ik)));
        // If child A under key 30 was split at 20 into A and C, (30 to A, 90 to B) becomes (20 to
        // A, 30 to C, 90 to B). The old key 30 stays as the upper bound of the new right half.
        list.insert(list.begin() + (p - 1), e);
        putI32(list[static_cast<std::size_t>(p)], static_cast<std::size_t>(ik), newChild);
    }
    if (static_cast<int>(list.size()) <= node.capacity()) {
        node.setEntries(list);
        saveNode(ix, node);
        return;
    }

    // A full root has no parent to take the separator. A new root is made first, with the high key
    // as its one entry and the old root as its child, and the split then goes on as for any other
    // node.
    if (level == 0) {
        if (static_cast<int>(ix.path.size()) >= StoreIndex::MaxDepth)
            damagedIndex(ix, "would grow beyond 14 levels");
        IndexNode root = IndexNode::make(ix.nodeLength, false, ix.keyType, ix.internalKeyLength());
        std::vector<std::uint8_t> high = sentinelKey(ix, true);
        high.resize(high.size() + 4);
        putI32(high, static_cast<std::size_t>(ix.internalKeyLength()), node.self());
        root.setEntries({high});
        const RecordHandle rootHandle =
            storeAddRecord(ix.file, root.record().data(), static_cast<int>(root.record().size()));
        // The descriptor is pointed at the new root before the old one is split. At this moment
        // the tree is one level deeper but holds the same entries.
        ix.root = rootHandle;
        writeDescriptorRoot(ix);
        ix.file->flags |= StoreFile::CommitPending;
        detail::flushFile(*ix.file);
        // The path has grown at the front, so the node being split is now at level 1 and its
        // parent at level 0.
        ix.path.insert(ix.path.begin(), rootHandle);
        level = 1;
    }

    // The count is taken before the new entry. For a full node of 10, m is 6 and the list holds
    // 11: at p = 3 the node takes 7 and the copy 4, at p = 9 they take 6 and 5.
    const int count = node.count();
    const int m = count / 2 + 1;
    const int oldTake = m + (p <= m ? 1 : 0);
    // The node keeps its handle and becomes the left half, so links from its left neighbour and
    // the parent's reference stay right. The copy gets a new record and becomes the right half.
    IndexNode copy = node;
    copy.setSelf(storeAddRecord(ix.file, node.record().data(), static_cast<int>(node.record().size())));
    node.setEntries({list.begin(), list.begin() + oldTake});
    copy.setEntries({list.begin() + oldTake, list.end()});
    copy.setPrevious(node.self());
    copy.setNext(node.next());
    node.setNext(copy.self());
    // The old right neighbour still names the node as its previous one and has to point to the
    // copy.
    if (copy.next() != 0) {
        IndexNode after = loadNode(ix, copy.next());
        after.setPrevious(copy.self());
        saveNode(ix, after);
    }
    saveNode(ix, node);
    saveNode(ix, copy);

    const std::vector<std::uint8_t> separator = separatorOf(ix, node);
    IndexNode parent = loadNode(ix, ix.path[static_cast<std::size_t>(level - 1)]);
    // The parent's first key not below the separator is the upper bound of the old node, so its
    // child must be that node. Anything else means that path and tree disagree.
    const int pp = lowerBound(ix, parent, separator);
    if (pp > parent.count() || parent.handle(pp) != node.self())
        raise(ErrChildNotInParent, "node " + std::to_string(node.self()) +
                                       " is not referenced by its parent " + std::to_string(parent.self()) +
                                       " in " + ix.file->path);
    if (compareKeys(ix, parent.entry(pp), separator) == 0)
        damagedIndex(ix, "parent " + std::to_string(parent.self()) + " already holds the separator");
    // The parent may be full too, in which case the split repeats one level up.
    insertEntry(ix, level - 1, std::move(parent), pp, separator, copy.self());
}

// Joins or balances an underfull node with a neighbour under the same parent.
void rebalance(StoreIndex& ix, int level, IndexNode node, const std::vector<std::uint8_t>& search) {
    // The root has no neighbours and may hold few entries; storeDeleteKey shrinks the tree when
    // the root has a single child.
    if (level == 0)
        return;
    const int capacity = node.capacity();
    if (node.count() >= capacity / 2)
        return;
    IndexNode parent = loadNode(ix, ix.path[static_cast<std::size_t>(level - 1)]);
    // The parent's entry is looked up with the deleted key, since the node's own last key may just
    // have been removed and the node may even be empty.
    const int pp = std::min(lowerBound(ix, parent, search), parent.count());
    if (parent.handle(pp) != node.self())
        raise(ErrChildNotInParent, "node " + std::to_string(node.self()) +
                                       " is not referenced by its parent " + std::to_string(parent.self()) +
                                       " in " + ix.file->path);
    if (parent.count() < 2)
        return;
    // The left neighbour is preferred; the first child under a parent uses its right one. pl is
    // the 1-based parent position of whichever node is on the left.
    const bool nodeIsRight = pp > 1;
    const int pl = nodeIsRight ? pp - 1 : pp;
    IndexNode left = nodeIsRight ? loadNode(ix, parent.handle(pp - 1)) : node;
    IndexNode right = nodeIsRight ? node : loadNode(ix, parent.handle(pp + 1));
    if (left.next() != right.self() || right.previous() != left.self() || left.leaf() != right.leaf())
        damagedIndex(ix, "level links of nodes " + std::to_string(left.self()) + " and " +
                             std::to_string(right.self()) + " damaged");
    auto all = left.entries();
    const auto rightEntries = right.entries();
    all.insert(all.end(), rightEntries.begin(), rightEntries.end());
    const int ik = ix.internalKeyLength();
    auto parentEntries = parent.entries();

    // The joined node must keep at least one place free, so the next insert into it does not split
    // it at once.
    if (static_cast<int>(all.size()) < capacity) {
        left.setEntries(all);
        left.setNext(right.next());
        if (right.next() != 0) {
            IndexNode after = loadNode(ix, right.next());
            after.setPrevious(left.self());
            saveNode(ix, after);
        }
        saveNode(ix, left);
        detail::freeRecordChecked(*ix.file, right.self());
        // The left node's entry goes and the right node's entry, now at the same index, takes over
        // the left handle. (20 to A, 30 to B) becomes (30 to A), and 30 remains the upper bound of
        // the joined range.
        parentEntries.erase(parentEntries.begin() + (pl - 1));
        putI32(parentEntries[static_cast<std::size_t>(pl - 1)], static_cast<std::size_t>(ik), left.self());
        parent.setEntries(parentEntries);
        saveNode(ix, parent);
        // The parent has lost an entry and may now be underfull itself.
        rebalance(ix, level - 1, std::move(parent), search);
        return;
    }
    const int total = static_cast<int>(all.size());
    const int half = total / 2;
    // The fuller side keeps the larger half, so fewer entries move. Counts 7 and 4 become 6 and 5;
    // counts 4 and 7 become 5 and 6.
    const int leftCount = left.count() > right.count() ? total - half : half;
    left.setEntries({all.begin(), all.begin() + leftCount});
    right.setEntries({all.begin() + leftCount, all.end()});
    saveNode(ix, left);
    saveNode(ix, right);
    std::vector<std::uint8_t> separator = separatorOf(ix, left);
    std::vector<std::uint8_t>& target = parentEntries[static_cast<std::size_t>(pl - 1)];
    // Only the key is overwritten. The left child's handle behind it stays in place.
    std::copy(separator.begin(), separator.end(), target.begin());
    parent.setEntries(parentEntries);
    saveNode(ix, parent);
}

// Checks from the cursor outwards, because each pointer is read from the object checked just
// before it.
StoreCursor* checkedCursor(StoreCursor* cursor) {
    checkTag(cursor, TagStoreCursor);
    checkTag(cursor->index, TagStoreIndex);
    checkTag(cursor->index->file, TagStoreFile);
    return cursor;
}

// Removes the cursor from its file and frees it without writing anything. The index is shared by
// reference count and goes with its last cursor, so neither pointer may be used afterwards without
// knowing that others remain.
void releaseCursor(StoreCursor* c) {
    StoreIndex* ix = c->index;
    StoreFile* f = ix->file;
    f->cursors.erase(std::remove(f->cursors.begin(), f->cursors.end(), c), f->cursors.end());
    freeObject(c);
    if (--ix->referenceCount <= 0) {
        f->indexes.erase(std::remove(f->indexes.begin(), f->indexes.end(), ix), f->indexes.end());
        freeObject(ix);
    }
}

} // namespace

// ---- public ----

RecordHandle storeCreateIndex(StoreFile* file, int nodeEntries, int duplicates, int keyType, int keyLength) {
    detail::checkWritable(file);
    if (keyType < KeyText || keyType > KeyBytes)
        raise(ErrKeyType, "key type " + std::to_string(keyType));
    int k;
    // A length of zero or less selects the default, and a longer one than allowed is cut. For
    // numeric keys the argument is ignored.
    if (keyType == KeyText || keyType == KeyBytes)
        k = keyLength <= 0 ? DefaultKeyLength : std::min(keyLength, MaxKeyLength);
    else
        k = keyType == KeyUnsigned16 ? 2 : 4;
    const int entries = std::clamp(nodeEntries, 0, StorePage::MaxData);
    // Zero or less asks for a full page. Otherwise at least 3 entries are planned, each with 8
    // bytes beside the key, enough for a record handle and a child handle. With 4-byte keys, 10
    // entries give 10 * 12 + 40 = 160 bytes before the cap.
    const int s = entries == 0 ? StorePage::MaxData : std::max(entries, 3) * (k + 8);
    const int nodeLength = std::min(s + 40, StorePage::MaxData);

    detail::Operation op(*file);
    detail::Update update(*file);
    std::vector<std::uint8_t> descriptor(duplicates ? DescriptorLengthDuplicates : DescriptorLength, 0);
    putU16(descriptor, 0, DescriptorMagic);
    putU16(descriptor, 18, 1);
    putU16(descriptor, 20, duplicates ? DuplicatesFlag : 0);
    putU16(descriptor, 32, duplicates ? 2 : 1);
    putU16(descriptor, 34, static_cast<std::uint16_t>(keyType));
    putU16(descriptor, 36, static_cast<std::uint16_t>(k));
    if (duplicates) {
        putU16(descriptor, 38, KeySigned32);
        putU16(descriptor, 40, 4);
    }
    // The descriptor is stored first with root 0, because its handle is what the caller gets; it
    // is written again once the root has a handle.
    const RecordHandle handle = storeAddRecord(file, descriptor.data(), static_cast<int>(descriptor.size()));

    StoreIndex shape;
    shape.keyType = keyType;
    shape.keyLength = k;
    shape.duplicates = duplicates != 0;
    // An empty index is a single leaf with just the high key. Seeks and steps therefore find at
    // least one entry to stand on.
    IndexNode root = IndexNode::make(nodeLength, true, keyType, k);
    root.setEntries({leafSentinel(shape)});
    const RecordHandle rootHandle = storeAddRecord(file, root.record().data(), nodeLength);
    putI32(descriptor, 2, rootHandle);
    storeWriteRecord(file, handle, descriptor.data(), static_cast<int>(descriptor.size()));
    update.finish();
    op.commit();
    // The tree was built just now, so storeOpenIndex can skip its check.
    file->checkedIndexes.insert(handle);
    return handle;
}

StoreCursor* storeOpenIndex(StoreFile* file, RecordHandle descriptor) {
    checkTag(file, TagStoreFile);
    StoreIndex* ix = nullptr;
    // Cursors on the same descriptor must share one index object, or a change through one would
    // leave root and counter stale in the other.
    for (StoreIndex* open : file->indexes)
        if (open->descriptor == descriptor)
            ix = open;
    if (!ix) {
        auto owned = std::make_unique<StoreIndex>();
        owned->descriptor = descriptor;
        owned->file = file;
        readDescriptor(*owned);
        // The full walk runs on the first open, and success is noted in the file so that later
        // opens skip it. It is not strict, so a differing entry count does not prevent opening.
        if (owned->root != 0 && !file->checkedIndexes.count(descriptor)) {
            TreeChecker(*owned, false).run();
            file->checkedIndexes.insert(descriptor);
        }
        ix = registerObject(std::move(owned));
        file->indexes.push_back(ix);
    }
    auto cursor = std::make_unique<StoreCursor>();
    cursor->index = ix;
    cursor->entry.assign(static_cast<std::size_t>(ix->keyLength) + 4, 0);
    ++ix->referenceCount;
    StoreCursor* c = registerObject(std::move(cursor));
    file->cursors.push_back(c);
    return c;
}

int storeCloseCursor(StoreCursor* cursor) {
    if (cursor == nullptr)
        return -1;
    checkedCursor(cursor);
    StoreIndex* ix = cursor->index;
    StoreFile* f = ix->file;
    // Set up before the writes, so that the cursor is released even when one of them raises an
    // error.
    const AtScopeExit release([cursor] { releaseCursor(cursor); });
    if (!f->readOnly && (ix->root != ix->storedRoot || ix->entries != ix->storedEntries)) {
        detail::Operation op(*f);
        writeDescriptorState(*ix);
        op.commit();
    }
    // Inside an update the flush is left out.
    if (!(f->flags & StoreFile::InUpdate))
        detail::flushFile(*f);
    return 0;
}

// Mode -2 seeks a key, 2 seeks the last entry with a key, -1 goes to the first entry and 1 to the
// end. Other modes return -1 and leave the cursor alone.
int storeSeek(StoreCursor* cursor, int mode, RecordHandle* handle, std::span<std::uint8_t> key) {
    StoreCursor& c = *checkedCursor(cursor);
    StoreIndex& ix = *c.index;
    switch (mode) {
    case -2: {
        // Handle 0 sorts before the positive handles, so the seek lands on the first duplicate of
        // the key. If nothing matches, the handle of the entry reached is still given out.
        const std::vector<std::uint8_t> search = searchKey(ix, key, 0);
        const int r = seekEntry(c, search, true);
        output(c, handle, {});
        return r;
    }
    case -1:
        first(c);
        output(c, handle, key);
        return 0;
    case 1:
        last(c);
        return 0;
    case 2: {
        // With INT_MAX as handle the seek lands behind the duplicates of the key, and the step
        // back reaches the last one. For handles 5, 9 and 12 under one key that is 12. Without
        // duplicates the handle does not count, the seek hits exactly and the step stays there.
        const std::vector<std::uint8_t> search = searchKey(ix, key, INT_MAX);
        seekEntry(c, search, false);
        stepPrevious(c);
        const std::vector<std::uint8_t> found = c.entry;
        // The second seek leaves the found entry undelivered, so a step in either direction starts
        // with it.
        seekEntry(c, found, false);
        output(c, handle, {});
        return comparePart(ix.parts[0], found, search) == 0 ? 0 : -1;
    }
    default:
        return -1;
    }
}

int storeStep(StoreCursor* cursor, int direction, RecordHandle* handle, std::span<std::uint8_t> key) {
    StoreCursor& c = *checkedCursor(cursor);
    int r;
    switch (direction) {
    case 1:
        r = stepNext(c);
        break;
    case -1:
        r = stepPrevious(c);
        break;
    case 0: {
        // Direction 0 reads the current entry again. It fails without touching the outputs if the
        // cursor has no valid entry or the entry has since been deleted.
        if (c.node == 0)
            return -1;
        const Position pos = refresh(c);
        if (!c.valid || !pos.exact)
            return -1;
        r = 0;
        break;
    }
    default:
        return -1;
    }
    output(c, handle, key);
    return r;
}

// Returns 0 after inserting and -1 if the entry exists or collides with the high key. Without
// duplicates an equal key under another handle also counts as existing.
int storeInsertKey(StoreCursor* cursor, RecordHandle handle, std::span<const std::uint8_t> key) {
    StoreCursor& c = *checkedCursor(cursor);
    StoreIndex& ix = *c.index;
    detail::checkWritable(ix.file);
    const std::vector<std::uint8_t> search = searchKey(ix, key, handle);
    if (ix.root == 0)
        raise(ErrNoRoot,
              "index " + std::to_string(ix.descriptor) + " of " + ix.file->path + " has no root node");
    if (compareKeys(ix, search, leafSentinel(ix)) >= 0)
        return -1; // the high key is reserved
    detail::Operation op(*ix.file);
    registerUndo(&ix, &c);
    // This seek does two jobs: it detects an existing entry and fills ix.path for insertEntry.
    if (seekEntry(c, search, false) == 0) {
        op.commit();
        return -1;
    }
    detail::Update update(*ix.file);
    // Raised before the first node changes, so other cursors stop relying on their remembered
    // leaf.
    ++ix.changes;
    const int level = static_cast<int>(ix.path.size()) - 1;
    // Taken from the path and not from the cursor: for a key behind the last entry of a leaf,
    // seekEntry has moved the cursor to the next leaf, while the entry belongs at the end of this
    // one.
    IndexNode leaf = loadLeaf(ix, ix.path.back());
    const int p = lowerBound(ix, leaf, search);
    insertEntry(ix, level, std::move(leaf), p, search, 0);
    // Changed in memory only; the descriptor gets the count when states are written or a cursor is
    // closed.
    ++ix.entries;
    update.finish();
    // A split may have moved the new entry, so it is sought again. It then counts as delivered,
    // and the next step goes to its neighbour.
    seekEntry(c, search, false);
    c.onEntry = c.valid = true;
    op.commit();
    return 0;
}

// Returns 0 after deleting and -1 if there is no such entry or it is the high key. Without
// duplicates the handle is not compared, so the key alone selects the entry.
int storeDeleteKey(StoreCursor* cursor, RecordHandle handle, std::span<const std::uint8_t> key) {
    StoreCursor& c = *checkedCursor(cursor);
    StoreIndex& ix = *c.index;
    detail::checkWritable(ix.file);
    const std::vector<std::uint8_t> search = searchKey(ix, key, handle);
    if (ix.root == 0)
        raise(ErrNoRoot,
              "index " + std::to_string(ix.descriptor) + " of " + ix.file->path + " has no root node");
    if (compareKeys(ix, search, leafSentinel(ix)) >= 0)
        return -1;
    detail::Operation op(*ix.file);
    registerUndo(&ix, &c);
    if (seekEntry(c, search, false) != 0) {
        op.commit();
        return -1;
    }
    detail::Update update(*ix.file);
    ++ix.changes;
    const int level = static_cast<int>(ix.path.size()) - 1;
    IndexNode leaf = loadLeaf(ix, ix.path.back());
    const int p = lowerBound(ix, leaf, search);
    if (p > leaf.count() || compareKeys(ix, leaf.entry(p), search) != 0)
        damagedIndex(ix, "entry vanished from leaf " + std::to_string(leaf.self()));
    auto list = leaf.entries();
    list.erase(list.begin() + (p - 1));
    leaf.setEntries(list);
    saveNode(ix, leaf);
    rebalance(ix, level, std::move(leaf), search);
    // Merges can leave an internal root with one child, which then becomes the root. The
    // descriptor is switched before the old root is freed, so it does not name a freed record.
    for (int guard = 0; guard < StoreIndex::MaxDepth; ++guard) {
        IndexNode root = loadNode(ix, ix.root);
        if (root.leaf() || root.count() != 1)
            break;
        ix.root = root.handle(1);
        writeDescriptorRoot(ix);
        detail::freeRecordChecked(*ix.file, root.self());
    }
    ix.entries = std::max(0, ix.entries - 1);
    update.finish();
    // The cursor now stands on the entry after the deleted one with both flags clear: a forward
    // step returns that entry, a backward step the one before the deleted key.
    seekEntry(c, search, false);
    c.onEntry = c.valid = false;
    op.commit();
    return 0;
}

void storeDropIndex(StoreCursor* cursor) {
    StoreCursor& c = *checkedCursor(cursor);
    StoreIndex* ix = c.index;
    StoreFile* f = ix->file;
    detail::checkWritable(f);
    detail::Operation op(*f);
    std::vector<std::uint8_t> key(static_cast<std::size_t>(ix->keyLength));
    RecordHandle handle = 0;
    storeSeek(&c, -1, nullptr, {});
    // Each delete leaves the cursor in front of the next entry, so stepping forward meets the
    // entries in turn until the high key returns -1. The handle is needed to name the right
    // duplicate.
    while (storeStep(&c, 1, &handle, key) == 0)
        if (storeDeleteKey(&c, handle, key) != 0)
            damagedIndex(*ix, "entry reported by the cursor cannot be deleted");
    const RecordHandle descriptor = ix->descriptor;
    if (ix->root != 0)
        detail::freeRecordChecked(*f, ix->root);
    detail::freeRecordChecked(*f, descriptor);
    op.commit();
    f->checkedIndexes.erase(descriptor);
    // Collected first because releaseCursor erases from f->cursors. The cursor passed in is among
    // them, so the caller must not use it again.
    std::vector<StoreCursor*> onIndex;
    for (StoreCursor* other : f->cursors)
        if (other->index == ix)
            onIndex.push_back(other);
    // Released directly and not through storeCloseCursor, which could try to write the state into
    // the descriptor record just freed.
    for (StoreCursor* other : onIndex)
        releaseCursor(other);
    detail::flushFile(*f);
}

// Uses the open index when there is one, because its root and entry count may be newer than the
// descriptor. Otherwise a temporary index is read that is neither registered nor added to the
// file.
IndexShape storeCheckIndex(StoreFile* file, RecordHandle descriptor, bool strict) {
    checkTag(file, TagStoreFile);
    for (StoreIndex* open : file->indexes)
        if (open->descriptor == descriptor)
            return TreeChecker(*open, strict).run();
    StoreIndex ix;
    ix.descriptor = descriptor;
    ix.file = file;
    readDescriptor(ix);
    return TreeChecker(ix, strict).run();
}

namespace detail {

// Brings descriptors up to date for indexes whose root or count differs from what was last
// written, each in an operation of its own.
void writeIndexStates(StoreFile& file) {
    if (file.readOnly)
        return;
    for (StoreIndex* ix : file.indexes) {
        if (ix->root != ix->storedRoot || ix->entries != ix->storedEntries) {
            Operation op(file);
            writeDescriptorState(*ix);
            op.commit();
        }
    }
}

// storeCloseCursor removes the cursor from the list, so the front is a new one each time.
// Iterating over the list would not survive those removals.
void closeCursorsOf(StoreFile& file) {
    while (!file.cursors.empty())
        storeCloseCursor(file.cursors.front());
}

} // namespace detail

} // namespace pelta::store
