/*
 * Checks long records, which the store keeps as a table record pointing to segments of at most
 * 1986 bytes, through the stream calls that open, read, write and close them. The fixture creates
 * a new store file for a test and keeps it open in f; data is written through one stream and read
 * back through another. The helpers look at the result from two sides: readAll takes the bytes
 * through a read stream, while segmentLengths decodes the table record itself. Tests that close f
 * must open it again, because TearDown closes it.
 */
#include "converter/store/longrecordstream.h"

#include "converter/store/tests/storetestsupport.h"

using namespace pelta::store;
using namespace pelta::store::testing;

namespace {

// The i >> 8 term breaks the 256-byte period that i * 11 alone would have: byte 256 is seed + 1,
// not seed again. Swapped or repeated blocks therefore show up in a comparison.
Bytes pattern(std::size_t length, int seed) {
    Bytes b(length);
    for (std::size_t i = 0; i < length; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 11 + (i >> 8));
    return b;
}

Bytes readAll(StoreFile* f, RecordHandle h) {
    LongRecordStream* s = longRecordOpen(f, h, "r");
    // Larger than the biggest record built here, 300 * 1986 = 595800 bytes, so a single read takes
    // the whole record and n is its length.
    Bytes out(700000);
    const int n = longRecordRead(out.data(), static_cast<int>(out.size()), s);
    longRecordClose(s);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Lengths of the segments in the table of long record `h`.
std::vector<int> segmentLengths(StoreFile* f, RecordHandle h) {
    // The table is an ordinary record under the same handle without the long-record bit. After 8
    // head bytes, with the segment count at offset 6, come 6 bytes per segment: a 16-bit length
    // and a 32-bit handle. The second length is thus at offset 14.
    const Bytes table = storeReadRecord(f, h & ~LongRecordBit).value();
    std::vector<int> lengths;
    for (int i = 0; i < static_cast<int>(u16(table, 6)); ++i)
        lengths.push_back(u16(table, 8 + 6 * static_cast<std::size_t>(i)));
    return lengths;
}

} // namespace

class LongRecordTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(storeCreate(path("l.mag"), 0), 0);
        f = storeOpen(path("l.mag"));
    }
    void TearDown() override {
        storeClose(f);
        StoreTest::TearDown();
    }
    StoreFile* f = nullptr;
};

TEST_F(LongRecordTest, NewRecordHasAnEmptyTable) {
    const RecordHandle h = storeCreateLongRecord(f);
    EXPECT_TRUE(h & LongRecordBit);
    const Bytes table = storeReadRecord(f, h).value();
    // 32 bytes are the 8 head bytes plus room for four 6-byte entries; the field at offset 4 holds
    // the same 4.
    ASSERT_EQ(table.size(), 32u);
    EXPECT_EQ(i32(table, 0), 0);
    EXPECT_EQ(u16(table, 4), 4);
    EXPECT_EQ(u16(table, 6), 0);
    // A handle without the long-record bit, an unknown mode letter and an empty mode give a null
    // stream instead of an error.
    EXPECT_EQ(longRecordOpen(f, h & ~LongRecordBit, "r"), nullptr);
    EXPECT_EQ(longRecordOpen(f, h, "x"), nullptr);
    EXPECT_EQ(longRecordOpen(f, h, ""), nullptr);
    EXPECT_TRUE(readAll(f, h).empty());
}

TEST_F(LongRecordTest, SegmentsOfOneWrite) {
    struct Case {
        std::size_t length;
        std::vector<int> segments;
    };
    // A segment is filled to 1986 bytes before the next one starts, so 32000 bytes make 16 full
    // segments (31776 bytes) and a last one of 224.
    const Case cases[] = {
        {1, {1}},
        {1986, {1986}},
        {1987, {1986, 1}},
        {32000,
         {1986, 1986, 1986, 1986, 1986, 1986, 1986, 1986, 1986, 1986, 1986, 1986, 1986, 1986, 1986, 1986,
          224}},
    };
    for (const Case& c : cases) {
        const RecordHandle h = storeCreateLongRecord(f);
        const Bytes data = pattern(c.length, static_cast<int>(c.length));
        // The mode letter is accepted in upper case too.
        LongRecordStream* w = longRecordOpen(f, h, "W");
        ASSERT_EQ(longRecordWrite(data.data(), static_cast<int>(data.size()), w), 0);
        EXPECT_EQ(longRecordRead(Bytes(4).data(), 4, w), 0) << "not opened for reading";
        longRecordClose(w);
        EXPECT_EQ(segmentLengths(f, h), c.segments) << c.length;

        LongRecordStream* r = longRecordOpen(f, h, "r");
        Bytes back(c.length);
        EXPECT_EQ(longRecordRead(back.data(), static_cast<int>(back.size()), r), static_cast<int>(c.length));
        EXPECT_EQ(back, data);
        // Reading at the end of the record gives 0, not an error.
        EXPECT_EQ(longRecordRead(back.data(), 10, r), 0);
        EXPECT_EQ(longRecordWrite(data.data(), 1, r), -1) << "not opened for writing";
        longRecordClose(r);
        EXPECT_EQ(errorOf([&] { longRecordClose(r); }), ErrBadObject);
    }
}

