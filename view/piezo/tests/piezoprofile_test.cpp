#include <gtest/gtest.h>

#include "model/schememodel.h"
#include "view/piezo/piezoprofile.h"
#include "view/piezo/tests/piezoscheme.h"

namespace pelta::piezo {
namespace {

using model::makeNodeKey;

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::fillPiezoScheme(fixture);
        model.schemeDb = &fixture.cursor();
        model.LoadNetwork(nullptr);
        ASSERT_NE(model.graph, nullptr);
    }
    PiezoProfile build(const std::vector<model::NodeKey>& path) {
        return buildProfile(*model.graph, &fixture.db(), path);
    }
    model::testing::SchemeFixture fixture;
    model::CSchemeModel model;
};

TEST_F(ProfileTest, PointsDistancesAndSectionRecords) {
    const PiezoProfile p = build(testing::piezoPath());
    // Х has no link to П1: skipped, and Y is paired with Х.
    ASSERT_EQ(p.points.size(), 8u);
    const char* names[] = {"ИСТ", "У1", "У2", "У3", "ТК", "У4", "П1", "Y"};
    // Sums of the hand-set lengths; the return pipe takes the supply length
    // where it has no section (У2-У3); volumes are length / 10.
    const double distance[] = {0, 100, 300, 450, 500, 620, 700, 740};
    const double volume[] = {0, 10, 30, 45, 50, 62, 70, 74};
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(p.points[i].key.uzel, names[i]);
        EXPECT_DOUBLE_EQ(p.points[i].distance, distance[i]);
        EXPECT_DOUBLE_EQ(p.points[i].returnDistance, distance[i]);
        EXPECT_DOUBLE_EQ(p.points[i].returnVolume, volume[i]);
    }
    EXPECT_DOUBLE_EQ(p.totalLength, 740.0);
    EXPECT_EQ(p.sectionCount(), 7u);
    ASSERT_EQ(p.supply.size(), 8u);

    struct Case {
        std::size_t section;
        double supplyDiameter, returnDiameter, supplyFlow, returnFlow, length;
        double supplyTotal, returnTotal;
    };
    const Case cases[] = {
        {0, 500, 500, 120, 120, 100, 3, -3}, // common section: both blocks
        {2, 300, 300, 60, 60, 150, 3, -3},   // supply only: the return record copies the supply block
        {3, 300, 250, 60, 55, 50, 3, -3},    // pipes apart through the twins of ТК
        {5, 200, 200, 0, 0, 80, 3, -3},      // no flow
        {6, 100, 100, 5, 5, 40, 3, -3},      // П1 - Y taken from Х - Y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const ProfileSection& s = p.supply[c.section];
        const ProfileSection& r = p.returns[c.section];
        EXPECT_EQ(s.elementIndex, 0);
        EXPECT_DOUBLE_EQ(s.diameter, c.supplyDiameter);
        EXPECT_DOUBLE_EQ(r.diameter, c.returnDiameter);
        EXPECT_DOUBLE_EQ(s.flow, c.supplyFlow);
        EXPECT_DOUBLE_EQ(r.flow, c.returnFlow);
        EXPECT_DOUBLE_EQ(s.length, c.length);
        EXPECT_DOUBLE_EQ(s.velocity, c.supplyFlow / 100.0);
        EXPECT_DOUBLE_EQ(s.specificLoss, c.supplyFlow / 20.0);
        EXPECT_DOUBLE_EQ(s.totalLoss, c.supplyTotal);
        EXPECT_DOUBLE_EQ(r.totalLoss, c.returnTotal);
    }
}

