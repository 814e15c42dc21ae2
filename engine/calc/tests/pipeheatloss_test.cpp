// Heat losses of pipe sections: the construction formulas against values
// worked out by hand from them, the laying dispatch, the norm bands and the
// guards of the construction formulas.

#include "engine/calc/characteristics/pipeheatloss.h"

#include "characteristicfixture.h"

#include <gtest/gtest.h>

namespace pelta::engine {
namespace {

using testing::CharacteristicBench;

// DN100 steel pipe 108 x 4 with 50 mm insulation of a known material.
PipeSectionRecord insulatedPipe(const char* laying) {
    PipeSectionRecord r;
    r.name_typ = laying;
    r.diametr = 100.0;
    r.tol = 4.0;
    r.thickizol = 50.0;
    r.kod_izol = 3;
    r.k_izol = 1.2;
    r.izoloutair = 11.6;
    r.depth = 1.2;
    r.distance = 400.0;
    r.tpground = 1.74;
    return r;
}

struct HeatLossTest : ::testing::Test {
    HeatLossTest() { bench.lookups.insulation[3] = {0.05, 0.00025}; }
    CharacteristicBench bench;
};

TEST_F(HeatLossTest, InsulationConductivityOfKnownAndUnknownMaterial) {
    EXPECT_SIGNIFICANT7(0.06875, insulationConductivity(bench.lookups, 3, 110.0)); // 0.05 + 0.00025·150/2
    EXPECT_SIGNIFICANT7(0.093, insulationConductivity(bench.lookups, 99, 60.0));   // 0.087 + 0.00012·100/2
}

// q = (t − tenv)·π / (ln(Di/D)/(2λ) + 1000/(Di·αo)) · 0.8598452:
// D = 108, Di = 208, αo = 11.6, λ = 0.06875 at 110 °C and 0.0625 at 60 °C, tenv = −10 °C.
TEST_F(HeatLossTest, OverheadPipesLoseHeatToTheOutdoorAir) {
    const PipeSectionRecord pipe = insulatedPipe("Н");
    const auto loss = pipePairHeatLoss(bench.lookups, pipe, pipe, -10.0, 5.0, 110.0, 60.0);
    ASSERT_TRUE(loss);
    EXPECT_SIGNIFICANT7(62.56529, loss->supply);
    EXPECT_SIGNIFICANT7(33.42162, loss->returnPipe);
    // Indoors ("П") follows the same formula.
    PipeSectionRecord indoor = insulatedPipe("П");
    EXPECT_SIGNIFICANT7(62.56529,
                        pipePairHeatLoss(bench.lookups, indoor, indoor, -10.0, 5.0, 110.0, 60.0)->supply);
}

// R0 = ln(1 + (2000·1.2/400)²)/(4π·1.74); R1,2 = ln(4000·1.2/208)/(2π·1.74) + 1.2·ln(100/108 + 1)/(2πλ1,2)
// with λ1 = 0.0948 (90 °C), λ2 = 0.0924 (50 °C) of the unknown material; ground 5 °C.
TEST_F(HeatLossTest, BuriedPipesShareTheSoil) {
    PipeSectionRecord pipe = insulatedPipe("Б");
    pipe.kod_izol = 0;
    const auto loss = pipePairHeatLoss(bench.lookups, pipe, pipe, -20.0, 5.0, 90.0, 50.0);
    ASSERT_TRUE(loss);
    EXPECT_SIGNIFICANT7(43.49447, loss->supply);
    EXPECT_SIGNIFICANT7(19.19256, loss->returnPipe);
}

// Channel 900 x 600 mm at 1 m, 40 mm insulation, izol_air = air_ground = 8, λg = 1.5, k_izol 1:
// R3 = ln(3500·1/600·(600/900)^0.25)/((0.5·900/600 + 5.7)·1.5) + 1000/(2·600·900/1500·8·π),
// tk from the three resistances, q = (tk − 5)/R3 split 90:50.
TEST_F(HeatLossTest, ChannelLossIsSplitByWaterTemperature) {
    PipeSectionRecord pipe = insulatedPipe("К");
    pipe.kod_izol = 0;
    pipe.thickizol = 40.0;
    pipe.k_izol = 1.0;
    pipe.chanwidth = 900.0;
    pipe.chanheight = 600.0;
    pipe.depth = 1.0;
    pipe.izol_air = 8.0;
    pipe.air_ground = 8.0;
    pipe.tpground = 1.5;
    const auto loss = pipePairHeatLoss(bench.lookups, pipe, pipe, -20.0, 5.0, 90.0, 50.0);
    ASSERT_TRUE(loss);
    EXPECT_SIGNIFICANT7(69.72397, loss->total());
    EXPECT_SIGNIFICANT7(44.82255, loss->supply);
    EXPECT_SIGNIFICANT7(24.90142, loss->returnPipe);
    EXPECT_DOUBLE_EQ(loss->supply / loss->returnPipe, 90.0 / 50.0);
}

TEST_F(HeatLossTest, OtherLayingCodesLoseNothing) {
    for (const char* laying : {"", "X", "Ч"}) {
        const PipeSectionRecord pipe = insulatedPipe(laying);
        const auto loss = pipePairHeatLoss(bench.lookups, pipe, pipe, -10.0, 5.0, 110.0, 60.0);
        ASSERT_TRUE(loss) << laying;
        EXPECT_EQ(0.0, loss->total()) << laying;
    }
}

// Constructions on which a formula would divide by zero or take the logarithm
// of a non-positive number give no value instead of inf or NaN.
TEST_F(HeatLossTest, BrokenConstructionsGiveNoValue) {
    struct Case {
        const char* what;
        const char* laying;
        void (*breakIt)(PipeSectionRecord&);
    };
    const Case cases[] = {
        {"zero diameter, overhead", "Н", [](PipeSectionRecord& r) { r.diametr = r.tol = 0.0; }},
        {"no surface transfer", "Н", [](PipeSectionRecord& r) { r.izoloutair = 0.0; }},
        {"zero diameter, buried", "Б", [](PipeSectionRecord& r) { r.diametr = r.tol = 0.0; }},
        {"zero axis distance", "Б", [](PipeSectionRecord& r) { r.distance = 0.0; }},
        {"zero depth, buried", "Б", [](PipeSectionRecord& r) { r.depth = 0.0; }},
        {"zero soil conductivity", "Б", [](PipeSectionRecord& r) { r.tpground = 0.0; }},
        {"zero channel height", "К", [](PipeSectionRecord& r) { r.chanheight = 0.0; }},
        {"zero channel width", "К", [](PipeSectionRecord& r) { r.chanwidth = 0.0; }},
        {"zero channel transfer", "К", [](PipeSectionRecord& r) { r.izol_air = 0.0; }},
        {"zero diameter, channel", "К", [](PipeSectionRecord& r) { r.diametr = r.tol = 0.0; }},
    };
    for (const Case& c : cases) {
        PipeSectionRecord pipe = insulatedPipe(c.laying);
        pipe.chanwidth = 900.0;
        pipe.chanheight = 600.0;
        pipe.izol_air = pipe.air_ground = 8.0;
        ASSERT_TRUE(pipePairHeatLoss(bench.lookups, pipe, pipe, -10.0, 5.0, 90.0, 50.0)) << c.what;
        c.breakIt(pipe);
        EXPECT_FALSE(pipePairHeatLoss(bench.lookups, pipe, pipe, -10.0, 5.0, 90.0, 50.0)) << c.what;
    }
    // Water temperatures summing to zero leave nothing to split the channel loss by.
    PipeSectionRecord channel = insulatedPipe("К");
    channel.chanwidth = 900.0;
    channel.chanheight = 600.0;
    channel.izol_air = channel.air_ground = 8.0;
    EXPECT_FALSE(pipePairHeatLoss(bench.lookups, channel, channel, -10.0, 5.0, 10.0, -10.0));
}

TEST(HeatLossNormBand, YearsChooseTheBand) {
    const std::pair<int, int> cases[] = {{1960, 1}, {1989, 1}, {1990, 2}, {1997, 2},
                                         {1998, 3}, {2003, 3}, {2004, 4}, {2020, 4}};
    for (const auto& [year, band] : cases)
        EXPECT_EQ(band, heatLossNormBand(year)) << year;
}

struct NormTest : HeatLossTest {
    NormTest() {
        bench.lookups.heatSystem = HeatSystemRecord{.t_or = -26.0, .tn_god = 3.5, .tg_god = 4.2};
        bench.lookups.normValue = 41.5;
        branch = &bench.branch(kBranchPipeSection, "О");
        branch->figures().year = 1995;
        setLayingCode(*branch, U'Б');
        branch->figures().data1 = 120.0; // length
        branch->figures().data2 = 150.0; // diameter
        branch->figures().data3 = 150.0; // nominal diameter
        branch->figures().data4 = 4.5;   // wall
        branch->figures().data5 = 1.1;   // insulation factor
        branch->flag92 = 1;
    }
    NetBranch* branch = nullptr;
};

TEST_F(NormTest, NormQueryCarriesTheSectionData) {
    EXPECT_EQ(41.5, normHeatLossByYear(bench.lookups, *branch, -5.0, 95.0, 55.0, U'О'));
    ASSERT_EQ(1u, bench.lookups.normQueries.size());
    const HeatLossNormQuery& q = bench.lookups.normQueries.front();
    EXPECT_EQ(2, q.band);
    EXPECT_EQ(U'Б', q.laying);
    EXPECT_EQ(150.0, q.nominalDiameter);
    EXPECT_EQ(159.0, q.outerDiameter);
    EXPECT_EQ(U'О', q.pipe);
    EXPECT_EQ(95.0, q.t1);
    EXPECT_EQ(55.0, q.t2);
    EXPECT_EQ(-5.0, q.outdoorTemperature);
    EXPECT_EQ(4.2, q.groundTemperature);
    EXPECT_TRUE(q.longOperation);
}

TEST_F(NormTest, NoSystemNoSchemeOrNoGraphGiveZero) {
    EXPECT_EQ(0.0, normHeatLossOfLink(bench.lookups, *branch, -5.0)); // no scheme "1"
    bench.lookups.schemes["1"] = {.kod_rs = "1", .kod_ist = "TЭЦ"};
    EXPECT_EQ(0.0, normHeatLossOfLink(bench.lookups, *branch, -5.0)); // no graph
    bench.lookups.graphs["TЭЦ"][-5.0] = {95.0, 55.0, 40.0};
    EXPECT_EQ(41.5, normHeatLossOfLink(bench.lookups, *branch, -5.0));
    EXPECT_EQ(95.0, bench.lookups.normQueries.back().t1);
    EXPECT_EQ(55.0, bench.lookups.normQueries.back().t2);
    EXPECT_EQ(U'О', bench.lookups.normQueries.back().pipe);
    bench.lookups.heatSystem.reset();
    EXPECT_EQ(0.0, normHeatLossOfLink(bench.lookups, *branch, -5.0));
}

// β × L × k × c × 1e-6 = 1.15 × 120 × 1.1 × 48.2 × 1e-6.
TEST_F(NormTest, DesignLossOfTheWholeSection) {
    bench.lookups.beta[U'Б'] = 1.15;
    branch->figures().heatLoss1 = 48.2;
    EXPECT_SIGNIFICANT7(7.316760e-3, designPipeHeatLoss(bench.lookups, branch));
    EXPECT_EQ(0.0, designPipeHeatLoss(bench.lookups, nullptr));
}

} // namespace
} // namespace pelta::engine
