// Damaged and truncated files are refused with the store's codes, and an
// operation that fails leaves every byte of the file as it was.

#include "converter/store/store.h"
#include "converter/store/tests/storetestsupport.h"

#include <functional>

using namespace pelta::store;
using namespace pelta::store::testing;

namespace {

// File offset of the data of the record at `h` (no forward).
std::size_t dataOffset(const Bytes& file, RecordHandle h) {
    // The slot entry holds the chunk's offset within its page, and the added 2 skips the chunk
    // header. Callers reach that header, with its length and flags, at the result minus 2.
    const std::size_t page = static_cast<std::size_t>(handlePage(h)) * 2048;
    return page + u16(file, page + 2024 - 2 * static_cast<std::size_t>(handleSlot(h))) + 2;
}

// Gives the place of the directory entry itself, for damage to the slot rather than to the record.
std::size_t slotEntryOffset(RecordHandle h) {
    return static_cast<std::size_t>(handlePage(h)) * 2048 + 2024 -
           2 * static_cast<std::size_t>(handleSlot(h));
}

} // namespace

// Builds one good file per test and keeps its bytes, so each test damages a copy at offsets
// computed from handles. The handles stay valid for the copies because damage overwrites bytes in
// place and moves no record.
class DamagedFileTest : public StoreTest {
protected:
    // A sound file: records, a three-level duplicates index and a long record.
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(storeCreate(path("good.mag"), 0), 0);
        StoreFile* f = storeOpen(path("good.mag"));
        // Sizes run 100, 400, 700 up to 1600 bytes, which spreads the records over several pages.
        for (int i = 0; i < 6; ++i) {
            const Bytes data(static_cast<std::size_t>(100 + 300 * i), static_cast<std::uint8_t>(i));
            records.push_back(storeAddRecord(f, data.data(), static_cast<int>(data.size())));
        }
        // Four entries per node make 60 keys enough for a deep tree. Type 4 is KeyBytes with
        // length 2, so internal keys take 2 + 4 = 6 bytes.
        descriptor = storeCreateIndex(f, 4, 1, 4, 2);
        StoreCursor* c = storeOpenIndex(f, descriptor);
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(storeInsertKey(c, records[static_cast<std::size_t>(i % 6)],
                                     Bytes{0, static_cast<std::uint8_t>(i)}),
                      0);
        storeCloseCursor(c);
        longRecord = storeCreateLongRecord(f);
        LongRecordStream* s = longRecordOpen(f, longRecord, "w");
        const Bytes data(5000, 0x5A);
        ASSERT_EQ(longRecordWrite(data.data(), 5000, s), 0);
        longRecordClose(s);
        storeSetRoot(f, descriptor);
        storeClose(f);
        // The bytes are taken after the close so that they hold the finished file. The root handle
        // is then read from the descriptor, at offset 2 of its data.
        good = readFile(path("good.mag"));
        root = i32(good, dataOffset(good, descriptor) + 2);
    }

    RecordHandle childOf(RecordHandle node, int entry) const {
        const std::size_t at = dataOffset(good, node);
        // Entries count from 1 and follow the 36-byte node header, each 10 bytes long. Entry 2
        // starts at 46, and its handle lies at 52.
        return i32(good, at + 36 + static_cast<std::size_t>(entry - 1) * 10 +
                             6); // internal entries: 6-byte key + handle
    }

    // Opens `damaged`, walks everything and returns the code raised (0 when none).
    int openAndWalk(const Bytes& damaged) {
        writeFile(path("bad.mag"), damaged);
        return errorOf([&] {
            StoreFile* f = storeOpen(path("bad.mag"));
            // A null from storeOpen raises nothing by itself, so it is turned into code 1 and
            // cannot pass for a clean walk.
            if (!f)
                throw StoreError(1, "not opened");
            // Records are read before the index and the long record, so the first damage met in
            // this order decides the code returned.
            for (RecordHandle h : records)
                storeReadRecord(f, h);
            StoreCursor* c = storeOpenIndex(f, storeGetRoot(f));
            RecordHandle h = 0;
            // Starting before the first entry makes the loop step over every leaf entry until a
            // step returns nonzero.
            storeSeek(c, -1, nullptr, {});
            while (storeStep(c, 1, &h, {}) == 0) {
            }
            storeCloseCursor(c);
            LongRecordStream* s = longRecordOpen(f, longRecord, "r");
            // The buffer is larger than the 5000 bytes written, so the read runs through to the
            // end of the long record.
            Bytes buffer(6000);
            longRecordRead(buffer.data(), 6000, s);
            longRecordClose(s);
            storeClose(f);
        });
    }

    std::vector<RecordHandle> records;
    RecordHandle descriptor = 0, root = 0, longRecord = 0;
    Bytes good;
};

