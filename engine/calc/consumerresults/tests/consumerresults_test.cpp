// Consumer PT_OUT rows by path, with values worked out by hand from the
// row rules: shared-out flows, regime heats, required head, recirculation
// heat, heat supply percentages, cooling time, totals and head messages.

#include "engine/calc/consumerresults/consumerresults.h"
#include "engine/run/runcontext.h"

#include "engine/calc/consumerresults/tests/resultrowexpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pelta::engine {
namespace {

using testing::expectValue;

// The messages pad kod to 6 characters and uzel to 25: "1" with 5 spaces, then the 4 characters of
// the name with 21. The below-atmosphere messages use this plain form, the others the bracketed
// one.
const std::string plain = "1     ТП-1" + std::string(21, ' ');
// Must stay below plain, since globals of one source file are initialised in the order of their
// definitions.
const std::string bracketed = "[" + plain + "]";

// Counts occurrences that do not overlap, as the search resumes behind each match. The part must
// not be empty, or the search would never advance.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// One run's protocol, analysis state and totals.
class ConsumerResultRow : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so these start fresh there, but state
    // and totals carry over between calls inside one test. Tests that need a clean message count
    // or protocol midway declare their own.
    CapturedRun run;
    ConsumerAnalysisState state;
    HeatBalanceTotals totals;
};
using GeneralConsumerResultRow = ConsumerResultRow;

// A consumer with dependent heating, ventilation, mixed hot water, hot water
// from both pipes and recirculation: Gc0 = 10 + 2 + 3 + 0.5 = 15.5, Gs0 = 4, Gr0 = 1.
ConsumerResultInputs regimeConsumer() {
    ConsumerResultInputs in;
    in.consumer.kod = "1";
    in.consumer.uzel = "ТП-1";
    in.consumer.name_building = "Школа";
    in.consumer.otoplz = 0.5;
    in.consumer.gvop = 0.1;
    in.consumer.uf = 2.0;
    in.consumer.a7 = 1.0;
    in.consumer.Tr_tv_co = 17.0;
    in.flows.G_otoplz = 10.0;
    in.flows.G_ventil = 2.0;
    in.flows.G_gvsm = 3.0;
    in.flows.G_gvop = 4.0;
    in.flows.G_gvoo = 1.0;
    in.flows.G_rez = 0.5;
    in.flows.G_utechp = 0.1;
    in.flows.G_utecho = 0.2;
    // The values are head, elevation and temperature. Heads 60 and 40 over an elevation of 10 give
    // a21 = 50, a22 = 30 and an available head a23 = 20, which many expectations below rest on.
    in.supply = ConsumerNodeState{60.0, 10.0, 95.0};
    in.ret = ConsumerNodeState{40.0, 10.0, 52.0};
    in.outdoorTemperature = -10.0;
    in.coolingRate = 2.5;
    ConsumerHeatRequirements requirements;
    // The divisor of Q_obesp_min: a Qfact of 0.9 against 1.8 gives 50 %.
    requirements.Qtreb = 1.8;
    requirements.Qotz_treb = 1.0;
    requirements.Qvent_treb = 0.25;
    requirements.Qgvz_treb = 0.326;
    in.requirements = requirements;
    // This regime ignores the flow and returns constants, so a test that cares about the flow
    // wraps it. The draw-off heats 0.12 and 0.03 are not part of heat: Qsum_z is 0.75 and Qfact
    // 0.75 + 0.15 = 0.9.
    in.realRegime = [](double) {
        RealConsumerRegimeResult r;
        r.indoorTemperature = 18.0;
        r.airTemperature = 16.0;
        r.hotWaterTemperature = 55.0;
        r.heatingHeat = 0.5;
        r.ventilationHeat = 0.1;
        r.hotWaterHeat = 0.15;
        r.heat = 0.75e6; // kcal/h: the parts' sum at the design flow
        r.supplyDrawOffHeat = 0.12;
        r.returnDrawOffHeat = 0.03;
        r.returnTemperature = 50.0;
        return r;
    };
    return in;
}

