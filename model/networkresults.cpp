// Special rows and calculation results attached to the loaded network.

#include <initializer_list>

#include "dbaccess/databaseopen.h"
#include "dbaccess/dbfile.h"
#include "model/networktables.h"
#include "model/readconnection.h"
#include "model/resultreadsahead.h"
#include "model/schememodel.h"
#include "model/tablescan.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/readahead.h"
#include "platform/dao/tabledef.h"
#include "platform/dao/workspace.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelta::model {

namespace {

// The pipes a result row names: "П" the supply block, "О" the return block,
// blank both.
bool namesSupply(char32_t pipe) {
    return pipe == kSupplyPipe || pipe == kCommonPipe;
}
bool namesReturn(char32_t pipe) {
    return pipe == kReturnPipe || pipe == kCommonPipe;
}

// The columns of a result table a load reads: those named and the one at
// each position (from 0), in the table's order; a result table holds up to
// seventy columns and each one read costs a conversion per row. All columns
// when the table cannot be described.
class ResultColumns {
public:
    ResultColumns(dbaccess::CDbFile& cursor, std::string_view table,
                  std::initializer_list<std::string_view> wanted, std::initializer_list<int> positions = {})
        : positions_(positions) {
        dao::TableDef def;
        if (dao::Database* database = cursor.GetDatabase()) {
            try {
                def = database->tableDef(table);
            } catch (const dao::DaoException&) {
                def = dao::TableDef();
            }
        }
        positioned_.resize(positions_.size());
        for (const dao::FieldDef& field : def.fields) {
            bool take = dbaccess::isWellKnownColumnName(field.name);
            for (std::string_view name : wanted)
                take = take || text::equalNoCase(name, field.name);
            for (std::size_t i = 0; i < positions_.size(); ++i)
                if (field.ordinalPosition == positions_[i]) {
                    positioned_[i] = field.name;
                    take = true;
                }
            if (take)
                names_.push_back(field.name);
        }
    }
    // What selectBySubnet selects: empty for all columns.
    const std::vector<std::string>& names() const { return names_; }
    // The scan's number of the column at the `i`-th position; -1 when the table has none there.
    int positioned(const TableScan& scan, std::size_t i) const {
        if (names_.empty())
            return positions_[i];
        return positioned_[i].empty() ? -1 : scan.Column(positioned_[i]);
    }

private:
    std::vector<int> positions_;
    std::vector<std::string> positioned_;
    std::vector<std::string> names_;
};

template <typename Apply> void forNamedPipes(SectionLink* link, char32_t pipe, Apply&& apply) {
    if (namesSupply(pipe))
        apply(link->supplyData);
    if (namesReturn(pipe))
        apply(link->returnData);
}

// Whether reads on connections of their own see what `schemeDb` sees: not
// for a file without a path, one held exclusively or one with a transaction
// open on it.
bool readsApart(dbaccess::CDbFile& schemeDb) {
    const dao::Database& own = *schemeDb.GetDatabase();
    return !own.path().empty() && own.isOpen() && !own.isExclusive() && !own.inTransaction();
}

} // namespace

namespace {
// The handle alive, whose pool the reload of its file takes.
std::mutex aheadMutex;
ResultReadsAhead* aheadHandle = nullptr;
} // namespace

// Reads on a few threads, each with a read-only connection of its own to the
// scheme file and its next page read ahead. The connections open as soon as
// the pool is made, while its maker still prepares the records or reopens its
// own; run() hands the reads over, a thread taking the next read not yet
// taken, in their order. Where another connection could miss what the model's
// own sees (readsApart, or another file), or none opens, the reads run on the
// model's own after the others, in their order. An exception a read throws
// goes to the caller of run(). The connections close when their reads end: no
// read of theirs outlives run().
class ResultReadPool {
public:
    using Read = std::function<void(dbaccess::CDbFile&)>;
    ResultReadPool(std::string path, dbaccess::BuildPolicy policy) : path_(std::move(path)), policy_(policy) {
        constexpr std::size_t kThreads = 4;
        if (path_.empty())
            return;
        for (std::size_t t = 0; t < kThreads; ++t) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // no thread more: those started take the reads
            }
        }
    }
    ~ResultReadPool() { release(nullptr); }
    ResultReadPool(const ResultReadPool&) = delete;
    ResultReadPool& operator=(const ResultReadPool&) = delete;

    const std::string& path() const { return path_; }
    // Returns once every thread has its connection open, or failed to open it.
    void awaitOpen() {
        std::unique_lock<std::mutex> lock(mutex_);
        given_.wait(lock, [this] { return opened_ == threads_.size(); });
    }

    void run(dbaccess::CDbFile& schemeDb, const std::vector<Read>& reads) {
        done_.assign(reads.size(), 0);
        failures_.assign(reads.size(), nullptr);
        // A single read runs on the model's own connection, as it costs no thread.
        const bool apart = reads.size() > 1 && readsApart(schemeDb) && schemeDb.GetDatabase()->path() == path_;
        release(apart ? &reads : nullptr);
        for (std::size_t i = 0; i < reads.size(); ++i) {
            if (failures_[i])
                std::rethrow_exception(failures_[i]);
            if (!done_[i]) {
                dao::ReadAhead readAhead(*schemeDb.GetDatabase());
                reads[i](schemeDb);
            }
        }
    }