// The baseline for the other tests: the codes they expect come from the damage only if the
// untouched file gives 0.
TEST_F(DamagedFileTest, SoundFileWalksCleanly) {
    EXPECT_EQ(openAndWalk(good), 0);
    EXPECT_GT(good.size(), 4096u);
}

TEST_F(DamagedFileTest, TruncatedFilesAreRefused) {
    // The sizes cover an empty file, part of the first page, the first page alone, one byte less
    // than two pages, a missing last page and a last page short by one byte.
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{2048}, std::size_t{4095},
                             good.size() - 2048, good.size() - 1}) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(openAndWalk(cut), ErrPageBeyondEnd) << size;
    }
}

TEST_F(DamagedFileTest, CorruptedStructuresAreRefused) {
    // `damage` edits a copy of the good file, and `code` is what the full walk must then raise.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int code;
    };
    // The header page's fields are hit at fixed offsets: its trailer starts at 2038, so 2040 is
    // the slot count and 2044 the chunk area end, while 2020 and 2018 are the entries of slots 2
    // and 3. Record and node cases compute their offsets from handles instead, and long record
    // handles first lose LongRecordBit.
    const Case cases[] = {
        {"header magic", [](Bytes& b) { set16(b, 2, 0x1234); }, ErrBadSlot},
        {"header page size", [](Bytes& b) { set16(b, 2 + 16, 4096); }, ErrBadSlot},
        {"space map handle", [](Bytes& b) { set32(b, 2 + 8, 0x401); }, ErrBadSlot},
        {"space map magic", [](Bytes& b) { set16(b, 2048 + 2, 0); }, ErrBadSlot},
        {"space map claims more pages", [](Bytes& b) { set16(b, 2048 + 2 + 4, 900); }, ErrPageBeyondEnd},
        {"space map chain", [](Bytes& b) { set32(b, 2048 + 2 + 6, 0x201); }, ErrBadSlot},
        {"slot count", [](Bytes& b) { set16(b, 2040, 600); }, ErrBadSlot},
        {"chunk area end", [](Bytes& b) { set16(b, 2044, 2030); }, ErrBadSlot},
        {"slot beyond the chunk area", [](Bytes& b) { set16(b, 2020, 2000); }, ErrBadSlot},
        {"odd chunk offset", [](Bytes& b) { set16(b, 2020, 37); }, ErrBadSlot},
        {"chunks overlap", [](Bytes& b) { set16(b, 2020, 0); }, ErrBadSlot},
        {"chunk length", [](Bytes& b) { set16(b, 36, 3000); }, ErrBadSlot},
        {"free-list link", [](Bytes& b) { set16(b, 2018, 0xF000 | 77); }, ErrBadSlot},
        {"strange slot entry", [](Bytes& b) { set16(b, 2018, 0x3000); }, ErrBadSlot},
        {"record slot freed", [this](Bytes& b) { set16(b, slotEntryOffset(records[1]), 0xF000); },
         ErrBadSlot},
        {"forward to itself",
         [this](Bytes& b) {
             const std::size_t at = dataOffset(b, records[0]);
             // The header becomes a forward with 4 data bytes. Its 6 stored bytes fit easily in
             // the old chunk, so the page geometry stays valid and only following the forward can
             // reveal the damage.
             set16(b, at - 2, 0x8000 | 4);
             set32(b, at, records[0]);
         },
         ErrBadSlot},
        {"forward beyond the file",
         [this](Bytes& b) {
             const std::size_t at = dataOffset(b, records[0]);
             set16(b, at - 2, 0x8000 | 4);
             // The forward is well formed here too, but page 30000 lies past the end of the file,
             // hence the different code.
             set32(b, at, makeHandle(30000, 1));
         },
         ErrPageBeyondEnd},
        {"descriptor magic", [this](Bytes& b) { set16(b, dataOffset(b, descriptor), 0x8004); }, ErrNoRoot},
        {"descriptor key type", [this](Bytes& b) { set16(b, dataOffset(b, descriptor) + 34, 9); },
         ErrKeyType},
        {"descriptor key length", [this](Bytes& b) { set16(b, dataOffset(b, descriptor) + 36, 600); },
         ErrNoRoot},
        {"descriptor without root", [this](Bytes& b) { set32(b, dataOffset(b, descriptor) + 2, 0); },
         ErrNoRoot},
        {"root is a data record", [this](Bytes& b) { set32(b, dataOffset(b, descriptor) + 2, records[0]); },
         ErrChildNotInParent},
        {"node magic", [this](Bytes& b) { set16(b, dataOffset(b, root), 0x8003); }, ErrChildNotInParent},
        {"node entry count", [this](Bytes& b) { set16(b, dataOffset(b, root) + 12, 0); },
         ErrChildNotInParent},
        {"node capacity", [this](Bytes& b) { set16(b, dataOffset(b, root) + 4, 400); }, ErrChildNotInParent},
        {"node key length", [this](Bytes& b) { set16(b, dataOffset(b, root) + 8, 2); }, ErrChildNotInParent},
        {"child is its parent", [this](Bytes& b) { set32(b, dataOffset(b, root) + 36 + 6, root); },
         ErrChildNotInParent},
        {"child handle 0", [this](Bytes& b) { set32(b, dataOffset(b, root) + 36 + 6, 0); },
         ErrChildNotInParent},
        {"keys out of order",
         [this](Bytes& b) {
             const std::size_t at = dataOffset(b, childOf(root, 1));
             // The inserted keys begin with a 0 byte, so 0xFFFF in the first entry sorts above the
             // ones after it.
             set16(b, at + 36, 0xFFFF);
         },
         ErrChildNotInParent},
        {"level link", [this](Bytes& b) { set32(b, dataOffset(b, childOf(root, 1)) + 18, 0); },
         ErrChildNotInParent},
        {"segment table capacity",
         [this](Bytes& b) { set16(b, dataOffset(b, longRecord & ~LongRecordBit) + 4, 400); }, ErrBadSlot},
        {"segment length",
         [this](Bytes& b) { set16(b, dataOffset(b, longRecord & ~LongRecordBit) + 8, 3000); }, ErrBadSlot},
        {"segment shorter than its entry",
         [this](Bytes& b) {
             // Three entries of 1986 bytes claim 5958 in total while 5000 were written, so at
             // least one segment holds less than its entry says. The 6000-byte read in openAndWalk
             // is long enough to reach it.
             set16(b, dataOffset(b, longRecord & ~LongRecordBit) + 8, 1986);
             set16(b, dataOffset(b, longRecord & ~LongRecordBit) + 14, 1986);
             set16(b, dataOffset(b, longRecord & ~LongRecordBit) + 20, 1986);
         },
         ErrBadSlot},
    };
    for (const Case& c : cases) {
        Bytes damaged = good;
        c.damage(damaged);
        EXPECT_EQ(openAndWalk(damaged), c.code) << c.what;
        // A case that raises leaves openAndWalk before its storeClose. Closing everything here
        // lets the next case rewrite bad.mag with no store file still open on it.
        storeCloseAll();
    }
}

