#pragma once
// Where a run spends its time: the seconds of each phase of a regime run
// (load, hydraulic solve, thermal part, writing), its Newton iterations and
// the tables of the scheme database its model load read.
// Optional: a caller that wants the figures (a benchmark) points the run's
// `phaseTimes` at one; without it the scopes cost nothing.
//
// The time is exclusive: a scope opened inside another charges its own
// phase and pauses the outer one until it closes.

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace pelta::engine {

enum class RunPhase {
    Load,           // result tables recreated, reference data, model load, writer set-up
    HydraulicSolve, // the fragments' numbering and Newton solves
    Thermal,        // the thermal step
    Write,          // the result writer
};
inline constexpr int kRunPhaseCount = 4;

struct PhaseTimes {
    using Clock = std::chrono::steady_clock;

    std::array<double, kRunPhaseCount> seconds{};
    int newtonIterations = 0;
    std::vector<std::string> tablesRead; // by the model load, in name order

    double of(RunPhase phase) const { return seconds[static_cast<int>(phase)]; }

    // The phase being charged, if any, and since when.
    int current = -1;
    Clock::time_point since{};
};

// Charges the time from its construction to stop() (or its end) to `phase`
// of `sink`; nothing when `sink` is null.
class PhaseScope {
public:
    PhaseScope(PhaseTimes* sink, RunPhase phase) : sink_(sink) {
        if (sink_ == nullptr)
            return;
        outer_ = sink_->current;
        switchTo(static_cast<int>(phase));
    }
    ~PhaseScope() { stop(); }
    PhaseScope(const PhaseScope&) = delete;
    PhaseScope& operator=(const PhaseScope&) = delete;

    void stop() {
        if (sink_ == nullptr)
            return;
        switchTo(outer_);
        sink_ = nullptr;
    }

private:
    void switchTo(int phase) {
        const PhaseTimes::Clock::time_point now = PhaseTimes::Clock::now();
        if (sink_->current >= 0)
            sink_->seconds[static_cast<std::size_t>(sink_->current)] +=
                std::chrono::duration<double>(now - sink_->since).count();
        sink_->current = phase;
        sink_->since = now;
    }

    PhaseTimes* sink_;
    int outer_ = -1;
};

} // namespace pelta::engine
