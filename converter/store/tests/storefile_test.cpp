/*
 * Checks the paged store file at two levels: through its calls for creating, opening, adding,
 * rewriting and freeing records, and in the raw bytes on disk. PageBuilder and expectedNewFile lay
 * out pages without calling the store, which gives a second source to compare with. Tests that
 * look at the bytes close the file first, read it with readFile, and open it again to go on. Much
 * of the arithmetic rests on 2024 usable bytes in a 2048-byte page, shared by record chunks and
 * 2-byte slot entries, and on the 1910 bytes a new file leaves free on page 0.
 */
#include "converter/store/storefile.h"

#include "converter/store/storehandles.h"

#include "converter/store/tests/storetestsupport.h"

#include <sys/stat.h>

using namespace pelta::store;
using namespace pelta::store::testing;

namespace {

// Page bytes built field by field, independently of the store's own code.
struct PageBuilder {
    // Chunks grow upwards from offset 0 and slot entries grow downwards from 2024; the counters
    // written by finish() lie behind them.
    Bytes page = Bytes(2048, 0);
    // Offset at which the next chunk starts.
    int end = 0;
    int slots = 0;
    int used = 0;

    void add(const Bytes& data, std::uint16_t flags = 0) {
        ++slots;
        // A chunk begins with a 16-bit word that holds the data length and, in its high bits, the
        // flags.
        set16(page, static_cast<std::size_t>(end), static_cast<std::uint16_t>(data.size() | flags));
        std::copy(data.begin(), data.end(), page.begin() + end + 2);
        // Slots are numbered from 1, so slot 1 has its entry at 2022 and slot 2 at 2020. An entry
        // holds the offset of the chunk in the page.
        set16(page, static_cast<std::size_t>(2024 - 2 * slots), static_cast<std::uint16_t>(end));
        int even = (static_cast<int>(data.size()) + 1) & ~1;
        // Data is padded to an even length of at least 4, and the length word adds 2: 5 bytes take
        // 8, and an empty record takes 6.
        const int stored = std::max(even, 4) + 2;
        end += stored;
        used += stored;
    }
    int freeBytes() const { return 2024 - 2 * slots - used; }
    Bytes finish() {
        // With no freed slots, the live record count at 2038 and the slot count at 2040 are equal.
        set16(page, 2038, static_cast<std::uint16_t>(slots));
        set16(page, 2040, static_cast<std::uint16_t>(slots));
        set16(page, 2042, 0);
        set16(page, 2044, static_cast<std::uint16_t>(end));
        set16(page, 2046, static_cast<std::uint16_t>(freeBytes()));
        return page;
    }
};

// The closing zero byte belongs to the record, which makes it 47 bytes long.
Bytes headerText() {
    // "набор данных создан в рамках АРМ 'Лозвин' 1990" in code page 866.
    const Bytes text = {0xAD, 0xA0, 0xA1, 0xAE, 0xE0, 0x20, 0xA4, 0xA0, 0xAD, 0xAD, 0xEB, 0xE5,
                        0x20, 0xE1, 0xAE, 0xA7, 0xA4, 0xA0, 0xAD, 0x20, 0xA2, 0x20, 0xE0, 0xA0,
                        0xAC, 0xAA, 0xA0, 0xE5, 0x20, 0x80, 0x90, 0x8C, 0x20, 0x27, 0x8B, 0xAE,
                        0xA7, 0xA2, 0xA8, 0xAD, 0x27, 0x20, 0x31, 0x39, 0x39, 0x30, 0x00};
    return text;
}

// Page 0 holds five records with chunks of 36, 50, 6, 6 and 6 bytes. Together with five slot
// entries that is 114 bytes, so 2024 - 114 = 1910 stay free. Page 1 holds the space map alone.
Bytes expectedNewFile() {
    Bytes header(34, 0);
    set16(header, 0, 0x8001);
    set32(header, 8, 0x201);
    set16(header, 12, 1);
    set16(header, 16, 2048);
    PageBuilder p0;
    p0.add(header);
    p0.add(headerText());
    for (int i = 0; i < 3; ++i)
        p0.add({});
    const Bytes page0 = p0.finish();

    // 18 head bytes and 1000 entries of 2 bytes, one for the free bytes of each page in the range,
    // make 2018.
    Bytes map(2018, 0);
    set16(map, 0, 0x8002);
    set16(map, 2, 1000);
    set16(map, 4, 1);
    for (int i = 0; i < 1000; ++i)
        set16(map, 18 + 2 * i, 2024);
    set16(map, 18, static_cast<std::uint16_t>(p0.freeBytes()));
    // The map's own page is entered as full. Its record takes 2020 bytes and a slot entry, and the
    // 2 bytes left could not hold even an empty record.
    set16(map, 20, 0);
    PageBuilder p1;
    p1.add(map);
    Bytes file = page0;
    const Bytes page1 = p1.finish();
    file.insert(file.end(), page1.begin(), page1.end());
    return file;
}

Bytes pattern(int length, int seed) {
    Bytes b(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed * 31 + i * 7);
    return b;
}

} // namespace

