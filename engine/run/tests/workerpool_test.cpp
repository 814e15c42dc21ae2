#include "engine/run/workerpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace pelta::engine;

// Every part of every job runs exactly once, on more than one thread when
// the pool has several, and a pool serves one job after another.
TEST(WorkerPool, RunsEachPartOnceAcrossJobs) {
    for (const int threads : {1, 2, 4, 7}) {
        WorkerPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (const int parts : {0, 1, 3, 64, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
            std::mutex mutex;
            std::set<std::thread::id> ids;
            pool.run(parts, [&](int part) {
                runs[static_cast<std::size_t>(part)].fetch_add(1);
                std::lock_guard lock(mutex);
                ids.insert(std::this_thread::get_id());
            });
            for (int i = 0; i < parts; ++i)
                EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << threads << " threads, part " << i;
            EXPECT_LE(static_cast<int>(ids.size()), threads);
        }
    }
}

// A part that throws: the others still run, the job ends, the exception
// reaches the caller, and the pool takes the next job.
TEST(WorkerPool, AFailingPartReachesTheCaller) {
    WorkerPool pool(4);
    std::atomic<int> done{0};
    EXPECT_THROW(pool.run(50,
                          [&](int part) {
                              if (part == 17)
                                  throw std::runtime_error("part 17");
                              done.fetch_add(1);
                          }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 49);
    std::atomic<int> sum{0};
    pool.run(10, [&](int part) { sum.fetch_add(part); });
    EXPECT_EQ(sum.load(), 45);
}

// The ranges cover [0, count) once each, in contiguous pieces of at least
// `smallest` items, at most eight per thread; with one thread or without a
// pool one range.
TEST(WorkerPool, RangesCoverTheCountOnce) {
    struct Case {
        int threads;
        std::size_t count, smallest;
        std::size_t ranges; // expected: min(8 threads, max(1, count / smallest)), 1 with one thread
    };
    const Case cases[] = {
        {4, 0, 10, 0},     {4, 9, 10, 1},     {4, 10, 10, 1},     {4, 25, 10, 2},
        {4, 4000, 512, 7}, {8, 2048, 512, 4}, {3, 100000, 1, 24}, {1, 5000, 1, 1},
        {4, 1023, 512, 1}, {4, 1024, 512, 2}, {2, 7, 0, 7},       {4, 100000, 512, 32},
    };
    for (const Case& c : cases) {
        WorkerPool pool(c.threads);
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::size_t>> seen;
        forEachRange(&pool, c.count, c.smallest, [&](std::size_t begin, std::size_t end) {
            std::lock_guard lock(mutex);
            seen.emplace_back(begin, end);
        });
        EXPECT_EQ(seen.size(), c.ranges) << c.threads << " threads, " << c.count << " items";
        std::sort(seen.begin(), seen.end());
        std::size_t next = 0;
        for (const auto& [begin, end] : seen) {
            EXPECT_EQ(begin, next);
            EXPECT_GE(end - begin, std::min(c.smallest, c.count));
            next = end;
        }
        EXPECT_EQ(next, c.count);
    }
    std::vector<std::pair<std::size_t, std::size_t>> alone;
    forEachRange(nullptr, 5000, 1,
                 [&](std::size_t begin, std::size_t end) { alone.emplace_back(begin, end); });
    EXPECT_EQ(alone, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 5000}}));
}

// The threads of this process, as the kernel lists them.
std::size_t processThreads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The thread count once it has come to `expected`, or after a second: a joined
// thread may stay listed in /proc a moment after it ended.
std::size_t threadsSettledAt(std::size_t expected) {
    for (int i = 0; i < 200 && processThreads() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return processThreads();
}

// No worker starts before a job of several parts: the process stays
// single-threaded through the jobs that have one part.
TEST(WorkerPool, WorkersStartWithTheFirstSharedJob) {
    const std::size_t before = processThreads();
    std::size_t during = 0;
    {
        WorkerPool pool(4);
        std::thread::id ran;
        pool.run(1, [&](int) { ran = std::this_thread::get_id(); });
        EXPECT_EQ(ran, std::this_thread::get_id());
        forEachRange(&pool, 100, 512, [](std::size_t, std::size_t) {});
        EXPECT_EQ(processThreads(), before);
        std::atomic<int> parts{0};
        pool.run(8, [&](int) { parts.fetch_add(1); });
        EXPECT_EQ(parts.load(), 8);
        // The thread sanitizer starts a thread of its own with the first one.
        during = processThreads();
        EXPECT_GE(during, before + 3);
        EXPECT_LE(during, before + 4);
    }
    EXPECT_EQ(threadsSettledAt(during - 3), during - 3);
}

TEST(WorkerPool, ThreadsOfARun) {
    EXPECT_GE(availableProcessors(), 1);
    EXPECT_EQ(runThreads(3), 3);
    EXPECT_EQ(runThreads(0), availableProcessors());
}