private:
    void work() {
        std::optional<ReadConnection> connection;
        try {
            connection.emplace(path_, policy_);
        } catch (...) {
            // the connection did not open: the reads left run on the model's own
        }
        // The connection's first look at a table parses the file's schema: done here, while
        // the caller may still be reopening its own, not by the first read.
        if (connection) {
            try {
                connection->cursor().GetDatabase()->tableDef("US_OUT");
            } catch (...) {
                // no such table: the schema is parsed all the same
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        ++opened_;
        given_.notify_all();
        given_.wait(lock, [this] { return released_; });
        const std::vector<Read>* reads = reads_;
        lock.unlock();
        if (!connection || !reads)
            return;
        dbaccess::CDbFile& cursor = connection->cursor();
        for (std::size_t i = next_++; i < reads->size(); i = next_++) {
            try {
                (*reads)[i](cursor);
            } catch (...) {
                failures_[i] = std::current_exception();
            }
            done_[i] = 1;
        }
    }
    // Hands `reads` (none: the threads end) to the threads and waits for them.
    void release(const std::vector<Read>* reads) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (released_)
                return;
            reads_ = reads;
            released_ = true;
        }
        given_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

    std::string path_;
    dbaccess::BuildPolicy policy_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable given_;
    bool released_ = false;
    std::size_t opened_ = 0; // threads past opening their connection
    const std::vector<Read>* reads_ = nullptr;
    std::atomic<std::size_t> next_{0};
    std::vector<char> done_;
    std::vector<std::exception_ptr> failures_;
};

// What clearing a graph's results leaves for after the clearing: the check
// valves, whose closed marks come from their rows, and the links holding heads
// at their ends, to be freed where nothing else reads them.
struct ClearedResults {
    std::vector<SectionLink*> valves;
    std::vector<SectionLink*> endHeads;
};

namespace {

void clearPipeResults(PipeData& data) {
    data.flow = 0.0;
    data.a14 = data.a15 = data.a16 = data.a17 = 0.0;
    data.a11 = data.a9 = data.a10 = data.tzam = 0.0;
}

// Every result field of `graph`'s nodes and links back to none, except what
// `cleared` lists; writes nothing but the records' own fields.
void clearResults(CNetworkGraph& graph, ClearedResults& cleared) {
    for (auto& [key, node] : graph.nodes()) {
        node.headRowSupply = node.headRowReturn = -1;
        node.pihSupply = node.pihReturn = 0.0;
        node.headSupply = node.headReturn = 0.0;
        node.tSupply = node.tReturn = 0.0;
        node.resultA15 = node.resultA16 = node.resultA17 = 0.0;
        node.disconnected = 0;
        node.resultRow = -1;
        for (LinkRef ref : linksOf(&node)) {
            if (ref.end != 0)
                continue;
            SectionLink& link = *ref.link;
            link.resultRowSupply = link.resultRowReturn = -1;
            if (&link.endHeads() != &kNoEndHeads)
                cleared.endHeads.push_back(&link);
            clearPipeResults(link.supplyData);
            clearPipeResults(link.returnData);
            if (link.elementIndex == CheckValve)
                cleared.valves.push_back(&link);
        }
    }
}

// The rest of the clearing: end heads freed, each check valve's closed marks
// those of its rows (`valveMarks` by row number: supply, return).
void finishClearing(const ClearedResults& cleared,
                    const std::unordered_map<std::int32_t, std::pair<bool, bool>>& valveMarks) {
    for (SectionLink* link : cleared.endHeads)
        link->clearEndHeads();
    for (SectionLink* link : cleared.valves) {
        const auto supply = valveMarks.find(link->supplyRow);
        const auto back = valveMarks.find(link->returnRow);
        link->supplyData.stateMark = supply != valveMarks.end() && supply->second.first ? 1 : 0;
        link->returnData.stateMark = back != valveMarks.end() && back->second.second ? 1 : 0;
    }
}

} // namespace

// A graph's results cleared on a thread of its own.
struct ResultClearing {
    explicit ResultClearing(CNetworkGraph& cleared) : graph(&cleared) {
        thread = std::thread([this] {
            try {
                clearResults(*graph, results);
                done = true;
            } catch (...) {
                // no room for the lists: the reload clears it again itself
            }
        });
    }
    ~ResultClearing() { join(); }
    ResultClearing(const ResultClearing&) = delete;
    ResultClearing& operator=(const ResultClearing&) = delete;
    void join() {
        if (thread.joinable())
            thread.join();
    }

    CNetworkGraph* graph;
    ClearedResults results;
    bool done = false;
    std::thread thread;
};

// The pool of the handle alive when it was opened for `path`; null otherwise.
struct ResultReadsAheadAccess {
    static std::unique_ptr<ResultReadPool> take(const std::string& path) {
        const std::lock_guard<std::mutex> lock(aheadMutex);
        if (!aheadHandle || !aheadHandle->pool_ || path.empty() || aheadHandle->pool_->path() != path)
            return nullptr;
        aheadHandle->taken_ = true;
        return std::move(aheadHandle->pool_);
    }
    // The clearing of `graph` that the handle alive runs; null when none.
    static std::unique_ptr<ResultClearing> takeClearing(const CNetworkGraph* graph) {
        const std::lock_guard<std::mutex> lock(aheadMutex);
        if (!aheadHandle || !aheadHandle->clearing_ || aheadHandle->clearing_->graph != graph)
            return nullptr;
        return std::move(aheadHandle->clearing_);
    }
};