TEST_F(ProfileTest, MarksHeightsAndHeads) {
    const PiezoProfile p = build(testing::piezoPath());
    ASSERT_EQ(p.points.size(), 8u);
    struct Case {
        const char* name;
        double pipe, ground, height;
        double supplyHead, returnHead; // pih of the node's own rows
    };
    const double missing = kMissingHead;
    const Case cases[] = {
        {"ИСТ", 100, 101, 0, 60, 20}, // source: ground geod_z, pipe geodz
        {"У1", 100, 103, 15, 58, 21}, // "Узел": ground from h; height of the linked real consumer П2
        {"У2", 98, 98, 9, 55, 23},    // ground 0 takes the pipe mark; generalised consumer О1
        {"У3", 97, 99, 20, 52, missing},
        {"ТК", 95.5, 97.5, 0, 50, 25}, // the return twin's row replaces the supply row's marks
        {"У4", 95, 96, 12, 48, 26},    // the larger of П3 (6) and П1 (12)
        {"П1", 94, 94.5, 12, 45, 28},  // stands on its building's ground
        {"Y", 92, 93, 0, 44, 29},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        const Case& c = cases[i];
        const ProfilePoint& point = p.points[i];
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(point.pipeMark, c.pipe);
        EXPECT_DOUBLE_EQ(point.groundMark, c.ground);
        EXPECT_DOUBLE_EQ(point.buildingHeight, c.height);
        // A head known only from the node's own row arrives and leaves.
        EXPECT_EQ(point.supplyHeadIn, c.supplyHead);
        EXPECT_EQ(point.supplyHeadOut, c.supplyHead);
        EXPECT_EQ(point.returnHeadIn, c.returnHead);
        EXPECT_EQ(point.returnHeadOut, c.returnHead);
    }
    // Heads stand on the pipeline: ИСТ 100 + 60 = 160 → 170; lowest mark Y 92 → 90.
    EXPECT_DOUBLE_EQ(p.rangeMax, 170.0);
    EXPECT_DOUBLE_EQ(p.rangeMin, 90.0);
    // П1: its building's ground 94.5 + its height 12.
    EXPECT_DOUBLE_EQ(p.highestTop, 106.5);
}

TEST_F(ProfileTest, OnePointPathAndRebuildsAreAlike) {
    const PiezoProfile one = build({makeNodeKey("1", "У1", model::kCommonPipe)});
    ASSERT_EQ(one.points.size(), 1u);
    EXPECT_EQ(one.sectionCount(), 0u);
    EXPECT_DOUBLE_EQ(one.totalLength, 0.0);
    const PiezoProfile again = build({makeNodeKey("1", "У1", model::kCommonPipe)});
    EXPECT_EQ(again.points.size(), 1u);
    EXPECT_DOUBLE_EQ(again.rangeMax, one.rangeMax);

    const PiezoProfile empty = build({});
    EXPECT_TRUE(empty.points.empty());
    EXPECT_DOUBLE_EQ(empty.rangeMin, 1000000.0);
    EXPECT_DOUBLE_EQ(empty.rangeMax, 0.0);
}

TEST_F(ProfileTest, MissingTablesAndRowsLeaveMarksZeroAndHeadsMissing) {
    fixture.exec("DROP TABLE [US_OUT]");
    fixture.exec("DELETE FROM [Узел] WHERE [uzel] = 'У4'");
    const PiezoProfile p = build(testing::piezoPath());
    ASSERT_EQ(p.points.size(), 8u);
    // US_OUT gone: nothing is read, the heads keep their starting 0.
    EXPECT_EQ(p.points[0].supplyHeadIn, 0.0);
    // У4's row gone: marks 0.
    EXPECT_EQ(p.points[5].pipeMark, 0.0);
    EXPECT_EQ(p.points[5].groundMark, 0.0);

    // A saved table that does not open changes nothing.
    PiezoProfile copy = p;
    readNodeData(copy, *model.graph, &fixture.db(), "US_OUT_нет", 2);
    EXPECT_EQ(copy.points[0].secondSupplyHeadIn, 0.0);
}

