// Randomized test against a simple in-memory model: records, long records and
// two key indexes change at random, the file is closed and reopened in
// between, and after every step the store must agree with the model.

#include "converter/store/store.h"
#include "converter/store/tests/storetestsupport.h"

#include <climits>
#include <map>
#include <random>
#include <set>

using namespace pelta::store;
using namespace pelta::store::testing;

namespace {

using DupEntry = std::pair<Bytes, RecordHandle>; // (2-byte key, handle), ordered as the index orders them

// Lays the value out low byte first through set32: 1 becomes 01 00 00 00 and -1 becomes FF FF FF
// FF. Byte order is therefore not numeric order, while the model's map sorts by signed value, so
// the seeks in uniqueIndexStep agree only if the index compares these keys as numbers.
Bytes int32Key(std::int32_t v) {
    Bytes b(4);
    set32(b, 0, v);
    return b;
}

// The expected state. Both index containers are sorted, and walks and seeks are checked against
// that order: for dup the key bytes as unsigned values from left to right, then the handle; for
// unique the signed value.
class Model {
public:
    std::map<RecordHandle, Bytes> records;
    std::map<RecordHandle, Bytes> longRecords;
    std::set<DupEntry> dup;                      // duplicates, key type 4, length 2
    std::map<std::int32_t, RecordHandle> unique; // key type 3
};

// The step methods apply a random operation to the store and the model and compare the outcomes.
// The choices come from rng, so a seed fixes the sequence, and adding or dropping one draw changes
// everything after it.
class StoreModelTest : public StoreTest {
protected:
    // Needs dupIndex and uniqueIndex to hold the handles storeCreateIndex gave. Both cursors are
    // taken anew because they are obtained from the file object, which this call replaces.
    void open() {
        f = storeOpen(path("model.mag"));
        ASSERT_NE(f, nullptr);
        dupCursor = storeOpenIndex(f, dupIndex);
        uniqueCursor = storeOpenIndex(f, uniqueIndex);
    }
    // The file is closed while the library still runs. With restartLibrary the library is then
    // shut down and started with an argument from 4 to 11 (4 plus 0 to 7), so the contents have to
    // come back from disk.
    void reopen(bool restartLibrary) {
        storeClose(f);
        if (restartLibrary) {
            storeShutdown();
            storeInit(4 + static_cast<int>(rng() % 8));
        }
        open();
    }

    Bytes randomBytes(int length) {
        Bytes b(static_cast<std::size_t>(length));
        for (auto& x : b)
            x = static_cast<std::uint8_t>(rng());
        return b;
    }
    // Picks one of four ranges with equal chance: 0 to 7, 0 to 199, 0 to 999, or 1500 to 2018
    // bytes. Empty records are thus part of the test.
    int randomLength() {
        switch (rng() % 4) {
        case 0:
            return static_cast<int>(rng() % 8);
        case 1:
            return static_cast<int>(rng() % 200);
        case 2:
            return static_cast<int>(rng() % 1000);
        default:
            return 1500 + static_cast<int>(rng() % 519);
        }
    }
    // The container must not be empty, or the modulus would be zero; recordStep and longRecordStep
    // add an entry instead of picking when there are too few.
    template <class M> typename M::key_type pick(const M& m) {
        auto it = m.begin();
        std::advance(it, static_cast<long>(rng() % m.size()));
        return it->first;
    }