namespace {

using Read = ResultReadPool::Read;
using ReadPool = ResultReadPool;

// A pool for `schemeDb`'s reads: the one opened ahead for its file, or a new one.
std::unique_ptr<ResultReadPool> resultReadPool(dbaccess::CDbFile& schemeDb) {
    const std::string path = readsApart(schemeDb) ? schemeDb.GetDatabase()->path() : std::string();
    if (std::unique_ptr<ResultReadPool> ahead = ResultReadsAheadAccess::take(path))
        return ahead;
    return std::make_unique<ResultReadPool>(path, schemeDb.Policy());
}

// A row's texts through TableScan::TextView, each with a holder of its own
// for a value not stored as text; up to four views live at once.
class RowTexts {
public:
    explicit RowTexts(const TableScan& scan) : scan_(scan) {}
    std::string_view operator()(int column) {
        next_ = (next_ + 1) % holders_.size();
        return scan_.TextView(column, holders_[next_]);
    }
    char32_t pipe(int column) { return pipeOfText((*this)(column)); }

private:
    const TableScan& scan_;
    std::array<std::string, 4> holders_;
    std::size_t next_ = 0;
};

// A reader's rows held in batches for their node look-ups: each row's values
// and the texts of its `Keys` node keys are kept until the batch is full;
// then every key's index slot, and next the record it names, is brought
// toward the cache before the look-ups, which then rarely wait for memory.
// The rows are taken in their order.
template <typename Row, std::size_t Keys> class LookupBatch {
public:
    static constexpr std::size_t kRows = 32;
    struct Key {
        std::string kod, uzel;
        char32_t kind = kCommonPipe;
        void set(std::string_view k, std::string_view u, char32_t pipe) {
            kod.assign(k);
            uzel.assign(u);
            kind = pipe;
        }
    };
    struct Entry {
        Row row;
        std::array<Key, Keys> keys;
    };
    explicit LookupBatch(const CNetworkGraph& graph) : graph_(graph), entries_(kRows) {}
    // The next row's room; take() runs once the batch is full.
    Entry& next() { return entries_[count_++]; }
    bool full() const { return count_ == kRows; }
    // take(row, nodes) for each row held, its keys' records (null: none) in
    // `nodes`; before the first, touch(nodes) for each row: what take will
    // read or write there brought toward the cache.
    template <typename Take, typename Touch> void take(CNetworkGraph& graph, Take&& apply, Touch&& touch) {
        for (const bool record : {false, true})
            for (std::size_t i = 0; i < count_; ++i)
                for (const Key& key : entries_[i].keys)
                    graph_.PrefetchNodeAnyPipe(key.kod, key.uzel, key.kind, record);
        for (std::size_t i = 0; i < count_; ++i) {
            for (std::size_t k = 0; k < Keys; ++k) {
                const Key& key = entries_[i].keys[k];
                found_[i][k] = graph.FindNodeAnyPipe(key.kod, key.uzel, key.kind);
            }
            touch(found_[i]);
        }
        for (std::size_t i = 0; i < count_; ++i)
            apply(entries_[i].row, found_[i]);
        count_ = 0;
    }

private:
    const CNetworkGraph& graph_;
    std::vector<Entry> entries_;
    std::array<std::array<ElementRecord*, Keys>, kRows> found_{};
    std::size_t count_ = 0;
};

// The result readers below each set fields of their own (node heads and the
// heads at inner-scheme ends; consumers' and stations' results; links'
// results), so they may run at once on connections of their own.

// What one row of US_OUT writes: a node's heads, or the head at one end of a
// link (the row of an inner-scheme node met there).
struct HeadWrite {
    enum : std::uint8_t { Supply = 1, Return = 2, Pih = 4, LinkEnd = 8, EndB = 16 };
    union {
        ElementRecord* node;
        SectionLink* link;
    };
    std::int32_t nomer;
    std::uint8_t what;
    double pih, head, t;
};

void writeHead(const HeadWrite& w) {
    if (w.what & HeadWrite::LinkEnd) {
        const int end = w.what & HeadWrite::EndB ? 1 : 0;
        if (w.what & HeadWrite::Supply) {
            w.link->endHeadsToWrite().rowSupply[end] = w.nomer;
            w.link->endHeadsToWrite().headSupply[end] = w.pih;
        }
        if (w.what & HeadWrite::Return) {
            w.link->endHeadsToWrite().rowReturn[end] = w.nomer;
            w.link->endHeadsToWrite().headReturn[end] = w.pih;
        }
        return;
    }
    ElementRecord* node = w.node;
    if (w.what & HeadWrite::Supply) {
        node->headRowSupply = w.nomer;
        if (w.what & HeadWrite::Pih)
            node->pihSupply = w.pih;
        node->headSupply = w.head;
        node->tSupply = w.t;
    }
    if (w.what & HeadWrite::Return) {
        node->headRowReturn = w.nomer;
        if (w.what & HeadWrite::Pih)
            node->pihReturn = w.pih;
        node->headReturn = w.head;
        node->tReturn = w.t;
    }
}

// Row-id ranges of one table read at once, the rows' writes made in the
// rows' order as one read would make them (the last row naming a record wins;
// a link row lands on the first link still free): the range first among those
// not finished makes its writes straight; a later one keeps them until every
// range before it has finished, or until it has become the first itself.
template <typename Write> class OrderedRanges {
public:
    struct Range {
        OrderedRanges* ranges;
        std::size_t index;
        std::int64_t first, last; // row ids
    };
    OrderedRanges(std::size_t count, std::function<void(const Write&)> write)
        : write_(std::move(write)), kept_(count), finished_(count, 0) {}
    bool first(std::size_t range) const { return next_.load(std::memory_order_acquire) == range; }
    void write(const Write& w) const { write_(w); }
    // Range `range` has read its rows, `kept` the writes it has not made.
    void finish(std::size_t range, std::vector<Write> kept) {
        const std::lock_guard<std::mutex> lock(mutex_);
        kept_[range] = std::move(kept);
        finished_[range] = 1;
        std::size_t next = next_.load(std::memory_order_relaxed);
        for (; next < finished_.size() && finished_[next]; ++next) {
            for (const Write& w : kept_[next])
                write_(w);
            std::vector<Write>().swap(kept_[next]);
        }
        next_.store(next, std::memory_order_release);
    }

private:
    std::function<void(const Write&)> write_;
    std::mutex mutex_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::vector<Write>> kept_;
    std::vector<char> finished_;
};

// The writes of one read: straight onto the records, or with `range` kept
// while ranges before it are still read.
template <typename Write> class RangeWriter {
public:
    using Range = typename OrderedRanges<Write>::Range;
    RangeWriter(const Range* range, std::function<void(const Write&)> write)
        : range_(range), write_(std::move(write)), straight_(!range || range->ranges->first(range->index)) {}
    void put(const Write& w) {
        if (straight_)
            write_(w);
        else
            kept_.push_back(w);
    }
    // Called every so many rows: a range that has become the first makes the
    // writes it kept and goes on straight.
    void check() {
        if (straight_ || !range_->ranges->first(range_->index))
            return;
        for (const Write& w : kept_)
            write_(w);
        std::vector<Write>().swap(kept_);
        straight_ = true;
    }
    void finish() {
        if (range_)
            range_->ranges->finish(range_->index, std::move(kept_));
    }

private:
    const Range* range_;
    std::function<void(const Write&)> write_;
    bool straight_;
    std::vector<Write> kept_;
};

// Opens `statement` on `scan` for the rows of `range` (all without one). A
// range that cannot be kept is read whole by the first range and not by the
// others: rows written again later in their order leave the same.
template <typename Range>
bool openRange(TableScan& scan, const dao::SqlText& statement, const Range* range) {
    return range ? scan.OpenPart(statement, range->first, range->last, range->index == 0) : scan.Open(statement);
}

// The row-id ranges of `table` for reads at once on connections of their
// own: none when the table is small or the reads run on the model's own.
// With ranges, `after` more ranges of no rows follow them, for reads of other
// tables whose writes come after the table's.
template <typename Write>
std::vector<typename OrderedRanges<Write>::Range>
rowRanges(CSchemeModel& model, std::string_view table, std::function<void(const Write&)> write,
          std::list<OrderedRanges<Write>>& owners, std::size_t after = 0) {
    std::vector<typename OrderedRanges<Write>::Range> ranges;
    if (!readsApart(*model.schemeDb))
        return ranges;
    std::pair<std::int64_t, std::int64_t> bounds{1, 0};
    try {
        bounds = model.schemeDb->GetDatabase()->rowIdBounds(table);
    } catch (const dao::DaoException&) {
        return ranges; // no such table: one read, which finds none
    }
    const std::int64_t step = std::max<std::int64_t>(1, CSchemeModel::resultRowsPerRead);
    if (bounds.first > bounds.second || (bounds.second - bounds.first) / step < 1)
        return ranges;
    const std::size_t count = static_cast<std::size_t>((bounds.second - bounds.first) / step + 1);
    OrderedRanges<Write>& owner = owners.emplace_back(count + after, std::move(write));
    for (std::size_t i = count; i < count + after; ++i)
        ranges.push_back({&owner, i, 1, 0});
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t first = bounds.first + static_cast<std::int64_t>(i) * step;
        // The first and the last range run to the ends: rows added meanwhile are read as one read would.
        ranges.insert(ranges.begin() + static_cast<std::ptrdiff_t>(i),
                      {&owner, i, i == 0 ? std::numeric_limits<std::int64_t>::min() : first,
                       i + 1 == count ? std::numeric_limits<std::int64_t>::max() : first + step - 1});
    }
    return ranges;
}

