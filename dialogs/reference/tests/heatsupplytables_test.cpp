#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dialogs/reference/heatsupplytables.h"
#include "dialogs/reference/referencedata.h"
#include "dialogs/reference/tests/referencefixture.h"

namespace pelta::dialogs {
namespace {

class SystemTemperatures : public ::testing::Test {
protected:
    void SetUp() override {
        resetHeatSupplyTables();
        testing::makeDatabase(
            folder.file("scheme.mdb"),
            {"CREATE TABLE [Система теплоснабжения] (nomer_sys LONG, t_or DOUBLE, t_vnew DOUBLE)",
             "INSERT INTO [Система теплоснабжения] VALUES (1, -25, 8)",
             "CREATE TABLE [Источник тепла] (kod_ist TEXT(5), t1_leto DOUBLE, t2_leto DOUBLE)",
             "INSERT INTO [Источник тепла] VALUES ('И1', 75, 40)",
             "CREATE TABLE [TN_График нормативных температур] (kod_ist TEXT(5), kod_tg LONG)",
             "INSERT INTO [TN_График нормативных температур] VALUES ('И1', 1)",
             "INSERT INTO [TN_График нормативных температур] VALUES ('И2', 2)",
             "CREATE TABLE [TG_Развернутый температурный график] (kod_tg LONG, tn DOUBLE, t1 DOUBLE, t2 "
             "DOUBLE, "
             "t3 DOUBLE)",
             "INSERT INTO [TG_Развернутый температурный график] VALUES (1, -11, 105.0, 60.0, 80.0)",
             "INSERT INTO [TG_Развернутый температурный график] VALUES (1, -10, 103.0, 59.0, 79.0)",
             "INSERT INTO [TG_Развернутый температурный график] VALUES (1, 8, 70.0, 45.0, 55.0)",
             "INSERT INTO [TG_Развернутый температурный график] VALUES (1, 9, 60.0, 40.0, 50.0)",
             "INSERT INTO [TG_Развернутый температурный график] VALUES (1, -13, 110.0, 62.0, 84.0)",
             // The same (kod_tg, tn) twice: the later row wins.
             "INSERT INTO [TG_Развернутый температурный график] VALUES (1, 8, 71.0, 46.0, 56.0)"});
        setLibraryPaths("Источник тепла", folder.base(), folder.file("scheme.mdb"));
        loadSystemTemperatures();
    }
    struct Result {
        int ok;
        double supply = -1, ret = -1, mixed = -1;
    };
    Result at(const char* source, double t, bool fixed = false) {
        Result r{0};
        r.ok = evaluateSystemTemperatures(source, t, r.supply, r.ret, r.mixed, fixed);
        return r;
    }

    testing::Folder folder;
};

TEST_F(SystemTemperatures, InterpolatedBetweenWholeDegreesUpToTheHeatingLimit) {
    // k = -10.4 - (-11) = 0.6: 105 + 0.6 (103 - 105) = 103.8, 60 - 0.6 = 59.4, 80 - 0.6 = 79.4.
    Result r = at("И1", -10.4);
    ASSERT_EQ(r.ok, 1);
    EXPECT_NEAR(r.supply, 103.8, 1e-12);
    EXPECT_NEAR(r.ret, 59.4, 1e-12);
    EXPECT_NEAR(r.mixed, 79.4, 1e-12);
    // At the limit the graph (its later row for 8), above it the summer values.
    r = at("И1", 8.0);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.supply, 71.0);
    EXPECT_EQ(r.ret, 46.0);
    r = at("И1", 8.5);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.supply, 75.0);
    EXPECT_EQ(r.ret, 40.0);
    EXPECT_EQ(r.mixed, 40.0);
    // A source without a row above the limit: 70 each; the fixed flag: 70 each.
    r = at("И9", 12.0);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.supply, 70.0);
    r = at("И1", -10.4, true);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.mixed, 70.0);
}

TEST_F(SystemTemperatures, MissingGraphRowsAndNonFiniteTemperaturesGiveZero) {
    // -12.5: the row of -13 is there, the row of -12 is not.
    Result r = at("И1", -12.5);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.supply, -1);
    EXPECT_EQ(at("И2", -10.0).ok, 0); // its graph has no rows
    EXPECT_EQ(at("И9", -10.0).ok, 0); // no norm graph
    EXPECT_EQ(at("И1", std::numeric_limits<double>::quiet_NaN()).ok, 0);
    EXPECT_EQ(at("И1", -std::numeric_limits<double>::infinity()).ok, 0);
}

