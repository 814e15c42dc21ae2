/*
 * Checks the drawing's geometry and its texts against figures worked out by hand. The layout tests
 * go from window size to edges, then from edges and a profile to pixel positions; the text tests
 * go from profile values to the strings shown for a section. Each test builds its own input, with
 * no database or window.
 */
#include <gtest/gtest.h>

#include "view/piezo/piezolayout.h"

namespace pelta::piezo {
namespace {

TEST(PiezoLayout, EdgesForDeviceFactorsAndInfoRows) {
    struct Case {
        double s;
        int rows;
        double zeroHeight;
        int left, top;
        double right, bottom;
    };
    // Client 800 × 600: bottom = 600 - max(20s, rows × "0") - (max(60s, names) + s).
    const Case cases[] = {
        {1, 0, 15, 60, 30, 780, 600 - 20 - 61},
        {1, 5, 15, 60, 30, 780, 600 - 75 - 61},
        {2, 0, 30, 120, 60, 760, 600 - 40 - 122},
        {2, 5, 30, 120, 60, 760, 600 - 150 - 122},
    };
    for (const Case& c : cases) {
        LayoutInput in;
        in.clientWidth = 800;
        in.clientHeight = 600;
        in.s = c.s;
        in.infoRows = c.rows;
        in.zeroHeight = c.zeroHeight;
        const PiezoLayout l = computeLayout(in);
        SCOPED_TRACE(testing::Message() << "s=" << c.s << " rows=" << c.rows);
        // For s=2 and 5 rows: left 60 × 2, top 30 × 2, right 800 − 20 × 2 = 760. The rows need 5 ×
        // 30 = 150, more than 20 × 2, and the names take 122, so the bottom is 328.
        EXPECT_EQ(l.left, c.left);
        EXPECT_EQ(l.top, c.top);
        EXPECT_DOUBLE_EQ(l.right, c.right);
        EXPECT_DOUBLE_EQ(l.bottom, c.bottom);
    }
    // Long node names raise the bottom edge further; a zoom widens the drawing.
    LayoutInput in;
    in.zoom = 3;
    in.clientWidth = 800;
    in.clientHeight = 600;
    in.nameHeight = 90;
    const PiezoLayout l = computeLayout(in);
    EXPECT_DOUBLE_EQ(l.width, 2400);
    EXPECT_DOUBLE_EQ(l.bottom, 600 - 20 - 91);
}

TEST(PiezoLayout, DegenerateProfilesDivideByNothing) {
    PiezoLayout l;
    l.left = 60;
    l.right = 780;
    l.top = 30;
    l.bottom = 519;
    PiezoProfile one;
    one.points.resize(1);
    one.supply.resize(1);
    one.rangeMin = one.rangeMax = 100; // nothing spans
    // With no length and no span, the point falls on the left edge, the value on the bottom edge,
    // and the section has no width, instead of a NaN from 0 / 0.
    EXPECT_DOUBLE_EQ(pointX(l, one, 0, 0), 60);
    EXPECT_DOUBLE_EQ(valueY(l, one, 150, 0), 519);
    EXPECT_DOUBLE_EQ(sectionWidth(l, one, 0), 0);
    PiezoProfile two;
    two.points.resize(2);
    two.points[1].distance = 200;
    two.supply.resize(2);
    two.supply[0].length = 200;
    two.totalLength = 200;
    two.rangeMin = 90;
    two.rangeMax = 170;
    // The last argument shifts x to the left: distance 200 of 200 lands on the right edge, 780,
    // less 100.
    EXPECT_DOUBLE_EQ(pointX(l, two, 1, 100), 780 - 100);
    // 130 lies halfway between 90 and 170, so y rises by half the height, 519 − 30 = 489.
    EXPECT_DOUBLE_EQ(valueY(l, two, 130, 0), 519 - 0.5 * 489);
    EXPECT_DOUBLE_EQ(sectionWidth(l, two, 0), 720);
}

TEST(PiezoTexts, ValuePairsAndDataRows) {
    EXPECT_EQ(formatValuePair("D", 100, 80, "%.0f", "мм"), "D=100,80 мм");
    EXPECT_EQ(formatValuePair("D", 100, 100, "%.0f", "мм"), "D=100 мм");
    // One decimal is kept while both flows are below 10 in magnitude; 10 itself or −12 drops it
    // for the pair.
    EXPECT_STREQ(flowFormat(9.9, -9.5), "%.1f");
    EXPECT_STREQ(flowFormat(9.9, 10), "%.0f");
    EXPECT_STREQ(flowFormat(-12, 3), "%.0f");

    PiezoProfile p;
    p.points.resize(2);
    p.points[0].distance = 100;
    p.points[0].returnDistance = 110;
    p.supply.resize(2);
    p.returns.resize(2);
    p.supply[0] = {0, 50, 100, 8.25, 1, 2.5};
    p.returns[0] = {0, 50, 80, 7.5, 1, 2.0};
    PiezoSwitches on;
    // 8.25 is exact in binary and so a tie, which rounds to the even digit: 8.2.
    const std::vector<std::string> all = {"D=100,80 мм", "G=8.2,7.5 т/ч", "L=50 м", "R=100,110 м",
                                          "Pуд=2.5,2.0 мм/м"};
    EXPECT_EQ(sectionDataRows(p, 0, on), all);
    PiezoSwitches some;
    some.infoRows = {false, true, false, false, true};
    EXPECT_EQ(sectionDataRows(p, 0, some), (std::vector<std::string>{"G=8.2,7.5 т/ч", "Pуд=2.5,2.0 мм/м"}));
    p.supply[0].flow = 12.4;
    // 12.4 switches both flows to whole numbers, so the return's 7.5 prints as 8.
    EXPECT_EQ(sectionDataRows(p, 0, some).front(), "G=12,8 т/ч");
    EXPECT_TRUE(sectionDataRows(p, 1, on).empty()); // the last point starts no section
}

TEST(PiezoTexts, FloorsOfABuilding) {
    const std::vector<std::pair<double, double>> floors{{0, 1.5}, {3, 4.5}, {6, 7.5}, {9, 10}};
    // Floors start every 3 and are 1.5 high, cut at the top: the fourth would end at 10.5 and
    // stops at 10.
    EXPECT_EQ(buildingFloors(10), floors);
    EXPECT_TRUE(buildingFloors(0).empty());
    EXPECT_EQ(buildingFloors(1), (std::vector<std::pair<double, double>>{{0, 1}}));
}

TEST(PiezoTexts, InfoTextsInTheirThreeForms) {
    PiezoProfile p;
    p.points.resize(2);
    p.points[0].key = model::makeNodeKey("1", "У1", model::kCommonPipe);
    p.points[1].key = model::makeNodeKey("1", "У2", model::kCommonPipe);
    p.points[0].distance = 100;
    p.points[0].returnDistance = 110;
    p.points[1].distance = 300;
    p.points[1].returnDistance = 320;
    p.points[1].supplyHeadIn = kMissingHead; // shown as 0
    p.points[1].returnHeadIn = 23.4;
    p.points[1].groundMark = 98.2;
    p.points[1].savedSupplyHead = 51;
    p.points[1].savedReturnHead = 24;
    p.points[1].measuredSupply = 54;
    p.points[1].measuredReturn = 22;
    p.supply = {{0, 200, 400, 90, 1.25, 4.5}, {}};
    p.returns = {{0, 200, 380, 88, 1.2, 4.25}, {}};
    // Unlike formatValuePair, equal values stay a pair here: L=200,200.
    const std::string head = "1 У1\r\n1 У2\r\nD=400,380 мм\r\nG=90,88 т/ч\r\nL=200,200 м\r\n";
    const std::string tail = "Отм.мес=98 м\r\nV=1.2,1.2 м/c\r\nhуд.л=4.50,4.25 м.вод.ст.\r\n";
    const std::string heads = "Hп=0 м.вод.ст.\r\nHо=23 м.вод.ст.\r\n\r\n";
    EXPECT_EQ(sectionInfoText(p, 0, false), head + "R=300,320 м\r\n\r\n" + heads + tail);
    EXPECT_EQ(sectionInfoText(p, 0, true),
              head + "R=100,110 м\r\n\r\n" + heads + "Hп=51 м.вод.ст.\r\nHо=24 м.вод.ст.\r\n\r\n" + tail);
    // This value just selects the form: the figures 54 and 22 come from the second point, while R
    // switches to the distances of the first.
    p.points[0].measuredSupply = 1; // point a has a measured value
    EXPECT_EQ(sectionInfoText(p, 0, false), head + "R=100,110 м\r\n\r\n" + heads +
                                                "Hп факт=54 м.вод.ст.\r\nHо факт=22 м.вод.ст.\r\n\r\n" +
                                                tail);
    EXPECT_EQ(sectionInfoCaption(p, 0), "Участок теплопровода");
    // With −1 for the supply element the caption follows the return's; with −1 for both it is
    // empty.
    p.supply[0].elementIndex = -1;
    p.returns[0].elementIndex = 4;
    EXPECT_EQ(sectionInfoCaption(p, 0), "Задвижка");
    p.returns[0].elementIndex = -1;
    EXPECT_EQ(sectionInfoCaption(p, 0), "");
    EXPECT_EQ(sectionInfoText(p, 1, false), "");
}

} // namespace
} // namespace pelta::piezo