TEST_F(ConsumerResultRow, HeatsFollowTheFlowTheNetworkGives) {
    // At 1.2 times the design heat the parts 0.5 / 0.1 / 0.15 Gcal/h grow alike.
    ConsumerResultInputs in = regimeConsumer();
    // The function is copied before in.realRegime is replaced. A wrapper that called in.realRegime
    // itself would call itself without end.
    auto regime = in.realRegime;
    in.realRegime = [&](double flow) {
        RealConsumerRegimeResult r = regime(flow);
        r.heat = 0.9e6;
        return r;
    };
    in.circulationFlow = 7.75;
    const auto result = consumerResultRow(in, "key-S", state, totals, run);
    ASSERT_TRUE(result);
    // The factor is the regime's heat over the sum of its parts, 0.9 / 0.75 = 1.2, so heating
    // becomes 0.5 · 1.2 = 0.6 and the three scaled parts again add up to Qsum_z.
    expectValue(result->row.Qotz, 0.6, "Qotz");
    expectValue(result->row.dop12, 0.12, "dop12");
    expectValue(result->row.dop17, 0.18, "dop17");
    expectValue(result->row.Qsum_z, 0.9, "Qsum_z");
}

// The solved circulation of 7.75 is half of the design 15.5, so each design flow in it is halved:
// a4 = 10 · 0.5, a6 = 2 · 0.5, a11 = 3 · 0.5, a14 = 0.5 · 0.5, and the ratio itself is a18.
// Draw-offs come from their own branches and are not scaled.
TEST_F(ConsumerResultRow, RegimePathSharesSolvedFlowsAndStoresHeats) {
    ConsumerResultInputs in = regimeConsumer();
    std::vector<double> regimeFlows;
    auto regime = in.realRegime;
    in.realRegime = [&](double flow) {
        regimeFlows.push_back(flow);
        return regime(flow);
    };
    in.circulationFlow = -7.75; // against the branch: a real consumer's flows are absolute
    in.supplyDrawOffFlow = 2.0;
    in.returnDrawOffFlow = 0.5;
    const auto result = consumerResultRow(in, "key-S", state, totals, run);
    ASSERT_TRUE(result);
    const PtOutRow& row = result->row;
    EXPECT_EQ(row.a3, "Школа");
    expectValue(row.a4, 5.0, "a4");
    // A design flow left at its default gives an empty field here, not a printed zero; a9 behaves
    // alike.
    EXPECT_FALSE(row.a5);
    expectValue(row.a6, 1.0, "a6");
    EXPECT_FALSE(row.a9);
    expectValue(row.a11, 1.5, "a11");
    expectValue(row.a12, 2.0, "a12");
    expectValue(row.a13, 0.5, "a13");
    expectValue(row.a14, 0.25, "a14");
    expectValue(row.a15, 7.75, "a15");
    // The leakage flows are added to the solved draw-offs: 2.0 + 0.1 here and 0.5 + 0.2 for a17.
    expectValue(row.a16, 2.1, "a16");
    expectValue(row.a17, 0.7, "a17");
    expectValue(row.a18, 0.5, "a18");
    expectValue(row.a19, 0.1, "a19");
    expectValue(row.a20, 0.2, "a20");
    expectValue(row.a21, 50.0, "a21");
    expectValue(row.a22, 30.0, "a22");
    expectValue(row.a23, 20.0, "a23");
    expectValue(row.t1, 95.0, "t1");
    expectValue(row.t2, 52.0, "t2");
    expectValue(row.tv, 18.0, "tv");
    expectValue(row.tg, 55.0, "tg");
    expectValue(row.dop8, 16.0, "dop8");
    expectValue(row.Qotz, 0.5, "Qotz");
    EXPECT_FALSE(row.Qotn);
    expectValue(row.dop12, 0.1, "dop12");
    expectValue(row.dop17, 0.15, "dop17");
    expectValue(row.dop18, 0.12, "dop18");
    expectValue(row.dop19, 0.03, "dop19");
    expectValue(row.Qsum_z, 0.75, "Qsum_z");
    expectValue(row.Qfact, 0.9, "Qfact");
    expectValue(row.Gneob, 12.6, "Gneob");  // 1.4 · (1 + 2)² · 1
    expectValue(row.dop20, 0.013, "dop20"); // |52 · 0.25 · 0.001|
    expectValue(row.Q_obesp_min, 50.0, "Q_obesp_min");
    expectValue(row.Q_obesp_otopl_min, 48.0, "Q_obesp_otopl_min"); // 0.6 / 1.25
    expectValue(row.Q_obesp_gvs_min, 50.0, "Q_obesp_gvs_min");     // 0.163 / 0.326
    expectValue(row.tzam, 4.0, "tzam");                            // (18 − 8) / 2.5
    // The regime runs exactly once and gets the branch flow in kg/h with its sign, -7.75 · 1000,
    // although the row shows absolute flows.
    EXPECT_EQ(regimeFlows, std::vector<double>{-7750.0});
    EXPECT_EQ(run.protocolText, "");

    // The totals take the halved flows of the row, not the design ones, so a second consumer's
    // call would add to what this one left.
    EXPECT_DOUBLE_EQ(totals.dependentHeatingLoad, 0.5);
    EXPECT_DOUBLE_EQ(totals.dependentHeatingFlow, 5.0);
    EXPECT_DOUBLE_EQ(totals.ventilationFlow, 1.0);
    EXPECT_DOUBLE_EQ(totals.closedHotWaterFlow, 1.5);
    EXPECT_DOUBLE_EQ(totals.recirculationLoad, 0.013);
    EXPECT_DOUBLE_EQ(totals.recirculationFlow, 0.25);
    EXPECT_DOUBLE_EQ(totals.supplyDrawOffLoad, 0.12);
    EXPECT_DOUBLE_EQ(totals.returnDrawOffFlow, 0.5);
    // The row is stored under the key passed in. The assertion stops the test before a null
    // pointer could be dereferenced in the next line.
    ASSERT_NE(state.find("key-S"), nullptr);
    EXPECT_EQ(state.find("key-S")->Qfact, row.Qfact);
}

