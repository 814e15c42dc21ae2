// The thermal-test coefficient: the norm period, the bisection, and the
// whole calculation over a fixture norm table worked out by hand.

#include <gtest/gtest.h>

#include <cmath>

#include "dialogs/equipment/heattestcoefficient.h"
#include "dialogs/equipment/tests/heattestfixture.h"
#include "dialogs/reference/heatsupplytables.h"
#include "dialogs/reference/referencedata.h"

namespace pelta::dialogs {
namespace {

using testing::HeatTestTables;

// Checks the thermal-test coefficient from its parts up to the whole: the norm period and laying
// index, the bisection, the norm loss lookup, and computeHeatTest(), which combines them. The
// coefficient is the factor by which the norm loss must be multiplied to give the measured
// cooling. The inputs are picked so that the cooling per unit of the factor is a round number, and
// the expected values can be followed by hand.
TEST(HeatTestCoefficient, NormPeriodByYear) {
    const std::pair<int, int> cases[] = {{1989, 1}, {1990, 2}, {1997, 2}, {1998, 3},
                                         {2003, 3}, {2004, 4}, {0, 1}};
    for (const auto& [year, period] : cases)
        EXPECT_EQ(normPeriod(year), period) << year;
}

// Only the first letter counts, so "К" alone is enough. In UTF-8 these Cyrillic letters take two
// bytes and share the first one, so comparing a single byte could not tell them apart.
TEST(HeatTestCoefficient, LayingIndexByTheFirstLetter) {
    EXPECT_EQ(layingIndex("Бесканальная"), 0);
    EXPECT_EQ(layingIndex("К"), 1);
    EXPECT_EQ(layingIndex("Надземная"), 2);
    EXPECT_EQ(layingIndex("Подвальная"), 3);
    EXPECT_EQ(layingIndex("Тоннель"), -1);
    EXPECT_EQ(layingIndex(""), -1);
}

TEST(HeatTestCoefficient, BisectionFindsTheFactorOfTheMeasuredCooling) {
    // β·L·qn·10⁻⁶·1000/G = 1 · 500 · 10 · 10⁻³ / 10 = 0.5 °C per unit of k.
    const double beta = 1, length = 500, norm = 10, flow = 10;
    // 1.2 / 0.5 = 2.4. The search covers factors from 0 to 10; a cooling beyond either end gives
    // that end exactly, and so does a zero flow, which would otherwise be a divisor, with 0.
    EXPECT_NEAR(ktiSolveCoefficient(1.2, flow, beta, length, norm), 2.4, 1e-5);
    EXPECT_EQ(ktiSolveCoefficient(6, flow, beta, length, norm), 10); // above c(10) = 5
    EXPECT_EQ(ktiSolveCoefficient(0, flow, beta, length, norm), 0);
    EXPECT_EQ(ktiSolveCoefficient(1.2, 0, beta, length, norm), 0);
    EXPECT_EQ(ktiSolveCoefficient(-1, flow, beta, length, norm), 0); // below c(0) = 0
    // Exactly the cooling at the upper end: compared with a tolerance, because the bisection may
    // approach 10 without reaching it.
    EXPECT_NEAR(ktiSolveCoefficient(5, flow, beta, length, norm), 10, 1e-5);
}

// The pipe letter decides which temperature is looked up: "П" takes t1, "О" takes t2.
NormHeatLossRequest aboveGround(double dy, const char* pipe, double t1, double t2) {
    NormHeatLossRequest r;
    r.normSet = 2;
    r.laying = "Н";
    r.diameter1 = dy;
    r.diameter2 = -1;
    r.pipe = pipe;
    r.supply = t1;
    r.ret = t2;
    return r;
}

// The lookup interpolates over both temperature and diameter. For Dy 150 the supply value lies
// between 30 and 45, the losses of the two neighbouring rows at 75 °C.
TEST_F(HeatTestTables, NormLossAtARowAndBetweenRows) {
    // At Dy 100, t1 75 halfway between 50 and 100: (20 + 40) / 2 = 30.
    EXPECT_NEAR(lookupNormHeatLoss(aboveGround(100, "П", 75, 50)), 30, 1e-12);
    // Dy 150 halfway between the rows: (30 + 45) / 2 = 37.5.
    EXPECT_NEAR(lookupNormHeatLoss(aboveGround(150, "П", 75, 50)), 37.5, 1e-12);
    // The return pipe at its own 50 °C, the first point: (20 + 30) / 2 = 25.
    EXPECT_NEAR(lookupNormHeatLoss(aboveGround(150, "О", 75, 50)), 25, 1e-12);
}

// The pipe choice keeps its default, the supply pipe. Expected factors are 2.5 / 1 = 2.5 and 1.2 /
// 0.5 = 2.4.
HeatTestValues aboveGroundSection() {
    HeatTestValues v;
    v.laying = 2;
    v.year = 1995; // period 2
    v.nominalDiameter = 150;
    v.innerDiameter = 150;
    // The outer diameter is the inner one plus two walls: 150 + 2·5 = 160.
    v.wall = 5; // D = 160 ≥ 100: β = 1.3
    v.length = 1000;
    v.supply = 75;
    v.ret = 50;
    // Supply: 1.3·1000·37.5·10⁻³ / 48.75 = 1 °C per unit; return: 1.3·1000·25·10⁻³ / 65 = 0.5.
    v.supplyFlow = 48.75;
    v.supplyCooling = 2.5;
    v.returnFlow = 65;
    v.returnCooling = 1.2;
    return v;
}

TEST_F(HeatTestTables, AboveGroundGivesOneCoefficientPerPipeAndTheRadioChoosesTheLosses) {
    HeatTestValues v = aboveGroundSection();
    std::optional<HeatTestResult> r = computeHeatTest(v);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->aboveGround);
    EXPECT_NEAR(r->supplyCoefficient, 2.5, 1e-5);
    EXPECT_NEAR(r->returnCoefficient, 2.4, 1e-5);
    EXPECT_NEAR(r->normLoss, 37.5, 1e-12);
    // The length of 1000 cancels against the factor 1000 in the loss. The result fits the
    // coefficient: 93.75 / 37.5 = 2.5.
    EXPECT_NEAR(r->actualLoss, 48.75 * 2.5 / 1.3, 1e-9); // 93.75
    v.pipe = 1;
    const std::optional<HeatTestResult> other = computeHeatTest(v);
    ASSERT_TRUE(other);
    // Compared exactly, since the pipe choice affects only the losses and both runs do the same
    // arithmetic.
    EXPECT_EQ(other->supplyCoefficient, r->supplyCoefficient);
    EXPECT_EQ(other->returnCoefficient, r->returnCoefficient);
    EXPECT_NEAR(other->normLoss, 25, 1e-12);
    EXPECT_NEAR(other->actualLoss, 1.2 * 65 / 1.3, 1e-9); // 60
}

TEST_F(HeatTestTables, UndergroundAveragesBothPipesOrTakesTheOneTested) {
    HeatTestValues v;
    v.laying = 1;  // channel
    v.year = 2000; // period 3
    v.nominalDiameter = 100;
    v.innerDiameter = 100;
    // The limit for β depends on the laying: it is 200 here and 100 above ground.
    v.wall = 5; // D = 110 < 200: β = 1.2
    v.length = 1000;
    v.supply = 90;
    v.ret = 50;
    // Supply: 1.2·1000·15·10⁻³ / 36 = 0.5 °C per unit; return: 1.2·1000·10·10⁻³ / 12 = 1.
    v.supplyFlow = 36;
    v.supplyCooling = 1.2;
    v.returnFlow = 12;
    v.returnCooling = 3;
    std::optional<HeatTestResult> r = computeHeatTest(v);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->aboveGround);
    EXPECT_NEAR(r->supplyCoefficient, 2.4, 1e-5);
    EXPECT_NEAR(r->returnCoefficient, 3, 1e-5);
    // The mean of both pipes, (2.4 + 3) / 2.
    EXPECT_NEAR(r->underground, 2.7, 1e-5);
    EXPECT_NEAR(r->normLoss, 12.5, 1e-12);
    // The 500 is half of 1000 and so averages the two pipes: (36 + 43.2)·0.5 / 1.2 = 33.
    EXPECT_NEAR(r->actualLoss, (3 * 12 + 36 * 1.2) * 500 / 1000 / 1.2, 1e-9); // 33
    // Without a flow the return pipe counts as untested and is left out; averaging in its 0 would
    // give 1.2 instead of 2.4.
    v.returnFlow = 0;
    r = computeHeatTest(v);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->underground, 2.4, 1e-5);
    // A laying outside the four computes nothing; a zero length shows "—".
    v.laying = -1;
    EXPECT_FALSE(computeHeatTest(v));
    v.laying = 1;
    // The loss is divided by the length, so zero makes it non-finite. The calculation still
    // returns a result, and only the text turns into a dash.
    v.length = 0;
    r = computeHeatTest(v);
    ASSERT_TRUE(r);
    EXPECT_EQ(heatTestNumberText(r->actualLoss), "—");
    EXPECT_EQ(heatTestNumberText(2.5), "2.5");
}

} // namespace
} // namespace pelta::dialogs