using StoreFileTest = StoreTest;

TEST_F(StoreFileTest, CreateGivesTheGoldenFile) {
    ASSERT_EQ(storeCreate(path("new.mag"), 0), 0);
    const Bytes bytes = readFile(path("new.mag"));
    ASSERT_EQ(bytes.size(), 4096u);
    const Bytes expected = expectedNewFile();
    // Compared byte by byte so that a failure names the first offset that differs.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], expected[i]) << "byte " << i;
    EXPECT_EQ(u16(bytes, 2046), 1910) << "page 0 free bytes";
    EXPECT_EQ(headerText().size(), 47u);

    EXPECT_EQ(storeCreate(path("new.mag"), 0), -1) << "exists, no overwrite";
    EXPECT_EQ(storeCreate(path("new.mag"), 1), 0);
    // The overwrite flag does not help when the folder is missing.
    EXPECT_EQ(storeCreate(path("no/such/folder.mag"), 1), -1);

    StoreFile* f = storeOpen(path("new.mag"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(storeGetRoot(f), 0);
    EXPECT_EQ(storeReadRecord(f, makeHandle(0, 2)).value(), headerText());
    // The three empty records occupy slots 3 to 5, which is why the first record a caller adds
    // gets slot 6.
    for (int slot = 3; slot <= 5; ++slot)
        EXPECT_TRUE(storeReadRecord(f, makeHandle(0, slot)).value().empty());
    storeClose(f);
}

TEST_F(StoreFileTest, PageWrittenAndReadBackByteIdentical) {
    ASSERT_EQ(storeCreate(path("p.mag"), 0), 0);
    StoreFile* f = storeOpen(path("p.mag"));
    // The sizes are picked around the space on page 0: 1000 bytes cost 1004 with length word and
    // slot entry and leave 906, too few for the 1006 that 1001 bytes need.
    const Bytes a = pattern(1000, 1), b = pattern(1001, 2);
    const RecordHandle ha = storeAddRecord(f, a.data(), 1000);
    const RecordHandle hb = storeAddRecord(f, b.data(), 1001);
    storeSetRoot(f, ha);
    storeClose(f);

    // Page 0 (1910 free) takes the first record, not the second: that one starts page 2.
    EXPECT_EQ(ha, makeHandle(0, 6));
    EXPECT_EQ(hb, makeHandle(2, 1));
    const Bytes file = readFile(path("p.mag"));
    ASSERT_EQ(file.size(), 3u * 2048);
    PageBuilder p2;
    p2.add(b);
    const Bytes page2 = p2.finish();
    EXPECT_TRUE(std::equal(page2.begin(), page2.end(), file.begin() + 4096));
    // Offset 6 is the 2-byte length word of the first chunk plus offset 4 in the header record.
    EXPECT_EQ(i32(file, 6), ha) << "user root in the header record";
    EXPECT_EQ(u16(file, 2048 + 2 + 4), 2) << "space map: last page index";
    EXPECT_EQ(u16(file, 2048 + 2 + 18 + 4), p2.freeBytes()) << "space map entry of page 2";

    f = storeOpen(path("p.mag"));
    EXPECT_EQ(storeReadRecord(f, ha).value(), a);
    EXPECT_EQ(storeReadRecord(f, hb).value(), b);
    EXPECT_EQ(storeWriteRecord(f, hb, b.data(), 1001), 0);
    storeClose(f);
    EXPECT_EQ(readFile(path("p.mag")), file) << "same record written back";
}

TEST_F(StoreFileTest, ReadRecordAddressErrors) {
    ASSERT_EQ(storeCreate(path("e.mag"), 0), 0);
    StoreFile* f = storeOpen(path("e.mag"));
    struct Case {
        RecordHandle handle;
        int code;
    };
    // Slot numbers start at 1 and a new page 0 has five, so slots 0 and 6 are bad, while page 2
    // lies past the end of a two-page file. The long-record bit does not disturb the lookup.
    const Case cases[] = {
        {makeHandle(1, 0), ErrBadSlot},
        {makeHandle(0, 6), ErrBadSlot},
        {makeHandle(0, 511), ErrBadSlot},
        {makeHandle(2, 1), ErrPageBeyondEnd},
        {makeHandle(32767, 1), ErrPageBeyondEnd},
        {-5, ErrBadSlot},
        {0x7F000001, ErrBadSlot},
        {makeHandle(0, 2), 0},
        {makeHandle(0, 2) | LongRecordBit, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { storeReadRecord(f, c.handle); }), c.code) << c.handle;
    // Handle 0 means no record: reading it gives an empty optional rather than an error.
    EXPECT_FALSE(storeReadRecord(f, 0).has_value());
    EXPECT_EQ(storeWriteRecord(f, 0, "x", 1), -1);
    EXPECT_EQ(storeFreeRecord(f, 0), -1);
    // Freeing a slot or page that does not exist returns -1, whereas reading such a handle raises
    // an error.
    EXPECT_EQ(storeFreeRecord(f, makeHandle(0, 9)), -1);
    EXPECT_EQ(storeFreeRecord(f, makeHandle(5, 1)), -1);
    EXPECT_EQ(storeFreeRecord(f, HeaderHandle), -1) << "structure records stay";
    EXPECT_EQ(storeFreeRecord(f, FirstSpaceMapHandle), -1);
    storeClose(f);
}

TEST_F(StoreFileTest, RecordSizesAndSlots) {
    ASSERT_EQ(storeCreate(path("s.mag"), 0), 0);
    StoreFile* f = storeOpen(path("s.mag"));
    struct Case {
        int length;
        int pageBytes; // chunk plus slot entry
    };
    // Data rounded up to even, at least 4, plus 2 for the length word and 2 for the slot entry: 47
    // bytes become 48 + 4 = 52.
    const Case cases[] = {{0, 8}, {1, 8}, {4, 8}, {5, 10}, {47, 52}, {2018, 2022}};
    for (const Case& c : cases) {
        storeClose(f);
        // A new file for each length gives a known number of free bytes to subtract from.
        ASSERT_EQ(storeCreate(path("s.mag"), 1), 0);
        f = storeOpen(path("s.mag"));
        const Bytes data = pattern(c.length, c.length);
        const RecordHandle h = storeAddRecord(f, data.data(), c.length);
        storeClose(f);
        const Bytes file = readFile(path("s.mag"));
        const std::size_t page = static_cast<std::size_t>(handlePage(h)) * 2048;
        // A record of 2018 bytes does not fit in the 1910 on page 0 and goes to a fresh page,
        // which starts with all 2024 free.
        const int before = handlePage(h) == 0 ? 1910 : 2024;
        EXPECT_EQ(before - u16(file, page + 2046), c.pageBytes) << c.length;
        f = storeOpen(path("s.mag"));
        EXPECT_EQ(storeReadRecord(f, h).value(), data);
    }
    // Lengths are cut to 2018, negative ones taken as 0.
    const Bytes big = pattern(2500, 3);
    EXPECT_EQ(storeReadRecord(f, storeAddRecord(f, big.data(), 2500)).value().size(), 2018u);
    EXPECT_TRUE(storeReadRecord(f, storeAddRecord(f, big.data(), -3)).value().empty());
    storeClose(f);
}

TEST_F(StoreFileTest, RewriteLeavesForwardStubAndFreesIt) {
    ASSERT_EQ(storeCreate(path("w.mag"), 0), 0);
    StoreFile* f = storeOpen(path("w.mag"));
    const Bytes small = pattern(10, 1);
    const RecordHandle h = storeAddRecord(f, small.data(), 10);
    // After the small record (14 bytes) and this one (1804), page 0 has 1910 - 1818 = 92 bytes
    // left. The long rewrites below must therefore move to another page, while the short ones fit
    // at home.
    const Bytes filler = pattern(1800, 2);
    storeAddRecord(f, filler.data(), 1800); // page 0 is nearly full now
    EXPECT_EQ(handlePage(h), 0);

    struct Case {
        int length;
        bool forwarded;
    };
    // Going back and forth covers moving out, a forwarded record replaced by another forwarded
    // one, and coming home again; the handle stays the same throughout.
    const Case cases[] = {{1500, true}, {1600, true}, {12, false}, {10, false}, {1900, true}, {8, false}};
    for (const Case& c : cases) {
        const Bytes data = pattern(c.length, c.length);
        ASSERT_EQ(storeWriteRecord(f, h, data.data(), c.length), 0);
        EXPECT_EQ(storeReadRecord(f, h).value(), data) << c.length;
        storeClose(f);
        const Bytes file = readFile(path("w.mag"));
        // The record lives on page 0, so offsets in the page are also offsets in the file: the
        // entry of slot 6 at 2012 gives the chunk, whose first word is the header.
        const std::size_t slotEntry = 2024 - 2 * static_cast<std::size_t>(handleSlot(h));
        const std::uint16_t header = u16(file, u16(file, slotEntry));
        EXPECT_EQ((header & 0x8000) != 0, c.forwarded) << c.length;
        if (c.forwarded) {
            // A stub's own data is 4 bytes, however long the record it leads to.
            EXPECT_EQ(header & 0x0FFF, 4);
        }
        f = storeOpen(path("w.mag"));
        EXPECT_EQ(storeReadRecord(f, h).value(), data) << "after reopening, " << c.length;
    }
    // Freeing the stub frees its target too: every page returns to its free bytes.
    ASSERT_EQ(storeFreeRecord(f, h), 0);
    EXPECT_EQ(errorOf([&] { storeReadRecord(f, h); }), ErrBadSlot);
    storeClose(f);
    const Bytes file = readFile(path("w.mag"));
    // Pages 0 and 1 still hold the filler and the store's own records, so the check starts at page
    // 2. Slot entries stay in place after freeing, hence the 2 bytes deducted per slot.
    for (std::size_t page = 2; page * 2048 < file.size(); ++page)
        EXPECT_EQ(u16(file, page * 2048 + 2046), 2024 - 2 * u16(file, page * 2048 + 2040)) << page;
}

TEST_F(StoreFileTest, FreedSlotsAreReusedAndPagesCompacted) {
    ASSERT_EQ(storeCreate(path("c.mag"), 0), 0);
    StoreFile* f = storeOpen(path("c.mag"));
    std::vector<RecordHandle> handles;
    // A record costs 234 bytes with its slot entry, so eight take 1872 of the 1910 and leave 38.
    for (int i = 0; i < 8; ++i) {
        const Bytes data = pattern(230, i);
        handles.push_back(storeAddRecord(f, data.data(), 230));
    }
    // All eight share page 0 (slots 6 to 13); free every second one.
    for (RecordHandle h : handles)
        EXPECT_EQ(handlePage(h), handlePage(handles[0]));
    for (int i = 1; i < 8; i += 2)
        ASSERT_EQ(storeFreeRecord(f, handles[static_cast<std::size_t>(i)]), 0);
    EXPECT_EQ(storeFreeRecord(f, handles[1]), -1) << "already free";
    // A record that only fits after the holes are joined.
    const Bytes big = pattern(900, 9);
    const RecordHandle hb = storeAddRecord(f, big.data(), 900);
    EXPECT_EQ(handlePage(hb), handlePage(handles[0]));
    EXPECT_EQ(handleSlot(hb), 13) << "head of the free list, taken before compacting";
    // Compaction rebuilt the list in ascending order, so it starts with the highest free slot.
    EXPECT_EQ(handleSlot(storeAddRecord(f, nullptr, 0)), 11);
    // Compacting moves chunks but keeps slot numbers, so the old handles still lead to the same
    // data.
    for (int i = 0; i < 8; i += 2)
        EXPECT_EQ(storeReadRecord(f, handles[static_cast<std::size_t>(i)]).value(), pattern(230, i));
    EXPECT_EQ(storeReadRecord(f, hb).value(), big);
    storeClose(f);
    f = storeOpen(path("c.mag"));
    EXPECT_EQ(storeReadRecord(f, hb).value(), big);
    storeClose(f);
}

TEST_F(StoreFileTest, ReferenceCountedOpenAndReadOnlyFiles) {
    ASSERT_EQ(storeCreate(path("r.mag"), 0), 0);
    StoreFile* a = storeOpen(path("r.mag"));
    // The same file spelled through its parent folder must give the same object, not a second one
    // with its own state.
    StoreFile* b = storeOpen(path("./") + "../" + std::filesystem::path(dir_).filename().string() + "/r.mag");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->referenceCount, 2);
    storeClose(b);
    // The first close only lowers the reference count; the file stays usable through a.
    EXPECT_NE(storeGetRoot(a), -1);
    storeClose(a);
    EXPECT_EQ(storeOpen(path("none.mag")), nullptr);

    ::chmod(path("r.mag").c_str(), 0400);
    // Root may write despite mode 0400, so the read-only fallback can be seen only under another
    // user.
    if (::geteuid() != 0) {
        StoreFile* r = storeOpen(path("r.mag"));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->readOnly);
        EXPECT_EQ(storeReadRecord(r, makeHandle(0, 2)).value(), headerText());
        EXPECT_EQ(errorOf([&] { storeAddRecord(r, "x", 1); }), ErrWriteReadOnly);
        storeClose(r);
    }
}

