/*
 * Calculates the design flows of a real and a generalised consumer and compares them with values
 * worked out by hand, under specific flows and under temperature graphs. The table tests pass each
 * FlowCase to runCase, which prepares a fresh bench with options and one change, runs the
 * calculation and compares the named flows. Rows that differ little from a base table list only
 * their differences through changed(). Further tests take single steps alone: the kept mixing
 * coefficient, the variation factors, the break point of the graph and a disconnected consumer.
 */
#include "engine/calc/consumers/consumerdesignflows.h"
#include "engine/calc/tests/consumerflowfixture.h"
#include "engine/input/nodekey.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace pelta::engine;
using pelta::engine::testing::ConsumerFlowBench;
using pelta::engine::testing::expectFlows;

namespace {

// One consumer calculation: the options and changes of the shared bench, and
// the flows worked out by hand from the loads, the specific flows (20, 18, 16,
// 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5), the per-load variation factors
// (1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, closed hot water 0.9, 0.8, 0.7, leaks 0.5)
// and the graph of "S1" (t_or -26: 150/70/95, t_vr -15: 130/62, break row 8: t1 70).
struct FlowCase {
    const char* name;
    // Selects generalFlows instead of realFlows, and with it the record of the bench that is
    // calculated.
    bool general;
    ConsumerFlowOptions options;
    // Runs after the options are set, so it may alter them as well as the records, lookups and
    // network.
    std::function<void(ConsumerFlowBench&)> change;
    // Passed for both flags of the calculation: reading the supply temperature from the node and
    // recording the mixing coefficient.
    bool useNodeTemps;
    std::map<std::string, double> expected;
};

ConsumerFlowOptions winter() {
    // Default options stand for the winter regime run with specific flows; the other helpers
    // switch single fields on from here.
    return {};
}
ConsumerFlowOptions summerRegime() {
    ConsumerFlowOptions o;
    o.summer = true;
    return o;
}
ConsumerFlowOptions summerThrottling() {
    ConsumerFlowOptions o;
    // The throttling run is what makes summer drop the heating flows. With summer alone the
    // expected flows equal those of winter.
    o.summer = o.throttlingRun = true;
    return o;
}
ConsumerFlowOptions graphs(bool summer = false) {
    ConsumerFlowOptions o;
    // The graph cases also count as a throttling run, so their summer rows have zero heating and
    // ventilation.
    o.temperatureGraphs = o.throttlingRun = true;
    o.summer = summer;
    return o;
}

// For rows that use the bench as it is: runCase calls the change unconditionally, and an empty
// std::function would throw.
void keep(ConsumerFlowBench&) {}
void balanceLoads(ConsumerFlowBench& b) {
    // In both methods this leaves the four closed hot water flows divided by 1.15, 1.1, 1.25 and
    // 1.2 against the base table: 0.54 / 1.15 = 0.4695652174 for G_gvpr, and 1.38 / 1.15 = 1.2
    // under graphs.
    b.lookups.heatSystem->tip_Qgvs = "м";
}
void supplyNodeAt140(ConsumerFlowBench& b) {
    // Sets the supply node of both consumers, so one helper serves both tables. The nodes are
    // added if absent, because no consumer has been linked here. With 140 instead of 150 the
    // heating grows by (150 - 70) / (140 - 70): 6.6 · 80 / 70 = 7.542857143.
    b.network.setTemperature(b.network.FindOrAddNode(formatNodeName("1", "Дом1", U'П')), 140.0);
    b.network.setTemperature(b.network.FindOrAddNode(formatNodeName("1", "Квартал", U'П')), 140.0);
}

void runCase(const FlowCase& c) {
    SCOPED_TRACE(c.name);
    ConsumerFlowBench bench;
    // Before the change, which could otherwise not switch on noInternalHeatGains: this assignment
    // replaces all options.
    bench.context.options = c.options;
    c.change(bench);
    const ConsumerDesignFlows flows = c.general ? bench.generalFlows(c.useNodeTemps, c.useNodeTemps)
                                                : bench.realFlows(c.useNodeTemps, c.useNodeTemps);
    expectFlows(flows, c.expected);
    // The log text is added to a failure so that the message behind it can be seen.
    EXPECT_FALSE(bench.log.fatalError) << bench.log.lines;
}

} // namespace

