// The timed wrappers a benchmark puts around the run's steps: every call
// reaches the wrapped step and its time goes to the step's phase.

#include "engine/entry/timedsteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelta::engine {
namespace {

class RecordingWriter : public ResultWriter {
public:
    explicit RecordingWriter(std::vector<std::string>& calls) : calls_(calls) {}
    void writeRegimeResults(SolvedFragment&, bool) override { calls_.push_back("writeRegimeResults"); }
    void writeItog2Out(std::optional<double>) override { calls_.push_back("writeItog2Out"); }
    void writeCheckValveAndPipeResults() override { calls_.push_back("writeCheckValveAndPipeResults"); }
    int writeBackComputedValues() override {
        calls_.push_back("writeBackComputedValues");
        return 7;
    }
    void writeItogOut() override { calls_.push_back("writeItogOut"); }
    void finish() override { calls_.push_back("finish"); }
    void afterCommit() override { calls_.push_back("afterCommit"); }

private:
    std::vector<std::string>& calls_;
};

// A timed throttling run wrote no resistances back while the write-back and
// the writes after the commit stopped at the wrapper.
TEST(TimedResultWriter, ForwardsEveryCallOfTheWriter) {
    std::vector<std::string> calls;
    PhaseTimes times;
    std::unique_ptr<ResultWriter> writer = timedWhenAsked(&times, std::make_unique<RecordingWriter>(calls));
    writer->writeItog2Out(std::nullopt);
    writer->writeCheckValveAndPipeResults();
    EXPECT_EQ(writer->writeBackComputedValues(), 7);
    writer->writeItogOut();
    writer->finish();
    writer->afterCommit();
    const std::vector<std::string> expected = {
        "writeItog2Out", "writeCheckValveAndPipeResults", "writeBackComputedValues", "writeItogOut", "finish",
        "afterCommit"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(times.current, -1); // every scope closed
}

TEST(TimedResultWriter, UntimedRunKeepsTheWriterItself) {
    std::vector<std::string> calls;
    auto recording = std::make_unique<RecordingWriter>(calls);
    ResultWriter* raw = recording.get();
    EXPECT_EQ(timedWhenAsked(nullptr, std::move(recording)).get(), raw);
}

} // namespace
} // namespace pelta::engine
