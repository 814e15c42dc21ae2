#pragma once
// An open store file and the store's file and record operations: a paged file
// of variable-length records addressed by 32-bit handles (page × 512 + slot,
// bit 24 for a long record). Every structure read from the file is checked
// before use; a damaged file raises StoreError with the store's code.

#include "converter/store/storeobject.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelta::store {

using RecordHandle = std::int32_t;

class BufferedFile;
class LongRecordStream;
class PageCache;
class StoreCursor;
class StoreIndex;

constexpr RecordHandle HeaderHandle = 1; // page 0, slot 1
constexpr RecordHandle FirstSpaceMapHandle = 0x201;
constexpr RecordHandle LongRecordBit = 0x01000000;
constexpr int MaxPages = 32768;
constexpr int PagesPerSpaceMap = 1000;
constexpr int MaxSpaceMaps = 50;

inline std::int32_t handlePage(RecordHandle h) {
    return (h >> 9) & 0x7FFF;
}
inline int handleSlot(RecordHandle h) {
    return h & 0x1FF;
}
inline RecordHandle makeHandle(std::int32_t page, int slot) {
    return page * 512 + slot;
}

// Free-space bookkeeping of one file, loaded from its chain of space-map records.
struct SpaceTable {
    struct Map {
        RecordHandle handle = 0;
        std::int16_t lastIndex = -1; // last page of the range that exists
        long long freeSum = 0;       // free bytes over the range, missing pages counting 2018
    };
    std::vector<Map> maps;
    std::int32_t pageCount = 0;
};

class StoreFile : public StoreObject {
public:
    static constexpr std::uint16_t CommitPending = 0x0001; // commit at the next full flush
    static constexpr std::uint16_t InUpdate = 0x0002;

    StoreFile() : StoreObject(TagStoreFile) {}

    std::uint16_t flags = 0;
    BufferedFile* file = nullptr;
    SpaceTable space;
    std::vector<StoreCursor*> cursors;
    std::vector<StoreIndex*> indexes;
    std::vector<LongRecordStream*> streams; // open long-record streams, freed with the file
    std::set<RecordHandle> checkedIndexes;  // descriptors whose tree was checked since open
    int referenceCount = 0;
    std::string path;
    bool readOnly = false; // opened read only because the file may not be written
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

// Library.
int storeInit(int bufferCount);
int storeShutdown();

// Files.
int storeCreate(const std::string& path, int overwrite);
StoreFile* storeOpen(const std::string& path);
// Opens a file for reading only: nothing is ever written to it (writes raise
// ErrWriteReadOnly). Null when it is missing or not a regular file.
StoreFile* storeOpenReadOnly(const std::string& path);
int storeClose(StoreFile* file);
void storeCloseAll();
RecordHandle storeGetRoot(StoreFile* file);
void storeSetRoot(StoreFile* file, RecordHandle handle);

// Records. `data` may be null for storeAddRecord: the bytes are then zero.
RecordHandle storeAddRecord(StoreFile* file, const void* data, int length);
std::optional<std::vector<std::uint8_t>> storeReadRecord(StoreFile* file, RecordHandle handle);
int storeWriteRecord(StoreFile* file, RecordHandle handle, const void* data, int length);
int storeFreeRecord(StoreFile* file, RecordHandle handle);

namespace detail {

PageCache& cache();

// Checks the tag and that the file may be written (ErrWriteReadOnly).
void checkWritable(StoreFile* file);

// Frees a record and, for a forward, its target; raises on failure.
void freeRecordChecked(StoreFile& file, RecordHandle handle);

// Writes the file's pages (new pages first) and commits when pending.
void flushFile(StoreFile& file);

// Runs one public operation: a failure puts every page and the file's
// free-space table back as they were before the operation began. Nested
// operations join the outermost.
class Operation {
public:
    explicit Operation(StoreFile& file);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    void commit();

private:
    bool outermost_;
    bool committed_ = false;
};

// An update of an index: the file's pages are flushed on entry and on exit.
class Update {
public:
    explicit Update(StoreFile& file);
    ~Update();
    void finish();

private:
    StoreFile& file_;
    bool finished_ = false;
};

} // namespace detail

} // namespace pelta::store