// The heads of US_OUT, or with `range` those of its rows in that range.
using HeadRange = OrderedRanges<HeadWrite>::Range;

void readHeads(dbaccess::CDbFile& cursor, CNetworkGraph& graph, const ElementRecord* subnet,
               const HeadRange* range = nullptr) {
    TableScan scan(cursor, subnet ? TableScan::Pass::Forward : TableScan::Pass::WholeTable);
    RowTexts text(scan);
    RangeWriter<HeadWrite> writer(range, writeHead);
    const auto put = [&](const HeadWrite& w) { writer.put(w); };
    // Node heads: the head and the temperature are the fifth and the sixth
    // column. For the whole network the same pass takes the rows with an
    // owner: the heads of inner-scheme nodes met at the ends of links.
    const ResultColumns heads(cursor, "US_OUT",
                              {"nomer", "kod", "uzel", "pr", "pih", "kod_p", "uzel_p", "pr_p"}, {4, 5});
    dao::SqlText headRows = selectBySubnet("US_OUT", subnet, heads.names());
    if (!subnet)
        headRows.sql(" OR ").field("uzel_p").sql(" <> ").value(std::string());
    if (openRange(scan, headRows, range)) {
        const int nomerColumn = scan.Column("nomer");
        const int kodColumn = scan.Column("kod"), uzelColumn = scan.Column("uzel"),
                  prColumn = scan.Column("pr");
        const int pihColumn = scan.Column("pih");
        const int headColumn = heads.positioned(scan, 0), temperatureColumn = heads.positioned(scan, 1);
        const int kodPColumn = scan.Column("kod_p"), uzelPColumn = scan.Column("uzel_p");
        const int prPColumn = scan.Column("pr_p");
        const auto pipes = [](char32_t pipe) {
            return static_cast<std::uint8_t>((namesSupply(pipe) ? HeadWrite::Supply : 0) |
                                             (namesReturn(pipe) ? HeadWrite::Return : 0));
        };
        LookupBatch<HeadWrite, 1> batch(graph);
        const auto takeBatch = [&] {
            batch.take(
                graph,
                [&](HeadWrite& w, const std::array<ElementRecord*, 1>& nodes) {
                    if (!nodes[0])
                        return;
                    w.node = nodes[0];
                    put(w);
                },
                [](const std::array<ElementRecord*, 1>& nodes) {
                    if (nodes[0]) {
                        __builtin_prefetch(&nodes[0]->pihSupply, 1);
                        __builtin_prefetch(&nodes[0]->headSupply, 1);
                    }
                });
        };
        const auto takeHead = [&] {
            const char32_t pipe = text.pipe(prColumn);
            auto& entry = batch.next();
            entry.keys[0].set(text(kodColumn), text(uzelColumn), pipe);
            HeadWrite& w = entry.row;
            w.nomer = scan.Integer(nomerColumn, -1);
            w.what = static_cast<std::uint8_t>(pipes(pipe) | (pihColumn >= 0 ? HeadWrite::Pih : 0));
            w.pih = scan.Number(pihColumn);
            w.head = scan.Number(headColumn);
            w.t = scan.Number(temperatureColumn);
            if (batch.full())
                takeBatch();
        };
        const auto takeEnd = [&](std::string_view ownerName) {
            takeBatch(); // the rows before it first
            ElementRecord* owner =
                graph.FindNodeAnyPipe(text(kodPColumn), ownerName, text.pipe(prPColumn));
            if (!owner)
                return;
            const std::string_view rowKod = fitKeyText(text(kodColumn), kKodChars);
            const std::string_view rowUzel = fitKeyText(text(uzelColumn), kUzelChars);
            HeadWrite w;
            w.what = static_cast<std::uint8_t>(pipes(text.pipe(prColumn)) | HeadWrite::LinkEnd);
            w.nomer = scan.Integer(nomerColumn, -1);
            w.pih = scan.Number(pihColumn);
            w.head = w.t = 0.0;
            for (LinkRef ref : linksOf(owner)) {
                const ElementRecord* other = ref.other();
                if (other->key.kod != rowKod || other->key.uzel != rowUzel)
                    continue;
                HeadWrite end = w;
                end.link = ref.link;
                end.what = static_cast<std::uint8_t>(w.what | (ref.end != 0 ? HeadWrite::EndB : 0));
                put(end);
            }
        };
        for (std::size_t row = 1; !scan.AtEnd(); scan.Next(), ++row) {
            if (row % 1024 == 0)
                writer.check();
            if (subnet) {
                takeHead();
                continue;
            }
            // Only an empty text equals the empty one, so a row with an owner
            // is never one of the network itself; the two take different fields.
            const std::string_view ownerName = text(uzelPColumn);
            if (ownerName.empty())
                takeHead();
            else
                takeEnd(ownerName);
        }
        takeBatch();
    }
    writer.finish();
}

