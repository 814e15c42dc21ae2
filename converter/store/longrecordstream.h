#pragma once
// Long records: a segment table record (i32 total length, i16 capacity, i16
// segments in use, then {i16 length, i32 handle} per entry) and segments of at
// most 1986 bytes each, addressed by the table's handle with bit 24 set.

#include "converter/store/storefile.h"
#include "converter/store/storeobject.h"

#include <cstdint>
#include <string>

namespace pelta::store {

class LongRecordStream : public StoreObject {
public:
    static constexpr int SegmentBytes = 1986;
    static constexpr int MaxSegments = 300;
    enum Mode : int { Read = 1, Write = 2, Append = 6 };

    LongRecordStream() : StoreObject(TagLongRecordStream) {}

    StoreFile* file = nullptr;
    RecordHandle handle = 0; // with bit 24
    std::int32_t total = 0;
    std::int32_t position = 0;
    int mode = Read;
    int segment = 1; // current segment number, 1-based
    RecordHandle segmentHandle = 0;
    int segmentLength = 0;
    int offset = 0; // inside the current segment
};

// Handle (bit 24 set) of a new empty long record.
RecordHandle storeCreateLongRecord(StoreFile* file);

// Null when bit 24 is not set or the mode is not "r", "w" or "a". Mode "w"
// frees every segment first.
LongRecordStream* longRecordOpen(StoreFile* file, RecordHandle handle, const std::string& mode);

// Bytes copied; 0 at the end or for a stream not opened for reading.
int longRecordRead(void* buffer, int count, LongRecordStream* stream);

// 0, or -1 for a stream not opened for writing, a count of 0 or less, or data
// that would need more than 300 segments (then nothing is written).
int longRecordWrite(const void* buffer, int count, LongRecordStream* stream);

void longRecordClose(LongRecordStream* stream);

} // namespace pelta::store
