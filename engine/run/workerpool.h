#pragma once
// A small pool of worker threads for the run's independent pieces of work.
// run() hands out the parts of one job to the workers and the calling
// thread and returns when every part is done; the parts write only their
// own results, so the outcome does not depend on the number of threads.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelta::engine {

// The processors this process may run on (its affinity mask), at least 1.
int availableProcessors();
// The threads a run uses: `requested` when positive, else availableProcessors().
int runThreads(int requested);

class WorkerPool {
public:
    // threads − 1 workers besides the calling thread; threads < 1 counts as 1.
    // The workers start with the first job of more than one part: until a
    // process has a second thread its heap takes no locks, and the model
    // load before the first such job allocates the most.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return threads_; }
    // Calls part(i) once for each i in [0, parts), on any of the threads.
    // The first exception a part throws is thrown here once all have ended.
    void run(int parts, const std::function<void(int)>& part);

private:
    // Waits for jobs after generation `seen` and takes parts of each.
    void work(unsigned seen);
    // Takes and runs parts of the current job until none is left.
    void drain(std::unique_lock<std::mutex>& lock);

    int threads_ = 1;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int parts_ = 0, next_ = 0, running_ = 0;
    unsigned generation_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

// Splits [0, count) into contiguous ranges of at least `smallest` items each
// (one range when count is small or there is one thread; at most eight a
// thread) and calls range(begin, end) for each, on the pool when there is one.
void forEachRange(WorkerPool* pool, std::size_t count, std::size_t smallest,
                  const std::function<void(std::size_t, std::size_t)>& range);

} // namespace pelta::engine