// Only the season and the requirements change. Heating and ventilation values, the required head
// and the cooling time must then be empty even though the consumer record and the design flows
// still carry heating data.
TEST_F(ConsumerResultRow, SummerLeavesHeatingSeasonFieldsEmpty) {
    ConsumerResultInputs in = regimeConsumer();
    in.heatingSeason = false;
    in.requirements.reset();
    const auto row = consumerResultRow(in, "S", state, totals, run)->row; // design flows, no branches
    // The addresses point into the local copy of the row, so one loop can check fields of the same
    // optional type.
    for (const auto* field : {&row.a4, &row.a5, &row.a18, &row.tv, &row.dop8, &row.Gneob, &row.tzam})
        EXPECT_FALSE(*field);
    // Ghw + G_rez (G_gvop > 0)
    expectValue(row.a15, 4.0, "a15");
}

// No branch flow is given and the consumer is not linked, so the design flows appear unscaled: a4
// is 10, a16 is 4 + 0.1 and a17 is 1 + 0.2. Heads 30 and 32 make the available head -2.
TEST_F(ConsumerResultRow, DesignFlowPathPrintsNegativeHeadRemediesOnceAndStopsAtHundred) {
    ConsumerResultInputs in = regimeConsumer();
    in.supply->head = 30.0;
    in.ret->head = 32.0;
    const auto result = consumerResultRow(in, "S", state, totals, run);
    expectValue(result->row.a4, 10.0, "a4");
    expectValue(result->row.a11, 3.0, "a11");
    expectValue(result->row.a12, 4.0, "a12");
    expectValue(result->row.a15, 15.5, "a15");
    expectValue(result->row.a16, 4.1, "a16");
    expectValue(result->row.a17, 1.2, "a17");
    expectValue(result->row.a23, -2.0, "a23");
    EXPECT_FALSE(result->row.Gneob); // the regime path without a circulation branch
    EXPECT_FALSE(result->row.tzam);  // no indoor temperature without a regime
    const std::string first = "Располагаемый напор потребителя " + bracketed +
                              "- отрицателен -2\n"
                              "Рассчитанный режим несовместен по заданным нагрузкам для всех\n";
    // Only the beginning is compared exactly, as the list of remedies follows it; one line of that
    // list is then looked up separately.
    EXPECT_EQ(run.protocolText.substr(0, first.size()), first);
    EXPECT_NE(run.protocolText.find("4. Увеличить располагаемый напор на источниках теплоснабжения.\n"),
              std::string::npos);
    // A hundred more calls make 101 in all. The counter goes on to 101 while the head message
    // stops at 100, and the explanation with the remedies is printed for the first call alone.
    for (int i = 1; i < 101; ++i)
        consumerResultRow(in, "S", state, totals, run);
    EXPECT_EQ(state.messageCount, 101);
    EXPECT_EQ(countOf(run.protocolText, "- отрицателен -2"), 100u);
    EXPECT_EQ(countOf(run.protocolText, "Рассчитанный режим несовместен"), 1u);

    // A separate protocol and a fresh counter are needed here, since the shared state has already
    // passed the message limit.
    CapturedRun below;
    ConsumerAnalysisState fresh;
    // Both heads lie below the elevation of 10, which triggers one message per pipe, but their
    // difference is +2, so no negative available head is reported.
    in.supply->head = -1.0;
    in.ret->head = -3.0;
    consumerResultRow(in, "S", fresh, totals, below);
    EXPECT_EQ(below.protocolText, "Напор в под. тр. потребителя " + plain +
                                      " - ниже атмосферного\n"
                                      "Напор в обр. тр. потребителя " +
                                      plain + " - ниже атмосферного\n");
    // At a count of 100 the limit is already reached: the same call that printed two messages now
    // prints none.
    fresh.messageCount = 100;
    below.protocolText.clear();
    consumerResultRow(in, "S", fresh, totals, below);
    EXPECT_EQ(below.protocolText, "");
}

