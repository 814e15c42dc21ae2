#pragma once
// Rows of a table decoded ahead of the pass that places them: a decoder
// fills batches of rows in table order, on a thread of its own when the run
// has threads to spare, else on the caller's thread one row at a time, so
// that nothing is held ahead there (a one-thread run's peak). The
// caller takes the batches in the order they were filled, so it sees the
// rows of one plain pass. An exception of the decoder reaches the caller
// after the rows decoded before it, where the plain pass would have thrown.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelta::engine {

// Rows a batch decoded on a thread holds at most; tests make it small.
inline std::size_t rowsPerDecodedBatch = 512;
// Batches decoded ahead at most.
inline constexpr std::size_t kBatchesAhead = 4;

template <class Item> class RowsAhead {
public:
    // Adds at most `rows` items to the batch; false once the table has no
    // more rows (the batch may still hold some).
    using Decode = std::function<bool(std::vector<Item>& batch, std::size_t rows)>;

    RowsAhead(bool onThread, Decode decode) : decode_(std::move(decode)) {
        if (onThread)
            thread_ = std::thread([this] { work(); });
    }
    ~RowsAhead() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;

    // The next batch into `batch`; false once every row was taken. Throws
    // the decoder's exception once the rows before it are taken.
    bool next(std::vector<Item>& batch) {
        batch.clear();
        std::unique_lock lock(mutex_, std::defer_lock);
        if (thread_.joinable()) {
            lock.lock();
            changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
            if (!ready_.empty()) {
                batch.swap(ready_.front());
                ready_.pop_front();
                lock.unlock();
                changed_.notify_all();
                return true;
            }
        } else if (!ended_) {
            try {
                ended_ = !decode_(batch, 1);
            } catch (...) {
                error_ = std::current_exception();
                ended_ = true;
            }
            if (!batch.empty())
                return true;
        }
        if (error_) {
            const std::exception_ptr error = error_;
            error_ = nullptr;
            std::rethrow_exception(error);
        }
        return !ended_;
    }

private:
    void work() {
        for (;;) {
            std::vector<Item> batch;
            bool more = false;
            std::exception_ptr error;
            try {
                more = decode_(batch, rowsPerDecodedBatch);
            } catch (...) {
                error = std::current_exception();
            }
            std::unique_lock lock(mutex_);
            if (!batch.empty())
                ready_.push_back(std::move(batch));
            if (error || !more) {
                error_ = error;
                ended_ = true;
                lock.unlock();
                changed_.notify_all();
                return;
            }
            lock.unlock();
            changed_.notify_all();
            lock.lock();
            changed_.wait(lock, [&] { return ready_.size() < kBatchesAhead || stopping_; });
            if (stopping_)
                return;
        }
    }

    Decode decode_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<Item>> ready_;
    std::exception_ptr error_;
    bool ended_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace pelta::engine
