/*
 * Reads live values on a worker thread and hands them out as text. GetTagValue looks in the
 * published map and queues a tag it does not find; the pass that follows a Wake picks up the new
 * tags, reads the whole list through the thread's own connection and swaps the result in. Three
 * locks divide State: lock covers requests and published values, signalMutex the flags, pass count
 * and callback, serverMutex the connection pointer. The worker shares ownership of State, so Stop
 * can give up waiting and leave it to end alone.
 */
#include "platform/opc/opcreader.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/opc/opcerror.h"
#include "platform/opc/opcvalue.h"

namespace pelta::opc {

namespace {

// A lock taken with a time bound. Built on a mutex and a condition variable
// rather than std::timed_mutex, whose timed wait the thread sanitizer of this
// compiler does not follow.
class BoundedLock {
public:
    // held_ is the lock itself; the mutex is taken only to look at it or change it, and is
    // released while waiting. The predicate covers spurious wake-ups. After true the caller must
    // call unlock.
    bool try_lock_for(std::chrono::milliseconds bound) {
        std::unique_lock guard(mutex_);
        if (!released_.wait_for(guard, bound, [this] { return !held_; }))
            return false;
        held_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard guard(mutex_);
            held_ = false;
        }
        released_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

} // namespace

struct COPCThread2::State {
    Connector connector;
    Log log;
    std::chrono::milliseconds lockBound;

    // Requests and published values, shared with the user-interface side.
    BoundedLock lock;
    std::set<std::string> requests;
    // Only ever appended to: run() takes the length of its own copy as the position of the first
    // new tag, so removing or reordering entries would break it.
    std::vector<std::string> requestOrder; // the same tags, in the order asked
    std::map<std::string, std::string> published;

    // Wake-ups, the stop request and the end; the pass count.
    mutable std::mutex signalMutex;
    mutable std::condition_variable signal;
    bool woken = false;
    bool stop = false;
    bool finished = false;
    bool started = false;
    std::uint64_t passes = 0;
    std::function<void()> passFinished;

    // The thread's connection, for abort() from Stop.
    std::mutex serverMutex;
    TelemetryServer* server = nullptr;

    std::thread thread;