TEST_F(SystemTemperatures, WithoutARowAtFloorTheFirstRowAboveItStandsBelow) {
    // -11.5: no row for -12; the first row not below -12 is -11, which is also the row of ceil(t).
    Result r = at("И1", -11.5);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.supply, 105.0);
    EXPECT_EQ(r.ret, 60.0);
    EXPECT_EQ(r.mixed, 80.0);
}

TEST_F(SystemTemperatures, WithoutADesignTemperatureTheLimitIsEight) {
    testing::execute(folder.file("scheme.mdb"), "UPDATE [Система теплоснабжения] SET t_or = 0, t_vnew = 20");
    loadKtiSystemData();
    EXPECT_EQ(systemRecord().t_vnew, 20.0);
    Result r = at("И1", 9.0);
    EXPECT_EQ(r.supply, 75.0); // summer, though 9 < 20
    r = at("И1", 8.0);
    EXPECT_EQ(r.supply, 71.0);
}

class HeatLossNorms : public ::testing::Test {
protected:
    void SetUp() override {
        resetHeatSupplyTables();
        std::string norms =
            "CREATE TABLE [39_Нормы тепловых потерь] (d DOUBLE, dy DOUBLE, [date] LONG, proklad "
            "TEXT(50), tg DOUBLE, tn LONG, t2 DOUBLE, t1_1 DOUBLE, t1_2 DOUBLE, t1_3 DOUBLE, "
            "t1_4 DOUBLE";
        for (const char* suffix : {"", ">5000"})
            for (int k = 1; k <= 4; ++k)
                norms += ", [qp_" + std::to_string(k) + suffix + "] DOUBLE, [qo_" + std::to_string(k) +
                         suffix + "] DOUBLE";
        testing::makeDatabase(folder.file("Справочная.mdb"),
                              {"CREATE TABLE [30_Коэффициенты местных тепловых потерь] (pr TEXT(50), diametr "
                               "DOUBLE, beta_mag DOUBLE, beta_rasp DOUBLE)",
                               norms + ")"});
        setLibraryPaths("Участок теплопровода", folder.base(), folder.file("scheme.mdb"));
    }
    void coefficient(const char* pr, double diametr, double mag, double rasp) {
        testing::execute(folder.file("Справочная.mdb"),
                         "INSERT INTO [30_Коэффициенты местных тепловых потерь] VALUES (?, ?, ?, ?)",
                         {dao::Variant(pr), dao::Variant(diametr), dao::Variant(mag), dao::Variant(rasp)});
    }
    // A norm row: keys, t2, ground and air, four points and qp/qo pairs (the
    // >5000 set is the same values times 2).
    void norm(double d, double dy, int set, const char* proklad, double t2, double tg, int tn,
              std::array<double, 4> t1, std::array<double, 8> q) {
        dao::Params p{dao::Variant(d),       dao::Variant(dy), dao::Variant(std::int32_t{set}),
                      dao::Variant(proklad), dao::Variant(tg), dao::Variant(std::int32_t{tn}),
                      dao::Variant(t2)};
        for (double v : t1)
            p.emplace_back(v);
        for (double v : q)
            p.emplace_back(v);
        for (double v : q)
            p.emplace_back(2 * v);
        std::string marks = "?";
        for (std::size_t i = 1; i < p.size(); ++i)
            marks += ", ?";
        testing::execute(folder.file("Справочная.mdb"),
                         "INSERT INTO [39_Нормы тепловых потерь] VALUES (" + marks + ")", p);
    }
    NormHeatLossRequest request(int set, const char* laying, double diameter, const char* pipe, double supply,
                                double ret) {
        NormHeatLossRequest r;
        r.normSet = set;
        r.laying = laying;
        r.diameter1 = diameter;
        r.diameter2 = set == 1 ? diameter : -1;
        r.pipe = pipe;
        r.supply = supply;
        r.ret = ret;
        return r;
    }

    testing::Folder folder;
};

TEST_F(HeatLossNorms, LocalCoefficientsByRowPositionWithPipeReadAsChannel) {
    coefficient("Бесканальная", 150, 1.2, 1.15);
    coefficient("Канальная", 200, 1.25, 1.2);
    loadInsulationTables();
    EXPECT_EQ(lookupByLetter("П", 250), 1.25); // the second row, from its diameter on
    EXPECT_EQ(lookupByLetter("К", 200), 1.25);
    EXPECT_EQ(lookupByLetter("К", 199), 1.2);
    EXPECT_EQ(lookupByLetter("Б", 100), 1.15);
    EXPECT_EQ(lookupByLetter("Н", 100), 0.0); // a table of two rows has no third letter
    coefficient("Надземная", 100, 1.3, 1.25);
    coefficient("Лишняя", 100, 9, 9);
    coefficient("Лишняя", 100, 9, 9);
    loadInsulationTables();
    EXPECT_EQ(lookupByLetter("Н", 100), 1.3);
    EXPECT_EQ(lookupByLetter("Л", 100), 0.0); // rows after the third are not read
}

