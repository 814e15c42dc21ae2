/*
 * Stores data too long for one record as a row of segment records listed in a table record, and
 * moves through it with a stream object. A stream keeps its segment number and offset, while each
 * read or write loads the table again from the store. Writing replaces the current segment with a
 * longer copy, frees the old one and rewrites the table inside one Operation, so that segments and
 * table change together. The file lists its open streams and frees them when it is released.
 */
#include "converter/store/longrecordstream.h"

#include "converter/store/bytes.h"
#include "converter/store/pagecache.h"
#include "converter/store/storeerror.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace pelta::store {

namespace {

constexpr int TableHeader = 8;
constexpr int EntryBytes = 6;
constexpr int InitialCapacity = 4;
constexpr int CapacityStep = 4;

// Entries past inUse are spare: their lengths are not checked and they are not read as segments.
struct SegmentTable {
    std::int32_t total = 0;
    int inUse = 0;
    std::vector<std::pair<int, RecordHandle>> entries; // capacity entries: length, handle
};

RecordHandle tableHandle(RecordHandle h) {
    return h & ~LongRecordBit;
}

// The limits are checked before the entries are read, so the loop stays inside the record; a
// record longer than its capacity needs is accepted. Handle 0 yields no record and is reported as
// a short table.
SegmentTable readTable(StoreFile& f, RecordHandle h) {
    auto record = storeReadRecord(&f, tableHandle(h));
    auto bad = [&](const std::string& what) {
        raise(ErrBadSlot, "long record " + std::to_string(h) + " of " + f.path + " damaged: " + what);
    };
    if (!record || record->size() < TableHeader)
        bad("short segment table");
    const std::vector<std::uint8_t>& d = *record;
    SegmentTable t;
    t.total = getI32(d, 0);
    const int capacity = getI16(d, 4);
    t.inUse = getI16(d, 6);
    if (capacity < 0 || capacity > LongRecordStream::MaxSegments || t.inUse < 0 || t.inUse > capacity ||
        d.size() < static_cast<std::size_t>(TableHeader + EntryBytes * capacity) || t.total < 0)
        bad("capacity " + std::to_string(capacity) + ", segments " + std::to_string(t.inUse));
    for (int i = 0; i < capacity; ++i) {
        const std::size_t at = static_cast<std::size_t>(TableHeader + EntryBytes * i);
        const int length = getI16(d, at);
        if (i < t.inUse && (length < 0 || length > LongRecordStream::SegmentBytes))
            bad("segment " + std::to_string(i + 1) + " length " + std::to_string(length));
        t.entries.emplace_back(length, getI32(d, at + 2));
    }
    return t;
}

// Spare entries are written too, so growing from 4 to 8 entries takes the record from 32 to 56
// bytes. The table may have to move for that, but its handle stays the same, because
// storeWriteRecord leaves a forward behind.
void writeTable(StoreFile& f, RecordHandle h, const SegmentTable& t) {
    std::vector<std::uint8_t> d(static_cast<std::size_t>(TableHeader + EntryBytes * t.entries.size()), 0);
    putI32(d, 0, t.total);
    putI16(d, 4, static_cast<std::int16_t>(t.entries.size()));
    putI16(d, 6, static_cast<std::int16_t>(t.inUse));
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        putI16(d, TableHeader + EntryBytes * i, static_cast<std::int16_t>(t.entries[i].first));
        putI32(d, TableHeader + EntryBytes * i + 2, t.entries[i].second);
    }
    storeWriteRecord(&f, tableHandle(h), d.data(), static_cast<int>(d.size()));
}

LongRecordStream* checkedStream(LongRecordStream* stream) {
    checkTag(stream, TagLongRecordStream);
    checkTag(stream->file, TagStoreFile);
    return stream;
}

