// The consumer flows' view of the model lookups: the rows as loaded, the
// expanded graph as one ascending run of rows that follows a new load, the
// source's node both ways, and the shipped reference data.

#include "engine/calc/consumers/consumerdesignflows.h"
#include "engine/lookups/adapter/consumerflowlookupsadapter.h"
#include "engine/lookups/adapter/tests/schemelookupsfixture.h"

#include <gtest/gtest.h>

namespace pelta::engine::lookups {
namespace {

using ConsumerFlowLookupsAdapterTest = testing::SchemeLookupsFixture;

TEST_F(ConsumerFlowLookupsAdapterTest, HandsOnTheRows) {
    ConsumerFlowLookupsAdapter adapter(lookups);
    EXPECT_EQ(adapter.getHeatSystem()->t_or, -26.0);
    EXPECT_EQ(adapter.findCalcScheme("1")->kod_ist, "И1");
    EXPECT_EQ(adapter.findSpecificFlows("U1")->otoplz, 20.0);
    EXPECT_EQ(adapter.findSpecificFlows("U1")->gvpr, 9.0);
    EXPECT_EQ(adapter.findSpecificFlows("U2"), nullptr);
    EXPECT_EQ(adapter.findVariationCoefs("V1"), nullptr);
    EXPECT_EQ(adapter.findDesignTemps("1")->Tx, 5.0);
    EXPECT_EQ(adapter.findTempGraph("И1")->t1_2r, 75.0);
    EXPECT_EQ(adapter.findTempGraph("И2"), nullptr);
    // Between the rows at the floor and the ceiling of the temperature; none at 4 (no row there).
    const std::optional<GraphTemperatures4> graph = adapter.graphTemperaturesAt4("И1", -25.25);
    ASSERT_TRUE(graph);
    EXPECT_DOUBLE_EQ(graph->t1, 127.75);
    EXPECT_DOUBLE_EQ(graph->tv, 125.75);
    EXPECT_FALSE(adapter.graphTemperaturesAt4("И1", 4.0));
}

TEST_F(ConsumerFlowLookupsAdapterTest, ExpandedGraphAscendsAndFollowsANewLoad) {
    ConsumerFlowLookupsAdapter adapter(lookups);
    std::span<const GraphRowRecord> rows = adapter.expandedGraph("И1");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].tn, -26.0);
    EXPECT_EQ(rows[1].t2, 68.5);
    EXPECT_EQ(rows[3].tn, 8.0);
    EXPECT_TRUE(adapter.expandedGraph("И2").empty());
    // The first row not above 95: the one at 0 (90).
    EXPECT_EQ(breakPointOutdoorTemp(adapter, "И1", 95.0), 0.0);

    graphRow(-10, 100, 55, 70, 98);
    lookups.loadReferenceObjects(scheme.db());
    rows = adapter.expandedGraph("И1");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].tn, -10.0);
    EXPECT_EQ(breakPointOutdoorTemp(adapter, "И1", 95.0), 0.0);
    EXPECT_EQ(breakPointOutdoorTemp(adapter, "И1", 100.0), -10.0);
}

TEST_F(ConsumerFlowLookupsAdapterTest, SourceNodeBothWays) {
    ConsumerFlowLookupsAdapter adapter(lookups);
    EXPECT_EQ(adapter.sourceNodeKey("И1"), sourceKey());
    EXPECT_EQ(adapter.sourceNodeKey("И2"), "");
    EXPECT_EQ(adapter.sourceOfNode(sourceKey()), "И1");
    EXPECT_EQ(adapter.sourceOfNode(formatNodeName("1", "Дом", U'П')), "");
}

TEST(ShippedConsumerFlowLookups, BalanceCoefficients) {
    CapturedRun run;
    ModelLookups lookups(run);
    lookups.loadReferenceData(PELTA_PROGRAM_DIR);
    ASSERT_FALSE(run.isFatalError()) << run.protocolText;
    ConsumerFlowLookupsAdapter adapter(lookups);
    testing::expectShippedBalanceCoefs(adapter.getDhwBalanceCoefs());
    EXPECT_EQ(adapter.getHeatSystem(), nullptr);
    EXPECT_TRUE(adapter.expandedGraph("1").empty());
}

} // namespace
} // namespace pelta::engine::lookups
