/*
 * Two decorators put a phase scope around the ThermalStep and ResultWriter interfaces, so the code
 * that drives a run need not know whether it is being timed. The timedWhenAsked overloads make
 * that choice: a null PhaseTimes pointer hands the object back untouched, any other moves it into
 * a wrapper. Both wrappers own the object they wrap but hold the PhaseTimes by reference, so the
 * PhaseTimes must outlive them.
 */
#pragma once
// The thermal step and the result writer with their time charged to the
// run's phase times: each call forwards to the step it wraps inside a phase
// scope. Only made when the run is timed.

#include "engine/entry/fragmentsteps.h"
#include "engine/run/phasetimes.h"

#include <memory>
#include <utility>

namespace pelta::engine {

// A virtual added to ThermalStep needs an override here too: a pure one would make this class
// abstract, and one with a default body would run that body instead of the wrapped step's.
class TimedThermalStep : public ThermalStep {
public:
    // Takes ownership of the step, which must not be null because the overrides dereference it
    // without a test.
    TimedThermalStep(PhaseTimes& times, std::unique_ptr<ThermalStep> step)
        : times_(times), step_(std::move(step)) {}

    void beginFragment() override {
        timed([&] { step_->beginFragment(); });
    }
    bool checkThermalInputs(double outdoorTemperature) override {
        return timed([&] { return step_->checkThermalInputs(outdoorTemperature); });
    }
    void postProcessNodeHeads(SolvedFragment& fragment) override {
        timed([&] { step_->postProcessNodeHeads(fragment); });
    }
    bool runThermalRegime(SolvedFragment& fragment, double outdoorTemperature, bool noPipeLosses,
                          int lossColumn) override {
        return timed(
            [&] { return step_->runThermalRegime(fragment, outdoorTemperature, noPipeLosses, lossColumn); });
    }
    void updateConsumerFlows(SolvedFragment& fragment, double outdoorTemperature) override {
        timed([&] { step_->updateConsumerFlows(fragment, outdoorTemperature); });
    }
    void updateAutomatedConsumers(SolvedFragment& fragment, double outdoorTemperature) override {
        timed([&] { step_->updateAutomatedConsumers(fragment, outdoorTemperature); });
    }
    void printHeatBalance(SolvedFragment& fragment) override {
        timed([&] { step_->printHeatBalance(fragment); });
    }

private:
    // The scope is a local object, so it closes after call() has finished, also when call()
    // throws. The deduced return type lets one helper serve void and value-returning steps alike.
    template <class Call> auto timed(Call call) -> decltype(call()) {
        PhaseScope scope(&times_, RunPhase::Thermal);
        return call();
    }

    PhaseTimes& times_;
    std::unique_ptr<ThermalStep> step_;
};

class TimedResultWriter : public ResultWriter {
public:
    TimedResultWriter(PhaseTimes& times, std::unique_ptr<ResultWriter> writer)
        : times_(times), writer_(std::move(writer)) {}

    void writeRegimeResults(SolvedFragment& fragment, bool thermalComputed) override {
        timed([&] { writer_->writeRegimeResults(fragment, thermalComputed); });
    }
    void writeItog2Out(std::optional<double> smallestHeadDifference) override {
        timed([&] { writer_->writeItog2Out(smallestHeadDifference); });
    }
    void writeCheckValveAndPipeResults() override {
        timed([&] { writer_->writeCheckValveAndPipeResults(); });
    }
    int writeBackComputedValues() override {
        return timed([&] { return writer_->writeBackComputedValues(); });
    }
    void writeItogOut() override {
        timed([&] { writer_->writeItogOut(); });
    }
    void finish() override {
        timed([&] { writer_->finish(); });
    }
    void afterCommit() override {
        timed([&] { writer_->afterCommit(); });
    }

private:
    // Works as in TimedThermalStep, but the time goes to RunPhase::Write, and that includes finish
    // and afterCommit.
    template <class Call> auto timed(Call call) -> decltype(call()) {
        PhaseScope scope(&times_, RunPhase::Write);
        return call();
    }

    PhaseTimes& times_;
    std::unique_ptr<ResultWriter> writer_;
};

// `step` as it is, or wrapped when the run is timed.
inline std::unique_ptr<ThermalStep> timedWhenAsked(PhaseTimes* times, std::unique_ptr<ThermalStep> step) {
    // The null test must come first, since the wrapper is built from *times.
    if (times == nullptr)
        return step;
    return std::make_unique<TimedThermalStep>(*times, std::move(step));
}
inline std::unique_ptr<ResultWriter> timedWhenAsked(PhaseTimes* times, std::unique_ptr<ResultWriter> writer) {
    if (times == nullptr)
        return writer;
    return std::make_unique<TimedResultWriter>(*times, std::move(writer));
}

} // namespace pelta::engine