// Linked but without a branch flow, the consumer takes its full design circulation: the regime
// runs once with 15.5 · 1000 = 15500 kg/h, positive. Compared with the unlinked design path, the
// row gains heats and a required head.
TEST_F(ConsumerResultRow, FixedFlowPathRunsTheRegimeAtDesignCirculation) {
    ConsumerResultInputs in = regimeConsumer();
    in.linked = true;
    std::vector<double> flows;
    auto regime = in.realRegime;
    in.realRegime = [&](double flow) {
        flows.push_back(flow);
        return regime(flow);
    };
    const auto row = consumerResultRow(in, "S", state, totals, run)->row;
    EXPECT_EQ(flows, std::vector<double>{15500.0});
    expectValue(row.a4, 10.0, "a4");
    expectValue(row.t1, 95.0, "t1");
    // The node itself is at 52 °C. With a solved circulation branch that value was t2; on this
    // path the regime's 50 replaces it, also in dop20.
    expectValue(row.t2, 50.0, "t2"); // the regime's return temperature
    expectValue(row.Gneob, 12.6, "Gneob");
    expectValue(row.Qfact, 0.9, "Qfact");
    expectValue(row.dop20, 0.025, "dop20"); // |50 · 0.5 · 0.001| with a14 = G_rez
}

// Linked for its resistance but without one, the consumer's nodes carry no
// circulation: no design flows and no heat at a supply no water reaches.
TEST_F(ConsumerResultRow, FixedFlowPathWithoutCirculationTakesNothing) {
    ConsumerResultInputs in = regimeConsumer();
    in.linked = true;
    // A given zero differs from leaving the value alone, as the test above does: there the design
    // flows are taken, here none are.
    in.nodeCirculation = 0.0;
    bool regimeRan = false;
    in.realRegime = [&](double) {
        regimeRan = true;
        return RealConsumerRegimeResult{};
    };
    const PtOutRow row = consumerResultRow(in, "S", state, totals, run)->row;
    EXPECT_FALSE(regimeRan);
    EXPECT_FALSE(row.a4);
    EXPECT_FALSE(row.a15);
    EXPECT_FALSE(row.Qfact);
    // Heads come from the nodes and the required head from the consumer record, so both survive
    // without any flow.
    expectValue(row.a23, 20.0, "a23");
    expectValue(row.Gneob, 12.6, "Gneob");
    // The requirement of 1.8 still exists, so the share supplied is a real 0 and not an empty
    // field.
    expectValue(row.Q_obesp_min, 0.0, "Q_obesp_min");
    EXPECT_DOUBLE_EQ(totals.dependentHeatingFlow, 0.0);
}

TEST_F(ConsumerResultRow, FixedFlowPathWithoutDesignTemperaturesKeepsTheRowAndSaysSo) {
    ConsumerResultInputs in = regimeConsumer();
    in.linked = true;
    // Unlike the scheme row, which ends with a fatal error and no row in this case, the ordinary
    // row is kept. Design flows and required head stay, the regime is not called, so its heats are
    // empty, and the protocol names the reason.
    in.designTempsFound = false;
    bool regimeRan = false;
    in.realRegime = [&](double) {
        regimeRan = true;
        return RealConsumerRegimeResult{};
    };
    const auto result = consumerResultRow(in, "S", state, totals, run);
    ASSERT_TRUE(result);
    expectValue(result->row.a4, 10.0, "a4");
    expectValue(result->row.Gneob, 12.6, "Gneob");
    EXPECT_FALSE(result->row.Qfact);
    EXPECT_FALSE(regimeRan);
    EXPECT_NE(run.protocolText.find("Потребитель " + bracketed + ": не найдены расчетные температуры"),
              std::string::npos);
    // The row without heats is still stored for the later analysis under its key.
    EXPECT_NE(state.find("S"), nullptr);
}