TEST_F(HeatLossNorms, AboveGroundRowsInterpolateByDiameterInsideAndOutsideTheTable) {
    // Two points (t1_2 = t1_3): at 75 halfway, A gives (20 + 40) / 2 = 30, B (30 + 60) / 2 = 45.
    norm(100, 0, 2, "Надземная", 0, 0, 0, {50, 100, 100, 100}, {20, 0, 40, 0, 0, 0, 0, 0});
    norm(0, 200, 2, "Надземная", 0, 0, 0, {50, 100, 100, 100}, {30, 0, 60, 0, 0, 0, 0, 0});
    loadInsulationTables();
    struct Case {
        double diameter;
        double loss;
    };
    // J = (d - 100) / 100: 150 → 37.5; 250 → 1.5·45 − 0.5·30 = 52.5; 50 → −0.5·45 + 1.5·30 = 22.5.
    for (const Case c : {Case{150, 37.5}, Case{250, 52.5}, Case{50, 22.5}, Case{100, 30}, Case{200, 45}})
        EXPECT_NEAR(lookupNormHeatLoss(request(2, "Н", c.diameter, "П", 75, 40)), c.loss, 1e-12)
            << c.diameter;
    // The return pipe above ground is taken at the return temperature: 50 is the first point.
    EXPECT_NEAR(lookupNormHeatLoss(request(2, "Н", 100, "О", 75, 50)), 20, 1e-12);
    // More than 5000 hours: the second set of losses (twice these).
    NormHeatLossRequest over = request(2, "Н", 150, "П", 75, 40);
    over.over5000Hours = true;
    EXPECT_NEAR(lookupNormHeatLoss(over), 75, 1e-12);
    // Missing set, letter or table.
    EXPECT_EQ(lookupNormHeatLoss(request(3, "Н", 150, "П", 75, 40)), 0.0);
    EXPECT_EQ(lookupNormHeatLoss(request(2, "К", 150, "П", 75, 40)), 0.0);
}

TEST_F(HeatLossNorms, PointCountsAndZeroDifferencesTakeTheLowerValue) {
    // t1_2 = t1_3: two points only. At 125: v = (125 − 50) / 50 = 1.5, qp = −0.5·20 + 1.5·40 = 50
    // (four points would give the segment 100–150: (90 + 100) / 2 = 95).
    norm(100, 0, 2, "Надземная", 0, 0, 0, {50, 100, 100, 150}, {20, 0, 40, 0, 90, 0, 100, 0});
    // One row of its letter ("В" underground is not "Н"): its own value, whatever the diameter.
    // Equal first points: the lower point's loss.
    norm(80, 0, 4, "Надземная", 0, 0, 0, {80, 80, 90, 100}, {11, 0, 22, 0, 33, 0, 44, 0});
    loadInsulationTables();
    EXPECT_NEAR(lookupNormHeatLoss(request(2, "Н", 100, "П", 125, 0)), 50, 1e-12);
    // Three points (t1_3 = t1_4) are covered by the underground case below.
    EXPECT_NEAR(lookupNormHeatLoss(request(4, "Н", 500, "П", 70, 0)), 11, 1e-12);
    EXPECT_NEAR(lookupNormHeatLoss(request(4, "Н", 10, "П", 85, 0)), 27.5, 1e-12);
}

TEST_F(HeatLossNorms, OneRowAndRowsOfOneKeyGiveTheRowsOwnValue) {
    // One row (set 5): at 75 halfway between 50 and 100, (20 + 40) / 2 = 30, at every diameter.
    norm(100, 0, 5, "Надземная", 0, 0, 0, {50, 100, 150, 200}, {20, 0, 40, 0, 60, 0, 80, 0});
    // Set 6: two rows of one key (max(d, dy) = 100): the later replaces the earlier, 10 + 0.5·10 = 15.
    norm(100, 0, 6, "Надземная", 0, 0, 0, {50, 100, 150, 200}, {90, 0, 90, 0, 90, 0, 90, 0});
    norm(0, 100, 6, "Надземная", 0, 0, 0, {50, 100, 150, 200}, {10, 0, 20, 0, 30, 0, 40, 0});
    loadInsulationTables();
    for (double diameter : {20.0, 100.0, 700.0}) {
        EXPECT_NEAR(lookupNormHeatLoss(request(5, "Н", diameter, "П", 75, 0)), 30, 1e-12) << diameter;
        EXPECT_NEAR(lookupNormHeatLoss(request(6, "Н", diameter, "П", 75, 0)), 15, 1e-12) << diameter;
    }
}