TEST_F(DamagedFileTest, FailedOperationLeavesTheFileAsItWas) {
    // Page 2 claims more free bytes than its contents leave: the add that
    // needs compaction finds out, and nothing of the add reaches the file.
    Bytes damaged = good;
    const std::size_t page = static_cast<std::size_t>(handlePage(records[5])) * 2048;
    // Offset 2046 is the trailer's free byte count, 8 bytes into the trailer.
    set16(damaged, page + 2046, static_cast<std::uint16_t>(u16(damaged, page + 2046) + 300));
    // The space map keeps a u16 per page, behind the 2-byte chunk header and 18 bytes of its own.
    // It gets the same raised number, so the map and the page agree and the page looks roomy
    // enough.
    const std::size_t mapEntry = 2048 + 2 + 18 + 2 * static_cast<std::size_t>(handlePage(records[5]));
    set16(damaged, mapEntry, u16(damaged, page + 2046));
    writeFile(path("bad.mag"), damaged);
    StoreFile* f = storeOpen(path("bad.mag"));
    // Ten bytes below the claim leaves room for the chunk header, rounding and a slot entry, yet
    // is 290 more than the page really has free. The add is therefore tried on this page, and
    // compact finds the difference.
    const int need = u16(damaged, page + 2046) - 10;
    const Bytes data(static_cast<std::size_t>(need), 1);
    EXPECT_EQ(errorOf([&] { storeAddRecord(f, data.data(), need); }), ErrFreeMismatch);
    // Other work goes on, and nothing of the failed add stays.
    EXPECT_EQ(storeReadRecord(f, records[5]).value().size(), 1600u);
    storeClose(f);
    EXPECT_EQ(readFile(path("bad.mag")), damaged);

    // An index insertion that meets a damaged node changes nothing either.
    damaged = good;
    // Offset 12 of a node is its entry count, and 0 is refused. The node is met below the root
    // while the index is being opened, so the error comes before any key is inserted.
    set16(damaged, dataOffset(damaged, childOf(root, 2)) + 12, 0);
    writeFile(path("bad.mag"), damaged);
    f = storeOpen(path("bad.mag"));
    EXPECT_EQ(errorOf([&] { storeOpenIndex(f, descriptor); }), ErrChildNotInParent);
    storeClose(f);
    EXPECT_EQ(readFile(path("bad.mag")), damaged);
}