TEST_F(ConsumerResultRow, DisconnectedConsumerIsMarkedAndLeftOutOfTotals) {
    ConsumerResultInputs in = regimeConsumer();
    in.linked = true;
    // This mark switches the consumer off: a3 shows the state in place of the building name, and
    // flows and cooling time stay empty although the consumer is linked and has design flows.
    in.consumer.sost = "*";
    in.computeResistances = true;
    const auto result = consumerResultRow(in, "S", state, totals, run);
    EXPECT_EQ(result->row.a3, "отключен");
    EXPECT_TRUE(result->switchedOff);
    EXPECT_FALSE(result->row.a4);
    EXPECT_FALSE(result->row.tzam);
    EXPECT_EQ(result->writeBack.gsz, 0.0); // Gc0 = 0 for a switched-off consumer
    // The record has a heating load of 0.5 and the regime offers 0.12 of draw-off heat, so zeros
    // here prove that a switched-off consumer adds neither.
    EXPECT_DOUBLE_EQ(totals.dependentHeatingLoad, 0.0);
    EXPECT_DOUBLE_EQ(totals.supplyDrawOffLoad, 0.0);
}

TEST_F(ConsumerResultRow, ResistancesForTheWriteBack) {
    ConsumerResultInputs in = regimeConsumer();
    in.computeResistances = true;
    in.saveMixing = true;
    in.mixingCoefficient = 2.4;
    in.flows.G_heatSm = 1.0; // S3 path: G_heatSm + G_gvsm = 4
    const auto values = consumerResultRow(in, "S", state, totals, run)->writeBack;
    // A resistance is a head over the squared flow. The circulation uses the available head 20 and
    // Gc0 = 15.5, while the draw-offs use the full heads of their pipes: 60 / 4² = 3.75 and 40 /
    // 1² = 40.
    EXPECT_DOUBLE_EQ(values.gsz, 20.0 / (15.5 * 15.5));
    EXPECT_DOUBLE_EQ(values.gsop, 60.0 / 16.0);
    EXPECT_DOUBLE_EQ(values.gsoo, 40.0);
    // Heads above the elevation: 60 - 10 and 40 - 10.
    EXPECT_DOUBLE_EQ(values.pP, 50.0);
    EXPECT_DOUBLE_EQ(values.pO, 30.0);
    // S3 = 20 / 16 and S5 = 20 / 100 (G_gvoo ≠ 0): sum = 1/√1.25 + 1/√0.2
    const double sum = 1.0 / std::sqrt(1.25) + 1.0 / std::sqrt(0.2);
    // Parallel paths add their conductances 1/√S: 0.894 + 2.236 = 3.130, squared 9.8, so gszl is
    // about 0.102, less than either S3 or S5.
    EXPECT_DOUBLE_EQ(values.gszl, 1.0 / (sum * sum));
    // The value comes from in.mixingCoefficient and not from the record's uf of 2.0.
    EXPECT_EQ(values.uf, 2.4);
}

// Without a requirement there is nothing to supply a share of: the
// percentages stay empty and no line reports them.
TEST_F(ConsumerResultRow, ZeroDesignCirculationLeavesSharedFlowsEmptyWithALine) {
    ConsumerResultInputs in = regimeConsumer();
    // With all design flows zero, Gc0 is 0 and the solved 3.0 cannot be divided among the uses.
    // The a15 field needs no division and keeps the 3.0.
    in.flows = {};
    in.circulationFlow = 3.0;
    in.coolingRate = 0.0;
    in.requirements.reset();
    const auto row = consumerResultRow(in, "S", state, totals, run)->row;
    EXPECT_FALSE(row.a4);
    EXPECT_FALSE(row.a18);
    EXPECT_FALSE(row.tzam);
    EXPECT_FALSE(row.Q_obesp_min);
    expectValue(row.a15, 3.0, "a15");
    // The search text runs to the line end, so an additional field, a missing one or another order
    // fails the test. The tzam entry comes from the zero cooling rate, not from the flows.
    EXPECT_NE(run.protocolText.find("Потребитель " + bracketed +
                                    ": деление на ноль, поля не заполнены: "
                                    "a4 a5 a6 a7 a8 a11 a14 a18 tzam\n"),
              std::string::npos)
        << run.protocolText;
}