TEST_F(StoreFileTest, ReadOnlyOpenWritesNothingAndTakesOnlyRegularFiles) {
    ASSERT_EQ(storeCreate(path("w.mag"), 0), 0);
    const Bytes before = readFile(path("w.mag"));
    {
        // The owner closes the file at the end of this block, before the bytes are compared again.
        StoreFileHandle f(storeOpenReadOnly(path("w.mag")));
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->readOnly) << "even where the file could be written";
        EXPECT_EQ(storeReadRecord(f.get(), makeHandle(0, 2)).value(), headerText());
        EXPECT_EQ(errorOf([&] { storeAddRecord(f.get(), "x", 1); }), ErrWriteReadOnly);
        EXPECT_EQ(errorOf([&] { storeSetRoot(f.get(), 5); }), ErrWriteReadOnly);
        EXPECT_EQ(errorOf([&] { storeCreateIndex(f.get(), 0, 1, KeyBytes, 2); }), ErrWriteReadOnly);
        StoreCursorHandle unowned; // an empty owner closes nothing
    }
    EXPECT_EQ(readFile(path("w.mag")), before);
    ASSERT_EQ(::mkfifo(path("fifo.mag").c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and there is none here, so the call
    // has to return null without blocking.
    EXPECT_EQ(storeOpenReadOnly(path("fifo.mag")), nullptr);
    EXPECT_EQ(storeOpenReadOnly(dir_), nullptr);
    EXPECT_EQ(storeOpenReadOnly("/dev/zero"), nullptr);

    // A handle whose file storeCloseAll already released closes nothing.
    StoreFileHandle released(storeOpen(path("w.mag")));
    storeCloseAll();
    released.reset();
}

TEST_F(StoreFileTest, FileGrowsPastTheFirstSpaceMap) {
    ASSERT_EQ(storeCreate(path("g.mag"), 0), 0);
    StoreFile* f = storeOpen(path("g.mag"));
    const Bytes full = pattern(2018, 4);
    std::vector<RecordHandle> handles;
    // A record fills a page. Pages 2 to 998 take 997 of them, page 999 becomes the second map, and
    // the other 203 go to pages 1000 to 1202, which gives 1203 pages.
    for (int i = 0; i < 1200; ++i)
        handles.push_back(storeAddRecord(f, full.data(), 2018));
    EXPECT_EQ(f->space.maps.size(), 2u);
    EXPECT_EQ(f->space.maps[1].handle, makeHandle(999, 1));
    storeClose(f);
    EXPECT_EQ(readFile(path("g.mag")).size(), 1203u * 2048);
    f = storeOpen(path("g.mag"));
    for (RecordHandle h : handles)
        EXPECT_NE(handlePage(h), 999) << "the page of the second space map";
    EXPECT_EQ(storeReadRecord(f, handles.back()).value(), full);
    // Pages of an earlier range are searched only when it has more than 204800 free bytes.
    ASSERT_EQ(storeFreeRecord(f, handles[3]), 0);
    EXPECT_EQ(handlePage(storeAddRecord(f, full.data(), 100)), 1203);
    // Another 150 pages with 2022 free bytes each bring the first range to over 300000, so it is
    // searched again. The lowest page with enough room is the one freed first.
    for (int i = 10; i < 160; ++i)
        ASSERT_EQ(storeFreeRecord(f, handles[static_cast<std::size_t>(i)]), 0);
    EXPECT_EQ(handlePage(storeAddRecord(f, full.data(), 2018)), handlePage(handles[3]));
    storeClose(f);
}
