#pragma once
// A cursor on a key index: the leaf it stands in and a copy of the entry it
// stands on, found again by key at the start of every step.

#include "converter/store/storefile.h"
#include "converter/store/storeobject.h"

#include <cstdint>
#include <vector>

namespace pelta::store {

class StoreIndex;

class StoreCursor : public StoreObject {
public:
    StoreCursor() : StoreObject(TagStoreCursor) {}

    StoreIndex* index = nullptr;
    RecordHandle node = 0;           // current leaf, 0 before the first positioning
    std::vector<std::uint8_t> entry; // key, then record handle
    bool onEntry = false;            // the cursor stands on the buffered entry
    bool valid = false;
    std::uint64_t seenChanges = 0; // index changes when the cursor last stood in a node
};

} // namespace pelta::store
