#pragma once
// Reading ahead: while the caller works through the page of rows a
// forward-only, read-only recordset has just read, one thread reads the next
// page through the same connection. Every other use of the connection waits
// until that thread is idle (the database's turns), and a page read ahead
// before a change made on the connection is read again, so the recordset
// gives the rows it gives without it.

#include "platform/dao/database.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace pelta::dao {

class ReadAhead final : private ConnectionTurns {
public:
    // Takes the turns of `db`'s connection until it goes; `db` must outlive
    // it. Reads nothing ahead when another holds them (a writer working
    // behind).
    explicit ReadAhead(Database& db);
    // Waits for the page being read.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Runs `read` on the reading thread once the read before it is done.
    // `read` must not throw.
    void start(std::function<void()> read);
    // Returns once no read is running.
    void awaitIdle() const;

private:
    void awaitTurn() const override;
    void work();

    Database& db_;
    bool holdsTurns_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_, idle_;
    std::function<void()> read_; // asked, not yet running
    bool reading_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace pelta::dao
