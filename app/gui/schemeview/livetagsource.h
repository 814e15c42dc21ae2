#pragma once
// Where the scheme view reads the current values of telemetry tags. The
// telemetry subsystem installs the real reader; a table stands in for tests.

#include <map>
#include <set>
#include <string>

namespace pelta::app {

class LiveTagSource {
public:
    virtual ~LiveTagSource() = default;
    // The tag's current value as text; "?" until the reader has published it
    // (the tag is then queued for reading).
    virtual std::string GetTagValue(const std::string& tag) = 0;
    // The tags queued meanwhile are read before the next tick.
    virtual void Wake() = 0;
};

// Values published by hand.
class TableTagSource : public LiveTagSource {
public:
    std::string GetTagValue(const std::string& tag) override {
        const auto found = published.find(tag);
        if (found != published.end())
            return found->second;
        queued.insert(tag);
        return "?";
    }
    void Wake() override { ++wakes; }
    std::map<std::string, std::string> published;
    std::set<std::string> queued;
    int wakes = 0;
};

} // namespace pelta::app
