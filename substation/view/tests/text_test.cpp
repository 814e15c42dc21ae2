#include "substation/view/primitives.h"
#include "substation/view/recordingsink.h"
#include "substation/view/tests/testfont.h"

#include <gtest/gtest.h>

#include <string>

using namespace pelta::substation;
using pelta::substation::testing::fixedFont;

TEST(Text, MeasureSumsTheIncrementsAndAddsTwoBlanks) {
    const OutlineFont font = fixedFont();
    // Empty: width round(2 x 0.25 x 2.4) = round(1.2) = 1, height 0.
    EXPECT_EQ(measureText(font, 5, 7, ""), (LabelRect{5, 7, 1, 0}));
    // "12.5": w = 0.6 + 0.6 + 0.25 + 0.6 = 2.05; round(2.05 x 2.4 + 1.2) = round(6.12) = 6;
    // h = 0.7, round(2 x 0.7 x 2.4) = round(3.36) = 3.
    EXPECT_EQ(measureText(font, 5, 7, "12.5"), (LabelRect{5, 7, 6, 3}));
    // Halves go away from zero: a glyph of 0.375 gives 0.9 + 1.2 = 2.1 -> 2, one of
    // 0.4375 gives 1.05 + 1.2 = 2.25 -> 2; rising 0.3125 gives 1.5 -> 2.
    OutlineFont half = font;
    half.metrics['a'] = {0.4375, 0.3125};
    EXPECT_EQ(measureText(half, 0, 0, "a"), (LabelRect{0, 0, 2, 2}));
    // Cyrillic letters count once each, by their code-page byte.
    EXPECT_EQ(measureText(font, 0, 0, "Насос").width, measureText(font, 0, 0, "Nasos").width);
}

TEST(Text, PlaceValueLabelMovesTheAnchorByDirectionAndTruncates) {
    const OutlineFont font = fixedFont(); // "12.5" measures 6 x 3
    struct Case {
        int dir;
        double x, y;
        LabelRect want;
    };
    // size 10: size/8 = 1.25, size + H = 13.
    const Case cases[] = {{0, 1, 13, {1, 13, 6, 3}},
                          {90, 1, 13, {1, 13, 6, 3}},
                          {180, -7, 13, {-7, 13, 6, 3}},
                          {270, 1, -10, {1, -10, 6, 3}},
                          {45, 0, 0, {0, 0, 6, 3}}};
    for (const Case& c : cases) {
        double x = 0, y = 0;
        EXPECT_EQ(placeValueLabel(font, 10, c.dir, x, y, "12.5"), c.want) << c.dir;
        EXPECT_EQ(x, c.x) << c.dir;
        EXPECT_EQ(y, c.y) << c.dir;
    }
    // -2 + 10.4 / 8 = -0.7 lands on 0, not on -1.
    double x = -2, y = 0.5;
    const LabelRect r = placeValueLabel(font, 10.4, 0, x, y, "12.5");
    EXPECT_EQ(x, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(y, 13); // 0.5 + 10.4 + 3 = 13.9
}

TEST(Text, BoxedTextWithoutBackgroundTakesTheInverseOfTheTextColour) {
    const OutlineFont font = fixedFont();
    RecordingSink sink;
    drawText3D(sink, font, Rgb{10, 20, 30}, std::nullopt, true, 100, 50, 0.4, "12.5");
    std::vector<std::vector<double>> colours;
    for (const auto& c : sink.calls())
        if (c.op == RecordingSink::Op::Colour)
            colours.push_back(c.args);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0], (std::vector<double>{245, 235, 225}));
    EXPECT_EQ(colours[1], (std::vector<double>{10, 20, 30}));
    const auto fans = sink.batches(Primitive::TriangleFan);
    ASSERT_EQ(fans.size(), 1u);
    // Box 6 x 3 from (100, 47) to (106, 50); C = 0.75.
    for (const Vec3& v : fans[0]) {
        EXPECT_NEAR(v.z, 0.3, 1e-12);
        EXPECT_GE(v.x, 100);
        EXPECT_LE(v.x, 106);
        EXPECT_GE(v.y, 47);
        EXPECT_LE(v.y, 50);
    }
    EXPECT_NEAR(fans[0][1].x, 100, 1e-12);
    EXPECT_NEAR(fans[0][1].y, 47.75, 1e-12);
    // The lists start after one blank: x + 0.25 x 2.4, y - C - H/2.
    for (const auto& c : sink.calls())
        if (c.op == RecordingSink::Op::CallLists) {
            EXPECT_NEAR(c.world.x, 100.6, 1e-12);
            EXPECT_NEAR(c.world.y, 47.75, 1e-12);
            EXPECT_EQ(c.args[0], 1000);
        }
    EXPECT_EQ(sink.imbalance(), "");
}

TEST(Text, TextsReachTheListsLiterallyAsCodePageBytes) {
    const OutlineFont font = fixedFont();
    const std::pair<std::string, std::string> cases[] = {
        {"50%", "50%"},
        {"%s%n%d", "%s%n%d"},
        {"Насос 12.5", "\xCD\xE0\xF1\xEE\xF1 12.5"},
        {"€→", "\x88?"},
    };
    for (const auto& [text, bytes] : cases) {
        RecordingSink sink;
        drawLeaderLabel(sink, font, std::nullopt, Rgb{1, 2, 3}, 0, 0, 1, 10, 10, text);
        std::string reached;
        for (const auto& c : sink.calls())
            if (c.op == RecordingSink::Op::CallLists)
                reached += c.bytes;
        EXPECT_EQ(reached, bytes) << text;
        EXPECT_EQ(sink.imbalance(), "") << text;
    }
}

TEST(Text, LeaderRunsFromTheAnchorToTheBoxCentre) {
    const OutlineFont font = fixedFont();
    RecordingSink sink;
    drawLeaderLabel(sink, font, std::nullopt, std::nullopt, 2, 3, 1, 10, 20, "12.5");
    const auto triangles = sink.batches(Primitive::Triangles);
    ASSERT_EQ(triangles.size(), 1u);
    ASSERT_EQ(triangles[0].size(), 6u);
    // Box 6 x 3 at (10, 20): centre (13, 18.5).
    EXPECT_NEAR(triangles[0][0].x, 2, 1e-12);
    EXPECT_NEAR(triangles[0][1].x, 12.5, 1e-12);
    EXPECT_NEAR(triangles[0][2].x, 13.5, 1e-12);
    EXPECT_NEAR(triangles[0][4].y, 18, 1e-12);
    EXPECT_NEAR(triangles[0][5].z, 0.9, 1e-12);
}
