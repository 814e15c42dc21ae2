// Pipe-section characteristic: the friction laws by hand and against the
// published friction factors, the resistance rules, the copied data, the
// three heat losses and the pipes of a consumer's scheme.

#include "engine/calc/characteristics/pipesectioncharacteristic.h"

#include "engine/calc/characteristics/pipeheatloss.h"

#include "characteristicfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace pelta::engine {
namespace {

using testing::CharacteristicBench;

TEST(PipeFriction, BothLawsByHand) {
    struct Case {
        double d, k;
        FrictionLaw law;
        double lambda, specific;
    };
    // λ = 0.25/lg²(3.715·d/k) or 0.11·(k/d)^0.25; specific = λ·6949880/d⁵.
    const Case cases[] = {
        {100, 0.5, FrictionLaw::RoughPipe, 0.03033032, 2.107921e-05},
        {100, 0.0, FrictionLaw::RoughPipe, 0.03033032, 2.107921e-05}, // k 0 counts as 0.5
        {100, 0.5, FrictionLaw::Shifrinson, 0.02925063, 2.032884e-05},
        {500, 1.0, FrictionLaw::RoughPipe, 0.02339532, 5.203030e-09},
        {500, 1.0, FrictionLaw::Shifrinson, 0.02326217, 5.173417e-09},
        {99, 0.5, FrictionLaw::RoughPipe, 0.03042276, 2.223309e-05},
    };
    for (const Case& c : cases) {
        const auto friction = pipeFriction(c.d, c.k, c.law);
        ASSERT_TRUE(friction) << c.d;
        EXPECT_SIGNIFICANT7(c.lambda, friction->lambda) << c.d << " " << c.k;
        EXPECT_SIGNIFICANT7(c.specific, friction->specificResistance) << c.d << " " << c.k;
    }
}

TEST(PipeFriction, NoValueWithoutDiameterOrAtAZeroLogarithm) {
    for (const FrictionLaw law : {FrictionLaw::RoughPipe, FrictionLaw::Shifrinson}) {
        EXPECT_FALSE(pipeFriction(0.0, 0.5, law));
        EXPECT_FALSE(pipeFriction(-5.0, 0.5, law));
    }
    EXPECT_FALSE(pipeFriction(1.0, 3.715, FrictionLaw::RoughPipe)); // lg 1 = 0
}

// Darcy friction factors of commercial pipes from L. F. Moody, "Friction
// factors for pipe flow", Trans. ASME 66 (1944) 671-684, as charted in
// F. M. White, Fluid Mechanics, 7th ed., McGraw-Hill 2011, Fig. 6.13: the
// Colebrook-White curves, the fully rough asymptote of von Kármán and
// Nikuradse, and 64/Re for laminar flow. White gives the chart an accuracy of
// ±15 % for design calculations.
struct PublishedFriction {
    double reynolds;
    double relativeRoughness;
    double lambda;
};
constexpr double kChartAccuracy = 0.15;

// Both laws are laws of the quadratic (fully rough) zone: there they agree
// with the chart, the pipe law of the resistance to well within its accuracy.
TEST(PipeFriction, AgreesWithTheMoodyChartInRoughTurbulentFlow) {
    const PublishedFriction rough[] = {
        {1e8, 0.0001, 0.0120}, {1e8, 0.001, 0.0196}, {1e8, 0.005, 0.0304}, {1e8, 0.01, 0.0379},
        {1e8, 0.05, 0.0716},   {1e7, 0.001, 0.0197}, {1e6, 0.01, 0.0380},
    };
    const double d = 500.0;
    for (const PublishedFriction& p : rough) {
        const double k = p.relativeRoughness * d;
        const double pipeLaw = pipeFriction(d, k, FrictionLaw::RoughPipe)->lambda;
        // To the three digits of the chart.
        EXPECT_NEAR(pipeLaw, p.lambda, 0.01 * p.lambda)
            << "Re " << p.reynolds << " k/d " << p.relativeRoughness;
        // Shifrinson's law is meant for the roughness of steel pipes (k/d up to 0.01).
        if (p.relativeRoughness <= 0.01) {
            const double shifrinson = pipeFriction(d, k, FrictionLaw::Shifrinson)->lambda;
            EXPECT_NEAR(shifrinson, p.lambda, kChartAccuracy * p.lambda)
                << "Re " << p.reynolds << " k/d " << p.relativeRoughness;
        }
    }
}

// In the upper transition zone of rough pipes the laws stay within the
// chart's accuracy; further down, and in laminar flow, the chart's λ grows
// with falling Re while the laws keep their rough-zone value: there they give
// the lower bound the chart curves tend to, not the chart value.
TEST(PipeFriction, IsTheRoughZoneLimitInTransitionAndLaminarFlow) {
    const double d = 500.0;
    const PublishedFriction upperTransition[] = {
        {1e6, 0.001, 0.0199}, {1e5, 0.001, 0.0222}, {1e5, 0.01, 0.0385}};
    for (const PublishedFriction& p : upperTransition) {
        const double pipeLaw = pipeFriction(d, p.relativeRoughness * d, FrictionLaw::RoughPipe)->lambda;
        EXPECT_NEAR(pipeLaw, p.lambda, kChartAccuracy * p.lambda) << "Re " << p.reynolds;
    }
    const PublishedFriction belowTheRoughZone[] = {
        {1e4, 0.001, 0.0324},       {4e3, 0.001, 0.0409},      {1e5, 0.0001, 0.0185}, // transition
        {2000, 0.001, 64.0 / 2000}, {1000, 0.01, 64.0 / 1000},                        // laminar
    };
    for (const PublishedFriction& p : belowTheRoughZone) {
        for (const FrictionLaw law : {FrictionLaw::RoughPipe, FrictionLaw::Shifrinson}) {
            const double lambda = pipeFriction(d, p.relativeRoughness * d, law)->lambda;
            EXPECT_LT(lambda, p.lambda) << "Re " << p.reynolds;
        }
    }
}

PipeSectionRecord steelPipe() {
    PipeSectionRecord r;
    r.diametr = 100.0;
    r.scher = 0.5;
    r.dlina = 200.0;
    r.truba = 1.0;
    r.kodkvp = "K1";
    r.kodkvo = "K2";
    return r;
}

TEST(PipeSectionResistance, RulesByHand) {
    testing::FakeLookups lookups;
    lookups.variations["K1"] = {.cher = 1.5};
    lookups.variations["K2"] = {.cher = 0.0};
    struct Case {
        const char* what;
        void (*change)(PipeSectionRecord&);
        char32_t pipe;
        double expected;
    };
    const Case cases[] = {
        {"linear loss, return pipe", [](PipeSectionRecord&) {}, U'О', 4.215842e-03},
        {"supply roughness × cher 1.5", [](PipeSectionRecord&) {}, U'П', 4.784789e-03},
        {"given resistance", [](PipeSectionRecord& r) { r.sopr = 0.02; }, U'О', 0.02},
        {"three parallel pipes", [](PipeSectionRecord& r) { r.truba = 3.0; }, U'О', 4.684269e-04},
        {"no pipe count", [](PipeSectionRecord& r) { r.truba = 0.0; }, U'О', 4.215842e-03},
        {"local share 0.2",
         [](PipeSectionRecord& r) {
             r.dolja = 0.2;
             r.mestnoe = 7.0;
         },
         U'О', 5.059010e-03},
        {"equivalent length, 99.6 mm",
         [](PipeSectionRecord& r) {
             r.diametr = 99.6;
             r.mestnoe = 5.0;
         },
         U'О', 4.810559e-03},
        {"zero length, local losses only",
         [](PipeSectionRecord& r) {
             r.dlina = 0.0;
             r.mestnoe = 5.0;
         },
         U'О', 3.474940e-04},
        {"zero length", [](PipeSectionRecord& r) { r.dlina = 0.0; }, U'О', 0.0},
    };
    for (const Case& c : cases) {
        PipeSectionRecord record = steelPipe();
        c.change(record);
        const auto s = pipeSectionResistance(lookups, record, c.pipe);
        ASSERT_TRUE(s) << c.what;
        EXPECT_SIGNIFICANT7(c.expected, *s) << c.what;
    }
}

struct PipeSectionSetup {
    PipeSectionSetup() {
        bench.lookups.heatSystem = HeatSystemRecord{.t_or = -26.0, .tn_god = 3.5, .tg_god = 4.2};
        // The norm tells the outdoor temperature it was read at.
        bench.lookups.norm = [](const HeatLossNormQuery& q) { return 40.0 - q.outdoorTemperature; };
        record = steelPipe();
        record.diametr_usl = 100.0;
        record.tol = 4.0;
        record.kti = 1.2;
        record.kolwork = 2.0;
        record.dateendYear = 1999;
        record.name_typ = "Б";
        record.kod1 = "1";
        bench.lookups.schemes["1"] = {.kod_rs = "1", .kod_ist = "S1"};
        for (const double t : {-5.0, -26.0, 3.5})
            bench.lookups.graphs["S1"][t] = {95.0, 55.0, 40.0};
    }
    CharacteristicBench bench;
    PipeSectionRecord record;
};

struct PipeSectionTest : ::testing::Test, PipeSectionSetup {};

TEST_F(PipeSectionTest, CopiesTheSectionDataAndTheThreeLosses) {
    NetBranch& branch = bench.branch(kBranchPipeSection, "О");
    branch.setTarget(7.0);
    ASSERT_EQ(1, pipeSectionCharacteristic(bench.context, branch, record, -5.0));
    EXPECT_SIGNIFICANT7(4.215842e-03, branch.resistance);
    EXPECT_EQ(200.0, branch.figures().data1);
    EXPECT_EQ(100.0, branch.figures().data2);
    EXPECT_EQ(100.0, branch.figures().data3);
    EXPECT_EQ(4.0, branch.figures().data4);
    EXPECT_EQ(1.2, branch.figures().data5);
    EXPECT_EQ(1999, std::as_const(branch).figures().year);
    EXPECT_EQ(1, branch.flag92);
    EXPECT_EQ(U'Б', layingCodeOf(branch));
    EXPECT_EQ(0.0, branch.control().target);
    EXPECT_EQ(45.0, branch.figures().heatLoss1); // run's outdoor temperature −5
    EXPECT_EQ(66.0, branch.figures().heatLoss2); // design −26
    EXPECT_EQ(36.5, branch.figures().heatLoss3); // mean annual 3.5
    EXPECT_EQ(66.0, branch.figures().heatLoss4);
    EXPECT_EQ(-1, branch.auxCode);
    EXPECT_EQ("", bench.log.lines);
}

TEST_F(PipeSectionTest, FourthLossByOption) {
    const std::pair<int, double> cases[] = {{0, 66.0}, {1, 36.5}, {5, 45.0}};
    for (const auto& [column, expected] : cases) {
        bench.context.options.heatLoss4Column = column;
        NetBranch& branch = bench.branch(kBranchPipeSection);
        pipeSectionCharacteristic(bench.context, branch, record, -5.0);
        EXPECT_EQ(expected, branch.figures().heatLoss4) << column;
    }
}

TEST_F(PipeSectionTest, BlankLayingIsChannel) {
    record.name_typ = "";
    NetBranch& branch = bench.branch(kBranchPipeSection);
    pipeSectionCharacteristic(bench.context, branch, record, -5.0);
    EXPECT_EQ(U'К', layingCodeOf(branch));
}

TEST_F(PipeSectionTest, WithoutHeatSystemTheSectionIsDropped) {
    bench.lookups.heatSystem.reset();
    EXPECT_EQ(0, pipeSectionCharacteristic(bench.context, bench.branch(kBranchPipeSection), record, -5.0));
    EXPECT_EQ("", bench.log.lines);
}

// Overhead pipe from its insulation: the supply pipe takes the supply loss of
// the pair, the return pipe the return loss, at the graph temperatures (95, 55).
TEST_F(PipeSectionTest, ComputedLossesTakeThePipeOfTheFirstEnd) {
    record.name_typ = "Н";
    record.name_calctpr = "И";
    record.thickizol = 50.0;
    record.izoloutair = 11.6;
    for (const char* pipe : {"П", "О"}) {
        NetBranch& branch = bench.branch(kBranchPipeSection, pipe);
        ASSERT_EQ(1, pipeSectionCharacteristic(bench.context, branch, record, -5.0));
        const auto pair = pipePairHeatLoss(bench.lookups, record, record, -5.0, 5.0, 95.0, 55.0);
        EXPECT_EQ(std::string(pipe) == "П" ? pair->supply : pair->returnPipe, branch.figures().heatLoss1)
            << pipe;
    }
    // The same by option, whatever name_calctpr says.
    record.name_calctpr = "";
    bench.context.options.heatLossMethod = HeatLossMethod::Insulation;
    NetBranch& branch = bench.branch(kBranchPipeSection);
    pipeSectionCharacteristic(bench.context, branch, record, -5.0);
    EXPECT_EQ(pipePairHeatLoss(bench.lookups, record, record, -5.0, 5.0, 95.0, 55.0)->supply,
              branch.figures().heatLoss1);
    EXPECT_TRUE(bench.lookups.normQueries.empty());
}

TEST_F(PipeSectionTest, ComputedLossWithoutGraphIsReported) {
    record.name_calctpr = "И";
    bench.lookups.graphs.clear();
    NetBranch& branch = bench.branch(kBranchPipeSection);
    EXPECT_EQ(1, pipeSectionCharacteristic(bench.context, branch, record, -5.0));
    EXPECT_EQ(0.0, branch.figures().heatLoss1);
    EXPECT_EQ("Не найден температурный график источника для участка " +
                  branchDisplayName(BranchLink(&branch, false)) + "\n",
              bench.log.lines);
    EXPECT_TRUE(bench.log.thermalError);
    EXPECT_FALSE(bench.log.fatalError);
}

// Zero diameter, zero length and broken insulation data: a line where a
// formula has no value, and never inf or NaN in the branch.
TEST_F(PipeSectionTest, GuardsLeaveNoInfinityOrNaN) {
    auto finiteBranch = [](const NetBranch& b) {
        for (const double v : {b.resistance, b.figures().heatLoss1, b.figures().heatLoss2,
                               b.figures().heatLoss3, b.figures().heatLoss4})
            if (!std::isfinite(v))
                return false;
        return true;
    };
    {
        record.diametr = 0.0;
        NetBranch& branch = bench.branch(kBranchPipeSection);
        EXPECT_EQ(0, pipeSectionCharacteristic(bench.context, branch, record, -5.0));
        EXPECT_TRUE(finiteBranch(branch));
        EXPECT_EQ(0.0, branch.resistance);
        EXPECT_EQ("Нельзя рассчитать сопротивление участка " + branchDisplayName(BranchLink(&branch, false)) +
                      ": диаметр 0 мм, шероховатость 0.5 мм\n",
                  bench.log.lines);
        EXPECT_TRUE(bench.log.fatalError);
    }
    {
        // Zero length without local losses: no resistance, dropped by the link with its own line.
        bench.log = {};
        record = steelPipe();
        record.dlina = 0.0;
        NetBranch& branch = bench.branch(kBranchPipeSection);
        EXPECT_EQ(0, pipeSectionCharacteristic(bench.context, branch, record, -5.0));
        EXPECT_TRUE(finiteBranch(branch));
        EXPECT_EQ(0.0, branch.resistance);
        EXPECT_EQ("", bench.log.lines);
    }
    {
        bench.log = {};
        record = steelPipe();
        record.kod1 = "1";
        record.name_typ = "Н";
        record.name_calctpr = "И";
        record.tol = 4.0;
        record.thickizol = 50.0; // no izoloutair
        NetBranch& branch = bench.branch(kBranchPipeSection);
        EXPECT_EQ(1, pipeSectionCharacteristic(bench.context, branch, record, -5.0));
        EXPECT_TRUE(finiteBranch(branch));
        EXPECT_EQ("Нельзя рассчитать тепловые потери по конструкции участка " +
                      branchDisplayName(BranchLink(&branch, false)) + "\n",
                  bench.log.lines);
        EXPECT_TRUE(bench.log.thermalError);
    }
}

// A pipe inside the scheme of the real consumer "Дом".
struct ConsumerScheme : PipeSectionSetup {
    ConsumerScheme() {
        record.kod_p = "1";
        record.uzel_p = "Дом";
        record.pr_p = " ";
        parentKey = formatNodeName("1", "Дом", " ");
        consumer.cxema = "7";
        consumer.a10 = 8.0;
        consumer.a11 = 6.0;
        flows.G_rez = 2.5;
        flows.G_gvoo = 1.5;
        flows.G_gvop = 3.0;
    }
    int run(int schemeKind) {
        bench.lookups.realConsumers[parentKey] = consumer;
        bench.lookups.flows[parentKey] = flows;
        bench.lookups.schemeBranchKind = schemeKind;
        branch = &bench.branch(kBranchPipeSection, CharacteristicBench::key("A"),
                               CharacteristicBench::key("B"), parentKey);
        return pipeSectionCharacteristic(bench.context, *branch, record, -5.0);
    }
    std::string parentKey;
    RealConsumerRecord consumer;
    ConsumerDesignFlows flows;
    NetBranch* branch = nullptr;
};

struct ConsumerSchemeTest : ::testing::Test, ConsumerScheme {};

TEST_F(ConsumerSchemeTest, RecirculationPipeStandsForItsHeadLoss) {
    ASSERT_EQ(1, run(43));
    EXPECT_EQ(43, branch->auxCode);
    EXPECT_EQ("7", bench.lookups.schemeNumbersAsked.back());
    EXPECT_SIGNIFICANT7(0.96, branch->resistance); // a11 / G_rez² = 6 / 2.5²
}

TEST_F(ConsumerSchemeTest, HotWaterOutletAddsItsHeadLoss) {
    ASSERT_EQ(1, run(46));
    EXPECT_SIGNIFICANT7(0.1674811, branch->resistance); // 4.215842e-3 + 8 / (2.5 + 1.5 + 3)²
}

TEST_F(ConsumerSchemeTest, OtherSchemePipesKeepNoResistance) {
    EXPECT_EQ(1, run(5));
    EXPECT_EQ(0.0, branch->resistance);
}

TEST_F(ConsumerSchemeTest, MissingHotWaterDataDropThePipe) {
    struct Case {
        int kind;
        void (*change)(RealConsumerRecord&, ConsumerDesignFlows&);
        const char* line;
    };
    const Case cases[] = {
        {43, [](RealConsumerRecord&, ConsumerDesignFlows& f) { f.G_rez = 0.0; },
         "Не задана нагрузка рециркуляции для "},
        {43, [](RealConsumerRecord& r, ConsumerDesignFlows&) { r.a11 = 0.0; },
         "Не задана потеря напора в открытой ГВ "},
        {46, [](RealConsumerRecord& r, ConsumerDesignFlows&) { r.a10 = 0.0; },
         "Не задан напор на выходе приборов ГВ"},
        {46, [](RealConsumerRecord&, ConsumerDesignFlows& f) { f.G_rez = f.G_gvoo = f.G_gvop = 0.0; },
         "Не задана нагрузка ГВ "},
    };
    for (const Case& c : cases) {
        ConsumerScheme test;
        c.change(test.consumer, test.flows);
        EXPECT_EQ(0, test.run(c.kind)) << c.line;
        EXPECT_EQ(std::string(c.line) + bracketNodeName("1", "Дом") + "\n", test.bench.log.lines);
        EXPECT_TRUE(test.bench.log.thermalError);
        EXPECT_FALSE(test.bench.log.fatalError);
        EXPECT_TRUE(std::isfinite(test.branch->resistance));
    }
}

TEST_F(ConsumerSchemeTest, RecirculationPipeOfGeneralConsumerHasNoResistance) {
    bench.lookups.generalConsumers[parentKey] = true;
    bench.lookups.flows[parentKey] = flows;
    bench.lookups.schemeBranchKind = 43;
    NetBranch& pipe = bench.branch(kBranchPipeSection, CharacteristicBench::key("A"),
                                   CharacteristicBench::key("B"), parentKey);
    EXPECT_EQ(0, pipeSectionCharacteristic(bench.context, pipe, record, -5.0));
    EXPECT_EQ("100.1", bench.lookups.schemeNumbersAsked.back());
    EXPECT_EQ(0.0, pipe.resistance);
}

} // namespace
} // namespace pelta::engine