// What one row of PT_OUT or NST_OUT writes on its node.
struct ConsumerWrite {
    enum : std::uint8_t { A15 = 1, A16 = 2, A17 = 4, Disconnected = 8 };
    ElementRecord* node;
    std::int32_t nomer;
    std::uint8_t what;
    double a15, a16, a17;
};

void writeConsumer(const ConsumerWrite& w) {
    ElementRecord* node = w.node;
    if (w.what & ConsumerWrite::A15)
        node->resultA15 = w.a15;
    if (w.what & ConsumerWrite::A16)
        node->resultA16 = w.a16;
    if (w.what & ConsumerWrite::A17)
        node->resultA17 = w.a17;
    if (w.what & ConsumerWrite::Disconnected)
        node->disconnected = 1;
    node->resultRow = w.nomer;
}

using ConsumerRange = OrderedRanges<ConsumerWrite>::Range;

// The consumers' rows of PT_OUT, or with `range` those in that range.
void readConsumerRows(dbaccess::CDbFile& cursor, CNetworkGraph& graph, const ConsumerRange* range = nullptr) {
    TableScan scan(cursor, TableScan::Pass::WholeTable);
    RowTexts text(scan);
    RangeWriter<ConsumerWrite> writer(range, writeConsumer);
    const ResultColumns consumers(cursor, "PT_OUT", {"nomer", "kod", "uzel", "pr", "a15", "a16", "a17", "a3"});
    if (openRange(scan, selectColumns("PT_OUT", consumers.names()), range)) {
        const int nomerColumn = scan.Column("nomer");
        const int kodColumn = scan.Column("kod"), uzelColumn = scan.Column("uzel"), prColumn = scan.Column("pr");
        const int a15 = scan.Column("a15"), a16 = scan.Column("a16"), a17 = scan.Column("a17");
        const int a3 = scan.Column("a3");
        const std::uint8_t present = static_cast<std::uint8_t>(
            (a15 >= 0 ? ConsumerWrite::A15 : 0) | (a16 >= 0 ? ConsumerWrite::A16 : 0) |
            (a17 >= 0 ? ConsumerWrite::A17 : 0));
        LookupBatch<ConsumerWrite, 1> batch(graph);
        const auto takeBatch = [&] {
            batch.take(
                graph,
                [&](ConsumerWrite& w, const std::array<ElementRecord*, 1>& nodes) {
                    if (!nodes[0])
                        return;
                    w.node = nodes[0];
                    writer.put(w);
                },
                [](const std::array<ElementRecord*, 1>& nodes) {
                    if (nodes[0]) {
                        __builtin_prefetch(&nodes[0]->resultA15, 1);
                        __builtin_prefetch(&nodes[0]->resultRow, 1);
                    }
                });
        };
        for (std::size_t n = 1; !scan.AtEnd(); scan.Next(), ++n) {
            if (n % 1024 == 0)
                writer.check();
            auto& entry = batch.next();
            entry.keys[0].set(text(kodColumn), text(uzelColumn), text.pipe(prColumn));
            ConsumerWrite& w = entry.row;
            w.a15 = scan.Number(a15);
            w.a16 = scan.Number(a16);
            w.a17 = scan.Number(a17);
            w.what = present;
            if (w.a15 == 0.0 && w.a16 == 0.0 && w.a17 == 0.0 && text(a3) == "отключен")
                w.what = static_cast<std::uint8_t>(w.what | ConsumerWrite::Disconnected);
            w.nomer = scan.Integer(nomerColumn, -1);
            if (batch.full())
                takeBatch();
        }
        takeBatch();
    }
    writer.finish();
}

// The pump stations' rows of NST_OUT (those of the network itself), with
// `range` as the range after every range of PT_OUT.
void readStationRows(dbaccess::CDbFile& cursor, CNetworkGraph& graph, const ConsumerRange* range = nullptr) {
    TableScan scan(cursor, TableScan::Pass::WholeTable);
    RowTexts text(scan);
    RangeWriter<ConsumerWrite> writer(range, writeConsumer);
    if (scan.Open(selectBySubnet("NST_OUT", nullptr))) {
        const int nomerColumn = scan.Column("nomer");
        const int kodColumn = scan.Column("kod"), uzelColumn = scan.Column("uzel"), prColumn = scan.Column("pr");
        for (; !scan.AtEnd(); scan.Next())
            if (ElementRecord* node =
                    graph.FindNodeAnyPipe(text(kodColumn), text(uzelColumn), text.pipe(prColumn))) {
                ConsumerWrite w{};
                w.node = node;
                w.nomer = scan.Integer(nomerColumn, -1);
                writer.put(w);
            }
    }
    writer.finish();
}