TEST_F(ProfileTest, SecondRegimeFromASavedTable) {
    fixture.exec(
        "CREATE TABLE [US_OUT_Зима] ([nomer] INTEGER PRIMARY KEY, [kod] TEXT, [uzel] TEXT, [pr] TEXT, "
        "[pih] DOUBLE)");
    fixture.exec("INSERT INTO [US_OUT_Зима] SELECT [nomer], [kod], [uzel], [pr], [pih] + 7 FROM [US_OUT]");
    PiezoProfile p = build(testing::piezoPath());
    readNodeData(p, *model.graph, &fixture.db(), "US_OUT_Зима", 2);
    EXPECT_DOUBLE_EQ(p.points[0].secondSupplyHeadIn, 67.0);
    EXPECT_DOUBLE_EQ(p.points[0].secondReturnHeadIn, 27.0);
    EXPECT_DOUBLE_EQ(p.points[0].supplyHeadIn, 60.0); // the first regime stays
}

TEST(ProfileRange, WidenedToWholeTens) {
    struct Case {
        double highest, lowest, maximum, minimum;
    };
    for (const Case& c : {Case{157.4, 93.2, 160.0, 90.0}, Case{150.0, 90.0, 160.0, 90.0}}) {
        double minimum = c.lowest, maximum = c.highest;
        widenRange(minimum, maximum);
        EXPECT_DOUBLE_EQ(maximum, c.maximum) << c.highest;
        EXPECT_DOUBLE_EQ(minimum, c.minimum) << c.lowest;
    }
}

TEST(ProfileValue, EightCurvesWithAndWithoutMissingHeads) {
    PiezoProfile p;
    ProfilePoint known;
    known.pipeMark = 100;
    known.groundMark = 102;
    known.supplyHeadIn = 50;
    known.supplyHeadOut = 48;
    known.returnHeadIn = 20;
    known.returnHeadOut = 21;
    known.measuredSupply = 45;
    known.measuredReturn = 22;
    known.savedSupplyHead = 49;
    known.savedReturnHead = 19;
    ProfilePoint missing = known;
    missing.supplyHeadIn = missing.supplyHeadOut = kMissingHead;
    missing.returnHeadIn = missing.returnHeadOut = kMissingHead;
    missing.measuredSupply = missing.measuredReturn = 0;
    missing.savedSupplyHead = missing.savedReturnHead = 0;
    p.points = {known, missing};

    struct Case {
        int curve;
        double arriving, leaving, missingArriving, missingLeaving;
    };
    const Case cases[] = {
        {SupplyHead, 150, 148, 100 + kMissingHead, kMissingHead},
        {ReturnHead, 120, 121, 100 + kMissingHead, kMissingHead},
        {Pipeline, 100, 100, 100, 100},
        {Ground, 102, 102, 102, 102},
        {MeasuredSupply, 145, 145, 0, 0},
        {MeasuredReturn, 122, 122, 0, 0},
        {SavedSupply, 149, 149, 0, 0},
        {SavedReturn, 119, 119, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        EXPECT_EQ(profileValue(p, 0, c.curve, true), c.arriving);
        EXPECT_EQ(profileValue(p, 0, c.curve, false), c.leaving);
        EXPECT_EQ(profileValue(p, 1, c.curve, true), c.missingArriving);
        EXPECT_EQ(profileValue(p, 1, c.curve, false), c.missingLeaving);
    }
}

TEST_F(ProfileTest, DirectionBetweenTwoNodes) {
    ASSERT_TRUE(selectDirection(*model.graph, makeNodeKey("1", "ИСТ", model::kCommonPipe),
                                makeNodeKey("1", "П1", model::kCommonPipe)));
    std::vector<model::NodeKey> path;
    for (const model::ElementRecord& r : model.graph->pathRecords)
        path.push_back(r.key);
    ASSERT_GE(path.size(), 6u);
    EXPECT_EQ(path.front().uzel, "ИСТ");
    EXPECT_EQ(path.back().uzel, "П1");
    const PiezoProfile p = build(path);
    EXPECT_DOUBLE_EQ(p.totalLength, 700.0);
    // No path joins П1 and Х.
    EXPECT_FALSE(selectDirection(*model.graph, makeNodeKey("1", "П1", model::kCommonPipe),
                                 makeNodeKey("1", "Х", model::kCommonPipe)));
    EXPECT_TRUE(model.graph->pathRecords.empty());
}

} // namespace
} // namespace pelta::piezo
