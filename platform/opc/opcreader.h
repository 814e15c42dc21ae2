#pragma once
// The reader of live telemetry values: a worker thread with its own
// connection that reads the tags somebody asked for and publishes their
// value texts. The user-interface side asks through GetTagValue, which waits
// at most the lock bound and never for the server.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/opc/telemetryserver.h"

namespace pelta::opc {

class COPCThread2 {
public:
    // Makes the thread's own connection, on the thread; null or a throw
    // leaves it unconnected (every tag then reads as its own text).
    using Connector = std::function<std::unique_ptr<TelemetryServer>()>;
    // Told of a line for the protocol (a factor that is not a number).
    using Log = std::function<void(const std::string&)>;

    explicit COPCThread2(Connector connector, Log log = {},
                         std::chrono::milliseconds lockBound = std::chrono::milliseconds(1000));
    // Stops the thread (within the stop bound).
    ~COPCThread2();
    COPCThread2(const COPCThread2&) = delete;
    COPCThread2& operator=(const COPCThread2&) = delete;

    void Start();
    // "" for an empty tag; the published value, or "?" (the tag is then
    // requested) until a pass has read it or when the lock is not had in time.
    std::string GetTagValue(const std::string& tag);
    // Starts a pass over every requested tag.
    void Wake();
    // Asks the thread to end and waits for it at most `bound`; true when it
    // has ended. A thread that outlasts the bound ends on its own later.
    bool Stop(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));
    bool finished() const;
    bool running() const;

    // Passes completed so far; waits until `count` passes are done.
    std::uint64_t passes() const;
    bool waitForPasses(std::uint64_t count, std::chrono::milliseconds timeout) const;
    // Called on the reader thread after each pass has been published.
    void setPassFinished(std::function<void()> callback);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The value text of one read: a failed item is its tag's own text; a value
// of bad quality or a number that is not finite is "?".
std::string readValueText(const std::string& tag, const ItemRead& read, double factor);

} // namespace pelta::opc