TEST(AutomatedSubstationCheck, OverheatMessageAboveOneDegree) {
    struct Case {
        double designIndoor;
        bool message;
    };
    // The limit itself is still allowed: 18 - 17.0 is exactly one degree and stays silent, while
    // 18 - 16.9 = 1.1 is reported.
    for (const Case c : {Case{17.0, false}, Case{16.9, true}}) {
        // New for each case, so a message of one case cannot be found in the protocol of the
        // other.
        CapturedRun run;
        ConsumerAnalysisState state;
        HeatBalanceTotals totals;
        ConsumerResultInputs in = regimeConsumer();
        in.consumer.pr_avtomat = "А";
        in.consumer.Tr_tv_co = c.designIndoor; // the check yields 18
        in.circulationFlow = 7.75;
        consumerResultRow(in, "S", state, totals, run);
        EXPECT_EQ(run.protocolText.find(
                      "Недопустимый режим для обеспечения расчетной Тв  нутр у автоматизированного "
                      "теплового пункта " +
                      bracketed + "\n") != std::string::npos,
                  c.message)
            << c.designIndoor;
    }
}

// Each row lists the inputs in the order of the struct, then the head. The first gives 1.4 · (1 +
// 2)² · 1 = 12.6 from uf and a7; a second heating connection turns that into 10. Without mixing
// the base is 6, gvsm raises it to 9 and gvps to 14, but gvop beside gvsm leaves it at 6.
TEST(RequiredConsumerHead, ByHeatingConnectionAndHotWater) {
    struct Case {
        double otoplz, otopln, uf, gvop, gvsm, gvps, expected;
    };
    for (const Case c :
         {Case{1, 0, 2, 0, 0, 0, 12.6}, Case{1, 1, 2, 0, 0, 0, 10.0}, Case{1, 0, 0, 0, 0, 0, 6.0},
          Case{1, 0, 0, 0, 1, 0, 9.0}, Case{1, 0, 0, 0, 0, 1, 14.0}, Case{1, 0, 0, 1, 1, 0, 6.0},
          Case{0, 0, 0, 0, 0, 0, 10.0}}) {
        ConsumerResultRecord consumer;
        consumer.otoplz = c.otoplz;
        consumer.otopln = c.otopln;
        consumer.uf = c.uf;
        consumer.a7 = 1.0;
        consumer.gvop = c.gvop;
        consumer.gvsm = c.gvsm;
        consumer.gvps = c.gvps;
        consumer.a22 = 3.0;
        consumer.a23 = 5.0;
        EXPECT_NEAR(requiredConsumerHead(consumer), c.expected, 1e-12)
            << c.otoplz << " " << c.otopln << " " << c.uf << " " << c.gvsm << " " << c.gvps;
    }
}

ConsumerResultInputs generalConsumer() {
    ConsumerResultInputs in = regimeConsumer();
    in.kind = ConsumerKind::General;
    in.consumer.Tr_tv_co_zco = 20.0;
    // The flow matters here, and its sign does not: at 7750 kg/h either way the drop is 540000 /
    // 7750 = 69.7, so the return is about 25.3 °C. A zero flow returns the inlet 95 and avoids the
    // division.
    in.generalRegime = [](double flow) {
        GeneralConsumerRegimeResult r;
        // A return temperature that gives the groups' 0.54 Gcal/h at the flow from 95 °C.
        r.returnTemperature = flow != 0.0 ? 95.0 - 0.54e6 / std::fabs(flow) : 95.0;
        r.dependentHeatingHeat = 0.4;
        r.independentHeatingHeat = 0.1;
        r.ventilationHeat = 0.05;
        r.conditioningHeat = 0.02;
        // Negative on purpose of the sum: 0.4 + 0.1 + 0.05 + 0.02 - 0.03 = 0.54 matches the return
        // temperature above, while the row shows the hot-water heat as +0.03.
        r.hotWaterHeat = -0.03;
        r.supplyDrawOffHeat = 0.2;
        r.returnDrawOffHeat = 0.01;
        return r;
    };
    return in;
}