namespace {

using Expected = std::map<std::string, double>;

// `base` with some flows replaced (0 for a flow that is not there).
Expected changed(Expected base, const Expected& changes) {
    // Works on the copy taken by value, so the shared tables stay as they are. A name the base
    // lacks is inserted, which is how mixingCoef gets into a row.
    for (const auto& [name, value] : changes)
        base[name] = value;
    return base;
}

// Load times specific flow times variation factor: G_otoplz = 0.5 · 20 · 1.1 = 11 and G_ventil =
// 0.2 · 16 · 1.3 = 4.16. The leaks have no specific flow, 0.3 · 0.5 = 0.15. The G_heat values have
// no variation factor, 0.8 · 18 = 14.4.
const Expected kRealSpecificWinter = {
    {"G_otoplz", 11},   {"G_otopln", 6.48}, {"G_ventil", 4.16}, {"G_kondiz", 2.1},  {"G_txz", 3.15},
    {"G_txop", 1.04},   {"G_txoo", 0.884},  {"G_gvop", 1.152},  {"G_gvoo", 0.672},  {"G_rez", 0.22},
    {"G_gvpr", 0.54},   {"G_gvsm", 0.567},  {"G_gvps", 0.648},  {"G_gvpw", 0.693},  {"G_heatPr", 14.4},
    {"G_heatSm", 14.4}, {"G_heatPs", 14.4}, {"G_heatPw", 14.4}, {"G_utechp", 0.15}, {"G_utecho", 0.1}};
// Heating uses the design difference: 0.5 · 1000 / (150 - 70) · 1.1 = 6.875, reduced to 6.6 by the
// internal gains. Ventilation uses the graph at t_vr: 0.2 · 1000 / (130 - 62) · 1.3 = 3.823529412.
// G_txz takes no temperature difference, 0.15 · 1.5 = 0.225, and the leaks equal those of the
// specific flows.
const Expected kRealGraphWinter = {{"G_otoplz", 6.6},         {"G_otopln", 4.48},
                                   {"G_ventil", 3.823529412}, {"G_kondiz", 2.058823529},
                                   {"G_txz", 0.225},          {"G_txop", 0.08},
                                   {"G_txoo", 0.068},         {"G_gvop", 1.745454545},
                                   {"G_gvoo", 1.018181818},   {"G_rez", 0.4},
                                   {"G_gvpr", 1.38},          {"G_gvsm", 1.26},
                                   {"G_gvps", 1.472727273},   {"G_gvpw", 2.376},
                                   {"G_heatPr", 9.733333333}, {"G_heatSm", 9.733333333},
                                   {"G_heatPs", 9.733333333}, {"G_heatPw", 9.733333333},
                                   {"G_utechp", 0.15},        {"G_utecho", 0.1}};
// The three G_heat values differ here because each scheme holds only its own heating groups, 0.1,
// 0.15 and 0.05 as raw loads, whereas all four of the real consumer hold the same 0.8.
const Expected kGeneralGraphWinter = {
    {"G_otoplz", 8.1125},  {"G_otopln", 4.4},          {"G_ventil", 1.911764706}, {"G_txz", 0.03},
    {"G_txoo", 0.017},     {"G_gvop", 0.64},           {"G_gvoo", 0.28},          {"G_rez", 0.2608695652},
    {"G_gvpr", 1.15},      {"G_gvsm", 1.046037736},    {"G_gvpw", 0.648},         {"G_heatPr", 1.222222222},
    {"G_heatSm", 1.84375}, {"G_heatPw", 0.6145833333}, {"G_utechp", 0.05},        {"G_utecho", 0.025}};

} // namespace