// One row of a result table of links: its nodes and values, placed on a
// link (the first still free between them) in the rows' order.
struct LinkRow {
    // The copied columns of pipe sections, in this order.
    static constexpr std::array<double PipeData::*, 8> kCopied{&PipeData::a14, &PipeData::a15, &PipeData::a16,
                                                               &PipeData::a17, &PipeData::a11, &PipeData::a9,
                                                               &PipeData::a10, &PipeData::tzam};
    static constexpr std::array<const char*, 8> kCopiedNames{"a14", "a15", "a16", "a17",
                                                             "a11", "a9",  "a10", "tzam"};
    enum : std::uint8_t { HasFlow = 1, HasSost = 2, Closed = 4 };
    ElementRecord* x;
    ElementRecord* v;
    char32_t pipe;
    std::int32_t nomer;
    std::uint8_t what;
    std::uint8_t copiedMask; // bit i: kCopied[i] read
    double length, diameter, flow;
    std::array<double, 8> copied;
};

void placeLinkRow(const LinkRow& row, int elementIndex) {
    // A row common to both pipes is looked for on the supply pipe,
    // which a link carrying both pipes always has.
    const char32_t pipe = row.pipe;
    const char32_t lookupPipe = pipe == kCommonPipe ? kSupplyPipe : pipe;
    LinkRef ref = CNetworkGraph::FindLinkForResult(row.x, row.v, lookupPipe, row.length, row.diameter, elementIndex);
    if (!ref && elementIndex == PressureRegulator) {
        ref = CNetworkGraph::FindSectionLink(row.x, row.v, lookupPipe, FlowRegulator);
        if (!ref)
            ref = CNetworkGraph::FindSectionLink(row.x, row.v, lookupPipe, DifferentialPressureRegulator);
    }
    if (!ref)
        return;
    SectionLink* link = ref.link;
    const double sign = ref.end == 0 ? 1.0 : -1.0;
    if (namesSupply(pipe))
        link->resultRowSupply = row.nomer;
    if (namesReturn(pipe))
        link->resultRowReturn = row.nomer;
    if (elementIndex == CheckValve) {
        forNamedPipes(link, pipe, [](PipeData& data) { data.flow = 0.0; });
        if (row.what & LinkRow::HasSost) {
            if (row.what & LinkRow::Closed) {
                link->supplyData.stateMark = 1;
                link->returnData.stateMark = 1;
            } else {
                forNamedPipes(link, pipe, [&](PipeData& data) { data.flow = row.flow; });
            }
        }
    } else if (row.what & LinkRow::HasFlow) {
        const double flow = sign * row.flow;
        forNamedPipes(link, pipe, [&](PipeData& data) { data.flow = flow; });
    }
    for (std::size_t i = 0; i < LinkRow::kCopied.size(); ++i)
        if (row.copiedMask & (1u << i))
            forNamedPipes(link, pipe, [&](PipeData& data) { data.*(LinkRow::kCopied[i]) = row.copied[i]; });
}

using LinkRange = OrderedRanges<LinkRow>::Range;

// The rows of the `which`-th result table of links, or with `range` those in
// that range. Each entry's rows find links of its own kind alone (a pressure
// regulator's, those of the regulator kinds no other entry has), so the
// entries never meet.
void readLinks(dbaccess::CDbFile& cursor, CNetworkGraph& graph, const ElementRecord* subnet,
               std::size_t which, const LinkRange* range = nullptr) {
    TableScan scan(cursor, subnet ? TableScan::Pass::Forward : TableScan::Pass::WholeTable);
    RowTexts text(scan);
    const ResultLinkEntry& entry = resultLinkList()[which];
    const int elementIndex = entry.elementIndex;
    RangeWriter<LinkRow> writer(range, [elementIndex](const LinkRow& row) { placeLinkRow(row, elementIndex); });
    const bool pipeSection = entry.elementIndex == PipeSection;
    const bool checkValve = entry.elementIndex == CheckValve;
    const ResultColumns columns =
        pipeSection
            ? ResultColumns(cursor, entry.resultTable,
                            {"nomer", "kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", entry.flowColumn, "a7",
                             "a8", "a14", "a15", "a16", "a17", "a11", "a9", "a10", "tzam"})
            : ResultColumns(cursor, entry.resultTable,
                            {"nomer", "kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", entry.flowColumn,
                             checkValve ? "sost" : "nomer"});
    if (openRange(scan, selectBySubnet(entry.resultTable, subnet, columns.names()), range)) {
        const int nomerColumn = scan.Column("nomer");
        const int kod1 = scan.Column("kod1"), uzel1 = scan.Column("uzel1"), pr1 = scan.Column("pr1");
        const int kod2 = scan.Column("kod2"), uzel2 = scan.Column("uzel2"), pr2 = scan.Column("pr2");
        const int flowColumn = scan.Column(entry.flowColumn);
        const int sostColumn = checkValve ? scan.Column("sost") : -1;
        const int lengthColumn = pipeSection ? scan.Column("a7") : -1;
        const int diameterColumn = pipeSection ? scan.Column("a8") : -1;
        std::array<int, LinkRow::kCopied.size()> copiedColumns;
        copiedColumns.fill(-1);
        std::uint8_t copiedMask = 0;
        if (pipeSection)
            for (std::size_t i = 0; i < copiedColumns.size(); ++i)
                if ((copiedColumns[i] = scan.Column(LinkRow::kCopiedNames[i])) >= 0)
                    copiedMask = static_cast<std::uint8_t>(copiedMask | (1u << i));
        LookupBatch<LinkRow, 2> batch(graph);
        const auto takeBatch = [&] {
            batch.take(
                graph,
                [&](LinkRow& row, const std::array<ElementRecord*, 2>& nodes) {
                    if (!nodes[0] || !nodes[1])
                        return;
                    row.x = nodes[0];
                    row.v = nodes[1];
                    writer.put(row);
                },
                // What the search for the row's link reads of the first link.
                [](const std::array<ElementRecord*, 2>& nodes) {
                    if (const SectionLink* link = nodes[0] ? nodes[0]->links.link : nullptr) {
                        __builtin_prefetch(&link->end);
                        __builtin_prefetch(&link->resultRowSupply);
                    }
                });
        };
        for (std::size_t n = 1; !scan.AtEnd(); scan.Next(), ++n) {
            if (n % 1024 == 0)
                writer.check();
            auto& entry = batch.next();
            LinkRow& row = entry.row;
            row.pipe = text.pipe(pr1);
            entry.keys[0].set(text(kod1), text(uzel1), row.pipe);
            entry.keys[1].set(text(kod2), text(uzel2), text.pipe(pr2));
            row.length = scan.Number(lengthColumn);
            row.diameter = scan.Number(diameterColumn);
            row.nomer = scan.Integer(nomerColumn, -1);
            row.what = flowColumn >= 0 ? LinkRow::HasFlow : 0;
            row.flow = scan.Number(flowColumn);
            if (sostColumn >= 0) {
                const std::string_view sost = text(sostColumn);
                row.what = static_cast<std::uint8_t>(row.what | LinkRow::HasSost |
                                                     (!sost.empty() && sost[0] == '*' ? LinkRow::Closed : 0));
            }
            row.copiedMask = copiedMask;
            for (std::size_t i = 0; i < copiedColumns.size(); ++i)
                row.copied[i] = copiedColumns[i] >= 0 ? scan.Number(copiedColumns[i]) : 0.0;
            if (batch.full())
                takeBatch();
        }
        takeBatch();
    }
    writer.finish();
}