TEST_F(HeatLossNorms, UndergroundCaseWorkedThroughStepByStep) {
    // Norm set 1, channel laying, supply 90, return 50, ground 5; row t2 50, tg 5, points 95, 115, 150, 150.
    // m = (90 + 50) / 2 − 5 = 65; points (t1 + 50) / 2 − 5 = 67.5, 77.5, 95 (three: t1_3 = t1_4).
    // Segment 0: v = (65 − 67.5) / 10 = −0.25; qp = 1.25·40 − 0.25·50 = 37.5; qo = 1.25·20 − 0.25·24 = 19.
    // g = 95 (nearest to 90). Line through (50, 19) and (95, 37.5): at 90, 19 + 18.5·40/45 = 35.4444…; at
    // 50, 19.
    norm(100, 0, 1, "Канальная", 50, 5, 0, {95, 115, 150, 150}, {40, 20, 50, 24, 60, 28, 0, 0});
    loadInsulationTables();
    NormHeatLossRequest supply = request(1, "К", 100, "П", 90, 50);
    supply.ground = 5;
    supply.air = -30; // not used underground
    EXPECT_NEAR(lookupNormHeatLoss(supply), 19 + 18.5 * 40 / 45, 1e-9);
    NormHeatLossRequest ret = supply;
    ret.pipe = "О";
    EXPECT_NEAR(lookupNormHeatLoss(ret), 19, 1e-9);
    // Norm set 1 takes the second diameter.
    supply.diameter1 = -5;
    EXPECT_NEAR(lookupNormHeatLoss(supply), 19 + 18.5 * 40 / 45, 1e-9);
}

TEST_F(HeatLossNorms, APointAThousandDegreesAwayIsNeverTheNearest) {
    // Set 3, channel: t2 50, points 95, 115, 150, 150 (three); points (t1 + 50) / 2 = 72.5, 82.5, 100.
    norm(100, 0, 3, "Канальная", 50, 0, 0, {95, 115, 150, 150}, {40, 20, 50, 24, 60, 28, 0, 0});
    loadInsulationTables();
    // Supply 1149: m = 599.5, last segment, v = (599.5 − 82.5) / 17.5; qp = 50 + 10v, qo = 24 + 4v.
    // 150 lies 999 away: g = 150, the loss qo + (1149 − 50)(qp − qo) / 100.
    double v = (599.5 - 82.5) / 17.5;
    EXPECT_NEAR(lookupNormHeatLoss(request(3, "К", 100, "П", 1149, 50)),
                24 + 4 * v + 1099 * (6 * v + 26) / 100, 1e-9);
    // Supply 1150: every point lies 1000 or more away; none is taken and the line runs
    // through the first point, 95: qo + 1100 (qp − qo) / 45 (not 2380, the line through 150).
    v = (600 - 82.5) / 17.5;
    EXPECT_NEAR(lookupNormHeatLoss(request(3, "К", 100, "П", 1150, 50)),
                24 + 4 * v + 1100 * (6 * v + 26) / 45, 1e-9);
}

TEST_F(HeatLossNorms, ANearestPointAtTheReturnTemperatureGivesEachPipeItsOwnLoss) {
    // t2 = 95 and the point nearest to the supply 90 is 95 itself: no line through two points.
    // m = (90 + 50) / 2 = 70; points (t1 + 95) / 2 = 95, 105, 122.5 (t1_3 = t1_4).
    // v = (70 − 95) / 10 = −2.5: qp = 3.5·40 − 2.5·50 = 15, qo = 3.5·20 − 2.5·24 = 10.
    norm(100, 0, 3, "Канальная", 95, 0, 0, {95, 115, 150, 150}, {40, 20, 50, 24, 60, 28, 0, 0});
    loadInsulationTables();
    EXPECT_NEAR(lookupNormHeatLoss(request(3, "К", 100, "П", 90, 50)), 15, 1e-9);
    EXPECT_NEAR(lookupNormHeatLoss(request(3, "К", 100, "О", 90, 50)), 10, 1e-9);
}

} // namespace
} // namespace pelta::dialogs