// Real consumer: every load kind under both methods, winter and summer.
TEST(ConsumerDesignFlows, RealConsumerTable) {
    // The row with one variation factor is written out in full because nearly every flow changes:
    // the leak becomes 0.3 · 1.05 = 0.315 instead of 0.3 · 0.5. G_rez and the G_heat values keep
    // the numbers of the base table, since no variation factor applies to them.
    const FlowCase cases[] = {
        {"specific flows, winter", false, winter(), keep, false, kRealSpecificWinter},
        // Summer of a regime run scales heating and ventilation as in winter.
        {"specific flows, summer regime run", false, summerRegime(), keep, false, kRealSpecificWinter},
        {"specific flows, summer throttling run",
         false,
         summerThrottling(),
         keep,
         false,
         {{"G_kondiz", 2.1},
          {"G_txz", 3.15},
          {"G_txop", 1.04},
          {"G_txoo", 0.884},
          {"G_gvop", 0.48},
          {"G_gvoo", 0.28},
          {"G_rez", 0.22},
          {"G_gvpr", 0.324},
          {"G_gvsm", 0.378},
          {"G_gvps", 0.486},
          {"G_gvpw", 0.594},
          {"G_heatPr", 0.8},
          {"G_heatSm", 0.8},
          {"G_heatPs", 0.8},
          {"G_heatPw", 0.8},
          {"G_utechp", 0.15},
          {"G_utecho", 0.1}}},
        {"specific flows, a17 П", false, winter(), [](ConsumerFlowBench& b) { b.real.a17 = "П"; }, false,
         changed(kRealSpecificWinter, {{"G_gvps", 0}, {"G_gvpw", 0}})},
        {"specific flows, balance loads", false, winter(), balanceLoads, false,
         changed(
             kRealSpecificWinter,
             {{"G_gvpr", 0.4695652174}, {"G_gvsm", 0.5154545455}, {"G_gvps", 0.5184}, {"G_gvpw", 0.5775}})},
        {"pr_avar_TP 3 keeps specific flows under -tg", false, graphs(),
         [](ConsumerFlowBench& b) { b.real.pr_avar_TP = "3"; }, false, kRealSpecificWinter},
        {"graphs, winter", false, graphs(), keep, false, kRealGraphWinter},
        {"graphs, summer", false, graphs(true), [](ConsumerFlowBench& b) { b.lookups.summerSupply = 65.0; },
         false,
         changed(kRealGraphWinter, {{"G_otoplz", 0},
                                    {"G_otopln", 0},
                                    {"G_ventil", 0},
                                    {"G_kondiz", 0},
                                    {"G_gvsm", 1.512},
                                    {"G_heatPr", 0},
                                    {"G_heatSm", 0},
                                    {"G_heatPs", 0},
                                    {"G_heatPw", 0}})},
        {"graphs, no internal gains", false, graphs(),
         [](ConsumerFlowBench& b) { b.context.options.noInternalHeatGains = true; }, false,
         changed(kRealGraphWinter, {{"G_otoplz", 6.875},
                                    {"G_otopln", 4.8},
                                    {"G_heatPr", 10.25},
                                    {"G_heatSm", 10.25},
                                    {"G_heatPs", 10.25},
                                    {"G_heatPw", 10.25}})},
        // The heaters of the sequential schemes keep their raw heating scaled like the heating.
        {"graphs, parallel graph type", false, graphs(),
         [](ConsumerFlowBench& b) { b.lookups.normativeGraphs["S1"].tip = "Пониженный"; }, false,
         changed(kRealGraphWinter, {{"G_gvps", 0}, {"G_gvpw", 0}, {"G_heatPs", 9.6}, {"G_heatPw", 9.6}})},
        // Divided by the balance coefficients, then multiplied by them again.
        {"graphs, balance loads", false, graphs(), balanceLoads, false,
         changed(kRealGraphWinter,
                 {{"G_gvpr", 1.2}, {"G_gvsm", 1.145454545}, {"G_gvps", 1.178181818}, {"G_gvpw", 1.98}})},
        {"graphs, supply node at 140 with mixing", false, graphs(), supplyNodeAt140, true,
         changed(kRealGraphWinter, {{"G_otoplz", 7.542857143},
                                    {"G_otopln", 5.169230769},
                                    {"G_ventil", 4.369747899},
                                    {"G_kondiz", 2.352941176},
                                    {"G_heatPr", 11.16483516},
                                    {"G_heatSm", 11.16483516},
                                    {"G_heatPs", 11.16483516},
                                    {"G_heatPw", 11.16483516},
                                    {"mixingCoef", 1.8}})},
        {"graphs, one variation factor",
         false,
         graphs(),
         [](ConsumerFlowBench& b) { b.lookups.variations["V1"].kvpot = 1.05; },
         false,
         {{"G_otoplz", 6.3},         {"G_otopln", 3.92},
          {"G_ventil", 3.088235294}, {"G_kondiz", 1.544117647},
          {"G_txz", 0.1575},         {"G_txop", 0.0525},
          {"G_txoo", 0.042},         {"G_gvop", 2.290909091},
          {"G_gvoo", 1.527272727},   {"G_rez", 0.4},
          {"G_gvpr", 1.61},          {"G_gvsm", 1.47},
          {"G_gvps", 1.718181818},   {"G_gvpw", 2.772},
          {"G_heatPr", 9.733333333}, {"G_heatSm", 9.733333333},
          {"G_heatPs", 9.733333333}, {"G_heatPw", 9.733333333},
          {"G_utechp", 0.315},       {"G_utecho", 0.21}}},
    };
    for (const FlowCase& c : cases)
        runCase(c);
}

