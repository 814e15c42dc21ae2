// The regime run's stages on small schemes with a recording thermal step and
// result writer: which variant runs, what each hands to the thermal step and
// the writer, and the flags the run ends with.

#include "engine/entry/stagedriver.h"
#include "engine/entry/tests/schemenetworks.h"
#include "platform/text/numtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace pelta::engine::testing {
namespace {

// Records every call into a list that outlives the run; its check answers as told.
class RecordingThermal : public ThermalStep {
public:
    // The list is held by reference, so it must belong to something that lives longer than the
    // step: the run owns the step and the test reads the list afterwards. The two answers are
    // copied, so changing them in the test after construction has no effect.
    RecordingThermal(std::vector<std::string>& calls, bool accepts, bool computes)
        : calls(calls), accepts(accepts), computes(computes) {}

    // Formats with %g, so -20.0 is recorded as "check -20", the form the expected lists use.
    bool checkThermalInputs(double outdoorTemperature) override {
        calls.push_back("check " + text::formatC("%g", outdoorTemperature));
        return accepts;
    }
    // Leaves the fragment untouched and drops the loss column. Only `noPipeLosses` adds a suffix,
    // which tells the two regimes of a heat-loss pass apart in the list.
    bool runThermalRegime(SolvedFragment&, double outdoorTemperature, bool noPipeLosses, int) override {
        calls.push_back("regime " + text::formatC("%g", outdoorTemperature) +
                        (noPipeLosses ? " no losses" : ""));
        return computes;
    }
    void updateConsumerFlows(SolvedFragment&, double) override { calls.push_back("consumer flows"); }
    void updateAutomatedConsumers(SolvedFragment&, double) override { calls.push_back("automated"); }
    void printHeatBalance(SolvedFragment&) override { calls.push_back("balance"); }

    std::vector<std::string>& calls;
    bool accepts;
    bool computes;
};

// Stands in for the result tables: each overridden call becomes one entry in the shared list, and
// the written fragments leave their largest pipe flow. The value write-back and the call after the
// commit are not overridden, so they would leave no entry.
class RecordingWriter : public ResultWriter {
public:
    RecordingWriter(std::vector<std::string>& calls, double& largestPipeFlow)
        : calls(calls), largestPipeFlow(largestPipeFlow) {}

    // `x[k]` is the flow of `flowBranches()[k]`, so the two are walked by one index and `x` must
    // be at least as long. The absolute value makes a section drawn against its flow count the
    // same, and other kinds of branch are passed over.
    void writeRegimeResults(SolvedFragment& fragment, bool thermalComputed) override {
        calls.push_back(std::string("fragment ") + (thermalComputed ? "with temperatures" : "hydraulic"));
        const std::vector<NetBranch*>& branches = fragment.solver.flowBranches();
        for (std::size_t k = 0; k < branches.size(); ++k)
            if (branches[k]->kind == kBranchPipeSection)
                largestPipeFlow = std::max(largestPipeFlow, std::fabs(fragment.x[k]));
    }
    // A missing value gets its own text, so a run with no result cannot be confused with one whose
    // smallest value is 0.
    void writeItog2Out(std::optional<double> smallest) override {
        calls.push_back(smallest ? "itog2 " + text::formatC("%g", *smallest) : "itog2 none");
    }
    void writeCheckValveAndPipeResults() override { calls.push_back("network"); }
    void writeItogOut() override { calls.push_back("itog"); }
    void finish() override { calls.push_back("finish"); }

    std::vector<std::string>& calls;
    double& largestPipeFlow; // t/h over the pipe sections of every fragment written
};

// One run with its answers and its recordings. The recorders hold references to the lists and the
// flow in here, so the object must stay in place during `start`, and the answers must be set
// before it.
struct StageRun {
    CapturedRun run;
    std::vector<std::string> thermalCalls;
    std::vector<std::string> writerCalls;
    double largestPipeFlow = 0.0;
    bool made = false; // the run got as far as the fragments
    bool thermalAccepts = true;
    bool thermalComputes = true;
    bool endsWithProcess = false; // as trelk runs