// A segment number past those in use gives length 0 and handle 0, which the writer takes as a
// segment still to be made. The offset is left to the caller.
void loadSegment(LongRecordStream& s, const SegmentTable& t) {
    if (s.segment >= 1 && s.segment <= t.inUse) {
        s.segmentLength = t.entries[static_cast<std::size_t>(s.segment - 1)].first;
        s.segmentHandle = t.entries[static_cast<std::size_t>(s.segment - 1)].second;
    } else {
        s.segmentLength = 0;
        s.segmentHandle = 0;
    }
}

// The journal restores pages but knows nothing of the stream's own fields, so longRecordWrite
// keeps a copy of them here.
struct StreamState {
    std::int32_t total, position;
    int segment;
    RecordHandle segmentHandle;
    int segmentLength, offset;
};

} // namespace

RecordHandle storeCreateLongRecord(StoreFile* file) {
    detail::checkWritable(file);
    std::vector<std::uint8_t> table(TableHeader + EntryBytes * InitialCapacity, 0);
    putI16(table, 4, InitialCapacity);
    return storeAddRecord(file, table.data(), static_cast<int>(table.size())) | LongRecordBit;
}

LongRecordStream* longRecordOpen(StoreFile* file, RecordHandle handle, const std::string& mode) {
    checkTag(file, TagStoreFile);
    if (!(handle & LongRecordBit) || mode.empty())
        return nullptr;
    // Only the first letter counts, in either case, so "Rb" opens for reading.
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(mode[0])));
    if (first != 'r' && first != 'w' && first != 'a')
        return nullptr;
    SegmentTable t = readTable(*file, handle);
    auto s = std::make_unique<LongRecordStream>();
    s->file = file;
    s->handle = handle;
    if (first == 'r') {
        s->mode = LongRecordStream::Read;
        s->total = t.total;
        s->segment = 1;
        loadSegment(*s, t);
    } else if (first == 'w') {
        detail::checkWritable(file);
        // Freeing the segments and emptying the table form one operation, so a failure halfway
        // does not leave a table that lists freed segments.
        detail::Operation op(*file);
        for (int i = 0; i < t.inUse; ++i)
            if (t.entries[static_cast<std::size_t>(i)].second != 0)
                detail::freeRecordChecked(*file, t.entries[static_cast<std::size_t>(i)].second);
        // The entries keep their old handles; the zero count is what stops them from being read or
        // freed again.
        t.inUse = 0;
        t.total = 0;
        writeTable(*file, handle, t);
        op.commit();
        s->mode = LongRecordStream::Write;
        s->segment = 1;
    } else {
        detail::checkWritable(file);
        s->mode = LongRecordStream::Append;
        s->total = t.total;
        s->position = t.total;
        // An empty record has no segment in use, so appending starts at segment 1 with length 0.
        // Otherwise the stream stands at the end of the last segment.
        s->segment = std::max(t.inUse, 1);
        loadSegment(*s, t);
        s->offset = s->segmentLength;
    }
    LongRecordStream* stream = registerObject(std::move(s));
    file->streams.push_back(stream);
    return stream;
}

int longRecordRead(void* buffer, int count, LongRecordStream* stream) {
    LongRecordStream& s = *checkedStream(stream);
    if (s.mode != LongRecordStream::Read || count <= 0)
        return 0;
    const SegmentTable t = readTable(*s.file, s.handle);
    auto* out = static_cast<std::uint8_t*>(buffer);
    int copied = 0;
    while (copied < count && s.segment <= t.inUse) {
        loadSegment(s, t);
        // The step to the next segment comes on the pass after a segment is used up; empty
        // segments are skipped the same way.
        if (s.offset >= s.segmentLength) {
            ++s.segment;
            s.offset = 0;
            continue;
        }
        auto data = storeReadRecord(s.file, s.segmentHandle);
        if (!data || static_cast<int>(data->size()) < s.segmentLength)
            raise(ErrBadSlot, "segment " + std::to_string(s.segment) + " of long record " +
                                  std::to_string(s.handle) + " is shorter than its table entry");
        const int take = std::min(s.segmentLength - s.offset, count - copied);
        std::memcpy(out + copied, data->data() + s.offset, static_cast<std::size_t>(take));
        s.offset += take;
        s.position += take;
        copied += take;
    }
    return copied;
}

