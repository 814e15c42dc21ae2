/*
 * Runs one read at a time on a worker thread. start() stores the job and wakes work(), which takes
 * it out, runs it unlocked and then signals idle_. mutex_ guards read_, reading_ and stopping_,
 * and idle means that no job is stored and none is running.
 */
#include "platform/dao/readahead.h"

namespace pelta::dao {

namespace {

// Set on the reading thread, which uses the connection without waiting.
thread_local bool onReadingThread = false;

} // namespace

ReadAhead::ReadAhead(Database& db) : db_(db) {
    if (db_.turns_ != nullptr || db_.readAhead_ != nullptr)
        return;
    thread_ = std::thread([this] { work(); });
    db_.setTurns(this);
    db_.readAhead_ = this;
    holdsTurns_ = true;
}

ReadAhead::~ReadAhead() {
    if (!holdsTurns_)
        return;
    {
        std::unique_lock lock(mutex_);
        // A stored job must run first: work() tests stopping_ before it takes a job and would drop
        // it.
        idle_.wait(lock, [&] { return !reading_ && !read_; });
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    db_.readAhead_ = nullptr;
    db_.setTurns(nullptr);
}

void ReadAhead::start(std::function<void()> read) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !reading_ && !read_; });
    read_ = std::move(read);
    lock.unlock();
    wake_.notify_one();
}

void ReadAhead::awaitIdle() const {
    // The job itself uses the connection, and waiting here for its own end would never return.
    if (onReadingThread)
        return;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !reading_ && !read_; });
}

void ReadAhead::awaitTurn() const {
    awaitIdle();
}

void ReadAhead::work() {
    onReadingThread = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || read_; });
        if (stopping_)
            return;
        const std::function<void()> read = std::move(read_);
        read_ = nullptr;
        reading_ = true;
        lock.unlock();
        read();
        lock.lock();
        reading_ = false;
        idle_.notify_all();
    }
}

} // namespace pelta::dao
