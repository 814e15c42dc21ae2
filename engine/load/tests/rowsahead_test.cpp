// Rows decoded ahead of their placement: the batches come in table order and
// a decoder's error after the rows before it, on a thread or not; a network
// loaded with the element rows decoded on a thread of their own is the
// network of one plain pass, protocol lines and kept rows included.

#include "engine/load/lookupsloadservices.h"
#include "engine/load/modelload.h"
#include "engine/load/rowsahead.h"
#include "engine/results/elementrowreader.h"
#include "engine/run/runcontext.h"
#include "engine/run/workerpool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace pelta::engine::testing {
namespace {

struct BatchSize {
    explicit BatchSize(std::size_t rows) : saved(rowsPerDecodedBatch) { rowsPerDecodedBatch = rows; }
    ~BatchSize() { rowsPerDecodedBatch = saved; }
    std::size_t saved;
};

TEST(RowsAhead, BatchesComeInOrderAndAnErrorAfterTheRowsBeforeIt) {
    struct Case {
        int rows;       // rows of the table
        int failsAt;    // the row whose decoding throws; -1: none
        std::size_t batch;
    };
    const std::vector<Case> cases = {{0, -1, 1},    {1, -1, 1},   {10, -1, 3},  {10, -1, 10},
                                     {1000, -1, 7}, {1000, 0, 7}, {1000, 6, 7}, {1000, 7, 7},
                                     {1000, 999, 512}, {5, 4, 1}};
    for (const Case& c : cases)
        for (const bool onThread : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.rows << " rows, failing at " << c.failsAt << ", batch "
                                              << c.batch << (onThread ? ", on a thread" : ""));
            const BatchSize size(c.batch);
            int next = 0;
            RowsAhead<int> ahead(onThread, [&](std::vector<int>& batch, std::size_t most) {
                for (; batch.size() < most && next < c.rows; ++next) {
                    if (next == c.failsAt)
                        throw std::runtime_error("row " + std::to_string(next));
                    batch.push_back(next);
                }
                return next < c.rows;
            });
            std::vector<int> taken, batch;
            std::string error;
            try {
                while (ahead.next(batch)) {
                    EXPECT_LE(batch.size(), onThread ? c.batch : 1u);
                    taken.insert(taken.end(), batch.begin(), batch.end());
                }
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            const int whole = c.failsAt < 0 ? c.rows : c.failsAt;
            ASSERT_EQ(taken.size(), static_cast<std::size_t>(whole));
            for (int i = 0; i < whole; ++i)
                ASSERT_EQ(taken[static_cast<std::size_t>(i)], i);
            EXPECT_EQ(error, c.failsAt < 0 ? "" : "row " + std::to_string(c.failsAt));
        }
}

TEST(RowsAhead, ADecoderAheadStopsWhenTheReaderGivesUp) {
    const BatchSize size(2);
    int decoded = 0;
    {
        RowsAhead<int> ahead(true, [&](std::vector<int>& batch, std::size_t most) {
            while (batch.size() < most)
                batch.push_back(decoded++);
            return true; // a table without end
        });
        std::vector<int> batch;
        ASSERT_TRUE(ahead.next(batch));
        EXPECT_EQ(batch, (std::vector<int>{0, 1}));
    }
    // The first batch, the one taken out and at most kBatchesAhead waiting.
    EXPECT_LE(decoded, static_cast<int>(2 * (kBatchesAhead + 2)));
}

const std::string kDemoPath = std::string(PELTA_PROGRAM_DIR) + "/demo.mdb";

std::string bitsOf(double value) {
    return std::to_string(std::bit_cast<std::uint64_t>(value));
}

// Every node in key order with its branches in their list order: what the
// load made and in which order.
std::string networkDump(const CHeatNetwork& network) {
    std::ostringstream out;
    for (const auto& [key, node] : network.nodes()) {
        out << key << '|' << node.kind << '|' << node.recordNumber << '|' << bitsOf(node.elevation) << '|'
            << node.automated << '\n';
        for (BranchLink link = node.incident; link; link = link.next()) {
            const NetBranch* b = link.branch();
            out << "  " << link.atSecondEnd() << '|' << b->end1->Key() << '|' << b->end2->Key() << '|'
                << b->kind << '|' << b->recordNumber << '|' << int(b->disconnected) << '|'
                << bitsOf(b->resistance) << '|' << bitsOf(b->control().target) << '|'
                << bitsOf(b->control().lowerLimit) << '|' << bitsOf(b->control().upperLimit) << '\n';
        }
    }
    return out.str();
}

struct LoadSeen {
    std::string network, protocol, counts, kept;
};

// The demo network with some broken element rows, loaded with the run's
// lookups and the shipped reference data, the element rows kept for the
// writers; with `threads` > 1 the run has workers.
LoadSeen loadDemo(const std::string& path, int threads) {
    struct Services : LookupsLoadServices {
        using LookupsLoadServices::LookupsLoadServices;
        bool keepsResultRows() const override { return true; }
    };
    dao::Database db;
    db.open(path, dao::OpenOptions{false, true, {}});
    CapturedRun run;
    CHeatNetwork network;
    run.registry.network = &network;
    WorkerPool workers(threads);
    if (threads > 1)
        run.workers = &workers;
    lookups::ModelLookups model(run);
    model.loadReferenceData(std::filesystem::path(PELTA_PROGRAM_DIR));
    Services services(model, run);
    const ModelLoadResult result = loadNetworkModel(run, db, services);
    LoadSeen seen;
    seen.network = networkDump(network);
    seen.protocol = run.protocolText;
    std::ostringstream counts;
    for (const auto& [table, rows] : result.rowsRead)
        counts << table << ' ' << rows << '\n';
    counts << "dropped " << result.droppedElements << '\n';
    for (const auto& [a, b] : result.droppedLinks)
        counts << a << " - " << b << '\n';
    for (const std::string& key : result.refusedNodeKeys)
        counts << key << '\n';
    seen.counts = counts.str();
    std::ostringstream kept;
    for (const std::string& table : result.resultTablesKept)
        kept << table << '\n';
    SchemeResultRows read;
    readSchemeResultRows(db, read);
    // Every kept element row is the row the writers read themselves.
    for (const auto& [key, node] : network.nodes())
        for (BranchLink link = node.incident; link; link = link.next()) {
            const NetBranch* b = link.branch();
            const ElementResultRecord* k = result.resultRows->elements.findElementRow(b->kind, b->recordNumber);
            const ElementResultRecord* r = read.elements.findElementRow(b->kind, b->recordNumber);
            kept << b->kind << ' ' << b->recordNumber << ' ' << (k != nullptr) << ' '
                 << (k != nullptr && r != nullptr && *k == *r) << '\n';
        }
    seen.kept = kept.str();
    return seen;
}

TEST(RowsAheadLoad, ElementRowsDecodedOnAThreadGiveTheNetworkOfOnePass) {
    if (!std::filesystem::exists(kDemoPath))
        GTEST_SKIP() << "no demo network at " << kDemoPath;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("rowsahead-" + std::to_string(::getpid()) + ".mdb"))
                                 .string();
    std::filesystem::copy_file(kDemoPath, path, std::filesystem::copy_options::overwrite_existing);
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove(path); }
    } remove{path};
    {
        // Rows that give protocol lines among the placed ones: text in a
        // number column, a negative length, an end that is no node, a
        // switched-off valve to a missing node; spread over batches.
        dao::Database db;
        db.open(path);
        db.execute("UPDATE [Участок теплопровода] SET [dlina] = -5 WHERE [nomer] IN "
                   "(SELECT [nomer] FROM [Участок теплопровода] ORDER BY [nomer] LIMIT 1 OFFSET 5)");
        db.execute("UPDATE [Участок теплопровода] SET [uzel2] = 'нет такого' WHERE [nomer] IN "
                   "(SELECT [nomer] FROM [Участок теплопровода] ORDER BY [nomer] LIMIT 2 OFFSET 300)");
        db.execute("UPDATE [Задвижка] SET [sost] = '*', [uzel1] = 'нет' WHERE [nomer] IN "
                   "(SELECT [nomer] FROM [Задвижка] ORDER BY [nomer] LIMIT 1 OFFSET 10)");
    }
    {
        // Text in number columns, past the column checks, as another program could write it.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const char* edit = "PRAGMA ignore_check_constraints = ON;"
                           "UPDATE [Участок теплопровода] SET [diametr] = 'abc' WHERE rowid IN "
                           "(SELECT rowid FROM [Участок теплопровода] ORDER BY rowid LIMIT 1 OFFSET 4);"
                           "UPDATE [Задвижка] SET [sopr] = x'01' WHERE rowid IN "
                           "(SELECT rowid FROM [Задвижка] ORDER BY rowid LIMIT 1 OFFSET 11);";
        EXPECT_EQ(sqlite3_exec(raw, edit, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    const LoadSeen plain = loadDemo(path, 1);
    // The broken rows are seen, else the comparison proves little.
    for (const char* line : {"в поле diametr не число", "в поле sopr не число", "длина -5 отрицательна",
                             "Не могу обработать Задвижка [1     нет ", "[1     нет такого                О]"})
        EXPECT_NE(plain.protocol.find(line), std::string::npos) << line;
    EXPECT_GT(plain.network.size(), 100000u);
    for (const std::size_t batch : {std::size_t(1), std::size_t(3), std::size_t(64), std::size_t(512)}) {
        SCOPED_TRACE(::testing::Message() << "batches of " << batch);
        const BatchSize size(batch);
        const LoadSeen ahead = loadDemo(path, 4);
        EXPECT_EQ(ahead.protocol, plain.protocol);
        EXPECT_EQ(ahead.counts, plain.counts);
        EXPECT_EQ(ahead.kept, plain.kept);
        EXPECT_TRUE(ahead.network == plain.network);
    }
}

} // namespace
} // namespace pelta::engine::testing
