// Orifice and elevator formulas against values worked out by hand to 7
// significant digits.

#include "engine/calc/sizing/tests/sizingtestsupport.h"
#include "engine/calc/sizing/throttlingformulas.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelta::engine;
using pelta::engine::testing::expectSignificant;

TEST(ThrottlingFormulas, OrificeDiameterByHand) {
    struct Case {
        double flow, head, diameter;
    };
    for (const Case c : {Case{10.0, 16.0, 15.81139}, Case{1.0, 100.0, 3.162278}, Case{0.3364, 16.0, 2.9},
                         Case{-10.0, 16.0, 15.81139}, Case{0.0, 16.0, 0.0}}) {
        const auto d = orificeDiameter(c.flow, c.head);
        ASSERT_TRUE(d.has_value()) << c.flow;
        expectSignificant(*d, c.diameter);
    }
    // No head to absorb: no finite diameter instead of inf or NaN.
    EXPECT_FALSE(orificeDiameter(10.0, 0.0).has_value());
    EXPECT_FALSE(orificeDiameter(10.0, -4.0).has_value());
}

// District-heating handbook relation for a restricting orifice,
// d = 10 * (G^2 / dH)^(1/4) (d mm, G t/h, dH m), as given in
// "Наладка и эксплуатация водяных тепловых сетей" (Манюк, Каплинский, Хиж),
// worked example G = 10 t/h, dH = 10 m: d = 17.78 mm.
TEST(ThrottlingFormulas, OrificeDiameterMatchesTheHandbookRelation) {
    const auto d = orificeDiameter(10.0, 10.0);
    ASSERT_TRUE(d.has_value());
    EXPECT_NEAR(*d, 17.78, 0.005);
    for (const double flow : {0.5, 3.0, 42.0})
        for (const double head : {2.0, 15.0, 60.0})
            EXPECT_NEAR(*orificeDiameter(flow, head), 10.0 * std::pow(flow * flow / head, 0.25), 1e-9);
}

TEST(ThrottlingFormulas, SizeOrificeLimitsToTheSmallestDiameter) {
    struct Case {
        double flow, smallest, head;
        double diameter, headOfOne;
        bool limited;
        long count;
    };
    const Case cases[] = {
        {1.0, 3.0, 100.0, 3.162278, 100.0, false, 1},
        // 2.9 mm computed, 3 mm allowed: one orifice absorbs 13.97098 m of 16.
        {0.3364, 3.0, 16.0, 3.0, 13.97098, true, 1},
        // 1.58 mm computed: 12 orifices would be needed, at most 3 are set.
        {0.5, 3.0, 400.0, 3.0, 30.86420, true, 3},
        // A negative head is sized by its size.
        {1.0, 3.0, -100.0, 3.162278, 100.0, false, 1},
    };
    for (const Case& c : cases) {
        const OrificeSize s = sizeOrifice(c.flow, c.smallest, c.head);
        EXPECT_TRUE(s.sized);
        EXPECT_EQ(s.limited, c.limited) << c.flow;
        expectSignificant(s.diameter, c.diameter);
        expectSignificant(s.head, c.headOfOne);
        EXPECT_EQ(orificeCount(c.head, s.head), c.count) << c.flow;
    }
    EXPECT_FALSE(sizeOrifice(1.0, 3.0, 0.0).sized);
    // Zero flow through a limited orifice absorbs nothing: one orifice.
    const OrificeSize none = sizeOrifice(0.0, 3.0, 10.0);
    EXPECT_EQ(none.head, 0.0);
    EXPECT_EQ(orificeCount(10.0, none.head), 1);
}

TEST(ThrottlingFormulas, ElevatorNozzleThroatAndNumber) {
    const ElevatorSize e = sizeElevator(10.0, 5.0, 2.0, 1.0, 16.0);
    ASSERT_TRUE(e.sized);
    EXPECT_FALSE(e.limited);
    expectSignificant(e.nozzleDiameter, 15.17893);
    expectSignificant(e.nozzleHead, 16.0);
    expectSignificant(e.throatDiameter, 46.55642);
    EXPECT_EQ(e.elevatorNumber, 6);

    const ElevatorSize limited = sizeElevator(1.0, 5.0, 2.0, 1.0, 100.0);
    EXPECT_TRUE(limited.limited);
    expectSignificant(limited.nozzleDiameter, 5.0);
    expectSignificant(limited.nozzleHead, 13.58955); // 8493.47 / 5^4

    // No nozzle head, or no heating-system loss: no finite nozzle or throat.
    EXPECT_FALSE(sizeElevator(10.0, 5.0, 2.0, 1.0, 0.0).sized);
    EXPECT_FALSE(sizeElevator(10.0, 5.0, 2.0, 0.0, 16.0).sized);
    EXPECT_FALSE(sizeElevator(10.0, 5.0, 2.0, -1.0, 16.0).sized);
}

TEST(ThrottlingFormulas, ElevatorNumberStandardSizes) {
    struct Case {
        double throat;
        int number;
    };
    for (const Case c : {Case{0.0, 0}, Case{10.0, 0}, Case{10.001, 1}, Case{15.0, 1}, Case{20.0, 2},
                         Case{25.0, 3}, Case{30.0, 4}, Case{35.0, 5}, Case{35.5, 6}, Case{47.0, 6},
                         Case{47.5, 7}, Case{59.0, 7}, Case{60.0, 7}})
        EXPECT_EQ(elevatorNumberForThroat(c.throat), c.number) << c.throat;
    // Throats of 59 and 60 mm (u = 0, loss 1 m): 59 is elevator 7, 60 is too wide.
    for (const double throat : {59.0, 60.0}) {
        const double flow = (throat / 8.5) * (throat / 8.5);
        const ElevatorSize e = sizeElevator(flow, 5.0, 0.0, 1.0, 16.0);
        expectSignificant(e.throatDiameter, throat);
        EXPECT_EQ(e.elevatorNumber, 7);
        EXPECT_EQ(e.throatTooWide, throat > 59.0);
    }
}

// Steam tables give 4.76 bar (48.5 m) at 150 °C; the relation is within 2 %.
TEST(ThrottlingFormulas, SaturationHead) {
    expectSignificant(saturationHead(150.0), 4.825389);
    EXPECT_NEAR(10.0 * saturationHead(150.0), 48.5, 0.02 * 48.5);
}