// Generalised consumer: heating groups join the side their connection names.
TEST(ConsumerDesignFlows, GeneralConsumerTable) {
    // The summer throttling row shows the raw heating behind the heaters: 0.1, 0.15 and 0.05.
    // Winter multiplies them by the specific flows 18, 20 and 20, which gives 1.8, 3 and 1.
    const FlowCase cases[] = {
        {"specific flows, winter",
         true,
         winter(),
         keep,
         false,
         {{"G_otoplz", 13.2},
          {"G_otopln", 6.48},
          {"G_ventil", 2.08},
          {"G_txz", 0.42},
          {"G_txoo", 0.221},
          {"G_gvop", 0.384},
          {"G_gvoo", 0.168},
          {"G_rez", 0.132},
          {"G_gvpr", 0.45},
          {"G_gvsm", 0.486},
          {"G_gvpw", 0.189},
          {"G_heatPr", 1.8},
          {"G_heatSm", 3},
          {"G_heatPw", 1},
          {"G_utechp", 0.05},
          {"G_utecho", 0.025}}},
        {"specific flows, summer throttling run",
         true,
         summerThrottling(),
         keep,
         false,
         {{"G_txz", 0.42},
          {"G_txoo", 0.221},
          {"G_gvop", 0.16},
          {"G_gvoo", 0.07},
          {"G_rez", 0.132},
          {"G_gvpr", 0.27},
          {"G_gvsm", 0.324},
          {"G_gvpw", 0.162},
          {"G_heatPr", 0.1},
          {"G_heatSm", 0.15},
          {"G_heatPw", 0.05},
          {"G_utechp", 0.05},
          {"G_utecho", 0.025}}},
        {"graphs, winter", true, graphs(), keep, false, kGeneralGraphWinter},
        {"graphs, summer", true, graphs(true), [](ConsumerFlowBench& b) { b.lookups.summerSupply = 65.0; },
         false,
         changed(kGeneralGraphWinter, {{"G_otoplz", 0},
                                       {"G_otopln", 0},
                                       {"G_ventil", 0},
                                       {"G_gvsm", 1.255245283},
                                       {"G_heatPr", 0},
                                       {"G_heatSm", 0},
                                       {"G_heatPw", 0}})},
        // The inlet loss lowers t1 by 0.1·1000/(sum of the first pass) and the heating is taken again.
        {"graphs, supply node at 140, inlet loss, mixing", true, graphs(),
         [](ConsumerFlowBench& b) {
             supplyNodeAt140(b);
             // The expected mixing leads back to the lowered temperature: 95 + 25 · 1.521060224 =
             // 133.03, about 6.97 below the node's 140. G_otoplz follows from it as 8.1125 · 80 /
             // (133.03 - 70) = 10.297.
             b.general.tpotepi__pod = 0.1;
             b.general.tpotepi__obr = 0.05;
         },
         true,
         changed(kGeneralGraphWinter, {{"G_otoplz", 10.297255},
                                       {"G_otopln", 5.687056228},
                                       {"G_ventil", 2.426616787},
                                       {"G_heatPr", 1.579737841},
                                       {"G_heatSm", 2.340285228},
                                       {"G_heatPw", 0.780095076},
                                       {"mixingCoef", 1.521060224}})},
    };
    for (const FlowCase& c : cases)
        runCase(c);
}

TEST(ConsumerDesignFlows, MixingCoefficientIsKeptPerConsumerKey) {
    ConsumerFlowBench bench;
    bench.context.options = graphs();
    supplyNodeAt140(bench);
    bench.realFlows(true, true);
    // ASSERT rather than EXPECT, so the test stops here if nothing was kept; at() below would
    // throw on a missing key.
    ASSERT_EQ(bench.state.consumerMixingCoefs.size(), 1u);
    // (140 - 95) / (95 - 70)
    EXPECT_DOUBLE_EQ(bench.state.consumerMixingCoefs.at(formatNodeName("1", "Дом1", "")), 1.8);
    // Without recording, nothing is kept and the record's coefficient stays 0.
    ConsumerFlowBench second;
    // A separate bench, because the first one already holds a recorded coefficient.
    second.context.options = graphs();
    supplyNodeAt140(second);
    // Node temperatures are still read; only the recording flag is off.
    EXPECT_EQ(second.realFlows(true, false).mixingCoef, 0.0);
    EXPECT_TRUE(second.state.consumerMixingCoefs.empty());
}

