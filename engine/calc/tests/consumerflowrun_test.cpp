/*
 * Checks the two places where the flow calculation meets a run: how EngineOptions become
 * ConsumerFlowOptions, and how its messages reach the run's protocol and exit flags. The second
 * test keeps the bench's rows but writes through a RunContextLog into a CapturedRun. The two tests
 * share no state.
 */
#include "engine/calc/consumers/consumerdesignflows.h"
#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/calc/tests/consumerflowfixture.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

using namespace pelta::engine;
using pelta::engine::testing::FakeConsumerLookups;

TEST(ConsumerFlowRun, OptionsFromTheCommandLine) {
    struct Case {
        int regimeFlag, thermalDross, seasonCode, noGains, dhwShareCode;
        ConsumerFlowOptions expected;
    };
    // A regimeFlag of 0 with thermalDross 1 turns on both temperatureGraphs and throttlingRun.
    // Season codes 1 and 2 both mean summer.
    const Case cases[] = {
        {1, 0, 0, 0, 0, {false, false, false, false, DhwShareMode::AsStored}},
        {0, 1, 2, 1, 1, {true, true, true, true, DhwShareMode::AtMaximumLoad}},
        {1, 0, 1, 0, 2, {false, false, true, false, DhwShareMode::NoDrawOff}},
        // An unknown -GWS2 code leaves the resistances as stored.
        {1, 0, 0, 0, 7, {false, false, false, false, DhwShareMode::AsStored}},
    };
    for (const Case& c : cases) {
        EngineOptions options;
        options.regimeFlag = c.regimeFlag;
        options.thermalDross = c.thermalDross;
        options.seasonCode = c.seasonCode;
        options.noInternalHeatGains = c.noGains;
        options.dhwShareCode = c.dhwShareCode;
        const ConsumerFlowOptions o = ConsumerFlowOptions::fromEngineOptions(options);
        EXPECT_EQ(o.temperatureGraphs, c.expected.temperatureGraphs);
        EXPECT_EQ(o.throttlingRun, c.expected.throttlingRun);
        EXPECT_EQ(o.summer, c.expected.summer);
        EXPECT_EQ(o.noInternalHeatGains, c.expected.noInternalHeatGains);
        EXPECT_EQ(o.dhwShare, c.expected.dhwShare);
    }
}

// Through a run: the fatal line comes first where the flag is set before the message.
TEST(ConsumerFlowRun, MessagesReachTheRunsProtocolAndFlags) {
    pelta::engine::testing::ConsumerFlowBench bench;
    CapturedRun run;
    RunContextLog log(run);
    // A context of its own is needed because realFlows writes to the bench's log. Only the log
    // differs; the rows, state and registry are the bench's.
    ConsumerFlowContext context{bench.lookups, log, {}, bench.state, &bench.registry, {}};
    context.options.temperatureGraphs = true;
    // Above the cut-off of 75, which makes the parallel scheme's return temperature a fatal error.
    bench.lookups.normativeGraphs["S1"].t2pod_parl = 80.0;
    ConsumerDesignFlows flows;
    computeRealConsumerFlows(context, bench.real, flows, false, false, -26.0);
    EXPECT_EQ(run.protocolText, "Фатальная ошибка\n"
                                "Температура обратной воды потребителя 1 Дом1\n"
                                "в точке излома температурного графика выше подающей.\n"
                                "Скорректируйте значения вкладки \"Точка излома ГВС\"\n"
                                "температурного графика источника S1\n");
    EXPECT_TRUE(run.isFatalError());
    // The fatal message alone is enough to turn the exit code to 1.
    EXPECT_EQ(run.flags.regimeExitCode(), 1);
}