    void run();
    std::map<std::string, std::string> readPass(TelemetryServer* connection,
                                                const std::vector<std::string>& tags,
                                                std::set<std::string>& logged);
};

// The order of the checks matters: a failed read is settled before its quality is looked at, and
// quality before the value. The tag comes back whole, so a failed "Temp|2" shows as "Temp|2",
// factor included.
std::string readValueText(const std::string& tag, const ItemRead& read, double factor) {
    if (!read.ok)
        return tag;
    if (read.quality != Quality::Good)
        return "?";
    if ((read.value.type == vt::R4 || read.value.type == vt::R8) && !std::isfinite(read.value.real))
        return "?";
    return opcValueText(read.value, factor);
}

std::map<std::string, std::string> COPCThread2::State::readPass(TelemetryServer* connection,
                                                                const std::vector<std::string>& tags,
                                                                std::set<std::string>& logged) {
    std::map<std::string, std::string> values;
    if (!connection) {
        for (const std::string& tag : tags)
            values[tag] = tag;
        return values;
    }
    std::vector<std::string> items;
    std::vector<TagFactor> parsed;
    items.reserve(tags.size());
    parsed.reserve(tags.size());
    for (const std::string& tag : tags) {
        parsed.push_back(parseTagFactor(tag));
        // The set outlives the pass, so a bad factor is reported at most once per tag and not on
        // every pass. The item is still read.
        if (!parsed.back().factorValid && logged.insert(tag).second && log)
            log("Множитель тега OPC не является числом, принят 1: " + tag);
        items.push_back(parsed.back().item);
    }
    try {
        const std::vector<ItemRead> reads = connection->read(items);
        // Answers belong to tags by position. If two come back for three tags, the third shows
        // "?".
        for (std::size_t i = 0; i < tags.size(); ++i)
            values[tags[i]] = i < reads.size() ? readValueText(tags[i], reads[i], parsed[i].factor) : "?";
    } catch (const OPCError&) {
        for (const std::string& tag : tags)
            values[tag] = tag;
    } catch (...) {
        for (const std::string& tag : tags)
            values[tag] = "?";
    }
    return values;
}

void COPCThread2::State::run() {
    std::unique_ptr<TelemetryServer> connection;
    // An exception that left the thread function would end the process, so a failed connector just
    // leaves no connection.
    try {
        connection = connector ? connector() : nullptr;
    } catch (...) {
        connection.reset();
    }
    {
        std::lock_guard guard(serverMutex);
        server = connection.get();
    }
    std::map<std::string, std::string> own;
    std::set<std::string> logged;
    // The requested tags; under the lock a pass copies only those asked since the last.
    std::vector<std::string> tags;
    while (true) {
        {
            std::unique_lock wait(signalMutex);
            signal.wait(wait, [this] { return woken || stop; });
            // Cleared before the pass begins: several Wakes made before this point merge into one
            // pass, while one made during the pass starts another.
            woken = false;
            if (stop)
                break;
        }
        if (!lock.try_lock_for(lockBound))
            continue;
        // Relies on tags being a prefix of requestOrder. With 3 tags held and 5 in the order, only
        // the last 2 are copied, which keeps the time under the lock short.
        tags.insert(tags.end(), requestOrder.begin() + static_cast<std::ptrdiff_t>(tags.size()),
                    requestOrder.end());
        lock.unlock();
        for (auto& [tag, value] : readPass(connection.get(), tags, logged))
            own[tag] = std::move(value);
        {
            // A Stop may have cut the read short through abort(), so what it brought is dropped
            // and not published.
            std::lock_guard check(signalMutex);
            if (stop)
                break;
        }
        // The copy is made outside the lock; under it the maps are swapped.
        std::map<std::string, std::string> next = own;
        // Without the lock the values stay in own and go out with a later pass; this one is not
        // counted.
        if (!lock.try_lock_for(lockBound))
            continue;
        published.swap(next);
        lock.unlock();
        // Copied under the mutex but called after its release, so the callback can use passes() or
        // setPassFinished() without a deadlock.
        std::function<void()> callback;
        {
            std::lock_guard count(signalMutex);
            ++passes;
            callback = passFinished;
        }
        signal.notify_all();
        if (callback)
            callback();
    }
    {
        // Cleared before the connection is destroyed, so Stop cannot call abort() on a dead
        // object.
        std::lock_guard guard(serverMutex);
        server = nullptr;
    }
    connection.reset();
    {
        // Set only after the connection is gone, so a Stop that sees it has just a short join
        // left.
        std::lock_guard done(signalMutex);
        finished = true;
    }
    signal.notify_all();
}

COPCThread2::COPCThread2(Connector connector, Log log, std::chrono::milliseconds lockBound)
    : state_(std::make_shared<State>()) {
    state_->connector = std::move(connector);
    state_->log = std::move(log);
    state_->lockBound = lockBound;
}

COPCThread2::~COPCThread2() {
    Stop();
}

void COPCThread2::Start() {
    {
        std::lock_guard guard(state_->signalMutex);
        // Assigning over a joinable std::thread would terminate the process, so a repeated Start
        // ends here.
        if (state_->started)
            return;
        state_->started = true;
    }
    // The thread keeps the state alive, so it may outlast this object.
    state_->thread = std::thread([state = state_] { state->run(); });
}

std::string COPCThread2::GetTagValue(const std::string& tag) {
    if (tag.empty())
        return {};
    std::string answer = "?";
    if (!state_->lock.try_lock_for(state_->lockBound))
        return answer;
    // Asking only queues the tag; no pass begins until Wake is called. The set lets repeated
    // questions add it just once.
    if (const auto found = state_->published.find(tag); found != state_->published.end())
        answer = found->second;
    else if (state_->requests.insert(tag).second)
        state_->requestOrder.push_back(tag);
    state_->lock.unlock();
    return answer;
}

void COPCThread2::Wake() {
    {
        std::lock_guard guard(state_->signalMutex);
        state_->woken = true;
    }
    state_->signal.notify_all();
}

bool COPCThread2::Stop(std::chrono::milliseconds bound) {
    {
        std::lock_guard guard(state_->signalMutex);
        state_->stop = true;
        // Passes that finish later find no callback, though one the worker has already copied may
        // still run.
        state_->passFinished = nullptr;
        // With no thread nothing would set finished, and the wait below would last its full bound.
        if (!state_->started)
            return true;
    }
    state_->signal.notify_all();
    {
        // Held across abort() so that the worker cannot destroy its connection during the call.
        std::lock_guard guard(state_->serverMutex);
        if (state_->server)
            state_->server->abort();
    }
    bool ended = false;
    {
        std::unique_lock wait(state_->signalMutex);
        ended = state_->signal.wait_for(wait, bound, [this] { return state_->finished; });
    }
    // The thread must not stay joinable, because destroying a joinable std::thread terminates the
    // process. A detached worker goes on using State through its own shared pointer.
    if (state_->thread.joinable()) {
        if (ended)
            state_->thread.join();
        else
            state_->thread.detach();
    }
    return ended;
}

bool COPCThread2::finished() const {
    std::lock_guard guard(state_->signalMutex);
    return state_->finished;
}

bool COPCThread2::running() const {
    std::lock_guard guard(state_->signalMutex);
    return state_->started && !state_->stop && !state_->finished;
}

std::uint64_t COPCThread2::passes() const {
    std::lock_guard guard(state_->signalMutex);
    return state_->passes;
}

bool COPCThread2::waitForPasses(std::uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock wait(state_->signalMutex);
    // The end of the thread also ends the wait, since no more passes can come; the test after it
    // tells a reached count from an early end.
    return state_->signal.wait_for(wait, timeout, [&] {
        return state_->passes >= count || state_->finished;
    }) && state_->passes >= count;
}

void COPCThread2::setPassFinished(std::function<void()> callback) {
    std::lock_guard guard(state_->signalMutex);
    state_->passFinished = std::move(callback);
}

} // namespace pelta::opc