    void checkEverything() {
        for (const auto& [h, data] : model.records)
            ASSERT_EQ(storeReadRecord(f, h).value(), data) << "record " << h;
        for (const auto& [h, data] : model.longRecords) {
            LongRecordStream* s = longRecordOpen(f, h, "r");
            // The buffer has ten spare bytes, so a read that returns more than the model holds
            // shows up as a wrong count instead of being cut to the expected length.
            Bytes back(data.size() + 10);
            ASSERT_EQ(longRecordRead(back.data(), static_cast<int>(back.size()), s),
                      static_cast<int>(data.size()));
            back.resize(data.size());
            ASSERT_EQ(back, data);
            longRecordClose(s);
        }
        EXPECT_EQ(storeCheckIndex(f, dupIndex, true).entries, static_cast<std::int64_t>(model.dup.size()));
        EXPECT_EQ(storeCheckIndex(f, uniqueIndex, true).entries,
                  static_cast<std::int64_t>(model.unique.size()));
        // Whole walks both ways.
        std::vector<DupEntry> walked;
        RecordHandle h = 0;
        Bytes key(2);
        // Seek -1 has to leave the cursor before the first entry, so that the first forward step
        // yields that entry; seek 1 below does the same at the far end for the backward walk.
        storeSeek(dupCursor, -1, nullptr, {});
        while (storeStep(dupCursor, 1, &h, key) == 0)
            walked.push_back({key, h});
        ASSERT_EQ(walked, std::vector<DupEntry>(model.dup.begin(), model.dup.end()));
        std::vector<DupEntry> back;
        storeSeek(dupCursor, 1, nullptr, {});
        while (storeStep(dupCursor, -1, &h, key) == 0)
            back.push_back({key, h});
        ASSERT_EQ(back, std::vector<DupEntry>(model.dup.rbegin(), model.dup.rend()));
    }

    // Out of ten draws, four add, three overwrite, two free and one reads. Adding twice as often
    // as freeing makes the record count grow, which the final size check relies on.
    void recordStep() {
        const int op = static_cast<int>(rng() % 10);
        if (op < 4 || model.records.empty()) {
            const Bytes data = randomBytes(randomLength());
            const RecordHandle h = storeAddRecord(f, data.data(), static_cast<int>(data.size()));
            // Only live handles count: a freed one has left the model, so the store may give it
            // out again.
            ASSERT_EQ(model.records.count(h), 0u) << "handle handed out twice";
            model.records[h] = data;
        } else if (op < 7) {
            const RecordHandle h = pick(model.records);
            const Bytes data = randomBytes(randomLength());
            // The new length is drawn independently of the old one, so a record may grow from a
            // few bytes to 2018 or shrink to nothing, and must stay readable under the same
            // handle.
            ASSERT_EQ(storeWriteRecord(f, h, data.data(), static_cast<int>(data.size())), 0);
            model.records[h] = data;
        } else if (op < 9) {
            const RecordHandle h = pick(model.records);
            ASSERT_EQ(storeFreeRecord(f, h), 0);
            model.records.erase(h);
            // Freeing the same handle again must be refused with -1, not succeed or disturb other
            // records.
            ASSERT_EQ(storeFreeRecord(f, h), -1);
        } else {
            const RecordHandle h = pick(model.records);
            ASSERT_EQ(storeReadRecord(f, h).value(), model.records[h]);
        }
    }

    void longRecordStep() {
        // Creates until three long records exist and afterwards in one step of four. None is freed
        // here, so their number only rises.
        if (model.longRecords.size() < 3 || rng() % 4 == 0) {
            model.longRecords[storeCreateLongRecord(f)] = {};
            return;
        }
        const RecordHandle h = pick(model.longRecords);
        const Bytes data = randomBytes(static_cast<int>(rng() % 6000) + 1);
        const bool append = rng() % 2 == 0;
        LongRecordStream* s = longRecordOpen(f, h, append ? "a" : "w");
        ASSERT_EQ(longRecordWrite(data.data(), static_cast<int>(data.size()), s), 0);
        longRecordClose(s);
        Bytes& m = model.longRecords[h];
        // Mode "w" must replace the old contents and mode "a" extend them; the model does the same
        // by clearing or not before the insert.
        if (!append)
            m.clear();
        m.insert(m.end(), data.begin(), data.end());
    }