TEST_F(LongRecordTest, AppendAndRewrite) {
    const RecordHandle h = storeCreateLongRecord(f);
    Bytes expected;
    for (int i = 0; i < 5; ++i) {
        // Lengths 700 to 704: the first two parts make 1401 bytes, so the third one crosses the
        // segment limit of 1986 and must be divided.
        const Bytes part = pattern(700 + static_cast<std::size_t>(i), i);
        LongRecordStream* a = longRecordOpen(f, h, "a");
        ASSERT_EQ(longRecordWrite(part.data(), static_cast<int>(part.size()), a), 0);
        EXPECT_EQ(longRecordWrite(part.data(), 0, a), -1);
        longRecordClose(a);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(readAll(f, h), expected);
    // 3510 bytes: appends fill the last segment before starting the next.
    EXPECT_EQ(segmentLengths(f, h), (std::vector<int>{1986, 1524}));
    // "w" frees the old segments: after rewriting, the file holds only the new data.
    const Bytes oldTable = storeReadRecord(f, h & ~LongRecordBit).value();
    // These handles are taken before the rewrite, which replaces the table entries that hold them.
    const RecordHandle oldSegments[] = {i32(oldTable, 8 + 2), i32(oldTable, 14 + 2)};
    storeClose(f);
    const std::size_t sizeBefore = readFile(path("l.mag")).size();
    f = storeOpen(path("l.mag"));
    const Bytes fresh = pattern(100, 42);
    LongRecordStream* w = longRecordOpen(f, h, "w");
    ASSERT_EQ(longRecordWrite(fresh.data(), 100, w), 0);
    longRecordClose(w);
    EXPECT_EQ(readAll(f, h), fresh);
    EXPECT_EQ(segmentLengths(f, h), std::vector<int>{100});
    const RecordHandle newSegment = i32(storeReadRecord(f, h & ~LongRecordBit).value(), 8 + 2);
    // The new segment may be given the handle of a freed one; that handle is live again and is
    // left out of the check.
    for (RecordHandle old : oldSegments)
        if (old != newSegment) {
            EXPECT_EQ(errorOf([&] { storeReadRecord(f, old); }), ErrBadSlot) << "segment " << old << " freed";
        }
    storeClose(f);
    EXPECT_EQ(readFile(path("l.mag")).size(), sizeBefore);
    f = storeOpen(path("l.mag"));
    EXPECT_EQ(readAll(f, h), fresh);
}

TEST_F(LongRecordTest, MoreThanThreeHundredSegmentsIsRefusedWhole) {
    const RecordHandle h = storeCreateLongRecord(f);
    // 595790 bytes leave exactly 10 free in the 300th segment, so 11 more would need a 301st and
    // 10 just fit.
    const Bytes most = pattern(300 * 1986 - 10, 1);
    LongRecordStream* w = longRecordOpen(f, h, "w");
    ASSERT_EQ(longRecordWrite(most.data(), static_cast<int>(most.size()), w), 0);
    const Bytes more = pattern(11, 2);
    EXPECT_EQ(longRecordWrite(more.data(), 11, w), -1);
    const Bytes fits = pattern(10, 3);
    EXPECT_EQ(longRecordWrite(fits.data(), 10, w), 0) << "the stream is as before the refused write";
    longRecordClose(w);
    Bytes expected = most;
    expected.insert(expected.end(), fits.begin(), fits.end());
    EXPECT_EQ(readAll(f, h), expected);
    EXPECT_EQ(segmentLengths(f, h).size(), 300u);
}

TEST_F(LongRecordTest, StreamsCloseWithTheirFile) {
    const RecordHandle h = storeCreateLongRecord(f);
    LongRecordStream* s = longRecordOpen(f, h, "r");
    storeClose(f);
    // Closing the file has already ended the stream, so s is not closed here; using the old
    // pointer raises ErrBadObject.
    EXPECT_EQ(errorOf([&] { longRecordRead(Bytes(4).data(), 4, s); }), ErrBadObject);
    f = storeOpen(path("l.mag"));
}
