// The interpolation rules over hand-made tables; every expected value is
// worked out by hand from the rule (shown beside it).

#include "engine/lookups/interpolation.h"
#include "engine/lookups/tests/normrows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pelta::engine::lookups {
namespace {

struct Reports {
    std::vector<std::string> lines;
    ClampReport report() {
        return [this](std::string_view table, std::string_view what) {
            lines.push_back(std::string(table) + ": " + std::string(what));
        };
    }
};

// --- "18_Физические свойства воды" ---

TEST(WaterCurve, InterpolatesFromTheStartPointAndBetweenRows) {
    const WaterCurve curve{{10.0, 0.9997}, {20.0, 0.9982}, {40.0, 0.9922}};
    struct Case {
        double t;
        double expected;
    };
    const Case cases[] = {
        {5.0, 0.99985},  // (0, 1) .. (10, 0.9997), f = 0.5
        {-10.0, 1.0003}, // below the first key: the same pair, f = -1
        {10.0, 0.9997},  // at a key: the pair (10, 20), f = 0
        {15.0, 0.99895}, // (0.9997 + 0.9982) / 2
        {30.0, 0.9952},  // (0.9982 + 0.9922) / 2
        {40.0, 0.9922},  // the last key itself: its value, no clamp
    };
    for (const Case& c : cases) {
        Reports reports;
        EXPECT_NEAR(interpolateWaterCurve(curve, c.t, reports.report()), c.expected, 1e-12) << c.t;
        EXPECT_TRUE(reports.lines.empty()) << c.t;
    }
}

// The rule walked point by point, as the table reads: the pair around x,
// with (0, 1) before the first point; `clamped` when it takes a row's value
// below a first key of 0 or above the last key.
double walkedWaterCurve(const WaterCurve& curve, double x, bool& clamped) {
    WaterPoint previous{0.0, 1.0};
    clamped = false;
    for (const WaterPoint& point : curve) {
        if (point.t > x) {
            clamped = point.t == previous.t;
            if (clamped)
                return point.value;
            const double f = (x - previous.t) / (point.t - previous.t);
            return (1.0 - f) * previous.value + f * point.value;
        }
        previous = point;
    }
    clamped = x > previous.t;
    return previous.value;
}

TEST(WaterCurve, FindsThePairOfTheWalkOnEvenAndUnevenKeys) {
    const WaterCurve even{{0.0, 0.99984},  {5.0, 0.99997},  {10.0, 0.9997},  {15.0, 0.9991}, {20.0, 0.99821},
                          {25.0, 0.99705}, {30.0, 0.99565}, {35.0, 0.99403}, {40.0, 0.99222}};
    // Keys close together after a wide gap and before another: a guess from even spacing falls
    // beyond the pair or short of it.
    const WaterCurve uneven{{-10.0, 0.9981}, {0.5, 0.9998},   {1.0, 0.99985},  {2.0, 0.9999},
                            {100.0, 0.9584}, {101.0, 0.9577}, {102.0, 0.9569}, {103.0, 0.9562},
                            {104.0, 0.9554}, {105.0, 0.9547}, {107.0, 0.9532}, {108.0, 0.9524},
                            {150.0, 0.917},  {200.0, 0.8647}};
    const double xs[] = {-20.0, 99.0,  100.5, 104.5, 106.0, -10.0, -9.999, -0.0,    0.0,    0.25,
                         0.5,   0.75,  1.0,   1.5,   2.0,   3.0,   4.999,  5.0,     5.001,  12.345,
                         19.99, 20.0,  36.99, 37.0,  37.5,  38.0,  39.999, 40.0,    40.001, 99.123,
                         149.9, 150.0, 151.0, 199.9, 200.0, 250.0, 1e300,  HUGE_VAL};
    int clampedCount = 0;
    for (const WaterCurve* curve : {&even, &uneven}) {
        for (const double x : xs) {
            bool clamped = false;
            const double walked = walkedWaterCurve(*curve, x, clamped);
            Reports reports;
            EXPECT_EQ(interpolateWaterCurve(*curve, x, reports.report()), walked) << x;
            EXPECT_EQ(reports.lines.size(), clamped ? 1u : 0u) << x;
            clampedCount += clamped ? 1 : 0;
        }
    }
    // Below the first key 0 of the even curve 3, above its last 14, above the uneven curve's last 3.
    EXPECT_EQ(clampedCount, 20);
    // NaN is above no key: the last row, unreported, as the walk gives it.
    Reports reports;
    EXPECT_EQ(interpolateWaterCurve(even, std::nan(""), reports.report()), 0.99222);
    EXPECT_TRUE(reports.lines.empty());
}

TEST(WaterCurve, AWalkReadsAsEachReadingAlone) {
    const WaterCurve curve{{0.0, 0.99984}, {5.0, 0.99997}, {10.0, 0.9997},  {20.0, 0.99821},
                           {21.0, 0.998},  {22.0, 0.9978}, {40.0, 0.99222}, {100.0, 0.9584}};
    // Down degree by degree from above the table to below it, then jumps both ways.
    std::vector<double> xs;
    for (double x = 104.3; x > -3.0; x -= 1.0)
        xs.push_back(x);
    for (const double x : {21.0, 99.9, 0.0, 100.0, 5.0, std::nan(""), 22.0, -1.0, 40.0})
        xs.push_back(x);
    Reports walked;
    Reports alone;
    const ClampReport walkReport = walked.report();
    WaterCurveWalk walk(curve, walkReport);
    for (const double x : xs) {
        const double value = walk.at(x);
        const double expected = interpolateWaterCurve(curve, x, alone.report());
        EXPECT_TRUE(value == expected || (std::isnan(value) && std::isnan(expected))) << x;
    }
    EXPECT_EQ(walked.lines, alone.lines);
    EXPECT_FALSE(alone.lines.empty());

    Reports empty;
    const WaterCurve none;
    const ClampReport emptyReport = empty.report();
    WaterCurveWalk nothing(none, emptyReport);
    EXPECT_EQ(nothing.at(20.0), 1.0);
    EXPECT_EQ(empty.lines.size(), 1u);
}

TEST(WaterCurve, ClampsAboveTheLastKeyBelowAFirstKeyOfZeroAndWhenEmpty) {
    const WaterCurve curve{{10.0, 0.9997}, {40.0, 0.9922}};
    Reports above;
    EXPECT_EQ(interpolateWaterCurve(curve, 55.0, above.report()), 0.9922);
    ASSERT_EQ(above.lines.size(), 1u);
    EXPECT_NE(above.lines[0].find("18_Физические свойства воды"), std::string::npos);
    EXPECT_NE(above.lines[0].find("55"), std::string::npos);

    Reports belowZero;
    EXPECT_EQ(interpolateWaterCurve({{0.0, 0.9998}, {10.0, 0.9997}}, -5.0, belowZero.report()), 0.9998);
    EXPECT_EQ(belowZero.lines.size(), 1u);

    Reports empty;
    EXPECT_EQ(interpolateWaterCurve({}, 20.0, empty.report()), 1.0);
    EXPECT_EQ(empty.lines.size(), 1u);
}

// --- one row of "39_Нормы тепловых потерь" ---

using testing::channelRow;

HeatLossNormQuery query(int band, char32_t laying, double t1, double t2, char32_t pipe) {
    HeatLossNormQuery q;
    q.band = band;
    q.laying = laying;
    q.t1 = t1;
    q.t2 = t2;
    q.pipe = pipe;
    return q;
}

TEST(HeatLossNorm, TwoPipeLayingsByColumnsAndTheNearestSupplyColumn) {
    struct Case {
        const char* what;
        HeatLossNormRow row;
        HeatLossNormQuery q;
        double expected;
    };
    HeatLossNormRow three = channelRow();
    three.t1 = {65, 90, 110, 110};
    three.qp = {20, 30, 40, 40};
    HeatLossNormRow two = channelRow();
    two.t1 = {65, 90, 90, 90};
    two.qp = {20, 30, 30, 30};
    HeatLossNormRow band1 = channelRow();
    band1.date = 1;
    band1.tg = 5;
    band1.tn = 5;
    band1.t1 = {65, 90, 110, 110};
    band1.qp = {16.2, 22.9, 28.3, 28.3};
    band1.qo = {12.1, 12.1, 12.1, 12.1};
    HeatLossNormQuery excess = query(1, U'К', 95, 45, U'П');
    excess.groundTemperature = 3;
    HeatLossNormQuery longRun = query(2, U'К', 100, 50, U'П');
    longRun.longOperation = true;

    const Case cases[] = {
        // τ = 75; T = 57.5, 70, 80, 90; interval [70, 80], f = 0.5: qP 35, qO 15.5; T* = 90 (first of
        // 90 and 110 at distance 10); r(100) = 15.5 + 50 · 19.5 / 40
        {"supply inside", channelRow(), query(2, U'К', 100, 50, U'П'), 39.875},
        {"return: r(t2) = qO", channelRow(), query(2, U'К', 100, 50, U'О'), 15.5},
        // τ = 110 above T: last interval [80, 90], f = 3: qP 70, qO 16; T* = 130; 16 + 100 · 54 / 80
        {"above the columns", channelRow(), query(2, U'К', 150, 70, U'П'), 83.5},
        // τ = 50 below T: first interval, f = -0.6: qP 14, qO 15; T* = 65; 15 + 10 · (-1) / 15
        {"below the columns", channelRow(), query(2, U'К', 60, 40, U'П'), 15.0 - 10.0 / 15.0},
        // n = 3 (t1_3 = t1_4): τ = 85, last interval [70, 80], f = 1.5: qP 45, qO 16.5; T* = 110;
        // 16.5 + 70 · 28.5 / 60
        {"three columns", three, query(2, U'К', 120, 50, U'П'), 49.75},
        // n = 2 (t1_2 = t1_3): τ = 75, [57.5, 70], f = 1.4: qP 34, qO 15; T* = 90; 15 + 50 · 19 / 40
        {"two columns", two, query(2, U'К', 100, 50, U'П'), 38.75},
        // code 1: τ = 70 - 3 = 67; T = 52.5, 65, 75 (minus tg 5); [65, 75], f = 0.2: qP 23.98; T* = 90;
        // 12.1 + 45 · 11.88 / 40
        {"excess temperatures", band1, excess, 25.465},
        // ">5000" columns: qP 17.5, qO 8; T* = 90; 8 + 50 · 9.5 / 40
        {"long operation", channelRow(), longRun, 19.875},
    };
    for (const Case& c : cases) {
        Reports reports;
        EXPECT_NEAR(heatLossNormAt(c.row, c.q, reports.report()), c.expected, 1e-9) << c.what;
        EXPECT_TRUE(reports.lines.empty()) << c.what;
    }
}

TEST(HeatLossNorm, AboveGroundReadsTheSupplyOrReturnTemperature) {
    HeatLossNormRow row;
    row.laying = U'Н';
    row.t1 = {50, 100, 150, 150};
    row.qp = {10, 20, 30, 30};
    row.tn = -5;
    Reports reports;
    // τ = t1 = 120: [100, 150], f = 0.4 → 24
    EXPECT_NEAR(heatLossNormAt(row, query(2, U'Н', 120, 75, U'П'), reports.report()), 24.0, 1e-12);
    // return pipe: τ = t2 = 75: [50, 100], f = 0.5 → 15
    EXPECT_NEAR(heatLossNormAt(row, query(2, U'Н', 120, 75, U'О'), reports.report()), 15.0, 1e-12);
    // code 1: τ = 120 - (-10) = 130, T = t1 - tn = 55, 105, 155: [105, 155], f = 0.5 → 25
    HeatLossNormQuery excess = query(1, U'Н', 120, 75, U'П');
    excess.outdoorTemperature = -10;
    EXPECT_NEAR(heatLossNormAt(row, excess, reports.report()), 25.0, 1e-12);
    EXPECT_TRUE(reports.lines.empty());
}

TEST(HeatLossNorm, ClampsEqualColumnTemperaturesAndASupplyColumnAtTheReturnTemperature) {
    HeatLossNormRow equal = channelRow();
    equal.t1 = {90, 90, 110, 130};
    Reports first;
    // τ = 65 falls in [T1, T2] = [70, 70]: the first column, qP 20, qO 15; T* = 90; 15 + 30 · 5 / 40
    const double value = heatLossNormAt(equal, query(2, U'К', 80, 50, U'П'), first.report());
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_NEAR(value, 18.75, 1e-12);
    ASSERT_EQ(first.lines.size(), 1u);
    EXPECT_NE(first.lines[0].find("39_Нормы тепловых потерь"), std::string::npos);

    HeatLossNormRow atReturn = channelRow();
    atReturn.t2 = 65;
    Reports second;
    // T* = 65 = t2: the supply norm itself. τ = 62.5, T = 65, 77.5, ..: f = -0.2: qP 18
    EXPECT_NEAR(heatLossNormAt(atReturn, query(2, U'К', 60, 65, U'П'), second.report()), 18.0, 1e-12);
    EXPECT_EQ(second.lines.size(), 1u);
}

// --- the diameter bracket ---

HeatLossNormRow flatRow(double diameter, double norm) {
    HeatLossNormRow row;
    row.laying = U'Н';
    row.d = row.dy = diameter;
    row.t1 = {50, 100, 150, 150};
    row.qp = {norm, norm, norm, norm};
    return row;
}

TEST(HeatLossRows, BracketsTheDiameterAndExtrapolatesBeyondTheEnds) {
    const std::map<double, HeatLossNormRow> rows{
        {50, flatRow(50, 10)}, {100, flatRow(100, 20)}, {200, flatRow(200, 40)}};
    struct Case {
        double d;
        double expected;
    };
    const Case cases[] = {
        {75, 15},  {50, 10},  {100, 20},
        {150, 30}, {200, 40}, {40, 8}, // before the first key: [50, 100], f = -0.2
        {300, 60},                     // beyond the last key: [100, 200], f = 2
    };
    for (const Case& c : cases) {
        HeatLossNormQuery q = query(2, U'Н', 100, 50, U'П');
        q.nominalDiameter = c.d;
        q.outerDiameter = 1000; // not read unless the code is 1
        Reports reports;
        EXPECT_NEAR(interpolateHeatLossRows(rows, q, reports.report()), c.expected, 1e-12) << c.d;
        EXPECT_TRUE(reports.lines.empty());
    }
    HeatLossNormQuery band1 = query(1, U'Н', 100, 50, U'П');
    band1.nominalDiameter = 1000;
    band1.outerDiameter = 75;
    Reports reports;
    EXPECT_NEAR(interpolateHeatLossRows(rows, band1, reports.report()), 15.0, 1e-12);
}

TEST(HeatLossRows, OneRowGivesItsNormWithAReportAndNoRowsGiveZero) {
    HeatLossNormQuery q = query(2, U'Н', 100, 50, U'П');
    q.nominalDiameter = 80;
    Reports reports;
    EXPECT_EQ(interpolateHeatLossRows({{100, flatRow(100, 20)}}, q, reports.report()), 20.0);
    ASSERT_EQ(reports.lines.size(), 1u);
    EXPECT_NE(reports.lines[0].find("80"), std::string::npos);
    EXPECT_EQ(interpolateHeatLossRows({}, q, reports.report()), 0.0);
}

// The quiet reading of both pipes is the reported one wherever it answers,
// and leaves every reading that reports something to the reported one.
TEST(HeatLossRows, QuietPairReadingMatchesTheReportedOneAndDeclinesEveryClamp) {
    HeatLossNormRow small = channelRow();
    HeatLossNormRow large = channelRow();
    large.d = large.dy = 200;
    large.qp = {30, 45, 60, 75};
    large.qo = {20, 21, 22, 24};
    HeatLossNormRow equalColumns = large;
    equalColumns.t1 = {90, 90, 110, 130};
    HeatLossNormRow columnAtReturn = large;
    columnAtReturn.t2 = 65;
    enum class Quiet { Always, Sometimes, Never };
    struct Case {
        const char* what;
        std::map<double, HeatLossNormRow> rows;
        int band;
        char32_t laying;
        Quiet quiet; // over the grid below
    };
    const Case cases[] = {
        {"two channel rows", {{100, small}, {200, large}}, 2, U'К', Quiet::Always},
        {"excess temperatures", {{100, small}, {200, large}}, 1, U'К', Quiet::Always},
        {"equal column temperatures", {{100, small}, {200, equalColumns}}, 2, U'К', Quiet::Sometimes},
        {"a column at the return temperature",
         {{100, small}, {200, columnAtReturn}},
         2,
         U'К',
         Quiet::Sometimes},
        {"one row", {{100, small}}, 2, U'К', Quiet::Never},
        {"above ground", {{100, small}, {200, large}}, 2, U'Н', Quiet::Never},
    };
    for (const Case& c : cases) {
        HeatLossNormQuery q = query(c.band, c.laying, 0, 0, U'П');
        q.nominalDiameter = 150;
        q.outerDiameter = 150;
        q.groundTemperature = 4.5;
        const HeatLossNormBracket bracket(c.rows, q);
        int quiet = 0, declined = 0;
        for (double t1 = 160.0; t1 > -20.0; t1 -= 3.7) {
            for (const double t2 : {70.0, 65.0, 50.0, 42.1, 5.0}) {
                q.t1 = t1;
                q.t2 = t2;
                Reports reports;
                const SupplyReturnNorms reported = bracket.supplyAndReturnAt(q, reports.report());
                SupplyReturnNorms norms{-1.0, -1.0};
                if (bracket.quietSupplyAndReturnAt(t1, t2, q.groundTemperature, norms)) {
                    ++quiet;
                    EXPECT_TRUE(reports.lines.empty()) << c.what << " " << t1 << " " << t2;
                    EXPECT_EQ(norms.supply, reported.supply) << c.what << " " << t1 << " " << t2;
                    EXPECT_EQ(norms.returnPipe, reported.returnPipe) << c.what << " " << t1 << " " << t2;
                } else {
                    ++declined;
                    EXPECT_EQ(norms.supply, -1.0) << c.what;
                    // Where the quiet reading can answer, it declines only a reading that reports.
                    if (c.quiet != Quiet::Never) {
                        EXPECT_FALSE(reports.lines.empty()) << c.what << " " << t1 << " " << t2;
                    }
                }
            }
        }
        EXPECT_EQ(quiet > 0, c.quiet != Quiet::Never) << c.what;
        EXPECT_EQ(declined > 0, c.quiet != Quiet::Always) << c.what;
    }
}

// --- "44_Темп падения температуры внутри зданий" ---

TEST(CoolingCurve, LinearOverTheTenHourKeysAndExtendedBeyondThem) {
    const std::array<double, 4> curve{18, 8.5, 1.1, -4.7};
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {{0, 18},    {5, 13.25}, {10, 8.5},
                          {25, -1.8}, {30, -4.7}, {40, -10.5}, // [20, 30], f = 2
                          {-10, 27.5}};                        // [0, 10], f = -1
    for (const Case& c : cases)
        EXPECT_NEAR(coolingCurveAt(curve, c.x), c.expected, 1e-12) << c.x;
}

TEST(CoolingTable, LinearBetweenTheCurvesAndZeroOutside) {
    const std::map<double, std::array<double, 4>> curves{
        {20, {18, 1.1, -9.2, -15.4}}, {40, {18, 8.5, 1.1, -4.7}}, {60, {18, 11.4, 5.8, 1.1}}};
    struct Case {
        double k;
        double x;
        double expected;
    };
    const Case cases[] = {
        {30, 10, 4.8},                       // (1.1 + 8.5) / 2
        {20, 20, -9.2},                      // the first key
        {60, 30, 1.1},                       // the last key
        {50, 5, (0.5 * 13.25 + 0.5 * 14.7)}, // curves at x = 5: 13.25 and 14.7
        {10, 10, -2.6},                      // below the first key: f = -0.5, 1.5 · 1.1 - 0.5 · 8.5
        {61, 10, 0.0},                       // above the last key
    };
    for (const Case& c : cases)
        EXPECT_NEAR(interpolateCoolingTable(curves, c.k, c.x), c.expected, 1e-12) << c.k << " " << c.x;
    EXPECT_EQ(interpolateCoolingTable({{20, {18, 1.1, -9.2, -15.4}}}, 20, 10), 0.0);
}

} // namespace
} // namespace pelta::engine::lookups
