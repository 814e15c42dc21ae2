// A consumer whose heat substation is a scheme network: draw-off device,
// air heater, hot-water heater, heating exchanger, direct and elevator
// heating, recirculation and an element without heat, each value worked out
// by hand.

#include "engine/calc/consumerresults/schemeconsumerrow.h"
#include "engine/run/runcontext.h"

#include "engine/calc/consumerresults/tests/resultrowexpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelta::engine {
namespace {

using testing::expectValue;

// Builds an element whose node temperature and regime outlet agree. Its heat by node temperatures
// is flow · (inlet − outlet) · 0.001, for example 1 · (100 − 70) · 0.001 = 0.03 for the air heater
// below.
SchemeElement element(SchemeElementType type, double flow, double inlet, double outletNode) {
    SchemeElement e;
    e.type = static_cast<int>(type);
    e.flow = flow;
    e.inletTemperature = inlet;
    e.outletNodeTemperature = outletNode;
    e.regimeOutlet = outletNode;
    return e;
}

// The common starting point: each test takes a copy and changes only what it is about. The
// expected numbers of all tests rest on these values, so a change here means working them out
// again.
SchemeConsumerInputs substation() {
    SchemeConsumerInputs in;
    in.kod = "1";
    in.uzel = "ЦТП";
    in.Tx = 5.0;
    in.Tr_co_1m_nco = 95.0;
    in.Tr_co_2m_nco = 70.0;
    in.otopln = 0.5;
    in.coldWaterTemperature = 5.0;
    // The design flows add up to 11, the same as the circulation through the elements below, so
    // that their ratio a18 comes out as exactly 1.
    in.flows.G_otoplz = 5.0;
    in.flows.G_otopln = 3.0;
    in.flows.G_ventil = 1.0;
    in.flows.G_gvsm = 2.0;
    // Draw-off device on the supply pipe: 2 t/h at 100 °C.
    in.devices.push_back({true, 100.0, {{2.0, true, 60.0}}});

    SchemeElement airHeater = element(SchemeElementType::AirHeater, 1.0, 100.0, 70.0);
    airHeater.airTemperature = 20.0;
    SchemeElement heater = element(SchemeElementType::HotWaterHeater, 2.0, 100.0, 60.0);
    // 1000 kg/h of heated water against 2 t/h of heating water makes the heated side the smaller
    // one, which is the side that limits the heat exchanged.
    heater.hotWater.designFlow = 1000.0;
    heater.hotWater.effectiveness = 0.5;
    SchemeElement exchanger = element(SchemeElementType::IndependentHeating, 3.0, 100.0, 70.0);
    exchanger.indoorTemperature = 20.0;
    exchanger.t01 = 95.0;
    exchanger.t02 = 70.0;
    exchanger.t03 = 75.0;
    SchemeElement direct = element(SchemeElementType::DirectHeating, 1.0, 100.0, 80.0);
    direct.indoorTemperature = 21.0;
    SchemeElement elevator = element(SchemeElementType::ElevatorHeating, 4.0, 100.0, 70.0);
    elevator.indoorTemperature = 19.0;
    elevator.mixingCoefficient = 2.0;
    SchemeElement recirculation = element(SchemeElementType::Recirculation, 0.5, 60.0, 50.0);
    SchemeElement noHeat = element(SchemeElementType::NoHeat, 1.0, 100.0, 0.0);
    // The order matters twice. The elevator follows direct heating, so its values are the ones
    // left in the fields they share, and other tests reach the hot-water heater as elements[1] and
    // the elevator as elements[4].
    in.elements = {airHeater, heater, exchanger, direct, elevator, recirculation, noHeat};
    return in;
}

TEST(SchemeConsumerRow, ElementsOfTheSubstationNetwork) {
    CapturedRun run;
    const auto row = schemeConsumerRow(substation(), run);
    // The row is optional; the assertion ends the test before an empty one could be dereferenced.
    ASSERT_TRUE(row);
    // Draw-off device.
    expectValue(row->a12, 2.0, "a12");
    expectValue(row->a16, 2.0, "a16");
    expectValue(row->dop18, 0.2, "dop18");  // 2 · 100 · 0.001
    expectValue(row->dop22, 0.19, "dop22"); // (100 − 5) · 2 · 0.001
    // Empty and zero are different results here: a13 has no value at all, while dop23 is present
    // and equals 0.
    EXPECT_FALSE(row->a13);
    expectValue(row->dop23, 0.0, "dop23");
    // Air heater (type 9).
    expectValue(row->a6, 1.0, "a6");
    expectValue(row->dop8, 20.0, "dop8");
    expectValue(row->dop12, 0.03, "dop12");
    // Hot-water heater (11): Q = 0.5 · min(2000, 1000) · (100 − 5) = 47500 kcal/h.
    expectValue(row->a11, 2.0, "a11");
    expectValue(row->Gx, 1.0, "Gx");
    expectValue(row->Ggws, 2.0, "Ggws");
    expectValue(row->tg, 52.5, "tg");        // 5 + 47500 / 1000
    expectValue(row->t2gws, 76.25, "t2gws"); // 100 − 47500 / 2000
    // This is the heat from the effectiveness, 47500 kcal/h. The heat sum further down takes 0.08
    // for the same heater, from its node temperatures: 2 · (100 − 60) · 0.001.
    expectValue(row->dop17, 0.0475, "dop17");
    // Heating exchanger (12): u = (95 − 75) / (75 − 70) = 4, Gm = 500 / 25.
    expectValue(row->a5, 3.0, "a5");
    expectValue(row->Gm, 20.0, "Gm");
    expectValue(row->t2co, 70.0, "t2co");
    // 3 · (100 − 70) · 0.001, from the flow and the node temperatures.
    expectValue(row->Qotn, 0.09, "Qotn");
    // Direct heating (16) and then elevator heating (15): the elevator's values stand.
    expectValue(row->a4, 4.0, "a4");
    expectValue(row->Gsm, 12.0, "Gsm"); // (2 + 1) · 4
    expectValue(row->t03, 80.0, "t03"); // (70 · 2 + 100) / 3
    expectValue(row->t01, 100.0, "t01");
    expectValue(row->t02, 70.0, "t02");
    expectValue(row->tv, 19.0, "tv");
    expectValue(row->Qotz, 0.12, "Qotz");
    // Recirculation (43).
    expectValue(row->a14, 0.5, "a14");
    // 0.5 · (60 − 50), without the factor 0.001; in the heat sum the same element counts as 0.005.
    expectValue(row->dop20, 5.0, "dop20");
    // Circulation 1 + 2 + 3 + 1 + 4 against the design 5 + 3 + 1 + 2.
    expectValue(row->a15, 11.0, "a15");
    expectValue(row->a18, 1.0, "a18");
    // Heats 0.03 + 0.08 + 0.09 + 0.02 + 0.12 + 0.005; type 47 adds nothing.
    expectValue(row->Qsum_z, 0.345, "Qsum_z");
    // The heat sum 0.345 plus the 0.19 drawn off above the cold water.
    expectValue(row->Qfact, 0.535, "Qfact");
    // A complete substation must leave the protocol empty, so a stray zero-divisor line would fail
    // here.
    EXPECT_EQ(run.protocolText, "");
}

TEST(SchemeConsumerRow, WithoutDevicesQfactIsTheHeatSum) {
    CapturedRun run;
    SchemeConsumerInputs in = substation();
    in.devices.clear();
    in.heatingSeason = false;
    const auto row = schemeConsumerRow(in, run);
    // The loop goes through pointers to the optional fields, so the check is whether a value is
    // present: a field holding 0 would fail.
    for (const auto* field : {&row->a12, &row->a13, &row->a16, &row->a17, &row->dop18, &row->dop19,
                              &row->dop22, &row->dop23, &row->a18})
        EXPECT_FALSE(*field);
    // With no draw-off to add, the two must be identical, so they are compared exactly and without
    // a tolerance.
    EXPECT_EQ(row->Qfact, row->Qsum_z);
}

// The water's enthalpy drop through the scheme, when known, is its heat in
// place of the elements' node differences; the elements keep their own fields.
TEST(SchemeConsumerRow, EnthalpyDropIsTheSchemesHeat) {
    CapturedRun run;
    SchemeConsumerInputs in = substation();
    in.enthalpyDrop = 0.25;
    const auto row = schemeConsumerRow(in, run);
    expectValue(row->Qsum_z, 0.25, "Qsum_z");
    expectValue(row->Qfact, 0.44, "Qfact"); // 0.19 drawn off above the cold water, + 0.25
    expectValue(row->dop12, 0.03, "dop12");
    expectValue(row->Qotz, 0.12, "Qotz");
}

TEST(SchemeConsumerRow, IgnoredHotWaterLoadLeavesTheHeatingWaterAtTheInlet) {
    CapturedRun run;
    SchemeConsumerInputs in = substation();
    // With the load ignored no heat passes over: the heating water leaves at its inlet 100, the
    // heated water stays at the cold 5, and the heat is a present zero, not an empty field.
    in.elements[1].hotWater.loadIgnored = true;
    const auto row = schemeConsumerRow(in, run);
    expectValue(row->t2gws, 100.0, "t2gws");
    expectValue(row->tg, 5.0, "tg");
    expectValue(row->dop17, 0.0, "dop17");
}

TEST(SchemeConsumerRow, PreheatedColdWaterOfTheTwoStageHeater) {
    CapturedRun run;
    SchemeConsumerInputs in = substation();
    SchemeHotWaterHeater& heater = in.elements[1].hotWater;
    heater.preheatEffectiveness = 0.4;
    heater.firstStageTemperature = 45.0;
    const auto row = schemeConsumerRow(in, run);
    // tc = 0.4 · 1000 · (45 − 5) / 1000 + 5 = 21; Q = 0.5 · 1000 · 79 = 39500.
    expectValue(row->tg, 60.5, "tg");
    // 100 − 39500 / 2000. The heated water gains 39500 / 1000 = 39.5 on top of the preheated 21,
    // which gives the 60.5 above.
    expectValue(row->t2gws, 80.25, "t2gws");
}

// Several zero divisors are set up at once to show that they end in empty fields and one shared
// protocol line, while the row itself is still returned.
TEST(SchemeConsumerRow, ZeroDivisorsLeaveFieldsEmptyWithALine) {
    CapturedRun run;
    SchemeConsumerInputs in = substation();
    in.Tr_co_2m_nco = in.Tr_co_1m_nco;
    in.elements[1].hotWater.designFlow = 0.0;
    in.elements[4].mixingCoefficient = -1.0; // t03 = (70 · u + 100) / (u + 1)
    const auto row = schemeConsumerRow(in, run);
    EXPECT_FALSE(row->t03);
    EXPECT_FALSE(row->t2gws);
    EXPECT_FALSE(row->Gm);
    // In the message the code is padded to 6 characters and the node name to 25. The three
    // Cyrillic letters count as characters, not bytes, hence 22 spaces.
    EXPECT_EQ(run.protocolText, "Потребитель [1     ЦТП" + std::string(22, ' ') +
                                    "]: деление на ноль, поля не заполнены: t2gws Gsm t03\n");
}

TEST(SchemeConsumerRow, MissingDesignTemperaturesAreFatal) {
    CapturedRun run;
    SchemeConsumerInputs in = substation();
    in.designTempsFound = false;
    // The failure shows in two places: no row is returned, and the run is marked fatal.
    EXPECT_FALSE(schemeConsumerRow(in, run));
    EXPECT_TRUE(run.isFatalError());
    // Position 0 means that the protocol begins with this message; more text may follow it.
    EXPECT_EQ(run.protocolText.find("Не создан объект \"Расчетные температуры\"\n"), 0u);
}

} // namespace
} // namespace pelta::engine
