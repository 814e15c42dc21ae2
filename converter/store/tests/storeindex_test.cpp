/*
 * Checks the store's key indexes, which are trees of node records reached from a descriptor
 * record, and the cursors that seek, step, insert and delete in them. Small indexes are compared
 * entry by entry; larger ones are grown and emptied while storeCheckIndex examines the structure
 * and reports its depth, nodes and entries. Raw descriptor and node records are decoded where the
 * layout itself matters. A sentinel with the highest key and handle 0 ends each new index, and the
 * walk helpers rely on stepping never returning it.
 */
#include "converter/store/storeindex.h"

#include "converter/store/storecursor.h"
#include "converter/store/tests/storetestsupport.h"

#include <climits>

using namespace pelta::store;
using namespace pelta::store::testing;

namespace {

// Values must stay below 65535, because that one becomes FF FF, the reserved high key.
Bytes key2(int v) {
    return Bytes{static_cast<std::uint8_t>(v >> 8),
                 static_cast<std::uint8_t>(v)}; // byte order = numeric order
}

// Comparing key and handle together lets two whole walks be checked with a single ==.
struct Entry {
    Bytes key;
    RecordHandle handle;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> walkForward(StoreCursor* c, int keyLength) {
    std::vector<Entry> out;
    RecordHandle h = 0;
    Bytes key(static_cast<std::size_t>(keyLength));
    // Mode -1 places the cursor before the first entry, so the first step forward returns that
    // entry. The null handle and empty key say that the seek's own result is not wanted.
    storeSeek(c, -1, nullptr, {});
    while (storeStep(c, 1, &h, key) == 0)
        out.push_back({key, h});
    return out;
}

std::vector<Entry> walkBackward(StoreCursor* c, int keyLength) {
    std::vector<Entry> out;
    RecordHandle h = 0;
    Bytes key(static_cast<std::size_t>(keyLength));
    storeSeek(c, 1, nullptr, {});
    while (storeStep(c, -1, &h, key) == 0)
        out.insert(out.begin(), {key, h});
    return out;
}

} // namespace

class StoreIndexTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(storeCreate(path("i.mag"), 0), 0);
        f = storeOpen(path("i.mag"));
    }
    void TearDown() override {
        storeClose(f);
        StoreTest::TearDown();
    }
    StoreFile* f = nullptr;
};

TEST_F(StoreIndexTest, DescriptorAndRootLayout) {
    struct Case {
        int duplicates, type, length, expectedLength, descriptorSize;
    };
    // Type 1 takes 15 for a length of 0 and cuts 900 to 504; types 2 and 3 have fixed lengths of 2
    // and 4, whatever is asked for.
    const Case cases[] = {
        {1, 4, 2, 2, 44}, {0, 1, 0, 15, 40}, {0, 1, 900, 504, 40}, {0, 2, 9, 2, 40}, {1, 3, 1, 4, 44}};
    for (const Case& c : cases) {
        const RecordHandle d = storeCreateIndex(f, 0, c.duplicates, c.type, c.length);
        const Bytes desc = storeReadRecord(f, d).value();
        ASSERT_EQ(desc.size(), static_cast<std::size_t>(c.descriptorSize));
        EXPECT_EQ(u16(desc, 0), 0x8003);
        EXPECT_EQ(i32(desc, 6), 0);
        EXPECT_EQ(u16(desc, 18), 1);
        EXPECT_EQ(u16(desc, 20), c.duplicates ? 0x8000 : 0);
        EXPECT_EQ(u16(desc, 32), c.duplicates ? 2 : 1);
        EXPECT_EQ(u16(desc, 34), c.type);
        EXPECT_EQ(u16(desc, 36), c.expectedLength);
        // An index with duplicates has a second key part of type 3 and length 4, the record
        // handle, which adds 4 bytes to the descriptor. Entries with equal keys are thus told
        // apart and sorted by handle.
        if (c.duplicates) {
            EXPECT_EQ(u16(desc, 38), 3);
            EXPECT_EQ(u16(desc, 40), 4);
        }
        const Bytes root = storeReadRecord(f, i32(desc, 2)).value();
        ASSERT_EQ(root.size(), 2018u);
        const int k = c.expectedLength;
        EXPECT_EQ(u16(root, 0), 0x8004);
        EXPECT_EQ(u16(root, 2), 127);
        // Entries of key plus 4-byte handle fill what follows the 36-byte node head: 330 for a key
        // length of 2, and only 3 for 504.
        EXPECT_EQ(u16(root, 4), (2018 - 36) / (k + 4));
        EXPECT_EQ(u16(root, 8), k);
        EXPECT_EQ(u16(root, 12), 1);
        EXPECT_EQ(i32(root, 14), 0);
        EXPECT_EQ(i32(root, 18), 0);
        // The sentinel key must sort last under the index's own type, and FF bytes would read as
        // -1 in a signed integer key.
        if (c.type == 3)
            EXPECT_EQ(i32(root, 36), INT_MAX);
        else
            EXPECT_EQ(root[36], 0xFF);
        EXPECT_EQ(i32(root, 36 + static_cast<std::size_t>(k)), 0) << "sentinel handle";
    }
    // Node size from the entry count: max(count, 3) × (k + 8) + 40.
    const RecordHandle small = storeCreateIndex(f, 2, 0, 3, 0);
    EXPECT_EQ(storeReadRecord(f, i32(storeReadRecord(f, small).value(), 2)).value().size(), 3u * 12 + 40);
    EXPECT_EQ(errorOf([&] { storeCreateIndex(f, 0, 0, 5, 2); }), ErrKeyType);
    EXPECT_EQ(errorOf([&] { storeCreateIndex(f, 0, 0, 0, 2); }), ErrKeyType);
}