// A general consumer keeps the direction of the flow, unlike a real one: -7.75 / 15.5 = -0.5, so
// a4 is -5 and the recirculation total -0.25.
TEST_F(GeneralConsumerResultRow, SignedFlowsAndDrawOffHeatsFromBranchTemperatures) {
    ConsumerResultInputs in = generalConsumer();
    in.circulationFlow = -7.75;
    in.supplyDrawOffFlow = 2.0;
    const auto row = consumerResultRow(in, "S", state, totals, run)->row;
    EXPECT_FALSE(row.a3);
    expectValue(row.a4, -5.0, "a4");
    expectValue(row.a15, -7.75, "a15");
    EXPECT_FALSE(row.a18);
    expectValue(row.a12, 2.0, "a12");
    expectValue(row.dop18, 0.19, "dop18"); // 2 · 95 · 0.001
    expectValue(row.dop19, 0.01, "dop19"); // the regime's, without a return draw-off branch
    expectValue(row.Qotz, 0.4, "Qotz");
    expectValue(row.Qotn, 0.1, "Qotn");
    expectValue(row.dop13, 0.02, "dop13");
    expectValue(row.dop17, 0.03, "dop17");
    expectValue(row.Qsum_z, 0.54, "Qsum_z");
    // Qfact adds the regime's own draw-off heats, 0.54 + 0.2 + 0.01, and not the 0.19 that dop18
    // shows from the branch temperature.
    expectValue(row.Qfact, 0.75, "Qfact");
    EXPECT_FALSE(row.Gneob);
    EXPECT_FALSE(row.dop20);
    expectValue(row.tzam, 4.8, "tzam"); // (20 − 8) / 2.5
    EXPECT_DOUBLE_EQ(totals.recirculationFlow, -0.25);
}

// Two ways to have no circulation: a branch whose flow is zero, and no circulation branch beside a
// draw-off of 2.0. Both leave flows and heats empty, even a12 in the second case, while node
// temperature and head remain.
TEST(GeneralConsumerWithoutFlow, StillCirculationOrDrawOffOnlyGetNoFlows) {
    for (bool drawOffOnly : {false, true}) {
        CapturedRun run;
        ConsumerAnalysisState state;
        HeatBalanceTotals totals;
        ConsumerResultInputs in = generalConsumer();
        if (drawOffOnly)
            in.supplyDrawOffFlow = 2.0;
        else
            in.circulationFlow = 0.0;
        const auto row = consumerResultRow(in, "S", state, totals, run)->row;
        // Only the still branch fills a3; with a draw-off alone the field stays empty.
        EXPECT_EQ(row.a3.has_value(), !drawOffOnly);
        EXPECT_FALSE(row.a4);
        EXPECT_FALSE(row.a12);
        EXPECT_FALSE(row.Qfact);
        EXPECT_FALSE(row.dop18);
        expectValue(row.t1, 95.0, "t1");
        expectValue(row.a23, 20.0, "a23");
    }
}

// A generalised consumer without branches whose nodes carry no circulation
// takes no design flows either.
TEST_F(GeneralConsumerResultRow, WithoutCirculationTakesNoDesignFlows) {
    ConsumerResultInputs in = generalConsumer();
    in.nodeCirculation = 0.0;
    const PtOutRow row = consumerResultRow(in, "G", state, totals, run)->row;
    EXPECT_FALSE(row.a4);
    EXPECT_FALSE(row.a15);
    expectValue(row.a23, 20.0, "a23");
}

// One missing node is enough for no row, and so are two nodes that both lie outside the fragment.
// Nothing may be stored under the key in either case.
TEST_F(ConsumerResultRow, MissingNodesGiveNoRow) {
    ConsumerResultInputs in = regimeConsumer();
    in.ret.reset();
    EXPECT_FALSE(consumerResultRow(in, "S", state, totals, run));
    in = regimeConsumer();
    in.supply->inFragment = false;
    in.ret->inFragment = false;
    EXPECT_FALSE(consumerResultRow(in, "S", state, totals, run));
    EXPECT_EQ(state.find("S"), nullptr);
}

