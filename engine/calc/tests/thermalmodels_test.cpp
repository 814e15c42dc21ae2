// Heating systems, hot-water and air heaters, consumer regimes and the flow
// search of automated substations against values worked out by hand from
// their formulas (7 significant digits).

#include "engine/calc/tests/thermalfixture.h"
#include "engine/calc/thermal/automatedsubstation.h"
#include "engine/calc/thermal/consumerregimes.h"
#include "engine/calc/thermal/heatingsystems.h"
#include "engine/calc/thermal/hotwaterheaters.h"
#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelta::engine {
namespace {

using testing::FakeThermalLookups;

// Relative closeness to 7 significant digits.
::testing::AssertionResult near7(double expected, double actual) {
    // The floor of 1 turns the check into an absolute one for small numbers: 59.146 may differ by
    // about 3e-5, but 0.634 by 5e-7 and not less.
    const double scale = std::max(std::fabs(expected), 1.0);
    // A NaN on either side makes this comparison false and so ends as a failure.
    if (std::fabs(expected - actual) <= 5e-7 * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << expected << ", actual " << actual << ", difference " << actual - expected;
}

// In order: supply, return and mixed water temperatures, then indoor and outdoor air, all at the
// design point.
const HeatingDesign kDesign9570{95.0, 70.0, 95.0, 18.0, -25.0};
// This design implies a mixing ratio of (150 − 95)/(95 − 70) = 2.2, the ratio used in the mixed
// case below.
const HeatingDesign kDesign15070{150.0, 70.0, 95.0, 20.0, -26.0};

TEST(LogMeanTemperatureDifference, FormulaEqualEndsAndNoMean) {
    EXPECT_TRUE(near7(20.0 / std::log(3.0), logMeanTemperatureDifference(30.0, 10.0)));
    // Equal ends would give 0/0 in the formula, so the common difference itself is expected.
    EXPECT_EQ(12.5, logMeanTemperatureDifference(12.5, 12.5));
    EXPECT_EQ(0.0, logMeanTemperatureDifference(10.0, -5.0)); // no logarithm of a negative ratio
    EXPECT_EQ(0.0, logMeanTemperatureDifference(10.0, 0.0));
}

// Radiator law Q/Qd = (Δt/Δtd)^1.25 solved for the indoor temperature by bisection (hand script).
struct RadiatorCase {
    const char* name;
    HeatingDesign design;
    // Flow is in kg/h and load in kcal/h. A negative mixing value is only a marker that selects
    // the direct model, which leaves 0 free as a real ratio.
    double supply, outdoor, flow, load, mixing;
    double indoor, returnTemperature, mixedTemperature;
};

TEST(HeatingSystems, DirectAndMixedRegimesAgreeWithHandValues) {
    const RadiatorCase cases[] = {
        // Design point: G = Qd/(τ1d − τ2d) at tor gives tin and τ2d.
        {"direct design point", kDesign9570, 95.0, -25.0, 40000.0, 1e6, -1.0, 18.0, 70.0, 95.0},
        {"direct off design", kDesign9570, 75.0, -5.0, 40000.0, 1e6, -1.0, 22.26884677, 59.14601932, 75.0},
        {"mixed u = 2.2", kDesign15070, 110.0, -10.0, 25000.0, 2e6, 2.2, 15.72285781, 65.26459511,
         79.24440914},
        // u = 0 is the direct scheme: the same indoor and return, τ3 = τ1.
        {"mixed u = 0", kDesign9570, 75.0, -5.0, 40000.0, 1e6, 0.0, 22.26884677, 59.14601932, 75.0},
    };
    for (const RadiatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A ratio of 0 still goes through the mixed model, which is how the last case shows that
        // it falls back to the direct results.
        const HeatingResult r =
            c.mixing < 0.0 ? directHeatingRegime(c.design, c.supply, c.outdoor, c.flow, c.load)
                           : mixedHeatingRegime(c.design, c.supply, c.outdoor, c.flow, c.load, c.mixing);
        EXPECT_TRUE(near7(c.indoor, r.indoorTemperature));
        EXPECT_TRUE(near7(c.returnTemperature, r.returnTemperature));
        EXPECT_TRUE(near7(c.mixedTemperature, r.mixedTemperature));
        // Heat is checked against the hand-worked return, not the computed one. At the design
        // point it is (95 − 70)·40000 = 1e6 kcal/h, the full load.
        EXPECT_TRUE(near7((c.supply - c.returnTemperature) * c.flow, r.heat));
    }
}

class ThermalModelTest : public ::testing::Test {
protected:
    // The key matches the kodtr that the consumer builders set; tests of a missing design change
    // kodtr instead of removing this record.
    ThermalModelTest() { lookups.designs["1"] = testing::designTemperatures9570(); }

    CapturedRun run;
    FakeThermalLookups lookups;
    // Built from run and lookups, so it must stay declared after them: members are initialised in
    // declaration order.
    ThermalContext context{run, lookups};
    RealConsumerRecord consumer = testing::realConsumer("C1");
};

TEST_F(ThermalModelTest, IndependentCircuitAndEffectivenessCap) {
    // The independent circuit gets its own design record: 150/75 on the network side and 95/70 on
    // the building side. That gives design flows of 1e6/75 = 13333 and 1e6/25 = 40000 kg/h, a
    // logarithmic difference of 50/ln 11 = 20.85 and Φd ≈ 2.077.
    DesignTempsRecord design;
    design.Tr_to_1_nco = 150.0;
    design.Tr_to_2_nco = 75.0;
    design.Tr_co_1m_nco = 95.0;
    design.Tr_co_2m_nco = 70.0;
    lookups.system.t_or = -26.0;
    consumer.Tr_tv_co = 20.0;
    consumer.otopln = 1.0;
    struct Case {
        double flow;
        bool capped;
        double secondaryReturn, secondarySupply, networkReturn, indoor;
    } cases[] = {
        // ε = 1/(0.35·r + √r/Φd + 0.65) = 0.9722252 with W1 = 12.5, W2 = 40 t/h.
        {12500.0, false, 61.44552523, 79.23556818, 63.07186256, 22.73367903},
        // W1 = 4 t/h: ε = 1.195 is limited to 1.
        {4000.0, true, 29.75408949, 38.77868054, 29.75408949, 6.605247534},
    };
    for (const Case& c : cases) {
        const auto r =
            independentHeatingRegime(context, std::nullopt, consumer, design, c.flow, 1e6, 120.0, -10.0);
        ASSERT_TRUE(r.has_value());
        // Both cases share one context, and the uncapped one runs first while the flag is still
        // fresh.
        EXPECT_EQ(c.capped, context.effectivenessCapped);
        EXPECT_TRUE(near7(c.secondaryReturn, r->secondaryReturn));
        EXPECT_TRUE(near7(c.secondarySupply, r->secondarySupply));
        EXPECT_TRUE(near7(c.secondarySupply, r->secondaryMixed));
        // At ε = 1 the smaller flow goes through the full temperature span. In the capped case
        // that is the network water, so it leaves at the building's return temperature and both
        // expected values are 29.754.
        EXPECT_TRUE(near7(c.networkReturn, r->returnTemperature));
        EXPECT_TRUE(near7(c.indoor, r->indoorTemperature));
    }
}

TEST_F(ThermalModelTest, HeatingRegimeWithoutLoadsOrFlowTakesNothing) {
    consumer.otoplz = 1.0;
    const DesignTempsRecord& design = lookups.designs["1"];
    for (const double flow : {0.0}) {
        // The comparisons are exact because nothing is computed at zero flow: the supply
        // temperature is handed back as the return, and the indoor temperature is the consumer's
        // design 18.
        const HeatingRegimeResult r = heatingRegime(context, consumer, design, flow, -10.0, 80.0, false);
        EXPECT_EQ(80.0, r.returnTemperature);
        EXPECT_EQ(18.0, r.indoorTemperature);
        EXPECT_EQ(0.0, r.heat);
    }
    consumer.otoplz = 0.0;
    const HeatingRegimeResult none = heatingRegime(context, consumer, design, 40000.0, -10.0, 80.0, false);
    EXPECT_EQ(80.0, none.returnTemperature);
    EXPECT_EQ(0.0, none.heat);
    consumer.otoplz = 1.0;
    // Load and flow are both present here, so only the last argument can bring the heat down to
    // zero.
    const HeatingRegimeResult skipped = heatingRegime(context, consumer, design, 40000.0, -10.0, 80.0, true);
    EXPECT_EQ(0.0, skipped.heat);
}

TEST_F(ThermalModelTest, HotWaterLoadByMode) {
    consumer.gvpr = 0.1;
    consumer.gvsm = 0.2;
    consumer.gvps = 0.3;
    consumer.gvpw = 0.4;
    // The four loads add up to 1.0 Gcal/h, so the maximum mode gives 2.5e6 kcal/h.
    consumer.gvs_max = 2.5;
    // The coefficients apply in the order pr, sm, ps, pw, which is not the alphabetical order of
    // the loads. Four different values expose a swapped pair: 0.11 + 0.24 + 0.39 + 0.56 = 1.3
    // Gcal/h.
    lookups.balanceCoefs = {1.1, 1.2, 1.3, 1.4};
    const struct {
        DhwMode mode;
        double kcal;
    } cases[] = {
        {DhwMode::WeeklyAverage, 1.0e6},
        {DhwMode::Maximum, 2.5e6},
        {DhwMode::Design, (0.11 + 0.24 + 0.39 + 0.56) * 1e6},
        {DhwMode::Balance, (0.11 + 0.24 + 0.39 + 0.56) * 1e6},
        {DhwMode::NotCounted, 1.0e6},
    };
    for (const auto& c : cases) {
        // NotCounted still yields the full load here; it is the heater stage that leaves the water
        // unheated in that mode.
        run.options.dhwLoadMode = static_cast<int>(c.mode);
        EXPECT_TRUE(near7(c.kcal, hotWaterLoadKcal(context, consumer))) << static_cast<int>(c.mode);
    }
}

TEST(HeatExchangerEffectiveness, FormulaAndClamp) {
    // With flow ratio r = 1000/4000 = 0.25 the denominator 0.35·r + √r/Φ + 0.65 is 0.0875 + 1 +
    // 0.65 = 1.7375, and ε is its inverse.
    EXPECT_TRUE(near7(0.5755395683, effectivenessFromParameter(0.5, 1000.0, 4000.0)));
    EXPECT_EQ(1.0, effectivenessFromParameter(2.0, 1000.0, 4000.0));  // 1.0127 is limited
    EXPECT_EQ(1.0, effectivenessFromParameter(-0.3, 1000.0, 4000.0)); // -1.076 is replaced
    EXPECT_EQ(1.0, effectivenessFromParameter(0.0, 1000.0, 4000.0));  // no parameter: no division
}

TEST_F(ThermalModelTest, ParallelStageAndSummerConsumer) {
    consumer.gvpr = 0.2;
    consumer.gvs_max = 2.4;
    consumer.Tr_gvs = 60.0;
    ConsumerDesignFlows flows;
    // Design flows are in t/h, while the regime functions take kg/h. The end differences 25 and 10
    // come from the design record: 30 − 5 at the cold end and 70 − 60 at the hot end.
    flows.G_gvpr = 8.0;
    // Φ = Q/(Δtlog·√(W1·W2)) with Q = 480000, W1 = 8000, W2 = Q/55, Δtlog of (25, 10).
    EXPECT_TRUE(near7(3.509126341, designParameterParallel(consumer, flows, lookups.designs["1"]).value()));
    const StageOutlets stage =
        hotWaterStageRegime(context, kUpperStage, consumer, flows, lookups.designs["1"], 6000.0, 90.0, 5.0);
    // The two outlets satisfy one heat balance: 6000·(90 − 42.4755) = 285147 kcal/h warms 0.2e6/55
    // = 3636.4 kg/h of hot water from 5 to 83.415 °C.
    EXPECT_TRUE(near7(42.47552621, stage.heating));
    EXPECT_TRUE(near7(83.41538176, stage.heated));

    // Summer: the return is exactly the heater's outlet (W = G_gvpr).
    run.options.seasonCode = 1;
    const RealConsumerRegimeResult summer =
        realConsumerRegime(context, consumer, flows, 8000.0, 70.0, 15.0, false);
    // The same balance holds for the whole consumer: 8000·(70 − 40.4905) kcal/h warms the 3636.4
    // kg/h from the design cold water of 5 °C to 69.92. The 15 °C passed in plays no part in it.
    EXPECT_TRUE(near7(40.4905017, summer.returnTemperature));
    EXPECT_TRUE(near7(69.92089625, summer.hotWaterTemperature));
    EXPECT_TRUE(near7((70.0 - 40.4905017) * 8.0 * 0.001, summer.hotWaterHeat));
    EXPECT_EQ(0.0, summer.heatingHeat);
}

TEST_F(ThermalModelTest, UndefinedDesignParameterIsReportedAndNeutral) {
    consumer.gvsm = 0.2; // no design flows: the first stage has no heating water
    const ConsumerDesignFlows flows;
    // The parameter function itself only reports that there is no value; the message and the
    // neutral 1.0 come from designExchangerParameter.
    EXPECT_FALSE(designParameterMixedStage1(consumer, flows, lookups.designs["1"]).has_value());
    EXPECT_EQ(1.0, designExchangerParameter(context, 1, consumer, flows, lookups.designs["1"]));
    // The repeated call is deliberate: the protocol below must hold the message once, not once per
    // call.
    EXPECT_EQ(1.0, designExchangerParameter(context, 1, consumer, flows, lookups.designs["1"]));
    EXPECT_EQ("Расчетный параметр 1 ступени подогревателя ГВС не определен у " + bracketNodeName("1", "C1") +
                  "\n",
              run.protocolText);
    EXPECT_TRUE(run.hasThermalError());
}

TEST_F(ThermalModelTest, PreHeatingSchemeFeedsTheHeatingFromTheHeater) {
    consumer.gvpw = 0.11;
    consumer.gvs_max = 2.4;
    consumer.Tr_gvs = 60.0;
    consumer.otoplz = 1.0;
    lookups.designs["1"].T2_isl_2stup_pw = 40.0;
    ConsumerDesignFlows flows;
    flows.G_gvpw = 5.0;
    // The 45000 kg/h passed below is the sum of both design flows, 5 and 40 t/h, since the same
    // water passes the heater first and the heating after it.
    flows.G_otoplz = 40.0;
    // Φ = 0.6608684 gives ε = 1.015, limited to 1: the 2000 kg/h of hot water reach the supply
    // temperature, the 45 t/h leave the heater at 90 − 2000·85/45000 and heat the building.
    EXPECT_TRUE(near7(0.660868395, designParameterPwStage2(context, consumer, lookups.designs["1"]).value()));
    const RealConsumerRegimeResult r =
        realConsumerRegime(context, consumer, flows, 45000.0, 90.0, -10.0, false);
    EXPECT_TRUE(near7(90.0, r.hotWaterTemperature));
    // Heat per purpose is in Gcal/h: 170000 kcal/h becomes 0.17. The total in r.heat stays in
    // kcal/h and spans both steps, from 90 down to the final return.
    EXPECT_TRUE(near7((90.0 - 86.22222222) * 45000.0 * 1e-6, r.hotWaterHeat));
    EXPECT_TRUE(near7(68.6544111, r.returnTemperature));
    EXPECT_TRUE(near7(23.99371452, r.indoorTemperature));
    EXPECT_TRUE(near7((90.0 - 68.6544111) * 45000.0, r.heat));
}

TEST_F(ThermalModelTest, NotCountedHotWaterPassesWaterUnchanged) {
    consumer.gvpr = 0.2;
    ConsumerDesignFlows flows;
    flows.G_gvpr = 8.0;
    run.options.dhwLoadMode = static_cast<int>(DhwMode::NotCounted);
    const StageOutlets stage =
        hotWaterStageRegime(context, kUpperStage, consumer, flows, lookups.designs["1"], 6000.0, 90.0, 5.0);
    // Exact equality is meant: the inlet temperatures must come through untouched, even though the
    // consumer has a load and a design flow.
    EXPECT_EQ(90.0, stage.heating);
    EXPECT_EQ(5.0, stage.heated);
    // An empty network and an empty field are enough, because this stage has no heat to exchange.
    CHeatNetwork network;
    const auto branch = hotWaterHeaterStage(context, kUpperStage, std::nullopt, consumer, flows,
                                            lookups.designs["1"], 6000.0, 2e5, 90.0, {}, network, -10.0);
    ASSERT_TRUE(branch.has_value());
    EXPECT_EQ(90.0, branch->outlet);
    EXPECT_EQ(0.0, branch->heat);
}

// The upper stage of a two-stage heater takes the cold water as its first
// stage leaves it: Tx + ε1·min(G1, Whw)·(t1 − Tx)/Whw, with G1 the flow out
// of the first stage's inlet node and t1 that node's temperature; without a
// first stage the cold water comes in at Tx.
TEST_F(ThermalModelTest, UpperStageTakesTheWaterItsFirstStagePreheated) {
    consumer.gvps = 0.2;
    ConsumerDesignFlows flows;
    flows.G_gvps = 8.0;
    flows.G_otoplz = 20.0;
    CHeatNetwork network;
    NetNode& supply = network.FindOrAddNode(formatNodeName("1", "C1", U'П'));
    // A node inside a consumer's scheme has a key made of two names, the owner's followed by its
    // own.
    const std::string inletKey = formatNodeName("1", "C1", U'П') + formatNodeName("1", "11", U'П');
    const std::string outletKey = formatNodeName("1", "C1", U'П') + formatNodeName("1", "12", U'О');
    network.FindOrAddNode(inletKey);
    network.FindOrAddNode(outletKey);
    NetBranch* firstStage = network.AddBranch(inletKey, outletKey, true);
    ASSERT_NE(firstStage, nullptr);
    NetNode& inlet = *firstStage->end1;
    // Numbered by hand in place of prepare(): mark 0 puts the node in the fragment, and the two
    // zero indices point at the only entries of the arrays below.
    inlet.fragmentMark = 0;
    inlet.headIndex = 0;
    firstStage->flowIndex = 0;
    const double fieldFlows[] = {4.5}; // t/h through the first stage: 4500 kg/h
    const double fieldTemperatures[] = {48.0};
    // The offset is 0 because head numbering starts at 0 here instead of continuing after the
    // flows.
    const FragmentField field{fieldFlows, fieldTemperatures, 0};
    const DesignTempsRecord& design = lookups.designs["1"];
    const double flow = 6000.0, inletTemperature = 90.0;

    const double heated = hotWaterDesignFlow(context, consumer, design);
    // The preheating formula below divides by this flow.
    ASSERT_GT(heated, 0.0);
    // Both effectiveness values come from the code under test, so this test checks how the stages
    // are joined and not the effectiveness itself.
    const double e1 = heatExchangerEffectiveness(context, 1, consumer, flows, design, 4500.0);
    const double e2 = heatExchangerEffectiveness(context, 2, consumer, flows, design, flow);
    // The heat taken is ε2 times the smaller flow times the span between the hot inlet and the
    // cold water; dividing it by the heating flow gives the cooling.
    const auto outletFrom = [&](double cold) {
        return inletTemperature - e2 * std::min(flow, heated) * (inletTemperature - cold) / flow;
    };
    const double preheated = design.Tx + e1 * std::min(4500.0, heated) * (48.0 - design.Tx) / heated;
    // Without a clear gain over Tx the linked and the unlinked outcome would be too close to tell
    // apart.
    ASSERT_GT(preheated, design.Tx + 1.0);

    lookups.firstStages[&supply] = &inlet;
    const auto linked = hotWaterHeaterStage(context, kUpperStage, std::nullopt, consumer, flows, design, flow,
                                            2e5, inletTemperature, field, network, -10.0);
    ASSERT_TRUE(linked.has_value());
    EXPECT_TRUE(near7(outletFrom(preheated), linked->outlet));
    EXPECT_TRUE(near7((inletTemperature - linked->outlet) * flow, linked->heat));

    // Only the lookup entry goes; the first-stage branch stays in the network with its flow. The
    // outlet must then follow from Tx, so the link alone decides the cold water temperature.
    lookups.firstStages.clear();
    const auto alone = hotWaterHeaterStage(context, kUpperStage, std::nullopt, consumer, flows, design, flow,
                                           2e5, inletTemperature, field, network, -10.0);
    ASSERT_TRUE(alone.has_value());
    EXPECT_TRUE(near7(outletFrom(design.Tx), alone->outlet));
}

TEST_F(ThermalModelTest, AutomatedLimiterCutsTheHotWaterTemperature) {
    consumer.gvpw = 0.11;
    consumer.Tr_gvs = 60.0;
    // This mark switches the limiter on. The end of the test clears it and repeats the same call
    // to show that the water would otherwise exceed 60 °C.
    consumer.pr_avtomat = "А";
    ConsumerDesignFlows flows;
    flows.G_gvpw = 5.0;
    // Whw = kpw·gvpw·10^6/(Tr_gvs − Tx) = 2000 kg/h; the heating water is cooled by Whw·(60 − 5)/W only.
    const StageOutlets stage =
        hotWaterStageRegime(context, kUpperStage, consumer, flows, lookups.designs["1"], 10000.0, 90.0, 5.0);
    EXPECT_EQ(60.0, stage.heated);
    // The heating water gives up only what the limited hot water needs: 2000·55/10000 = 11 °C, so
    // it leaves at 79.
    EXPECT_TRUE(near7(90.0 - 2000.0 * 55.0 / 10000.0, stage.heating));
    consumer.pr_avtomat.clear();
    EXPECT_GT(
        hotWaterStageRegime(context, kUpperStage, consumer, flows, lookups.designs["1"], 10000.0, 90.0, 5.0)
            .heated,
        60.0);
}

TEST_F(ThermalModelTest, AirHeaterOutletsAndNoLoad) {
    // This gives the 31 as 16 − (−15), with t_vr as the outdoor side. The 60 is 130 − 70 from the
    // design record, and Δtm is the water mean of 100 less the air mean of 0.5.
    consumer.Tr_tv_cv = 16.0;
    // Wair = Qd/31, Wwd = Qd/60, Δtm = 100 − 0.5, K from the design point; hand values.
    const auto outlets = airHeaterRegime(context, consumer, 6000.0, 0.5e6, 100.0, -5.0);
    ASSERT_TRUE(outlets.has_value());
    // Both outlets fit one heat flow: 6000·(100 − 45.885) ≈ 324690 kcal/h, which warms 500000/31 ≈
    // 16129 units of air flow by 20.13 °C.
    EXPECT_TRUE(near7(45.88490108, outlets->water));
    EXPECT_TRUE(near7(15.1308168, outlets->air));
    const auto idle = airHeaterRegime(context, consumer, 6000.0, 0.0, 100.0, -5.0);
    ASSERT_TRUE(idle.has_value());
    EXPECT_EQ(100.0, idle->water);
    EXPECT_EQ(-5.0, idle->air);

    // An unknown design record is fatal here and leaves no result, whereas realConsumerRegime only
    // sets the thermal error and returns the supply temperature.
    consumer.kodtr = "missing";
    EXPECT_FALSE(airHeaterRegime(context, consumer, 6000.0, 0.5e6, 100.0, -5.0).has_value());
    EXPECT_EQ("Не создан объект \"Расчетные температуры\"\nФатальная ошибка\n", run.protocolText);
    EXPECT_TRUE(run.isFatalError());
}

TEST_F(ThermalModelTest, ConsumerRegimeZeroFlowHeatingOnlyAndMissingDesign) {
    consumer.otoplz = 1.0;
    ConsumerDesignFlows flows;
    flows.G_otoplz = 40.0;
    const RealConsumerRegimeResult still =
        realConsumerRegime(context, consumer, flows, 0.0, 80.0, -10.0, false);
    EXPECT_EQ(80.0, still.returnTemperature);
    EXPECT_EQ(0.0, still.heat);

    // The inputs repeat the "direct off design" case of the radiator tests, so the consumer level
    // must add nothing to that model's return and indoor temperatures.
    const RealConsumerRegimeResult heating =
        realConsumerRegime(context, consumer, flows, 40000.0, 75.0, -5.0, false);
    EXPECT_TRUE(near7(59.14601932, heating.returnTemperature));
    EXPECT_TRUE(near7(22.26884677, heating.indoorTemperature));
    EXPECT_TRUE(near7((75.0 - 59.14601932) * 40000.0, heating.heat));
    EXPECT_TRUE(near7((75.0 - 59.14601932) * 40000.0 * 1e-6, heating.heatingHeat));

    consumer.kodtr = "9";
    const RealConsumerRegimeResult missing =
        realConsumerRegime(context, consumer, flows, 40000.0, 75.0, -5.0, false);
    // Passing the supply temperature on as the return means that a consumer without design data
    // takes no heat.
    EXPECT_EQ(75.0, missing.returnTemperature);
    EXPECT_EQ("Не заданы расчетные температуры для 1 C1\n", run.protocolText);
    EXPECT_TRUE(run.hasThermalError());
}

TEST_F(ThermalModelTest, GeneralConsumerHeatingGroupMatchesItsRealView) {
    GeneralConsumerRecord general = testing::generalConsumer("G");
    // One heating load on the same 95/70 design makes the general consumer equivalent to the real
    // consumer with otoplz = 1, so its hand values apply again.
    general.otopl_zco = 1.0;
    general.Tr_tv_co_zco = 18.0;
    ConsumerDesignFlows flows;
    flows.G_otoplz = 40.0;
    const GeneralConsumerRegimeResult r =
        generalConsumerRegimeEntry(context, general, flows, 40000.0, 75.0, -5.0);
    // One dependent group at its design flow: the direct model's return and heat.
    EXPECT_TRUE(near7(59.14601932, r.returnTemperature));
    EXPECT_TRUE(near7((75.0 - 59.14601932) * 40000.0 * 1e-6, r.dependentHeatingHeat));
    EXPECT_EQ(0.0, r.hotWaterHeat);
}

TEST_F(ThermalModelTest, GeneralConsumerVentilationThroughItsAirHeater) {
    GeneralConsumerRecord general = testing::generalConsumer("G");
    general.ventil_cv = 0.5;
    general.Tr_tv_cv = 16.0;
    ConsumerDesignFlows flows;
    // In t/h, equal to the 6000 kg/h passed below. No water is left over to mix in, so the group's
    // outlet is also the consumer's return.
    flows.G_ventil = 6.0;
    // The air heater of the air-heater case above; the group's water is all the consumer's water.
    const GeneralConsumerRegimeResult r =
        generalConsumerRegimeEntry(context, general, flows, 6000.0, 100.0, -5.0);
    EXPECT_TRUE(near7((100.0 - 45.88490108) * 6000.0 * 1e-6, r.ventilationHeat));
    EXPECT_TRUE(near7(45.88490108, r.returnTemperature));
    EXPECT_EQ(0.0, r.conditioningHeat);
}

TEST(AutomatedSubstation, BisectionMakesTwentyOneTrials) {
    double field = 0.0;
    int trials = 0;
    // The search writes each trial flow through the pointer before calling the function, which
    // reads it back. Returning the flow itself puts the solution exactly at the target.
    const double found = bisectFlow(
        &field, 1234.5678, [&] { return field; }, {}, &trials);
    EXPECT_EQ(21, trials);
    EXPECT_NEAR(1234.5678, found, kAutomatedFlowTolerance);
    // The accepted flow must also be left in the field, since callers may read it there and not
    // from the return value.
    EXPECT_EQ(found, field);
}

TEST_F(ThermalModelTest, AutomatedHeatingFlowHoldsTheIndoorTemperature) {
    consumer.otoplz = 1.0;
    consumer.pr_avtomat = "А";
    ConsumerDesignFlows flows;
    // The power 0.8 in the closed form inverts the radiator exponent 1.25. With Δtd = 82.5 − 18 =
    // 64.5 the divisor is 2·(62 − 45.76) = 32.48, and 651163/32.48 gives about 20050 kg/h, stored
    // as 20.05 t/h.
    computeAutomatedSubstationFlows(context, consumer, flows, -10.0, 80.0);
    // At tin = 18: Qr = 28/43 and G = Qd·Qr/(2·(τ1 − 18 − Qr^0.8·Δtd)) in closed form.
    EXPECT_NEAR(20.05141471, flows.G_otoplz, 0.002);

    // Above the cut-off outdoor temperature heating is not searched.
    ConsumerDesignFlows warm;
    // An outdoor 10 °C lies above the t_vnew of 8. The fresh record keeps the flow found above
    // from hiding a missing or unwanted write.
    computeAutomatedSubstationFlows(context, consumer, warm, 10.0, 70.0);
    EXPECT_EQ(0.0, warm.G_otoplz);
}

} // namespace
} // namespace pelta::engine
