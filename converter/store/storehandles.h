#pragma once
// Owners of the store's handles: an open file, a cursor, a long-record
// stream. Each closes its handle when it goes; a close that fails there is
// dropped, since the handle is released either way (read-only files write
// nothing at close; a writer closes explicitly to see the error).

#include "converter/store/longrecordstream.h"
#include "converter/store/storecursor.h"
#include "converter/store/storefile.h"
#include "converter/store/storeindex.h"

#include <memory>

namespace pelta::store {

struct StoreFileCloser {
    void operator()(StoreFile* file) const noexcept;
};
struct StoreCursorCloser {
    void operator()(StoreCursor* cursor) const noexcept;
};
struct LongRecordCloser {
    void operator()(LongRecordStream* stream) const noexcept;
};

using StoreFileHandle = std::unique_ptr<StoreFile, StoreFileCloser>;
using StoreCursorHandle = std::unique_ptr<StoreCursor, StoreCursorCloser>;
using LongRecordHandle = std::unique_ptr<LongRecordStream, LongRecordCloser>;

// Closes an owned file now and lets its error reach the caller.
void closeStoreFile(StoreFileHandle& file);

} // namespace pelta::store