TEST_F(DamagedFileTest, FailedRootSplitIsRolledBackFromTheDisk) {
    // Page 2 is empty, page 3 full while the space map says it is empty: a
    // root split takes page 2 for the new root, writes the file at once, then
    // fails to place the split node on page 3. Nothing of it may remain.
    ASSERT_EQ(storeCreate(path("split.mag"), 1), 0);
    StoreFile* f = storeOpen(path("split.mag"));
    // 2018 bytes is the largest record: stored it takes 2020, and its slot entry 2 more, leaving 2
    // of the 2024 bytes. Each record thus fills a page, and the index has to go to other pages.
    const Bytes full(2018, 7);
    const RecordHandle r1 = storeAddRecord(f, full.data(), 2018);
    const RecordHandle r2 = storeAddRecord(f, full.data(), 2018);
    ASSERT_EQ(handlePage(r1), 2);
    ASSERT_EQ(handlePage(r2), 3);
    const RecordHandle d = storeCreateIndex(f, 0, 0, 4, 2);
    StoreCursor* c = storeOpenIndex(f, d);
    // A leaf entry takes 2 + 4 = 6 bytes, so 330 fit behind the 36-byte header (36 + 1980 = 2016).
    // The high-key sentinel uses one, so 329 keys fill the single leaf and the next insertion must
    // split it. The high byte comes first to make byte order match number order.
    for (int i = 0; i < 329; ++i)
        ASSERT_EQ(storeInsertKey(c, 100 + i,
                                 Bytes{static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)}),
                  0);
    storeCloseCursor(c);
    ASSERT_EQ(storeFreeRecord(f, r1), 0);
    storeClose(f);
    Bytes damaged = readFile(path("split.mag"));
    // 2024 is the free count of an empty page, given to page 3 although r2 still fills it.
    set16(damaged, 2048 + 2 + 18 + 2 * 3, 2024);
    writeFile(path("split.mag"), damaged);

    f = storeOpen(path("split.mag"));
    c = storeOpenIndex(f, d);
    // 0x7F00 is above the highest key present, 0x0148, so it is a new key for the full leaf.
    const Bytes key = {0x7F, 0x00};
    EXPECT_EQ(errorOf([&] { storeInsertKey(c, 999, key); }), ErrChunkTooBig);
    // The strict check also compares the entry count with the descriptor, so a count left raised
    // by the failed insertion would show here.
    EXPECT_EQ(storeCheckIndex(f, d, true).depth, 1) << "the index is as before";
    RecordHandle h = 0;
    Bytes k(2);
    // 0x0148 is 328, the last key inserted, whose handle was 100 + 328. The same cursor is used
    // again to show that it still works after the rollback.
    ASSERT_EQ(storeSeek(c, 2, &h, k = Bytes{0x01, 0x48}), 0);
    EXPECT_EQ(h, 100 + 328);
    storeCloseCursor(c);
    storeClose(f);
    // Closing may write the index state once more, so the comparison follows the close and covers
    // that write as well.
    EXPECT_EQ(readFile(path("split.mag")), damaged);
}
