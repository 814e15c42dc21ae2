#pragma once
// Result rows written behind the run: the result writers record each row's
// values on a tape, and one thread replays the tapes into the prepared
// inserts in the order they were recorded while the run goes on computing.
// The tables get the same rows in the same order as when written at once.
//
// Every other use of the database first waits until the writing thread is
// idle (the database's turns), so its connection is never used by two threads
// at once. A failure on the writing thread drops the tapes after it and is
// thrown on the run's thread by the next send() or sync().

#include "platform/dao/database.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pelta::engine {

class ResultRowWriter;

// The rows of one or more writers, value by value.
class RowTape {
public:
    struct Value {
        enum class Kind : std::uint8_t { Double, Integer, Text };
        Kind kind = Kind::Double;
        int slot = 0; // the inserter's column
        union {
            double real;
            std::int64_t integer;
            struct {
                std::uint32_t offset, size;
            } text;
        };
        Value() : integer(0) {}
    };

    // The count forEachRow hands over for a mark of appendFlush().
    static constexpr std::uint32_t kFlush = 0xFFFFFFFF;

    // Appends one row of `writer`: its values in the order they were set.
    void append(ResultRowWriter& writer, const std::vector<Value>& values, std::string_view texts);
    // Appends a mark: `writer` sends its pending rows there, after the rows before.
    void appendFlush(ResultRowWriter& writer) { rows_.push_back({&writer, kFlush, 0, 0}); }
    std::size_t rows() const { return rows_.size(); }
    std::size_t bytes() const { return values_.size() * sizeof(Value) + texts_.size(); }
    void clear();
    // Hands each row to `row(writer, values, count, texts)` in the order
    // appended; a flush mark comes with the count kFlush and no values.
    template <typename F> void forEachRow(F&& row) const {
        std::size_t first = 0;
        for (const Row& r : rows_) {
            if (r.values == kFlush) {
                row(*r.writer, nullptr, kFlush, std::string_view());
                continue;
            }
            row(*r.writer, values_.data() + first, r.values,
                std::string_view(texts_.data() + r.textOffset, r.textSize));
            first += r.values;
        }
    }

private:
    struct Row {
        ResultRowWriter* writer;
        std::uint32_t values;
        std::uint32_t textOffset, textSize;
    };
    std::vector<Row> rows_;
    std::vector<Value> values_;
    std::string texts_;
};

class RowWriteBehind final : private dao::ConnectionTurns {
public:
    // Takes the turns of `db`'s connection until it goes.
    explicit RowWriteBehind(dao::Database& db);
    // Drops the tapes not written yet and waits for the one being written.
    ~RowWriteBehind();
    RowWriteBehind(const RowWriteBehind&) = delete;
    RowWriteBehind& operator=(const RowWriteBehind&) = delete;

    // The tape rows are recorded on.
    RowTape& tape() { return *current_; }
    // Called after a row was recorded: sends the tape once it is full.
    void rowRecorded() {
        if (current_->rows() >= kRowsPerTape || current_->bytes() >= kBytesPerTape)
            send();
    }
    // Hands the tape to the writing thread (waits while it has enough queued).
    // Throws what the writing thread failed with.
    void send();
    // Sends the tape and waits until every row recorded is written. Throws
    // what the writing thread failed with.
    void sync();

    // An empty tape for rows recorded elsewhere (on a worker) and handed over
    // by sendTape(); one the writing thread is done with when there is one.
    std::unique_ptr<RowTape> emptyTape();
    // Sends the tape rows are recorded on, then `tape`: its rows are written
    // after every row recorded before. Throws what the writing thread failed with.
    void sendTape(std::unique_ptr<RowTape> tape);

private:
    static constexpr std::size_t kRowsPerTape = 512;
    static constexpr std::size_t kBytesPerTape = 256 * 1024;
    // Up to about 12 MB of rows ahead of the writing thread: enough for the
    // run to go on to the next fragments while the largest one's rows are written.
    static constexpr std::size_t kTapesQueued = 48;

    // Queues `tape` once fewer than kTapesQueued wait (lock held).
    void queue(std::unique_ptr<RowTape> tape, std::unique_lock<std::mutex>& lock);
    void awaitTurn() const override;
    // Waits until no tape is queued or being written, or the writing failed.
    void waitUntilIdle(std::unique_lock<std::mutex>& lock) const;
    void work();
    void throwFailure();

    dao::Database& db_;
    std::unique_ptr<RowTape> current_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_, written_;
    std::deque<std::unique_ptr<RowTape>> queue_;
    std::vector<std::unique_ptr<RowTape>> spare_;
    bool writing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace pelta::engine