// Fills the room in the current segment, then goes on to new ones. Appending 3000 bytes to a last
// segment of 1000 adds 986 there, 1986 to the next and 28 to a third.
int longRecordWrite(const void* buffer, int count, LongRecordStream* stream) {
    LongRecordStream& s = *checkedStream(stream);
    if ((s.mode != LongRecordStream::Write && s.mode != LongRecordStream::Append) || count <= 0)
        return -1;
    detail::checkWritable(s.file);
    const StreamState before{s.total, s.position, s.segment, s.segmentHandle, s.segmentLength, s.offset};
    detail::Operation op(*s.file);
    SegmentTable t = readTable(*s.file, s.handle);
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    int left = count;
    while (left > 0) {
        const int room = LongRecordStream::SegmentBytes - s.segmentLength;
        if (room > 0) {
            const int k = std::min(room, left);
            const int number = s.segment;
            // Segments are numbered without gaps. A stream whose record was emptied through
            // another stream can end up here, and then the whole write fails.
            if (number > t.inUse + 1)
                break;
            if (number > static_cast<int>(t.entries.size())) {
                if (static_cast<int>(t.entries.size()) >= LongRecordStream::MaxSegments)
                    break; // more than 300 segments: nothing of this write is kept
                t.entries.resize(t.entries.size() + CapacityStep, {0, 0});
            }
            std::vector<std::uint8_t> data;
            if (s.segmentHandle != 0 && s.segmentLength > 0) {
                auto old = storeReadRecord(s.file, s.segmentHandle);
                if (!old || static_cast<int>(old->size()) < s.segmentLength)
                    raise(ErrBadSlot, "segment " + std::to_string(number) + " of long record " +
                                          std::to_string(s.handle) + " is shorter than its table entry");
                data.assign(old->begin(), old->begin() + s.segmentLength);
            }
            data.insert(data.end(), in, in + k);
            // The old bytes and the new ones go into a fresh record, so the segment's handle
            // changes and the table has to be written again with it.
            const RecordHandle fresh = storeAddRecord(s.file, data.data(), static_cast<int>(data.size()));
            if (s.segmentHandle != 0)
                detail::freeRecordChecked(*s.file, s.segmentHandle);
            t.entries[static_cast<std::size_t>(number - 1)] = {static_cast<int>(data.size()), fresh};
            t.inUse = std::max(t.inUse, number);
            t.total += k;
            writeTable(*s.file, s.handle, t);
            s.segmentHandle = fresh;
            s.segmentLength = static_cast<int>(data.size());
            s.offset = s.segmentLength;
            s.position += k;
            s.total = t.total;
            in += k;
            left -= k;
        }
        // Moving on only when bytes are left keeps an exactly full segment current, so no empty
        // one is listed. The next write finds no room and comes straight here.
        if (left > 0) {
            ++s.segment;
            s.segmentLength = 0;
            s.segmentHandle = 0;
            s.offset = 0;
        }
    }
    if (left > 0) {
        s.total = before.total;
        s.position = before.position;
        s.segment = before.segment;
        s.segmentHandle = before.segmentHandle;
        s.segmentLength = before.segmentLength;
        s.offset = before.offset;
        return -1; // the operation is rolled back as it ends uncommitted
    }
    op.commit();
    return 0;
}

void longRecordClose(LongRecordStream* stream) {
    checkTag(stream, TagLongRecordStream);
    // Leaving the list keeps releaseFile from freeing this stream a second time.
    if (isLiveObject(stream->file)) {
        auto& streams = stream->file->streams;
        streams.erase(std::remove(streams.begin(), streams.end(), stream), streams.end());
    }
    freeObject(stream);
}

} // namespace pelta::store