TEST_F(StoreIndexTest, NewIndexHoldsOnlyTheSentinel) {
    StoreCursor* c = storeOpenIndex(f, storeCreateIndex(f, 0, 1, 4, 2));
    // Starts at a value the index cannot hold, so the 0 checked below must have been written by
    // the seek.
    RecordHandle h = -7;
    Bytes key(2);
    // In an empty index the seek succeeds and reports the sentinel, but the steps that follow
    // treat it as the end.
    EXPECT_EQ(storeSeek(c, -1, &h, key), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(key, (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(storeStep(c, 1, &h, key), -1);
    EXPECT_EQ(storeSeek(c, 1, &h, key), 0);
    EXPECT_EQ(storeStep(c, -1, &h, key), -1);
    EXPECT_EQ(storeStep(c, 0, &h, key), -1);
    // Unknown seek modes and step directions are refused with -1.
    EXPECT_EQ(storeSeek(c, 7, &h, key), -1);
    EXPECT_EQ(storeStep(c, 3, &h, key), -1);
    Bytes k5 = key2(5);
    EXPECT_EQ(storeSeek(c, -2, &h, k5), -1);
    EXPECT_EQ(storeInsertKey(c, 9, Bytes{0xFF, 0xFF}), -1) << "the high key is reserved";
    EXPECT_EQ(storeDeleteKey(c, 0, Bytes{0xFF, 0xFF}), -1);
    storeCloseCursor(c);
    EXPECT_EQ(storeCloseCursor(nullptr), -1);
}

TEST_F(StoreIndexTest, DuplicateKeysAndSeeks) {
    const RecordHandle d = storeCreateIndex(f, 0, 1, 4, 2);
    StoreCursor* c = storeOpenIndex(f, d);
    // (key, handle) pairs; the same key with several handles.
    const std::vector<std::pair<int, RecordHandle>> pairs = {{5, 30}, {5, 10}, {7, 11},
                                                             {5, 20}, {9, 1},  {7, 12}};
    for (const auto& [k, h] : pairs)
        ASSERT_EQ(storeInsertKey(c, h, key2(k)), 0);
    RecordHandle h = 0;
    Bytes key(2);
    EXPECT_EQ(storeStep(c, 0, &h, key), 0) << "stands on the inserted entry";
    EXPECT_EQ(h, 12);
    EXPECT_EQ(storeInsertKey(c, 10, key2(5)), -1) << "same pair";

    struct SeekCase {
        int mode, key, result;
        RecordHandle handle;
    };
    // Mode -2 finds the first entry of a key and mode 2 the last. For a missing key the result is
    // -1, yet the handle names a neighbour: for 6, the next entry (7, 11) with mode -2 and the
    // previous one (5, 30) with mode 2. Past either end it is the sentinel's 0 or the first entry.
    const SeekCase seeks[] = {
        {-2, 5, 0, 10}, {-2, 7, 0, 11}, {-2, 6, -1, 11}, {-2, 10, -1, 0}, {-2, 1, -1, 10},
        {2, 5, 0, 30},  {2, 7, 0, 12},  {2, 9, 0, 1},    {2, 6, -1, 30},  {2, 1, -1, 10},
    };
    for (const SeekCase& s : seeks) {
        // The key buffer can also be an output of storeSeek, so each case gets its own.
        Bytes k = key2(s.key);
        EXPECT_EQ(storeSeek(c, s.mode, &h, k), s.result) << s.mode << " " << s.key;
        EXPECT_EQ(h, s.handle) << s.mode << " " << s.key;
    }
    // After seek -2 on a present key, stepping walks that key's records.
    Bytes k5 = key2(5);
    ASSERT_EQ(storeSeek(c, -2, &h, k5), 0);
    // Step 0 reads the current entry without using it up: the next step forward returns 10 once
    // more.
    EXPECT_EQ(storeStep(c, 0, &h, key), 0);
    EXPECT_EQ(h, 10);
    std::vector<RecordHandle> run;
    while (storeStep(c, 1, &h, key) == 0 && key == key2(5))
        run.push_back(h);
    EXPECT_EQ(run, (std::vector<RecordHandle>{10, 20, 30}));
    // A seek that ends on an exact entry stands before it for a step forward and
    // after it for a step back: both return it first.
    ASSERT_EQ(storeSeek(c, 2, &h, k5), 0);
    EXPECT_EQ(storeStep(c, -1, &h, key), 0);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(storeStep(c, -1, &h, key), 0);
    EXPECT_EQ(h, 20);

    // The cursor that deletes keeps its place in the gap, so a step in either direction reaches
    // the nearest remaining entry.
    EXPECT_EQ(storeDeleteKey(c, 20, key2(5)), 0);
    EXPECT_EQ(storeDeleteKey(c, 20, key2(5)), -1);
    EXPECT_EQ(storeStep(c, 1, &h, key), 0) << "next after a deletion";
    EXPECT_EQ(h, 30);
    EXPECT_EQ(storeDeleteKey(c, 30, key2(5)), 0);
    EXPECT_EQ(storeStep(c, -1, &h, key), 0) << "previous after a deletion";
    EXPECT_EQ(h, 10);
    storeCloseCursor(c);

    const Bytes desc = storeReadRecord(f, d).value();
    EXPECT_EQ(i32(desc, 6), 4) << "entry count written back when the cursor closes";
    EXPECT_EQ(storeCheckIndex(f, d, true).entries, 4);
}

TEST_F(StoreIndexTest, UniqueKeysOfEachType) {
    struct Case {
        int type;
        std::vector<Bytes> ascending; // keys in the order the type sorts them
    };
    // Type 1 and 4 keys sort by unsigned bytes from the left, type 2 as an unsigned 16-bit number
    // with the low byte first (1, 255, 256, 32768), and type 3 as a signed 32-bit one (the
    // minimum, -1, 0, 1).
    const Case cases[] = {
        {1, {Bytes{'a', 0, 'z'}, Bytes{'a', 'b', 0}, Bytes{'b', 0, 0}, Bytes{0x8F, 0, 0}}},
        {2, {Bytes{0x01, 0x00}, Bytes{0xFF, 0x00}, Bytes{0x00, 0x01}, Bytes{0x00, 0x80}}},
        {3,
         {Bytes{0x00, 0x00, 0x00, 0x80}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Bytes{0, 0, 0, 0},
          Bytes{1, 0, 0, 0}}},
        {4, {Bytes{0x00, 0x05, 0x00}, Bytes{0x01, 0x00, 0x00}, Bytes{0x80, 0x00, 0x00}}},
    };
    for (const Case& cs : cases) {
        const int length = cs.type == 2 ? 2 : cs.type == 3 ? 4 : 3;
        StoreCursor* c = storeOpenIndex(f, storeCreateIndex(f, 0, 0, cs.type, length));
        // Keys go in from highest to lowest, and the handle carries the expected rank, so a walk
        // that gives 100, 101, 102 proves the order.
        for (std::size_t i = cs.ascending.size(); i-- > 0;)
            ASSERT_EQ(storeInsertKey(c, static_cast<RecordHandle>(100 + i), cs.ascending[i]), 0) << cs.type;
        EXPECT_EQ(storeInsertKey(c, 999, cs.ascending[0]), -1) << "unique index: same key";
        const std::vector<Entry> all = walkForward(c, length);
        ASSERT_EQ(all.size(), cs.ascending.size()) << cs.type;
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i].handle, static_cast<RecordHandle>(100 + i)) << cs.type << " " << i;
        storeCloseCursor(c);
    }
}

TEST_F(StoreIndexTest, SplitsJoinsAndCollapse) {
    // Small nodes: capacity (max(4,3) × 12 + 40 - 36) / 8 = 6 entries.
    const RecordHandle d = storeCreateIndex(f, 4, 0, 3, 4);
    StoreCursor* c = storeOpenIndex(f, d);
    auto key = [](int v) {
        Bytes b(4);
        set32(b, 0, v);
        return b;
    };
    // 37 and 200 have no common factor, so i * 37 % 200 visits each value once in scattered order:
    // -100, -63, -26 and so on. This makes nodes split in the middle, not just at the end.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(storeInsertKey(c, 1000 + i, key((i * 37) % 200 - 100)), 0);
    IndexShape shape = storeCheckIndex(f, d, true);
    EXPECT_EQ(shape.entries, 200);
    EXPECT_GE(shape.depth, 3);
    const std::vector<Entry> forward = walkForward(c, 4);
    EXPECT_EQ(forward, walkBackward(c, 4));
    ASSERT_EQ(forward.size(), 200u);
    for (std::size_t i = 1; i < forward.size(); ++i)
        EXPECT_LT(i32(forward[i - 1].key, 0), i32(forward[i].key, 0));

    for (int i = 0; i < 200; ++i) {
        const int v = (i * 37) % 200 - 100;
        ASSERT_EQ(storeDeleteKey(c, 1000 + i, key(v)), 0);
        // Checking at intervals catches a bad join while the tree is shrinking; the final check
        // alone would see only an empty tree.
        if (i % 20 == 0)
            storeCheckIndex(f, d, true);
    }
    shape = storeCheckIndex(f, d, true);
    EXPECT_EQ(shape.depth, 1) << "collapsed back to one leaf root";
    EXPECT_EQ(shape.nodes, 1);
    EXPECT_EQ(shape.entries, 0);
    storeCloseCursor(c);
}

TEST_F(StoreIndexTest, DropFreesEveryNode) {
    storeClose(f);
    const std::size_t emptySize = readFile(path("i.mag")).size();
    f = storeOpen(path("i.mag"));
    const RecordHandle d = storeCreateIndex(f, 0, 1, 4, 2);
    StoreCursor* c = storeOpenIndex(f, d);
    StoreCursor* other = storeOpenIndex(f, d);
    // 40 keys with 37 or 38 handles each. A leaf holds at most 330 entries, so 1500 need several
    // leaves under a root.
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(storeInsertKey(c, 5000 + i, key2(i % 40)), 0);
    EXPECT_EQ(storeCheckIndex(f, d, true).depth, 2);
    // Dropping closes c as well, so neither cursor is closed by hand afterwards.
    storeDropIndex(c);
    EXPECT_EQ(errorOf([&] { storeStep(other, 1, nullptr, {}); }), ErrBadObject)
        << "every cursor of the index closed";
    EXPECT_EQ(errorOf([&] { storeReadRecord(f, d); }), ErrBadSlot);
    storeClose(f);
    const Bytes file = readFile(path("i.mag"));
    for (std::size_t page = 2; page * 2048 < file.size(); ++page)
        EXPECT_EQ(u16(file, page * 2048 + 2038), 0) << "no live record left on page " << page;
    // Freed pages stay in the file for later use; dropping an index does not shorten it.
    EXPECT_GT(file.size(), emptySize);
    f = storeOpen(path("i.mag"));
}

TEST_F(StoreIndexTest, CursorsShareTheIndex) {
    const RecordHandle d = storeCreateIndex(f, 4, 0, 4, 2);
    StoreCursor* a = storeOpenIndex(f, d);
    StoreCursor* b = storeOpenIndex(f, d);
    // Nodes this small hold 7 entries, (80 - 36) / 6, so 50 keys spread over several nodes and the
    // deletions below change the tree's structure.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(storeInsertKey(a, i + 1, key2(i * 2)), 0);
    RecordHandle h = 0;
    Bytes key(2);
    Bytes k20 = key2(20);
    ASSERT_EQ(storeSeek(b, -2, &h, k20), 0);
    // The other cursor changes the tree under b: b finds its place again.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(storeDeleteKey(a, i + 1, key2(i * 2)), 0);
    EXPECT_EQ(storeStep(b, 1, &h, key), 0);
    EXPECT_EQ(key, key2(60));
    storeCloseCursor(a);
    // Closing one cursor leaves the index open for the others.
    EXPECT_EQ(storeStep(b, 1, &h, key), 0);
    EXPECT_EQ(key, key2(62));
    storeClose(f); // closes b and writes the entry count back
    f = storeOpen(path("i.mag"));
    EXPECT_EQ(i32(storeReadRecord(f, d).value(), 6), 20);
}