// Every result table of `model`'s network (or of the inner scheme of `subnet`)
// onto its records, the tables read at once on `pool`.
void readResultTables(CSchemeModel& model, const ElementRecord* subnet, ReadPool& pool) {
    if (!model.graph || !model.schemeDb || !model.schemeDb->GetDatabase())
        return;
    CNetworkGraph& network = *model.graph;
    // The whole network's large tables are read at once in row-id ranges.
    std::list<OrderedRanges<HeadWrite>> headOwners;
    std::list<OrderedRanges<ConsumerWrite>> consumerOwners;
    std::list<OrderedRanges<LinkRow>> linkOwners;
    std::list<std::vector<LinkRange>> linkRanges;
    std::vector<HeadRange> headRanges;
    std::vector<ConsumerRange> consumerRanges;
    if (!subnet) {
        headRanges = rowRanges<HeadWrite>(model, "US_OUT", writeHead, headOwners);
        // The stations' rows come after the consumers' and win over them.
        consumerRanges = rowRanges<ConsumerWrite>(model, "PT_OUT", writeConsumer, consumerOwners, 1);
    }
    std::vector<Read> heads;
    if (headRanges.empty())
        heads.push_back([&](dbaccess::CDbFile& cursor) { readHeads(cursor, network, subnet); });
    for (const HeadRange& range : headRanges)
        heads.push_back([&, r = &range](dbaccess::CDbFile& cursor) { readHeads(cursor, network, subnet, r); });
    // Consumers and stations, of the whole network alone.
    if (!subnet && consumerRanges.empty())
        heads.push_back([&](dbaccess::CDbFile& cursor) {
            readConsumerRows(cursor, network);
            readStationRows(cursor, network);
        });
    for (std::size_t i = 0; i < consumerRanges.size(); ++i) {
        const ConsumerRange* r = &consumerRanges[i];
        if (i + 1 < consumerRanges.size())
            heads.push_back([&, r](dbaccess::CDbFile& cursor) { readConsumerRows(cursor, network, r); });
        else
            heads.push_back([&, r](dbaccess::CDbFile& cursor) { readStationRows(cursor, network, r); });
    }
    // The largest reads first: the pipe sections' results, the heads, the consumers.
    std::vector<std::size_t> links(resultLinkList().size());
    std::iota(links.begin(), links.end(), std::size_t{0});
    std::stable_partition(links.begin(), links.end(),
                          [](std::size_t i) { return resultLinkList()[i].elementIndex == PipeSection; });
    std::vector<Read> reads;
    for (std::size_t n = 0; n < links.size(); ++n) {
        const std::size_t i = links[n];
        const int elementIndex = resultLinkList()[i].elementIndex;
        std::vector<LinkRange>& ranges = linkRanges.emplace_back();
        if (!subnet)
            ranges = rowRanges<LinkRow>(
                model, resultLinkList()[i].resultTable,
                [elementIndex](const LinkRow& row) { placeLinkRow(row, elementIndex); }, linkOwners);
        if (ranges.empty())
            reads.push_back([&, i](dbaccess::CDbFile& cursor) { readLinks(cursor, network, subnet, i); });
        for (const LinkRange& range : ranges)
            reads.push_back(
                [&, i, r = &range](dbaccess::CDbFile& cursor) { readLinks(cursor, network, subnet, i, r); });
        if (n == 0) {
            reads.insert(reads.end(), heads.begin(), heads.end());
            heads.clear();
        }
    }
    reads.insert(reads.end(), heads.begin(), heads.end());
    pool.run(*model.schemeDb, reads);
}

} // namespace

ResultReadsAhead::ResultReadsAhead(const std::string& path, dbaccess::BuildPolicy policy, CNetworkGraph* clear) {
    // A journal beside the file is rolled back by the reopen first: nothing opens ahead of it.
    std::error_code error;
    if (!std::filesystem::exists(path + "-journal", error) && !error)
        pool_ = std::make_unique<ResultReadPool>(path, policy);
    const std::lock_guard<std::mutex> lock(aheadMutex);
    if (aheadHandle)
        return;
    aheadHandle = this;
    // Only the handle a reload takes clears: no other clearing may run under the reload's reads.
    if (clear) {
        try {
            clearing_ = std::make_unique<ResultClearing>(*clear);
        } catch (const std::system_error&) {
            clearing_.reset(); // no thread: the reload clears the records itself
        }
    }
}

