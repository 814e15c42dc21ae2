/*
 * Closes store handles on scope exit or on request, passing over objects no longer live; only the
 * explicit close lets StoreError out.
 */
#include "converter/store/storehandles.h"

#include "converter/store/storeerror.h"

namespace pelta::store {

void StoreFileCloser::operator()(StoreFile* file) const noexcept {
    if (!isLiveObject(file))
        return; // released by storeCloseAll
    // An exception leaving this noexcept operator would terminate the program.
    try {
        storeClose(file);
    } catch (const StoreError&) {
    }
}

void StoreCursorCloser::operator()(StoreCursor* cursor) const noexcept {
    if (!isLiveObject(cursor))
        return;
    try {
        storeCloseCursor(cursor);
    } catch (const StoreError&) {
    }
}

void LongRecordCloser::operator()(LongRecordStream* stream) const noexcept {
    if (!isLiveObject(stream))
        return;
    try {
        longRecordClose(stream);
    } catch (const StoreError&) {
    }
}

void closeStoreFile(StoreFileHandle& file) {
    // Ownership is given up before storeClose runs, so if it throws, the deleter won't close the
    // file again.
    if (StoreFile* f = file.release(); f && isLiveObject(f))
        storeClose(f);
}

} // namespace pelta::store