    // There are only 120 possible keys (3 times 40) but 5000 handles, so many entries share a key
    // and the handle decides their order. Out of ten draws, five insert, three delete, and one
    // each seeks the first and the last entry of a key.
    void dupIndexStep() {
        RecordHandle h = 0;
        Bytes key = {static_cast<std::uint8_t>(rng() % 3), static_cast<std::uint8_t>(rng() % 40)};
        const int op = static_cast<int>(rng() % 10);
        if (op < 5) {
            const RecordHandle handle = 1 + static_cast<RecordHandle>(rng() % 5000);
            // The same key with another handle is a new entry; only an identical pair counts as a
            // duplicate, and the store must refuse it with -1.
            const bool fresh = model.dup.insert({key, handle}).second;
            ASSERT_EQ(storeInsertKey(dupCursor, handle, key), fresh ? 0 : -1);
        } else if (op < 8) {
            DupEntry e{key, 1 + static_cast<RecordHandle>(rng() % 5000)};
            // A random pair out of 600000 would seldom exist, so two deletes in three take an
            // entry from the model; the rest mostly test the refusal.
            if (!model.dup.empty() && rng() % 3 != 0) {
                auto it = model.dup.begin();
                std::advance(it, static_cast<long>(rng() % model.dup.size()));
                e = *it;
            }
            const bool present = model.dup.erase(e) != 0;
            ASSERT_EQ(storeDeleteKey(dupCursor, e.second, e.first), present ? 0 : -1);
            if (present) {
                // The next step returns the entry after the deleted one.
                auto next = model.dup.upper_bound(e);
                // The model has already erased e, but upper_bound still finds its successor, since
                // it needs only the ordering. Past the last entry the step must return -1.
                Bytes k(2);
                ASSERT_EQ(storeStep(dupCursor, 1, &h, k), next == model.dup.end() ? -1 : 0);
                if (next != model.dup.end()) {
                    ASSERT_EQ(DupEntry(k, h), *next);
                }
            }
        } else if (op < 9) {
            // Seek -2: first entry of the key, then a few steps forward.
            auto it = model.dup.lower_bound({key, 0});
            // Stored handles start at 1, so the pair with handle 0 sorts before all entries of the
            // key, and lower_bound gives the first of them or, if the key is absent, the first
            // entry of a greater key.
            const bool found = it != model.dup.end() && it->first == key;
            ASSERT_EQ(storeSeek(dupCursor, -2, &h, key), found ? 0 : -1);
            // The handle is checked even when the seek returns -1: it must be that of the next
            // greater entry, or 0 when there is none.
            ASSERT_EQ(h, it == model.dup.end() ? 0 : it->second);
            Bytes k(2);
            // The first step must return the entry the seek landed on, not the one after it, so
            // the model iterator starts at that entry.
            for (int i = 0; i < 5; ++i, ++it) {
                const int r = storeStep(dupCursor, 1, &h, k);
                ASSERT_EQ(r, it == model.dup.end() ? -1 : 0);
                if (it == model.dup.end())
                    break;
                ASSERT_EQ(DupEntry(k, h), *it);
            }
        } else {
            // Seek 2: last entry of the key, then a few steps back.
            auto upper = model.dup.upper_bound({key, INT_MAX});
            // INT_MAX sorts behind the real handles, so upper points just past the key's last
            // entry and the entry before it is the candidate.
            const bool found = upper != model.dup.begin() && std::prev(upper)->first == key;
            RecordHandle expected = 0;
            // With the key absent, the seek must settle on the nearest smaller entry; if there is
            // none, on the first entry of the index, and in an empty index on 0.
            if (upper != model.dup.begin())
                expected = std::prev(upper)->second;
            else if (!model.dup.empty())
                expected = model.dup.begin()->second;
            ASSERT_EQ(storeSeek(dupCursor, 2, &h, key), found ? 0 : -1);
            ASSERT_EQ(h, expected);
            if (upper == model.dup.begin())
                return;
            auto it = std::prev(upper);
            Bytes k(2);
            ASSERT_EQ(storeStep(dupCursor, -1, &h, k), 0) << "the entry the seek ended on";
            ASSERT_EQ(DupEntry(k, h), *it);
            for (int i = 0; i < 4; ++i) {
                const int r = storeStep(dupCursor, -1, &h, k);
                // Here it is the entry returned last. When that is the first of the index the step
                // must fail, and the iterator must not be moved back past begin.
                if (it == model.dup.begin()) {
                    ASSERT_EQ(r, -1);
                    break;
                }
                --it;
                ASSERT_EQ(r, 0);
                ASSERT_EQ(DupEntry(k, h), *it);
            }
        }
    }

