/*
 * Shares the numbered parts of one job between the calling thread and workers that wait on a
 * condition variable. run() publishes the job under the mutex and raises generation_, waiting
 * workers wake on that change, and drain() hands out indices until none is left. The pool holds
 * the state of a single job, so pooled calls of run() must not overlap.
 */
#include "engine/run/workerpool.h"
#include "platform/process/processors.h"

#include <algorithm>

namespace pelta::engine {

int availableProcessors() {
    return process::availableProcessors();
}

int runThreads(int requested) {
    return requested > 0 ? requested : availableProcessors();
}

WorkerPool::WorkerPool(int threads) : threads_(std::max(threads, 1)) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a worker between its test and its wait cannot miss the wake-up
        // that follows.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void WorkerPool::drain(std::unique_lock<std::mutex>& lock) {
    while (job_ != nullptr && next_ < parts_) {
        const int part = next_++;
        ++running_;
        const std::function<void(int)>& job = *job_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job(part);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_)
            failure_ = failure;
        // The last index taken may end before earlier ones, so completion needs both no part
        // running and none left to take.
        if (--running_ == 0 && next_ >= parts_)
            done_.notify_all();
    }
}

void WorkerPool::work(unsigned seen) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_)
            return;
        seen = generation_;
        drain(lock);
    }
}

void WorkerPool::run(int parts, const std::function<void(int)>& part) {
    if (parts <= 0)
        return;
    if (threads_ == 1 || parts == 1) {
        for (int i = 0; i < parts; ++i)
            part(i);
        return;
    }
    // Workers start with the generation before this job's, so one that first gets the mutex after
    // the increment still joins in.
    if (workers_.empty())
        for (int i = 1; i < threads_; ++i)
            workers_.emplace_back([this, seen = generation_] { work(seen); });
    std::unique_lock lock(mutex_);
    job_ = &part;
    parts_ = parts;
    next_ = 0;
    running_ = 0;
    failure_ = nullptr;
    ++generation_;
    wake_.notify_all();
    drain(lock);
    done_.wait(lock, [&] { return next_ >= parts_ && running_ == 0; });
    job_ = nullptr;
    parts_ = 0;
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void forEachRange(WorkerPool* pool, std::size_t count, std::size_t smallest,
                  const std::function<void(std::size_t, std::size_t)>& range) {
    if (count == 0)
        return;
    // Several ranges a thread: the pool hands them out as threads come free,
    // so ranges that take longer than others do not hold the rest up.
    constexpr std::size_t kRangesPerThread = 8;
    const std::size_t threads = pool != nullptr ? static_cast<std::size_t>(pool->threads()) : 1;
    const std::size_t most = threads == 1 ? 1 : threads * kRangesPerThread;
    // With 4 threads, 4000 items and smallest 512, 4000 / 512 gives 7 parts, under the cap of 32;
    // the first range is [0, 571).
    const std::size_t parts = std::clamp<std::size_t>(count / std::max<std::size_t>(smallest, 1), 1, most);
    if (parts == 1) {
        range(0, count);
        return;
    }
    pool->run(static_cast<int>(parts), [&](int part) {
        const std::size_t p = static_cast<std::size_t>(part);
        range(count * p / parts, count * (p + 1) / parts);
    });
}

} // namespace pelta::engine