void ResultReadsAhead::awaitOpen() {
    if (pool_)
        pool_->awaitOpen();
}

void ResultReadsAhead::awaitClearing() {
    if (clearing_)
        clearing_->join();
}

ResultReadsAhead::~ResultReadsAhead() {
    {
        const std::lock_guard<std::mutex> lock(aheadMutex);
        if (aheadHandle == this)
            aheadHandle = nullptr;
    }
    clearing_.reset(); // a clearing not taken: done before the graph may go
    pool_.reset(); // a pool not taken: its threads end
}

bool CSchemeModel::LoadSpecialNodes(const ElementRecord* subnet) {
    if (!graph || !schemeDb || !schemeDb->GetDatabase())
        return true;
    for (auto& [key, node] : graph->nodes()) {
        node.fixedHeadRow = -1;
        node.makeupRow = -1;
        node.hasDrawOffDevice = 0;
    }
    dbaccess::CDbFile cursor(schemeDb);
    TableScan scan(cursor, subnet ? TableScan::Pass::Forward : TableScan::Pass::WholeTable);
    auto rowNode = [&](char32_t firstKind) -> ElementRecord* {
        const std::string kod = scan.Text(scan.Column("kod"));
        const std::string uzel = scan.Text(scan.Column("uzel"));
        ElementRecord* node = nullptr;
        if (firstKind != 0)
            node = graph->FindNodeAnyPipe(makeNodeKey(kod, uzel, firstKind));
        if (!node)
            node = graph->FindNodeAnyPipe(makeNodeKey(kod, uzel, scan.Pipe(scan.Column("pr"))));
        return node;
    };
    auto walk = [&](std::string_view table, const ElementRecord* restriction, char32_t firstKind,
                    auto&& apply) {
        if (!scan.Open(selectBySubnet(table, restriction)))
            return;
        const int nomerColumn = scan.Column("nomer");
        for (; !scan.AtEnd(); scan.Next())
            if (ElementRecord* node = rowNode(firstKind))
                apply(*node, scan.Integer(nomerColumn, -1));
    };
    walk("Узел с заданным напором", subnet, kReturnPipe,
         [&](ElementRecord& node, int nomer) { node.fixedHeadRow = nomer; });
    // The enclosing-network flag: any fixed-head row naming a node of it.
    if (scan.Open(selectBySubnet("Узел с заданным напором", subnet))) {
        for (const int column = scan.Column("uzel_m"); !scan.AtEnd(); scan.Next())
            if (!scan.Text(column).empty())
                graph->SetFlag();
    }
    walk("Узел подпитки", currentSubnet, 0, [](ElementRecord& node, int nomer) { node.makeupRow = nomer; });
    walk("Водоразборный прибор", currentSubnet, 0,
         [](ElementRecord& node, int) { node.hasDrawOffDevice = 1; });
    walk("Объекты с измеряемыми параметрами", subnet, kReturnPipe,
         [](ElementRecord& node, int nomer) { node.measuredRow = nomer; });
    walk("Прибор учета тепловой энергии", subnet, kReturnPipe,
         [](ElementRecord& node, int nomer) { node.meterRow = nomer; });
    return true;
}

bool CSchemeModel::ResetResults() {
    if (!graph)
        return true;
    for (auto& [key, node] : graph->nodes()) {
        node.headRowSupply = -1;
        node.headRowReturn = -1;
        for (LinkRef ref : linksOf(&node)) {
            if (ref.end != 0)
                continue;
            ref.link->supplyData.flow = 0.0;
            ref.link->returnData.flow = 0.0;
            ref.link->resultRowSupply = -1;
            ref.link->resultRowReturn = -1;
        }
    }
    return true;
}

bool CSchemeModel::LoadResults(const ElementRecord* subnet) {
    // A clearing of these records still running ends before they are set.
    ResultReadsAheadAccess::takeClearing(graph).reset();
    std::unique_ptr<ReadPool> pool;
    if (graph && schemeDb && schemeDb->GetDatabase())
        pool = resultReadPool(*schemeDb); // its connections open while the records are cleared
    ResetResults();
    if (pool)
        readResultTables(*this, subnet, *pool);
    return true;
}

bool CSchemeModel::ReloadResults() {
    if (!graph)
        return true;
    // Records cleared while the document reopened its connection: what is left of it is done below.
    std::unique_ptr<ResultClearing> clearing = ResultReadsAheadAccess::takeClearing(graph);
    std::unique_ptr<ReadPool> pool;
    if (schemeDb && schemeDb->GetDatabase())
        pool = resultReadPool(*schemeDb); // its connections open while the records are cleared
    // The tables' next page is read on a thread of its own while the rows before it are taken.
    std::optional<dao::ReadAhead> readAhead;
    if (schemeDb && schemeDb->GetDatabase())
        readAhead.emplace(*schemeDb->GetDatabase());
    // A check valve's closed mark is the row's own until a result says otherwise.
    std::unordered_map<std::int32_t, std::pair<bool, bool>> valveMarks;
    if (schemeDb && schemeDb->GetDatabase()) {
        dbaccess::CDbFile cursor(schemeDb);
        TableScan scan(cursor, TableScan::Pass::WholeTable);
        if (const ElementTableEntry* entry = elementTableEntry(CheckValve);
            entry && scan.OpenTable(entry->table))
            for (const int nomerColumn = scan.Column("nomer"); !scan.AtEnd(); scan.Next()) {
                bool supply = false, back = false;
                cursor.GetStateMarks(supply, back);
                valveMarks[scan.Integer(nomerColumn, -1)] = {supply, back};
            }
    }
    ClearedResults cleared;
    if (clearing)
        clearing->join();
    if (clearing && clearing->done)
        cleared = std::move(clearing->results);
    else
        clearResults(*graph, cleared);
    clearing.reset();
    finishClearing(cleared, valveMarks);
    if (pool)
        readResultTables(*this, currentSubnet, *pool);
    return true;
}

} // namespace pelta::model
