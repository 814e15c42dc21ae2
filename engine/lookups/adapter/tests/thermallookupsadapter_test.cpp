// The thermal calculation's view of the model lookups: the rows as loaded,
// the first characters it asks for, the source at a node, the first stages
// handed on by the characteristics, and the reference data of the shipped databases.

#include "engine/lookups/adapter/tests/schemelookupsfixture.h"
#include "engine/lookups/adapter/thermallookupsadapter.h"

#include <gtest/gtest.h>

namespace pelta::engine::lookups {
namespace {

using ThermalLookupsAdapterTest = testing::SchemeLookupsFixture;

TEST_F(ThermalLookupsAdapterTest, HandsOnTheRowsWithEveryColumn) {
    ThermalLookupsAdapter adapter(lookups);
    ASSERT_NE(adapter.heatSystem(), nullptr);
    EXPECT_EQ(adapter.heatSystem()->t_vr, -15.0);
    EXPECT_EQ(adapter.heatSystem()->t_vnew, 8.0);
    ASSERT_NE(adapter.findDesignTemps("1"), nullptr);
    EXPECT_EQ(adapter.findDesignTemps("1")->T2_isl_2stup_ps, 30.0);
    EXPECT_EQ(adapter.findDesignTemps("2"), nullptr);
    EXPECT_EQ(adapter.findCalcScheme("1")->kod_ist, "И1");

    const RealConsumerRecord* real = adapter.findRealConsumer(realKey());
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->gvs_max, 2.4);
    EXPECT_EQ(real->Tr_gvs, 55.0);
    EXPECT_EQ(real->pr_avtomat, "А");
    EXPECT_EQ(adapter.findConsumerFlows(realKey()), lookups.findConsumerByNode(realKey()));
    EXPECT_EQ(adapter.findRealConsumer(generalKey()), nullptr);

    // The sequential group of a generalised consumer is its _ps columns.
    const GeneralConsumerRecord* general = adapter.findGeneralConsumer(generalKey());
    ASSERT_NE(general, nullptr);
    const GeneralLoadGroup group = generalLoadGroup(*general, static_cast<int>(LoadGroup::Sequential));
    EXPECT_EQ(group.gv, 0.3);
    EXPECT_EQ(group.otopl, 0.5);
    EXPECT_EQ(group.gvs_max, 2.0);
    EXPECT_EQ(group.Tr_gvs, 58.0);
    EXPECT_EQ(group.Tr_tv_co, 20.0);
    EXPECT_EQ(group.cx_co, "Н");
    EXPECT_EQ(group.uf_zco, 2.2);
    EXPECT_EQ(generalLoadGroup(*general, static_cast<int>(LoadGroup::Parallel)).gv, 0.1);
}

TEST_F(ThermalLookupsAdapterTest, FirstCharactersGraphsAndSources) {
    ThermalLookupsAdapter adapter(lookups);
    EXPECT_EQ(adapter.tubularExchangerOrientation(4), std::optional<char32_t>(U'В'));
    EXPECT_EQ(adapter.tubularExchangerOrientation(5), std::nullopt);
    EXPECT_EQ(adapter.tempGraphType("И1"), std::optional<char32_t>(U'П'));
    EXPECT_EQ(adapter.tempGraphType("И2"), std::nullopt);

    // Halfway between the rows at -26 and -25.
    const std::optional<GraphTemperatures4> graph = adapter.graphTemperaturesAt4("И1", -25.5);
    ASSERT_TRUE(graph);
    EXPECT_DOUBLE_EQ(graph->t1, 128.5);
    EXPECT_DOUBLE_EQ(graph->t2, 69.25);
    EXPECT_DOUBLE_EQ(graph->t3, 94.0);
    EXPECT_DOUBLE_EQ(graph->tv, 126.5);
    EXPECT_DOUBLE_EQ(adapter.supplyTemperatureAt("И1", -25.5), 128.5);
    EXPECT_DOUBLE_EQ(adapter.supplyTemperatureAt("И1", 10.0), 65.0); // above t_vnew: the summer temperature

    EXPECT_EQ(adapter.sourceCodeAt(sourceKey()), "И1");
    EXPECT_EQ(adapter.sourceCodeAt(formatNodeName("1", "ТЭЦ", U'О')), "");
    EXPECT_EQ(adapter.sourceCodeAt(formatNodeName("1", "Дом", U'П')), "");
}

TEST_F(ThermalLookupsAdapterTest, FirstStageNodesComeFromTheDeviceResults) {
    NetNode supply, firstStage, other;
    EXPECT_EQ(ThermalLookupsAdapter(lookups).firstStageNode(&supply), nullptr);
    DeviceCharacteristicResults results;
    results.firstStageNode[&supply] = &firstStage;
    ThermalLookupsAdapter adapter(lookups, &results);
    EXPECT_EQ(adapter.firstStageNode(&supply), &firstStage);
    EXPECT_EQ(adapter.firstStageNode(&other), nullptr);
}

TEST(ShippedThermalLookups, LocalLossesAndBalanceCoefficients) {
    CapturedRun run;
    ModelLookups lookups(run);
    lookups.loadReferenceData(PELTA_PROGRAM_DIR);
    ASSERT_FALSE(run.isFatalError()) << run.protocolText;
    ThermalLookupsAdapter adapter(lookups);
    // 30_: "К" is 159, 1.15, 1.2; "П" reads as "К".
    EXPECT_EQ(adapter.lookupByCodeAndThreshold(U'К', 100), 1.2);
    EXPECT_EQ(adapter.lookupByCodeAndThreshold(U'П', 159), 1.15);
    testing::expectShippedBalanceCoefs(adapter.dhwBalanceCoefs());
    // No scheme loaded: nothing of it.
    EXPECT_EQ(adapter.heatSystem(), nullptr);
    EXPECT_EQ(adapter.sourceCodeAt("anything"), "");
}

} // namespace
} // namespace pelta::engine::lookups
