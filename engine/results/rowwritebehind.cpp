/*
 * Moves recorded result rows from the run's thread to one writing thread through a bounded queue
 * of tapes. The run fills the current tape, send() queues it, and work() replays it through each
 * row's writer and puts the emptied tape among the spares for reuse. One mutex guards the queue,
 * the spares and the flags, but is released while rows are replayed. A failure is kept for good,
 * so later sends throw it again.
 */
#include "engine/results/rowwritebehind.h"

#include "engine/results/resultrowwriter.h"

namespace pelta::engine {

namespace {

// Set on the writing thread, which uses the connection without waiting.
thread_local bool onWritingThread = false;

} // namespace

// The text offset is read before the texts are added: with 10 bytes on the tape, a row with 4
// bytes of text gets offset 10 and size 4.
void RowTape::append(ResultRowWriter& writer, const std::vector<Value>& values, std::string_view texts) {
    rows_.push_back({&writer, static_cast<std::uint32_t>(values.size()),
                     static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(texts.size())});
    values_.insert(values_.end(), values.begin(), values.end());
    texts_.append(texts);
}

void RowTape::clear() {
    rows_.clear();
    values_.clear();
    texts_.clear();
}

RowWriteBehind::RowWriteBehind(dao::Database& db) : db_(db), current_(std::make_unique<RowTape>()) {
    thread_ = std::thread([this] { work(); });
    db_.setTurns(this);
}

RowWriteBehind::~RowWriteBehind() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
    db_.setTurns(nullptr);
}

void RowWriteBehind::throwFailure() {
    if (failure_)
        std::rethrow_exception(failure_);
}

void RowWriteBehind::queue(std::unique_ptr<RowTape> tape, std::unique_lock<std::mutex>& lock) {
    // The wait also ends on a failure, so the run gets the exception instead of a place in the
    // queue.
    written_.wait(lock, [&] { return queue_.size() < kTapesQueued || failure_; });
    throwFailure();
    queue_.push_back(std::move(tape));
    wake_.notify_one();
}

void RowWriteBehind::send() {
    std::unique_lock lock(mutex_);
    throwFailure();
    if (current_->rows() == 0)
        return;
    queue(std::move(current_), lock);
    if (!spare_.empty()) {
        current_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        current_ = std::make_unique<RowTape>();
    }
}

std::unique_ptr<RowTape> RowWriteBehind::emptyTape() {
    std::lock_guard lock(mutex_);
    if (spare_.empty())
        return std::make_unique<RowTape>();
    std::unique_ptr<RowTape> tape = std::move(spare_.back());
    spare_.pop_back();
    return tape;
}

void RowWriteBehind::sendTape(std::unique_ptr<RowTape> tape) {
    send();
    if (tape->rows() == 0) {
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(tape));
        return;
    }
    std::unique_lock lock(mutex_);
    throwFailure();
    queue(std::move(tape), lock);
}

void RowWriteBehind::waitUntilIdle(std::unique_lock<std::mutex>& lock) const {
    written_.wait(lock, [&] { return (queue_.empty() && !writing_) || failure_; });
}

void RowWriteBehind::sync() {
    send();
    std::unique_lock lock(mutex_);
    waitUntilIdle(lock);
    throwFailure();
}

void RowWriteBehind::awaitTurn() const {
    // While a tape is replayed writing_ is true, so the writing thread would wait here for itself
    // forever.
    if (onWritingThread)
        return;
    std::unique_lock lock(mutex_);
    // A failure ends this wait without being thrown; only send(), sendTape() and sync() report it.
    waitUntilIdle(lock);
}

void RowWriteBehind::work() {
    onWritingThread = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        std::unique_ptr<RowTape> tape = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is released: the queue may already be empty, and a waiter would
        // otherwise take the connection for idle during the replay.
        writing_ = true;
        lock.unlock();
        std::exception_ptr failed;
        try {
            tape->forEachRow([](ResultRowWriter& writer, const RowTape::Value* values, std::size_t count,
                                std::string_view texts) {
                if (count == RowTape::kFlush)
                    writer.sendPendingRows();
                else
                    writer.replayRow(values, count, texts);
            });
        } catch (...) {
            // An exception leaving the thread's function would end the process, so it is carried
            // over to the run's thread.
            failed = std::current_exception();
        }
        tape->clear();
        lock.lock();
        writing_ = false;
        spare_.push_back(std::move(tape));
        if (failed) {
            // The rows after a refused one are not written.
            failure_ = failed;
            queue_.clear();
        }
        written_.notify_all();
    }
}

} // namespace pelta::engine
