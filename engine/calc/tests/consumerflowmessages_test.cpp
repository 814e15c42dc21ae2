/*
 * Runs the flow calculation on a ConsumerFlowBench with one input spoiled and compares the whole
 * log text, the fatal flag and the flows with what that input should give. The table-driven tests
 * build a new bench per case, set the options, apply the case's change and only then calculate,
 * because some messages are printed once per state. The tests of those once-only marks instead
 * call several times on one bench. The remaining ones cover zero divisors, the return to the
 * design supply temperature, the mixing coefficient and automated substations.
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

namespace {

// The number and the name are padded with blanks to fixed widths, and the log is compared exactly,
// so the blanks count. Some messages print the plain "1 Дом1" instead.
const std::string kHouse = "[1     Дом1                     ]";

// Selects the calculation from temperature graphs. Cases that pass {} instead use the specific
// flows of row "U1".
ConsumerFlowOptions graphs() {
    ConsumerFlowOptions o;
    o.temperatureGraphs = o.throttlingRun = true;
    return o;
}

// A real consumer with no load at all; each case gives it the one it tests.
void clearLoads(RealConsumerRecord& r) {
    // Tr_gvs (60) and T_pot_rez (5) are left alone, so a case that only restores a hot-water load
    // still has usable temperature differences.
    r.otoplz = r.otopln = r.otopl_tp = r.ventil = r.kondiz = r.txz = r.txop = r.txoo = 0.0;
    r.gvop = r.gvoo = r.gvpr = r.gvsm = r.gvps = r.gvpw = r.rez = r.utechp = r.utecho = 0.0;
    r.otn_fs = r.dolja_vent = 0.0;
}

struct MessageCase {
    const char* name;
    ConsumerFlowOptions options;
    // Receives the whole bench, since a case may alter a consumer, a reference row or the network.
    std::function<void(ConsumerFlowBench&)> change;
    bool general;
    bool useNodeTemps;
    std::string lines; // the exact protocol text
    // Expected state of the log's fatal flag. A message need not be fatal: a missing scheme row
    // prints a line and leaves the flag clear.
    bool fatal;
};

void runCase(const MessageCase& c) {
    SCOPED_TRACE(c.name);
    // A bench shared between cases would keep the marks of earlier messages and suppress later
    // ones.
    ConsumerFlowBench bench;
    bench.context.options = c.options;
    c.change(bench);
    const ConsumerDesignFlows flows =
        c.general ? bench.generalFlows(c.useNodeTemps, false) : bench.realFlows(c.useNodeTemps, false);
    // Equality of the full text also catches an extra line or a repeated one, not just a missing
    // one.
    EXPECT_EQ(bench.log.lines, c.lines);
    EXPECT_EQ(bench.log.fatalError, c.fatal);
    // Holds for fatal cases too: a failed input must not leave inf or NaN in the record.
    for (const auto& [name, member] : pelta::engine::testing::flowFields())
        EXPECT_TRUE(std::isfinite(flows.*member)) << name;
}

// Adds the supply node of the real consumer, so the name must match its kod and uzel. It affects
// only calls with useNodeTemps set, and does nothing for the generalised consumer, whose uzel is
// "Квартал".
void supplyNodeAt(ConsumerFlowBench& b, double temperature) {
    b.network.setTemperature(b.network.FindOrAddNode(formatNodeName("1", "Дом1", U'П')), temperature);
}

} // namespace

// Every message of the flow calculation: the input that gives it and the exact lines.
TEST(ConsumerFlowMessages, InputsAndTheLinesTheyPrint) {
    // Several cases depend on the fixture's numbers: a t_or of -30 has no graph row, and a
    // t2pod_parl of 80 lies above the cut-off of 75, where the usual 30 lies below it.
    const MessageCase cases[] = {
        {"no specific-flow row",
         {},
         [](ConsumerFlowBench& b) { b.real.kodur = "XX"; },
         false,
         false,
         "Не заданы удельные расходы для " + kHouse + "\n",
         true},
        {"no specific-flow row, generalised",
         {},
         [](ConsumerFlowBench& b) { b.general.kodur = "XX"; },
         true,
         false,
         "Не заданы удельные расходы для [1     Квартал                  ]\n",
         true},
        {"two specific flows not above 0",
         {},
         [](ConsumerFlowBench& b) {
             // Zero and a negative value are both rejected. The message does not name the column,
             // so two bad columns give the same line twice.
             b.lookups.specificFlows["U1"].gvsm = 0.0;
             b.lookups.specificFlows["U1"].txz = -1.0;
         },
         false,
         false,
         "Не задано требуемое значение удельного расхода\nНе задано требуемое значение удельного расхода\n",
         true},
        {"no design-temperature row", graphs(), [](ConsumerFlowBench& b) { b.real.kodtr = "XX"; }, false,
         false, "Не создан объект \"Расчетные температуры\"\n", true},
        {"no calculation scheme", graphs(), [](ConsumerFlowBench& b) { b.lookups.schemes.clear(); }, false,
         false, "Не задана расчетная схема  1\n", false},
        {"no calculation scheme, generalised", graphs(),
         [](ConsumerFlowBench& b) { b.lookups.schemes.clear(); }, true, false, "Нет PC\n", false},
        {"no normative graph", graphs(), [](ConsumerFlowBench& b) { b.lookups.normativeGraphs.clear(); },
         false, false, "Нет графика нормативных температур для источника \"S1\" в Расчетной схеме 1\n", true},
        {"no graph values at t_or", graphs(),
         [](ConsumerFlowBench& b) { b.lookups.heatSystem->t_or = -30.0; }, false, false,
         "Нет температурного графика для источника \"S1\" в Расчетной схеме 1 для температуры -30\n", true},
        {"no heat-supply system", graphs(), [](ConsumerFlowBench& b) { b.lookups.heatSystem.reset(); }, false,
         false, "Не задана Система теплоснабжения\n", true},
        {"no lower cut-off temperature", graphs(),
         [](ConsumerFlowBench& b) { b.lookups.normativeGraphs["S1"].t1_2r = 0.0; }, false, false,
         "Не задана температура нижней срезки\n", false},
        {"return temperature above the supply at the break point", graphs(),
         [](ConsumerFlowBench& b) { b.lookups.normativeGraphs["S1"].t2pod_parl = 80.0; }, false, false,
         "Температура обратной воды потребителя 1 Дом1\n"
         "в точке излома температурного графика выше подающей.\n"
         "Скорректируйте значения вкладки \"Точка излома ГВС\"\n"
         "температурного графика источника S1\n",
         true},
        {"inlet heat loss against the load", graphs(),
         [](ConsumerFlowBench& b) {
             // Only dependent heating keeps a load, so only its warning appears: (0.5 - 0.02)·1000
             // / (60 - 70) = -48, a negative flow. In the next case the node is at 72, which
             // leaves dependent heating a drop of 2 but gives independent heating 72 - (70 + 5) =
             // -3, hence the other warning.
             b.real.otopln = 0.0;
             supplyNodeAt(b, 60.0);
         },
         false, true,
         "Расчетные тепловые потери на входе в подающем трубопроводе потребителя " + kHouse +
             "\n"
             "несоизмеримы с его расчетной тепловой нагрузкой. Необходимо уточнить исходную \n"
             "информацию по расчетным нагрузкам, характеристикам подающего трубопровода потребителя.\n"
             "Расчетный расход данного потребителя рассчитывается без учета тепловых потерь.\n",
         false},
        {"inlet temperature loss above the drop", graphs(),
         [](ConsumerFlowBench& b) { supplyNodeAt(b, 72.0); }, false, true,
         "Расчетные температурные потери на входе в подающем трубопроводе потребителя " + kHouse +
             "\n"
             "превышают его расчетный температурный перепад. Необходимо уточнить исходную \n"
             "информацию для расчета тепловых потерь в сети.  Расчетный расход данного потребителя \n"
             "рассчитывается без учета тепловых потерь.\n",
         true},
        {"balance loads with a zero coefficient",
         {},
         [](ConsumerFlowBench& b) {
             // "м" brings the balance coefficients into use. With pw at 0 the load is kept as it
             // stands and the line is a warning, not a fatal error; the other coefficients are
             // untouched, so only pw is named.
             b.lookups.heatSystem->tip_Qgvs = "м";
             b.lookups.balance.pw = 0.0;
         },
         false,
         false,
         "Коэффициент балансовой нагрузки ГВС pw равен 0: нагрузка потребителя " + kHouse +
             " не пересчитывается\n",
         false},
    };
    for (const MessageCase& c : cases)
        runCase(c);
}

TEST(ConsumerFlowMessages, WarningsAndTheCutOffNotePrintOncePerRun) {
    ConsumerFlowBench bench;
    bench.context.options = graphs();
    // Together with the node at 60, below the return temperature of 70, this makes the first call
    // print both the cut-off note and the inlet warnings.
    bench.lookups.normativeGraphs["S1"].t1_2r = 0.0;
    supplyNodeAt(bench, 60.0);
    bench.realFlows(true);
    const std::string first = bench.log.lines;
    // Same bench, hence same state. The log only grows, so unchanged text means the second call
    // printed nothing.
    bench.realFlows(true);
    EXPECT_EQ(bench.log.lines, first);
    EXPECT_NE(first.find("Не задана температура нижней срезки\n"), std::string::npos);
    // The generalised consumers have a mark of their own.
    bench.generalFlows();
    // generalFlows runs without node temperatures here, so the cut-off note is the only line it
    // can add.
    EXPECT_EQ(bench.log.lines, first + "Не задана температура нижней срезки\n");
}

TEST(ConsumerFlowMessages, CutOffMarkIsSetByAConsumerWithoutClosedHotWater) {
    ConsumerFlowBench bench;
    bench.context.options = graphs();
    bench.lookups.normativeGraphs["S1"].t1_2r = 0.0;
    // A copy, so that bench.real keeps its closed hot-water loads for the second calculation.
    RealConsumerRecord withoutHotWater = bench.real;
    withoutHotWater.gvpr = withoutHotWater.gvsm = withoutHotWater.gvps = withoutHotWater.gvpw = 0.0;
    ConsumerDesignFlows flows;
    computeRealConsumerFlows(bench.context, withoutHotWater, flows, false, false, -26.0);
    // This consumer does have gvpr, gvsm, gvps and gvpw loads, yet the note stays out: the first
    // one set the mark without printing. Whether the note appears therefore depends on the order
    // in which consumers are calculated.
    bench.realFlows();
    EXPECT_EQ(bench.log.lines, "");
}

// A temperature difference of zero in a divisor: the flow is 0, never inf or
// NaN, with a line naming the consumer and the flow when its load is not 0.
TEST(ConsumerFlowMessages, ZeroTemperatureDifferences) {
    struct Case {
        const char* name;
        std::function<void(ConsumerFlowBench&)> change;
        std::string flow; // "" = no line expected
    };
    // Overwrites the row at -26, relying on it being the first, and sets tv equal to t1 as in the
    // fixture's other rows.
    const auto designGraph = [](ConsumerFlowBench& b, double t1, double t2, double t3) {
        b.lookups.graphs["S1"][0] = pelta::engine::testing::graphRow(-26, t1, t2, t3, t1);
    };
    const Case cases[] = {
        {"dependent heating, τ1 = τ2",
         [&](ConsumerFlowBench& b) {
             b.real.otoplz = 0.5;
             designGraph(b, 70, 70, 70);
         },
         "G_otoplz"},
        {"dependent heating, τ1 = τ2, no load", [&](ConsumerFlowBench& b) { designGraph(b, 70, 70, 70); },
         ""},
        {"independent heating, τ1 = τ2 + dt2_co",
         [&](ConsumerFlowBench& b) {
             // dt2_co is 5, so the divisor is 75 - (70 + 5) = 0, while dependent heating would
             // still have a drop of 5.
             b.real.otopln = 0.3;
             designGraph(b, 75, 70, 70);
         },
         "G_otopln"},
        {"ventilation, τ1 = τ2 at t_vr",
         [](ConsumerFlowBench& b) {
             // Ventilation is calculated at t_vr, so the row at -15 is the one to flatten; the
             // design row keeps its normal drop.
             b.real.ventil = 0.2;
             b.lookups.graphs["S1"][1] = pelta::engine::testing::graphRow(-15, 62, 62, 62, 62);
         },
         "G_ventil"},
        {"open hot water at the cold-water temperature",
         [](ConsumerFlowBench& b) {
             b.real.gvop = 0.12;
             b.real.Tr_gvs = 5.0;
             b.real.T_pot_rez = 1.0;
         },
         "G_gvop"},
        {"recirculation without temperature difference",
         [](ConsumerFlowBench& b) {
             // 60 - 5 - 55 removes the difference for recirculation only; G_gvoo has a load as
             // well but is not named in the message.
             b.real.gvoo = 0.08;
             b.real.rez = 10.0;
             b.real.T_pot_rez = 55.0; // 60 - 5 - 55
         },
         "G_rez"},
        {"no hot water, no temperatures",
         [](ConsumerFlowBench& b) { b.real.Tr_gvs = 0.0, b.real.T_pot_rez = -5.0; }, ""},
        {"parallel scheme, cut-off at its return temperature",
         [](ConsumerFlowBench& b) {
             // Equal to the cut-off of 75, so the difference is 0. The message about a return
             // temperature above the supply needs a higher value, such as the 80 used in the
             // message table.
             b.real.gvpr = 0.06;
             b.lookups.normativeGraphs["S1"].t2pod_parl = 75.0;
         },
         "G_gvpr"},
        {"mixed scheme, break-point supply at t1pod_sm",
         [](ConsumerFlowBench& b) {
             // 70 is the supply temperature of the graph row at tn 8.
             b.real.gvsm = 0.07;
             b.lookups.normativeGraphs["S1"].t1pod_sm = 70.0;
             b.lookups.normativeGraphs["S1"].dt2v_sm_noavm = 20.0;
         },
         "G_gvsm"},
        {"sequential scheme, cut-off at t1pod_posll",
         [](ConsumerFlowBench& b) {
             b.real.gvpw = 0.11;
             b.lookups.normativeGraphs["S1"].t1pod_posll = 75.0;
         },
         "G_gvpw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumerFlowBench bench;
        bench.context.options = graphs();
        // Has to come before the change, which puts back the one load under test. Otherwise the
        // fixture's other loads could add lines of their own.
        clearLoads(bench.real);
        c.change(bench);
        const ConsumerDesignFlows flows = bench.realFlows();
        // A zero difference without a load is not an error: no line and no fatal flag.
        if (c.flow.empty()) {
            EXPECT_EQ(bench.log.lines, "");
            EXPECT_FALSE(bench.log.fatalError);
        } else {
            EXPECT_EQ(bench.log.lines, "Потребитель " + kHouse + ": нулевая разность температур в расчете " +
                                           c.flow + ", расход принят равным 0\n");
            EXPECT_TRUE(bench.log.fatalError);
        }
        for (const auto& [name, member] : pelta::engine::testing::flowFields()) {
            EXPECT_TRUE(std::isfinite(flows.*member)) << name;
            // Only the named flow has to be exactly 0; the others need only be finite.
            if (name == c.flow) {
                EXPECT_EQ(flows.*member, 0.0) << name;
            }
        }
    }
}

// A supply node whose temperature leaves no drop takes the design supply
// temperature, as a negative flow does, with the warning of that case.
TEST(ConsumerFlowMessages, SupplyNodeWithoutDropTakesTheDesignTemperature) {
    struct Case {
        const char* name;
        double nodeTemperature;
        std::function<void(RealConsumerRecord&)> load;
        double dependent, independent; // expected flows before the variation factors
        const char* warning;           // the first words of the warning
        bool fatal;
    };
    const Case cases[] = {
        // (0.5 - 0.02)·1000 / (150 - 70)
        {"dependent heating, node at τ2", 70.0,
         [](RealConsumerRecord& r) { r.otoplz = 0.5, r.otopl_tp = 0.02; }, 6.0, 0.0,
         "Расчетные тепловые потери", false},
        // (0.3 - 0.02)·1000 / (150 - 75)
        {"independent heating, node at τ2 + dt2_co", 75.0,
         [](RealConsumerRecord& r) { r.otopln = 0.3, r.otopl_tp = 0.02; }, 0.0, 280.0 / 75.0,
         "Расчетные температурные потери", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsumerFlowBench bench;
        bench.context.options = graphs();
        clearLoads(bench.real);
        c.load(bench.real);
        // Puts the divisor at exactly 0: 70 - 70 for dependent heating and 75 - (70 + 5) for
        // independent. The expected flows divide by the drop from the design supply of 150
        // instead.
        supplyNodeAt(bench, c.nodeTemperature);
        const ConsumerDesignFlows flows = bench.realFlows(true);
        // The factors are otoplz and otopln of row "V1": 6.0 · 1.1 = 6.6 and 280 / 75 · 1.2 =
        // 4.48.
        EXPECT_NEAR(flows.G_otoplz, c.dependent * 1.1, 1e-12);
        EXPECT_NEAR(flows.G_otopln, c.independent * 1.2, 1e-12);
        // rfind from position 0 can match only at the start of the text, so the warning has to
        // come first.
        EXPECT_EQ(bench.log.lines.rfind(c.warning, 0), 0u) << bench.log.lines;
        EXPECT_EQ(bench.log.fatalError, c.fatal);
    }
}

TEST(ConsumerFlowMessages, MixingCoefficientWithoutDifferenceIsZero) {
    ConsumerFlowBench bench;
    bench.context.options = graphs();
    clearLoads(bench.real);
    // t3 is lowered from 95 to 70, equal to t2, which removes the difference the coefficient is
    // divided by. The node at 140 stays well above 70, so no inlet warning interferes with the
    // empty log expected below.
    bench.lookups.graphs["S1"][0] = pelta::engine::testing::graphRow(-26, 150, 70, 70, 150);
    supplyNodeAt(bench, 140.0);
    EXPECT_EQ(bench.realFlows(true, true).mixingCoef, 0.0);
    EXPECT_EQ(bench.log.lines, "");
}

TEST(ConsumerFlowMessages, AutomatedSubstationsUnderGraphs) {
    ConsumerFlowBench bench;
    bench.context.options = graphs();
    bench.real.pr_avtomat = "А";
    double supplyGiven = 0.0;
    // Stands in for the automated calculation and records the supply temperature it is handed.
    // 42.0 must come back unchanged; the variation factor of 1.1 would have made it 46.2.
    bench.context.automatedSubstationFlows = [&](const RealConsumerRecord&, ConsumerDesignFlows& flows,
                                                 double, double supply) {
        supplyGiven = supply;
        flows.G_otoplz = 42.0;
    };
    EXPECT_EQ(bench.realFlows().G_otoplz, 42.0);
    EXPECT_EQ(supplyGiven, 150.0); // the graph's supply at -26
    // Without its scheme row the substation takes the graph method, which names the row.
    bench.lookups.schemes.clear();
    // The callback is still set, but without a scheme row it is not used. The exact comparison
    // also shows that the first call printed nothing.
    bench.realFlows();
    EXPECT_EQ(bench.log.lines, "Не задана расчетная схема  1\n");
    // Without the automated calculation: the graph method.
    ConsumerFlowBench plain;
    plain.context.options = graphs();
    plain.real.pr_avtomat = "А";
    // (0.5 - 0.02)·1000 / (150 - 70) · 1.1 = 6.6, the ordinary dependent-heating result.
    EXPECT_NEAR(plain.realFlows().G_otoplz, 6.6, 1e-12);
}