    // Keys run from -1000 to 1000, so inserts often meet a key already present. Five draws in ten
    // insert, three delete and two seek.
    void uniqueIndexStep() {
        RecordHandle h = 0;
        const std::int32_t v = static_cast<std::int32_t>(rng() % 2001) - 1000;
        Bytes key = int32Key(v);
        const int op = static_cast<int>(rng() % 10);
        if (op < 5) {
            const RecordHandle handle = 1 + static_cast<RecordHandle>(rng() % 100000);
            // emplace keeps the old handle when the key exists, and the store must likewise refuse
            // the insert even though the handle differs.
            const bool fresh = model.unique.emplace(v, handle).second;
            ASSERT_EQ(storeInsertKey(uniqueCursor, handle, key), fresh ? 0 : -1);
        } else if (op < 8) {
            auto it = model.unique.find(v);
            const bool present = it != model.unique.end();
            // A unique index compares keys only: the handle does not matter.
            ASSERT_EQ(storeDeleteKey(uniqueCursor, present ? it->second : 7, key), present ? 0 : -1);
            model.unique.erase(v);
        } else {
            auto it = model.unique.lower_bound(v);
            const bool found = it != model.unique.end() && it->first == v;
            ASSERT_EQ(storeSeek(uniqueCursor, -2, &h, key), found ? 0 : -1);
            ASSERT_EQ(h, it == model.unique.end() ? 0 : it->second);
            // A unique key has one entry, so both seeks must end on the same handle when it is
            // found. For an absent key only the return value of this seek is compared.
            ASSERT_EQ(storeSeek(uniqueCursor, 2, &h, key), found ? 0 : -1);
            if (found) {
                ASSERT_EQ(h, it->second);
            }
        }
    }

    std::mt19937 rng{20260612};
    Model model;
    StoreFile* f = nullptr;
    // Set once when the test creates the indexes and used again after every reopen, so the handles
    // must stay valid across closing the file.
    RecordHandle dupIndex = 0, uniqueIndex = 0;
    StoreCursor* dupCursor = nullptr;
    StoreCursor* uniqueCursor = nullptr;
};

} // namespace

class StoreModelSeeds : public StoreModelTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(StoreModelSeeds, StoreAgreesWithTheModel) {
    rng.seed(GetParam());
    ASSERT_EQ(storeCreate(path("model.mag"), 0), 0);
    f = storeOpen(path("model.mag"));
    dupIndex = storeCreateIndex(f, 4, 1, 4, 2);    // small nodes: deep trees, many splits and joins
    uniqueIndex = storeCreateIndex(f, 0, 0, 3, 4); // page-sized nodes
    // The root is written before the first close and compared after the last step, so it has to
    // survive all the reopens.
    storeSetRoot(f, dupIndex);
    storeClose(f);
    open();
    // Of ten draws, three go to records, one to long records, four to the duplicate index and two
    // to the unique one.
    for (int step = 1; step <= 8000; ++step) {
        const int area = static_cast<int>(rng() % 10);
        if (area < 3)
            recordStep();
        else if (area < 4)
            longRecordStep();
        else if (area < 8)
            dupIndexStep();
        else
            uniqueIndexStep();
        // A failed ASSERT in a step method only returns from that method, so the loop has to look
        // for the failure itself or it would go on with a store and model that differ.
        if (HasFatalFailure())
            FAIL() << "at step " << step;
        // The full comparison runs 20 times, each followed by a reopen; six of these, at steps
        // 1200 to 7200, restart the library too. Step 8000 also reopens, so the last check below
        // reads a freshly opened file.
        if (step % 400 == 0) {
            checkEverything();
            if (HasFatalFailure())
                FAIL() << "at step " << step;
            reopen(step % 1200 == 0);
        }
    }
    EXPECT_EQ(storeGetRoot(f), dupIndex);
    checkEverything();
    // These bounds keep the run meaningful: agreement over nearly empty containers or a shallow
    // tree would prove little.
    EXPECT_GT(model.dup.size(), 100u);
    EXPECT_GT(model.unique.size(), 100u);
    EXPECT_GT(model.records.size(), 50u);
    EXPECT_GE(storeCheckIndex(f, dupIndex, true).depth, 3);
    storeClose(f);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StoreModelSeeds, ::testing::Values(1u, 20260612u, 777u));
