#pragma once
// Key indexes of a store file: B+-trees whose nodes are records of the file
// and whose leaf entries pair a key with the handle of a data record. An
// index is described by its descriptor record; cursors walk it in key order.
//
// Descriptor (40 bytes, 44 with duplicate keys): 0 u16 magic 0x8003, 2 i32 root
// node, 6 i32 entry count, 18 u16 1, 20 u16 0x8000 with duplicates, 32 u16 key
// parts, 34 u16 key type, 36 u16 key length, with duplicates 38 u16 3, 40 u16 4.

#include "converter/store/storefile.h"
#include "converter/store/storeobject.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pelta::store {

class StoreCursor;

enum KeyType : int { KeyText = 1, KeyUnsigned16 = 2, KeySigned32 = 3, KeyBytes = 4 };

// One open index, shared by the cursors on its descriptor.
class StoreIndex : public StoreObject {
public:
    static constexpr int MaxDepth = 14;

    struct KeyPart {
        int type;
        int length;
        int offset;
    };

    StoreIndex() : StoreObject(TagStoreIndex) {}

    RecordHandle descriptor = 0;
    StoreFile* file = nullptr;
    int referenceCount = 0;
    RecordHandle root = 0;
    std::int32_t entries = 0;
    RecordHandle storedRoot = 0; // as the descriptor holds them
    std::int32_t storedEntries = 0;
    std::vector<KeyPart> parts;
    int keyLength = 0;
    int keyType = 0;
    bool duplicates = false;
    int nodeLength = 0;             // record length of every node
    std::vector<RecordHandle> path; // node handles from the root
    std::uint64_t changes = 0;      // counts changes of the tree, so cursors know to search again

    // Key length of internal nodes: whole (key, handle) pairs with duplicates.
    int internalKeyLength() const { return duplicates ? keyLength + 4 : keyLength; }
};

// Shape of a checked index.
struct IndexShape {
    int depth = 0;            // levels, 1 for a single leaf
    std::int64_t entries = 0; // leaf entries without the high-key sentinel
    int nodes = 0;
};

RecordHandle storeCreateIndex(StoreFile* file, int nodeEntries, int duplicates, int keyType, int keyLength);
StoreCursor* storeOpenIndex(StoreFile* file, RecordHandle descriptor);
int storeCloseCursor(StoreCursor* cursor);

// Seek modes -2 (first entry not less than key), -1 (before the first), 1
// (after the last), 2 (last entry of key). `handle` receives the record handle
// of the entry the seek ends on; `key` is the key sought (modes -2 and 2) or
// receives entry 1's key (mode -1). Keys shorter than the key length are
// padded with zeros.
int storeSeek(StoreCursor* cursor, int mode, RecordHandle* handle, std::span<std::uint8_t> key);

// Steps 1 (next), -1 (previous), 0 (current); outputs the entry the cursor
// ends on. An empty `key` is not written.
int storeStep(StoreCursor* cursor, int direction, RecordHandle* handle, std::span<std::uint8_t> key);

int storeInsertKey(StoreCursor* cursor, RecordHandle handle, std::span<const std::uint8_t> key);
int storeDeleteKey(StoreCursor* cursor, RecordHandle handle, std::span<const std::uint8_t> key);
void storeDropIndex(StoreCursor* cursor);

// Walks the whole tree of an index and raises ErrChildNotInParent (or the
// page and record errors) unless it is sound: node layouts, strictly ascending
// keys inside the bounds their parents give, leaves on one level, level links,
// no node reached twice, the high-key sentinel last. `strict` also asks that
// internal nodes end with their parent's key and that the entry count matches.
IndexShape storeCheckIndex(StoreFile* file, RecordHandle descriptor, bool strict);

namespace detail {
// Writes the root and entry count of the file's open indexes into their descriptors.
void writeIndexStates(StoreFile& file);
// Closes every cursor of the file.
void closeCursorsOf(StoreFile& file);
} // namespace detail

} // namespace pelta::store