// A consumer modelled by its scheme network keeps the scheme's values and
// gets the temperatures of its own supply and return nodes.
TEST_F(ConsumerResultRow, SchemeRowWithTheConsumersTemperatures) {
    // The regime function and the design flows are still set in these inputs, so the empty a15 and
    // the unchanged Qfact show that the scheme row takes precedence over them.
    ConsumerResultInputs in = regimeConsumer();
    PtOutRow scheme;
    scheme.Qsum_z = 0.4;
    scheme.Qfact = 0.4;
    scheme.tv = 17.0;
    in.schemeRow = scheme;
    const PtOutRow row = consumerResultRow(in, "S", state, totals, run)->row;
    expectValue(row.t1, 95.0, "t1");
    expectValue(row.t2, 52.0, "t2");
    expectValue(row.Qfact, 0.4, "Qfact");
    EXPECT_FALSE(row.a15); // no design flows over the scheme's own
    expectValue(row.Q_obesp_min, 0.4 * 100.0 / 1.8, "Q_obesp_min");
    expectValue(row.tzam, 3.6, "tzam"); // (17 − 8) / 2.5
}

// Indoor air at 8 °C or below has no cooling time left; 0 is no cooling rate.
TEST_F(ConsumerResultRow, CoolingTimeNeedsWarmAirAndARate) {
    // The time is (indoor - 8) / rate: 10 / 2.5 = 4. At 8 the result would be 0 and at 5 negative,
    // and both are left empty; a rate of 0 is never divided by.
    const struct {
        double indoor, rate;
        std::optional<double> tzam;
    } cases[] = {
        {18.0, 2.5, 4.0}, {8.0, 2.5, std::nullopt}, {5.0, 2.5, std::nullopt}, {18.0, 0.0, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indoor);
        ConsumerResultInputs in = regimeConsumer();
        in.circulationFlow = 7.75;
        in.coolingRate = c.rate;
        auto regime = in.realRegime;
        in.realRegime = [&](double flow) {
            RealConsumerRegimeResult r = regime(flow);
            r.indoorTemperature = c.indoor;
            return r;
        };
        const PtOutRow row = consumerResultRow(in, "S", state, totals, run)->row;
        // Compares the optionals themselves, so an empty field and a zero are different results.
        // Exact equality works because 10 / 2.5 is exactly 4.
        EXPECT_EQ(row.tzam, c.tzam);
    }
}

// The nodes offer a head difference of 60 - 40 = 20. A set difference of 20.0 can just be held,
// while 20.5 cannot: the regulator is then reported open, with a message.
TEST(DiffPressureRegulatorRow, PositionByHeadDifference) {
    struct Case {
        ConsumerKind kind;
        const char* regulator;
        const char* automated;
        double setDifference;
        bool hasReturn;
        // An empty string stands for a row without a position, as for the general consumer with no
        // return node.
        std::optional<std::string> position; // none: no row
        bool message;
    };
    const Case cases[] = {
        {ConsumerKind::Real, "Д", "", 20.0, true, "Рабочий", false},
        {ConsumerKind::Real, "Д", "", 20.5, true, "Открыт", true},
        {ConsumerKind::Real, "", "А", 0.0, true, "Рабочий", false},
        {ConsumerKind::General, "", "А", 0.0, true, std::nullopt, false},
        {ConsumerKind::General, "Д", "", 5.0, false, std::string(), false},
        {ConsumerKind::Real, "", "", 5.0, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        CapturedRun run;
        ConsumerResultInputs in = regimeConsumer();
        in.kind = c.kind;
        // The automation mark alone yields a row for a real consumer but none for a general one,
        // which needs the regulator mark.
        in.consumer.pr_avtomat = c.automated;
        if (!c.hasReturn)
            in.ret.reset();
        const auto row = diffPressureRegulatorRow(in, c.regulator, c.setDifference, run);
        // Stops at a mismatch, so that c.position surely holds a value when it is dereferenced
        // below.
        ASSERT_EQ(row.has_value(), c.position.has_value()) << c.setDifference;
        if (row) {
            EXPECT_EQ(row->uzel, "ТП-1");
            EXPECT_EQ(row->polozhenie.value_or(""), *c.position);
        }
        EXPECT_EQ(run.protocolText, c.message ? "Заданный перепад 20.5 в потребителе " + bracketed +
                                                    " не может быть "
                                                    "обеспечен\n"
                                              : "");
    }
}

} // namespace
} // namespace pelta::engine