    // Only "-dross" and "-tg" are translated into options; another flag would be ignored without a
    // message. The outdoor temperature is fixed at -20, which is the "-20" of the expected calls.
    void start(SchemeFixture& scheme, const std::vector<std::string>& flags = {}) {
        run.options.outdoorTemperature = -20.0;
        run.processEndsWithRun = endsWithProcess;
        for (const std::string& flag : flags) {
            if (flag == "-dross")
                run.options.regimeFlag = 0;
            if (flag == "-tg")
                run.options.thermalDross = 1;
        }
        // The fixture's connection is closed before the run opens the same file on its own, so a
        // test has to finish filling the scheme before it calls `start`.
        scheme.db().close();
        dao::OpenOptions options;
        run.schemeDatabase().open(scheme.path(), options);
        CalculationSteps steps;
        steps.programFolder = PELTA_PROGRAM_DIR;
        // Reaching this factory is what sets `made`. Tests assert it first, so a run that stopped
        // earlier fails with its protocol text and not with a puzzling difference between empty
        // lists.
        steps.makeThermalStep = [this](RunContext&, lookups::ModelLookups&, const ModelLoadResult&) {
            made = true;
            return std::make_unique<RecordingThermal>(thermalCalls, thermalAccepts, thermalComputes);
        };
        steps.makeResultWriter = [this](RunContext&, lookups::ModelLookups&, const ModelLoadResult&) {
            return std::make_unique<RecordingWriter>(writerCalls, largestPipeFlow);
        };
        runCalculation(run, steps);
    }
};

using Calls = std::vector<std::string>;

// A thermal regime that gives no result changes only the label of the written fragment: the
// balance is still asked for and the exit code stays 0. A thermal step therefore has to cope with
// `printHeatBalance` after a failed regime.
TEST(StageDriver, TheRegimeVariantWritesWhateverTheThermalResult) {
    for (const bool computes : {true, false}) {
        SCOPED_TRACE(computes);
        SchemeFixture scheme;
        buildSourceAndConsumer(scheme);
        StageRun stage;
        stage.thermalComputes = computes;
        stage.start(scheme);
        ASSERT_TRUE(stage.made) << stage.run.protocolText;
        EXPECT_EQ(stage.thermalCalls, (Calls{"check -20", "regime -20", "balance"}));
        EXPECT_EQ(stage.writerCalls.front(), computes ? "fragment with temperatures" : "fragment hydraulic");
        EXPECT_EQ(stage.run.flags.regimeExitCode(), 0) << stage.run.protocolText;
    }
}

TEST(StageDriver, RefusedThermalInputsWriteHydraulicResultsAndSetTheSkipFlag) {
    SchemeFixture scheme;
    // The consumer's stored resistance 0.196 with the sections' 2·(0.01 + 0.02)
    // takes 40 m at 12.5 t/h: 40 / 12.5² = 0.256.
    buildSeriesNetwork(scheme, 0.196);
    StageRun stage;
    stage.thermalAccepts = false;
    stage.start(scheme);
    ASSERT_TRUE(stage.made) << stage.run.protocolText;
    // After a refused check neither the regime nor the balance is called.
    EXPECT_EQ(stage.thermalCalls, (Calls{"check -20"}));
    ASSERT_EQ(stage.writerCalls.size(), 5u);
    EXPECT_EQ(stage.writerCalls[0], "fragment hydraulic");
    // The value itself is left open; only its presence is required, in contrast to the "itog2
    // none" of a run whose fragment failed.
    EXPECT_TRUE(stage.writerCalls[1].starts_with("itog2 ")) << stage.writerCalls[1];
    EXPECT_EQ(Calls(stage.writerCalls.begin() + 2, stage.writerCalls.end()),
              (Calls{"network", "itog", "finish"}));
    EXPECT_EQ(stage.run.flags.thermalSkippedFlag, 2);
    EXPECT_EQ(stage.run.flags.regimeExitCode(), 2);
    // The 40 m are the source heads 60 - 20, and the root of 40 / 0.256 = 156.25 is 12.5. This
    // shows that the hydraulic solution reached the writer although the thermal part was skipped.
    EXPECT_NEAR(stage.largestPipeFlow, 12.5, 1e-3);
}

// A run in a process that ends with it leaves its model to the exit: the
// same steps and results, and the context no longer points at the network.
TEST(StageDriver, ARunLeavingItsModelToTheExitEndsAsOneThatFreesIt) {
    for (const bool endsWithProcess : {false, true}) {
        SCOPED_TRACE(endsWithProcess);
        SchemeFixture scheme;
        // 40 m over 0.196 + 2·(0.01 + 0.02): 12.5 t/h, as above.
        buildSeriesNetwork(scheme, 0.196);
        StageRun stage;
        stage.endsWithProcess = endsWithProcess;
        stage.start(scheme);
        ASSERT_TRUE(stage.made) << stage.run.protocolText;
        EXPECT_EQ(stage.thermalCalls, (Calls{"check -20", "regime -20", "balance"}));
        ASSERT_EQ(stage.writerCalls.size(), 5u);
        EXPECT_EQ(stage.writerCalls.back(), "finish");
        EXPECT_NEAR(stage.largestPipeFlow, 12.5, 1e-3);
        EXPECT_EQ(stage.run.flags.regimeExitCode(), 0) << stage.run.protocolText;
        // The context outlives the run here, so both pointers must be cleared whether the model
        // was freed or left to the exit; otherwise a later user of the registry could follow them.
        EXPECT_EQ(stage.run.registry.network, nullptr);
        EXPECT_EQ(stage.run.registry.atmosphereNode, nullptr);
    }
}

// Differs from the plain regime in the middle case: inputs accepted but nothing computed writes no
// fragment at all, still with exit code 0. Refused inputs write the hydraulic fragment and end
// with 2.
TEST(StageDriver, ThrottlingWritesOnlyAComputedThermalRegime) {
    struct Case {
        bool accepts, computes;
        Calls writes;
        int exitCode;
    };
    const Case cases[] = {
        {true, true, {"fragment with temperatures"}, 0},
        {true, false, {}, 0},
        {false, true, {"fragment hydraulic"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.accepts) + std::to_string(c.computes));
        SchemeFixture scheme;
        buildSourceAndConsumer(scheme);
        StageRun stage;
        stage.thermalAccepts = c.accepts;
        stage.thermalComputes = c.computes;
        stage.start(scheme, {"-dross"});
        ASSERT_TRUE(stage.made) << stage.run.protocolText;
        Calls writes;
        // Only the fragment entries matter to this table, so the closing calls of the writer are
        // filtered out.
        for (const std::string& call : stage.writerCalls)
            if (call.starts_with("fragment"))
                writes.push_back(call);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(stage.run.flags.regimeExitCode(), c.exitCode) << stage.run.protocolText;
    }
}

// Each pass calls the regime twice: at -25 with pipe losses, followed by the consumer flows, then
// at -20 without losses, followed by the automated consumers. Five passes of 5 calls and the 3
// calls of the closing ordinary regime make 28 entries, compared in order.
TEST(StageDriver, ThrottlingWithHeatLossesRunsFivePassesAtTheDesignTemperature) {
    SchemeFixture scheme;
    buildSourceAndConsumer(scheme);
    StageRun stage;
    stage.start(scheme, {"-dross", "-tg"});
    ASSERT_TRUE(stage.made) << stage.run.protocolText;
    // The template's heat-supply system has t_or -25.
    const Calls pass = {"check -25", "regime -25", "consumer flows", "regime -20 no losses", "automated"};
    Calls expected;
    for (int i = 0; i < 5; ++i)
        expected.insert(expected.end(), pass.begin(), pass.end());
    expected.insert(expected.end(), {"check -20", "regime -20", "balance"});
    EXPECT_EQ(stage.thermalCalls, expected);
}

// With "-tg" a refused check is fatal and gives exit code 1, where plain throttling only skips the
// thermal part and gives 2.
TEST(StageDriver, RefusedHeatLossInputsAreFatalAndWriteNothing) {
    SchemeFixture scheme;
    buildSourceAndConsumer(scheme);
    StageRun stage;
    stage.thermalAccepts = false;
    stage.start(scheme, {"-dross", "-tg"});
    ASSERT_TRUE(stage.made) << stage.run.protocolText;
    // Searching for both lines as one string also requires that the fatal line directly follows
    // its reason.
    EXPECT_NE(stage.run.protocolText.find("Невозможен учет теплопотерь\nФатальная ошибка\n"),
              std::string::npos)
        << stage.run.protocolText;
    // The only fragment failed: the run ends fatal; ITOG2_OUT gets the "no value" form.
    EXPECT_EQ(stage.writerCalls, (Calls{"itog2 none", "network", "itog", "finish"}));
    EXPECT_EQ(stage.run.flags.regimeExitCode(), 1);
}

} // namespace
} // namespace pelta::engine::testing