TEST(ConsumerDesignFlows, VariationCoefficients) {
    struct Case {
        const char* name;
        double kvpot;
        double heating, leaks; // expected factor of G_otoplz and of the leaks
    };
    // A positive kvpot replaces all factors: 10 · 1.05 = 10.5 and 2 · 1.05 = 2.1. Zero or a
    // negative value falls back to the factor of each load, giving 11 and 1.
    for (const Case c : {Case{"one factor", 1.05, 1.05, 1.05}, Case{"kvpot 0: per load", 0.0, 1.1, 0.5},
                         Case{"negative kvpot: per load", -2.0, 1.1, 0.5}}) {
        SCOPED_TRACE(c.name);
        ConsumerFlowBench bench;
        bench.lookups.variations["V1"].kvpot = c.kvpot;
        ConsumerDesignFlows flows;
        flows.G_otoplz = 10.0, flows.G_utechp = 2.0, flows.G_rez = 3.0, flows.G_heatPr = 4.0;
        flows.mixingCoef = 5.0;
        applyVariationCoefs(bench.context, "V1", flows);
        EXPECT_DOUBLE_EQ(flows.G_otoplz, 10.0 * c.heating);
        EXPECT_DOUBLE_EQ(flows.G_utechp, 2.0 * c.leaks);
        // Never scaled.
        EXPECT_EQ(flows.G_rez, 3.0);
        // Heating behind the heaters is not a flow of its own in the sums, and the coefficient is
        // a ratio, so both must come through unchanged.
        EXPECT_EQ(flows.G_heatPr, 4.0);
        EXPECT_EQ(flows.mixingCoef, 5.0);
    }
    ConsumerFlowBench bench;
    ConsumerDesignFlows flows;
    flows.G_otoplz = 10.0;
    // An unknown variation code leaves the flows as they were instead of setting them to zero.
    applyVariationCoefs(bench.context, "none", flows);
    EXPECT_EQ(flows.G_otoplz, 10.0);
}

TEST(ConsumerDesignFlows, BreakPointOutdoorTemperature) {
    ConsumerFlowBench bench;
    // Rows ascending: t1 150, 130, 105, 90, 80, 70.
    EXPECT_EQ(breakPointOutdoorTemp(bench.lookups, "S1", 75.0), 8.0);
    // A row whose t1 equals tBreak already counts. Going from the coldest row, the first t1 not
    // above tBreak decides: 75 passes over 80 and stops at 70, which gives 8.
    EXPECT_EQ(breakPointOutdoorTemp(bench.lookups, "S1", 90.0), 0.0);
    EXPECT_EQ(breakPointOutdoorTemp(bench.lookups, "S1", 150.0), -26.0);
    // Every t1 above tBreak: the last row.
    EXPECT_EQ(breakPointOutdoorTemp(bench.lookups, "S1", 60.0), 8.0);
    // An unknown graph also yields 0, the same number as the row with t1 90, so the result alone
    // does not tell the two apart.
    EXPECT_EQ(breakPointOutdoorTemp(bench.lookups, "none", 60.0), 0.0);
}

TEST(ConsumerDesignFlows, DisconnectedConsumerUnderGraphsKeepsItsRawLoads) {
    ConsumerFlowBench bench;
    bench.context.options = graphs();
    // Ends the calculation before the loads are turned into flows.
    bench.real.sost = "*";
    const ConsumerDesignFlows flows = bench.realFlows();
    // The load itself, where a connected consumer would have 6.6. Callers therefore cannot use
    // these values as flows; linking such a consumer gives its nodes zero external flow.
    EXPECT_EQ(flows.G_otoplz, 0.5);
    EXPECT_EQ(flows.G_heatPr, 0.8);
    EXPECT_EQ(flows.G_utechp, 0.3); // no variation factor either
    // Being disconnected is a normal state and is not reported.
    EXPECT_TRUE(bench.log.lines.empty());
}
