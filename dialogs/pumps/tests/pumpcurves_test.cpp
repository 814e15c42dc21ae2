// The fits, the similarity recalculation and the trimming, checked against
// values worked out apart from the code: exact parabolas, a least-squares
// solution by QR decomposition, and the affinity and trimming laws by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dialogs/pumps/pumpcurves.h"

namespace pelta::dialogs::pumps {
namespace {

// Evaluates a0 + a1 x + a2 x^2 at all ten cells, so a cell with x = 0 gets a0 and not an empty
// value.
PointValues parabola(const PointValues& x, double a0, double a1, double a2) {
    PointValues y{};
    for (int i = 0; i < kPointCount; ++i)
        y[i] = a0 + a1 * x[i] + a2 * x[i] * x[i];
    return y;
}

// The flows are distinct and unevenly spaced; at least three different ones are needed for a
// quadratic fit to have a single solution.
const PointValues kFlows = {100, 175, 250, 300, 350, 400, 450, 500, 575, 650};

// Least squares by Householder QR of the 10 x 3 system, in long double.
std::array<long double, 3> leastSquaresQr(const PointValues& x, const PointValues& y) {
    // Row i holds 1, x and x^2, so the solution comes out in the order a0, a1, a2. QR works on
    // this matrix directly and never forms the normal equations, whose condition number is the
    // square of the matrix's own.
    long double a[kPointCount][3];
    long double b[kPointCount];
    for (int i = 0; i < kPointCount; ++i) {
        a[i][0] = 1;
        a[i][1] = x[i];
        a[i][2] = static_cast<long double>(x[i]) * x[i];
        b[i] = y[i];
    }
    // Pass k reflects rows k to 9 so that column k becomes zero below its diagonal. Rows above k
    // are finished and stay untouched.
    for (int k = 0; k < 3; ++k) {
        long double norm = 0;
        for (int i = k; i < kPointCount; ++i)
            norm += a[i][k] * a[i][k];
        norm = std::sqrt(norm);
        // alpha takes the sign opposite to the diagonal element, so v[k] -= alpha adds magnitudes
        // and loses no digits. In the first pass the column is ten ones: the norm is 3.162, alpha
        // is -3.162 and v[0] becomes 4.162.
        const long double alpha = a[k][k] > 0 ? -norm : norm;
        long double v[kPointCount] = {};
        for (int i = k; i < kPointCount; ++i)
            v[i] = a[i][k];
        v[k] -= alpha;
        long double vv = 0;
        for (int i = k; i < kPointCount; ++i)
            vv += v[i] * v[i];
        for (int j = k; j < 3; ++j) {
            // Applies a - 2 v (v·a) / (v·v) to one column. The dot product must be complete before
            // the column is changed, because it needs the old values.
            long double dot = 0;
            for (int i = k; i < kPointCount; ++i)
                dot += v[i] * a[i][j];
            for (int i = k; i < kPointCount; ++i)
                a[i][j] -= 2 * dot / vv * v[i];
        }
        // The right side gets the same reflection as the matrix, which keeps the least-squares
        // solution unchanged.
        long double dot = 0;
        for (int i = k; i < kPointCount; ++i)
            dot += v[i] * b[i];
        for (int i = k; i < kPointCount; ++i)
            b[i] -= 2 * dot / vv * v[i];
    }
    std::array<long double, 3> c{};
    // Back substitution from the last unknown: c[2] needs only its own row, c[1] uses c[2], and
    // c[0] uses both. With fewer than three different flows a diagonal element would vanish and
    // the division would fail.
    for (int k = 2; k >= 0; --k) {
        long double sum = b[k];
        for (int j = k + 1; j < 3; ++j)
            sum -= a[k][j] * c[j];
        c[k] = sum / a[k][k];
    }
    return c;
}

TEST(FitQuadratic, TenPointsOnAParabolaGiveItsCoefficientsAndNoDeviation) {
    const PointValues y = parabola(kFlows, 87.5, 0.0125, -7e-5);
    QuadraticFit fit;
    ASSERT_TRUE(FitQuadratic(y, kFlows, fit));
    // The tolerances shrink with the power of the flow they belong to: at 650 t/h an error of
    // 1e-13 in a2 shifts the head by about 4e-8, comparable with the 1e-8 allowed for a0.
    EXPECT_NEAR(fit.a0, 87.5, 1e-8);
    EXPECT_NEAR(fit.a1, 0.0125, 1e-10);
    EXPECT_NEAR(fit.a2, -7e-5, 1e-13);
    EXPECT_NEAR(fit.deviation, 0, 1e-8);
}

TEST(FitQuadratic, NoisyPointsGiveTheLeastSquaresSolution) {
    const PointValues y = {86.8, 85.9, 82.6, 81.7, 78.4, 76.8, 72.9, 70.4, 64.0, 58.3};
    QuadraticFit fit;
    ASSERT_TRUE(FitQuadratic(y, kFlows, fit));
    const auto c = leastSquaresQr(kFlows, y);
    EXPECT_NEAR(fit.a0, static_cast<double>(c[0]), 1e-7);
    EXPECT_NEAR(fit.a1, static_cast<double>(c[1]), 1e-9);
    EXPECT_NEAR(fit.a2, static_cast<double>(c[2]), 1e-12);
    // The deviation: the largest residual in per cent of the largest head.
    double largest = 0;
    // The residuals are taken from the QR coefficients and not from the fit under test, so the
    // expected deviation is independent of it. 86.8, the first head, is the largest of the ten.
    for (int i = 0; i < kPointCount; ++i) {
        const double model = static_cast<double>(c[0] + c[1] * kFlows[i] + c[2] * kFlows[i] * kFlows[i]);
        largest = std::max(largest, std::fabs(model - y[i]) * 100 / 86.8);
    }
    EXPECT_NEAR(fit.deviation, largest, 1e-7);
    // Makes sure that the points really scatter; with a deviation near zero the comparison above
    // would say little.
    EXPECT_GT(fit.deviation, 0.1);
}

TEST(FitQuadratic, ThreePointsFollowTheNormalEquationsSolvedByHand) {
    // Through (0, 1), (1, 3), (2, 7): y = 1 + x + x^2 exactly.
    PointValues x{}, y{};
    x[0] = 0, x[1] = 1, x[2] = 2;
    y[0] = 1, y[1] = 3, y[2] = 7;
    // The other seven cells are still (0, 0), and without the mask they would be fitted as points.
    const PointMask use = {true, true, true, false, false, false, false, false, false, false};
    QuadraticFit fit;
    ASSERT_TRUE(FitQuadratic(y, x, fit, &use));
    EXPECT_NEAR(fit.a0, 1, 1e-12);
    EXPECT_NEAR(fit.a1, 1, 1e-12);
    EXPECT_NEAR(fit.a2, 1, 1e-12);
}

TEST(FitQuadratic, EqualFlowsAreSingularAndLeaveTheHolderAlone) {
    PointValues x{};
    // With one flow repeated ten times the columns 1, x and x^2 are multiples of each other, so no
    // single parabola exists.
    x.fill(300);
    const PointValues y = parabola(kFlows, 80, 0, -1e-4);
    // The holder starts with values that are neither zero nor equal, so both a reset and a mix-up
    // of its fields would be noticed. The order is deviation, a0, a1, a2.
    QuadraticFit fit{1.5, 2, 3, 4};
    EXPECT_FALSE(FitQuadratic(y, x, fit));
    EXPECT_EQ(fit.deviation, 1.5);
    EXPECT_EQ(fit.a0, 2);
    EXPECT_EQ(fit.a1, 3);
    EXPECT_EQ(fit.a2, 4);
    // All cells empty: the same.
    PumpDataRecord empty;
    empty.flowGiven.fill(false);
    QuadraticFit kept{0, 5, 6, 7};
    EXPECT_FALSE(fitCurve(empty, CurveKind::Head, kept));
    EXPECT_EQ(kept.a0, 5);
}

TEST(FitQuadratic, EmptyCellsOfASevenPointRowAreNotFittedAsZeros) {
    PumpDataRecord record;
    record.flow = kFlows;
    record.head = parabola(kFlows, 60, 0.02, -1e-4);
    // Cells 7 to 9 hold zeros and are marked as not given; fitCurve must go by the marks and not
    // by the values.
    for (int i = 7; i < kPointCount; ++i) {
        record.flow[i] = 0;
        record.head[i] = 0;
        record.flowGiven[i] = false;
        record.headGiven[i] = false;
    }
    QuadraticFit fit;
    ASSERT_TRUE(fitCurve(record, CurveKind::Head, fit));
    EXPECT_NEAR(fit.a0, 60, 1e-8);
    EXPECT_NEAR(fit.a1, 0.02, 1e-10);
    EXPECT_NEAR(fit.a2, -1e-4, 1e-13);
    EXPECT_NEAR(fit.deviation, 0, 1e-8);
    // Counting the empty cells as (0, 0) bends the curve.
    QuadraticFit bent;
    // Called without a mask, FitQuadratic takes all ten cells, and the three at (0, 0) pull a0
    // away from 60.
    ASSERT_TRUE(FitQuadratic(record.head, record.flow, bent));
    EXPECT_GT(std::fabs(bent.a0 - 60), 1);
}

TEST(NiceStep, StepsPerCell) {
    // Each expected step times the number of cells ends above the maximum: 95 over 20 gives 5,
    // reaching 100, while 100 over 20 needs 6 because 5 would end exactly on the maximum. A
    // maximum of 0 still gives a step of 1.
    struct Case {
        double maximum;
        int cells;
        double step;
    };
    for (const Case& c : {Case{95, 20, 5}, Case{100, 20, 6}, Case{950, 20, 50}, Case{47, 15, 4},
                          Case{200, 15, 20}, Case{190, 20, 10}, Case{0, 20, 1}})
        EXPECT_EQ(NiceStep(0, c.maximum, c.cells), c.step) << c.maximum << " over " << c.cells;
    EXPECT_EQ(MaxOfTen({3, 9, 1, 0, -2, 8, 9, 4, 2, 7}), 9);
    // With negative values only, a search that started from 0 would return 0 instead of -1.
    EXPECT_EQ(MaxOfTen({-3, -9, -1, -4, -2, -8, -9, -4, -2, -7}), -1);
}

// A pump whose three curves are exact parabolas.
PumpDataRecord exactPump() {
    // The numbers are chosen for easy ratios: a given speed of 1500 is half the nominal 3000, and
    // a diameter of 360 is 0.9 of 400. The efficiency peaks at Q = 500 with 2 + 164 - 82 = 84.
    PumpDataRecord record;
    record.pumpType = "СЭ 500-70";
    record.pumpName = "СЭ 500-70";
    record.flow = kFlows;
    record.head = parabola(kFlows, 87.5, 0.01, -7e-5);
    record.power = parabola(kFlows, 60, 0.2, 1e-5);
    record.efficiency = parabola(kFlows, 2, 0.328, -0.000328);
    record.flowMin = 350;
    record.flowMax = 600;
    record.nominalSpeed = 3000;
    record.nominalDiameter = 400;
    return record;
}

// The tolerance is relative for coefficients above 1 in size and absolute below that, so a small
// a2 is not held to a vanishing margin: 87.5 may differ by 8.75e-6, -7e-5 by 1e-12.
void expectFit(const QuadraticFit& fit, double a0, double a1, double a2, const std::string& what) {
    EXPECT_NEAR(fit.a0, a0, 1e-7 * std::max(1.0, std::fabs(a0))) << what;
    EXPECT_NEAR(fit.a1, a1, 1e-9 * std::max(1.0, std::fabs(a1))) << what;
    EXPECT_NEAR(fit.a2, a2, 1e-12 * std::max(1.0, std::fabs(a2))) << what;
}

TEST(Similarity, GivenFitsFollowTheAffinityLaws) {
    // One row of settings with the a0, a1, a2 expected for each recalculated curve. Some rows fill
    // in a speed, diameter or resistance that their switch turns off, to show that it is then
    // ignored.
    struct Case {
        const char* name;
        int unregulated;
        double givenSpeed;
        int nominalImpeller;
        double givenDiameter;
        int resistanceUsed;
        double resistance;
        double head[3];
        double power[3];
        double efficiency[3];
        bool scaled;
    };
    // Putting Q / k for the flow into the nominal curve gives the factors. Head k^2 H(Q / k)
    // becomes a0 k^2, a1 k, a2, so half speed turns 87.5 into 21.875 and leaves a2 alone. Power
    // takes k^3 for speed but k^5 for the impeller, and efficiency only divides by k and k^2. A
    // resistance S that is used lowers the head by S Q^2, so it is subtracted from a2. A regulated
    // drive with speed 0 leaves the curves nominal and unscaled.
    const Case cases[] = {
        {"unregulated, nominal impeller, S 0",
         1,
         1000,
         1,
         200,
         0,
         0,
         {87.5, 0.01, -7e-5},
         {60, 0.2, 1e-5},
         {2, 0.328, -0.000328},
         true},
        {"half speed",
         0,
         1500,
         1,
         0,
         0,
         0,
         {87.5 / 4, 0.01 / 2, -7e-5},
         {60 / 8.0, 0.2 / 4, 1e-5 / 2},
         {2, 0.328 * 2, -0.000328 * 4},
         true},
        {"S 0.001 used",
         1,
         0,
         1,
         0,
         1,
         0.001,
         {87.5, 0.01, -7e-5 - 0.001},
         {60, 0.2, 1e-5},
         {2, 0.328, -0.000328},
         true},
        {"S given but not used",
         1,
         0,
         1,
         0,
         0,
         0.001,
         {87.5, 0.01, -7e-5},
         {60, 0.2, 1e-5},
         {2, 0.328, -0.000328},
         true},
        {"trimmed to 0.9",
         1,
         0,
         0,
         360,
         0,
         0,
         {87.5 * 0.81, 0.01 * 0.9, -7e-5},
         {60 * std::pow(0.9, 5), 0.2 * std::pow(0.9, 4), 1e-5 * std::pow(0.9, 3)},
         {2, 0.328 / 0.9, -0.000328 / 0.81},
         true},
        {"speed 0, regulated drive",
         0,
         0,
         1,
         0,
         0,
         0,
         {87.5, 0.01, -7e-5},
         {60, 0.2, 1e-5},
         {2, 0.328, -0.000328},
         false},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh record, so no setting carries over from the previous one.
        PumpDataRecord record = exactPump();
        record.unregulatedDrive = c.unregulated;
        record.givenSpeed = c.givenSpeed;
        record.nominalImpeller = c.nominalImpeller;
        record.givenDiameter = c.givenDiameter;
        record.pipingResistanceUsed = c.resistanceUsed;
        record.pipingResistance = c.resistance;
        const ApproximationFits fits = approximate(record);
        ASSERT_FALSE(fits.singular);
        // The nominal curve must stay the same whatever speed, impeller or resistance the case
        // sets.
        expectFit(fits.nominal(CurveKind::Head), 87.5, 0.01, -7e-5, c.name);
        expectFit(fits.given(CurveKind::Head), c.head[0], c.head[1], c.head[2], c.name);
        expectFit(fits.given(CurveKind::Power), c.power[0], c.power[1], c.power[2], c.name);
        expectFit(fits.given(CurveKind::Efficiency), c.efficiency[0], c.efficiency[1], c.efficiency[2],
                  c.name);
        EXPECT_EQ(fits.scaled[1], c.scaled) << c.name;
    }
}

TEST(Similarity, HalfSpeedMovesEveryPointAlongTheAffinityLaws) {
    PumpDataRecord record = exactPump();
    // The drive has to be regulated, or the given speed would be ignored.
    record.unregulatedDrive = 0;
    record.givenSpeed = 1500;
    const ApproximationFits fits = approximate(record);
    const double kn = 0.5;
    // Checks points instead of coefficients: the first one, 100 t/h at 87.8 m, must lie at 50 t/h
    // and 21.95 m on the recalculated curve.
    for (int i = 0; i < kPointCount; ++i) {
        // Q2 = Q1 kn, H2 = H1 kn^2, N2 = N1 kn^3, efficiency unchanged.
        const double q2 = record.flow[i] * kn;
        EXPECT_NEAR(fits.given(CurveKind::Head).at(q2), record.head[i] * kn * kn, 1e-6);
        EXPECT_NEAR(fits.given(CurveKind::Power).at(q2), record.power[i] * kn * kn * kn, 1e-6);
        EXPECT_NEAR(fits.given(CurveKind::Efficiency).at(q2), record.efficiency[i], 1e-6);
    }
}

TEST(Similarity, PumpCountDoublesTheFlowsOnce) {
    PumpDataRecord record = exactPump();
    record.pumpCount = 2;
    const PumpDataRecord group = scaledByPumpCount(record);
    EXPECT_EQ(group.flow[0], 200);
    EXPECT_EQ(group.flow[9], 1300);
    EXPECT_EQ(group.flowMin, 700);
    EXPECT_EQ(group.flowMax, 1200);
    // approximate is given the record of a single pump and applies the count itself. Doubling the
    // flow halves a1 and quarters a2: 0.01 becomes 0.005 and -7e-5 becomes -1.75e-5.
    const ApproximationFits fits = approximate(record);
    // H(2Q) of the group is the head of one pump at Q.
    for (int i = 0; i < kPointCount; ++i)
        EXPECT_NEAR(fits.nominal(CurveKind::Head).at(2 * record.flow[i]), record.head[i], 1e-7);
    expectFit(fits.nominal(CurveKind::Head), 87.5, 0.005, -7e-5 / 4, "two pumps");
}

TEST(Similarity, ReportLines) {
    PumpDataRecord record = exactPump();
    record.pumpCount = 2;
    const std::string report = approximationReport(record, approximate(record));
    const std::string expectedStart = "Пересчет характеристик насоса : \nТип насоса :СЭ 500-70\n"
                                      "Количество насосов : \t   2\n"
                                      "Номинальный диаметр рабочего колеса, мм\t400.000\n";
    EXPECT_EQ(report.substr(0, expectedStart.size()), expectedStart);
    // The zone's right flow 1200 t/h of the group: 87.5 + 0.005*1200 - 1.75e-5*1200^2 = 68.3.
    EXPECT_NE(report.find("Правая граница: напор - 68.30 м расход - 1200.00т/ч\n"), std::string::npos)
        << report;
    // Two decimals turn a1 = 0.005 into 0.01 and a2 = -1.75e-5 into -0.00. The terms are joined by
    // a fixed plus, so a negative coefficient reads "+ -".
    EXPECT_NE(report.find("H = 87.50 + 0.01 Q + -0.00 Q^2  (Макс. ошибка аппроксимации - 0.000000)\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.back(), '\n');
}

TEST(Trimming, DiameterAndAllowedTrimmingTables) {
    // Below a specific speed of 150 the diameter follows the flow ratio, 400 * 100 / 200 = 200;
    // from 150 on it follows the square root of the ratio, about 282.8.
    EXPECT_DOUBLE_EQ(trimmedDiameter(149, 100, 200, 400), 200);
    EXPECT_DOUBLE_EQ(trimmedDiameter(150, 100, 200, 400), 400 * std::sqrt(0.5));
    struct Case {
        double ns;
        double allowed;
    };
    // The values sit on the edges of the bands: 120 still belongs to the lower one, whereas 200
    // and 300 already open the next. 350 allows 0.07 and 351 nothing.
    for (const Case& c : {Case{50, 0.20}, Case{120, 0.20}, Case{120.5, 0.15}, Case{199.9, 0.15},
                          Case{200, 0.11}, Case{300, 0.09}, Case{349.9, 0.09}, Case{350, 0.07}, Case{351, 0}})
        EXPECT_EQ(allowedTrimming(c.ns), c.allowed) << c.ns;
}

TEST(Trimming, DutyPointOnTheSimilarityParabola) {
    // H = 100 - 1e-4 Q^2; duty point (500, 50): k = 2e-4, the parabolas meet
    // where 2e-4 Q^2 = 100 - 1e-4 Q^2, Q1 = sqrt(100 / 3e-4).
    const QuadraticFit head{0, 100, 0, -1e-4};
    const TrimmingResult result = calculateTrimming(500, 50, head, 3000, 400);
    ASSERT_TRUE(result.met);
    // Q1 is about 577.35 t/h, where both parabolas give a head of 66.67 m.
    const double q1 = std::sqrt(100 / 3e-4);
    EXPECT_NEAR(result.curveFlow, q1, 1e-9);
    EXPECT_NEAR(result.curveHead, 2e-4 * q1 * q1, 1e-9);
    // Dividing by 60, the root of 3600, turns the hourly flow under the root into a flow per
    // second. The result is about 217, in the band that allows 0.11; the trimming of about 0.07 is
    // below that.
    const double ns = 3.65 * 3000 * std::sqrt(500.0) / 60 / std::pow(50.0, 0.75);
    EXPECT_NEAR(result.specificSpeed, ns, 1e-9);
    ASSERT_GT(ns, 150); // the square-root rule
    EXPECT_NEAR(result.diameter, 400 * std::sqrt(500 / q1), 1e-9);
    EXPECT_NEAR(result.relative, 1 - std::sqrt(500 / q1), 1e-12);
    EXPECT_EQ(result.allowed, 0.11);
    EXPECT_TRUE(result.trimmingAllowed);
}

TEST(Trimming, TrimmingEqualToTheAllowedValueIsAllowed) {
    // H = 200 - 0.01 Q^2 and the duty point (80, 64) meet at Q1 = 100; ns is
    // about 24, so D = 80 * 100 / 100 = 80 and the trimming is 0.2 exactly.
    const QuadraticFit head{0, 200, 0, -0.01};
    const TrimmingResult result = calculateTrimming(80, 64, head, 1000, 100);
    ASSERT_TRUE(result.met);
    EXPECT_EQ(result.curveFlow, 100);
    EXPECT_LT(result.specificSpeed, 120);
    EXPECT_EQ(result.diameter, 80);
    // Compared exactly on purpose: (100 - 80) / 100 gives the double 0.2, while 1 - 80 / 100 comes
    // out slightly below it. The limit itself must still count as allowed.
    EXPECT_EQ(result.relative, 0.2);
    EXPECT_TRUE(result.trimmingAllowed);
    PumpDataRecord record;
    record.pumpType = "К 100-65";
    record.nominalDiameter = 100;
    const std::string report = trimmingReport(record, 80, 64, result);
    EXPECT_NE(report.find("Режимная точка :  Q =   80т/ч;    H =    64 м \n"), std::string::npos) << report;
    EXPECT_NE(report.find("Полученная относительная величина обточки : 0.200000\n"), std::string::npos);
    // The verdict is the last text of the report, with no line break after it.
    EXPECT_EQ(report.substr(report.size() - std::string("Обточка допустима").size()), "Обточка допустима");
}

TEST(Trimming, AParabolaThatMissesTheCurveGivesNoNumbers) {
    struct Case {
        QuadraticFit head;
        int flow, head_;
    };
    // d = 0; and a negative root argument.
    for (const Case& c : {Case{{0, 100, 0, 0.001}, 100, 10}, Case{{0, 100, 0, 0.01}, 100, 50}}) {
        // In the first case k = 10 / 100^2 = 0.001 equals a2, so the quadratic terms cancel. In
        // the second k = 0.005 is below a2 = 0.01, and Q1^2 would be 100 / -0.005.
        const TrimmingResult result = calculateTrimming(c.flow, c.head_, c.head, 3000, 400);
        EXPECT_FALSE(result.met);
        EXPECT_EQ(result.diameter, 0);
        PumpDataRecord record;
        record.nominalDiameter = 400;
        const std::string report = trimmingReport(record, c.flow, c.head_, result);
        EXPECT_EQ(report.find("nan"), std::string::npos) << report;
        EXPECT_EQ(report.find("inf"), std::string::npos) << report;
        EXPECT_NE(report.find(kNoIntersectionMessage), std::string::npos);
    }
    // At zero flow the factor H / Q^2 of the similarity parabola does not exist, so there is no
    // meeting point either.
    EXPECT_FALSE(calculateTrimming(0, 50, QuadraticFit{0, 100, 0, -1e-4}, 3000, 400).met);
}

// A pump without a nominal impeller diameter: no numbers and no verdict,
// whatever the curve (this one would meet the duty point).
TEST(Trimming, NoNominalDiameterGivesNoDiameterAndSaysWhy) {
    // The same curve and duty point meet at Q1 = 100 in an earlier test, so only the diameter can
    // be the cause of met being false here.
    const QuadraticFit head{0, 200, 0, -0.01};
    for (const double nominal : {0.0, -5.0}) {
        const TrimmingResult result = calculateTrimming(80, 64, head, 1000, nominal);
        EXPECT_FALSE(result.met) << nominal;
        EXPECT_FALSE(result.trimmingAllowed) << nominal;
        PumpDataRecord record;
        record.nominalDiameter = nominal;
        const std::string report = trimmingReport(record, 80, 64, result);
        EXPECT_EQ(report.find("Обточка допустима"), std::string::npos) << report;
        EXPECT_EQ(report.find("nan"), std::string::npos) << report;
        const std::string tail(kNoNominalDiameterReport);
        // A report shorter than the tail would make the unsigned difference below wrap round and
        // substr throw.
        ASSERT_GE(report.size(), tail.size());
        EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
    }
}

} // namespace
} // namespace pelta::dialogs::pumps
