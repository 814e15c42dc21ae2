/*
 * Checks the small numeric helpers for rounding, angles, paper sizes and colour mixing, mostly by
 * tables of inputs and expected results. The cases sit on the edges: ties, negative values, zero
 * steps, degenerate points and unknown codes. The helpers are plain calls except for the blend
 * parameters, which setBlendParams stores for later calls of blendWithBackground.
 */
#include "dbaccess/numberutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace pelta::dbaccess;

namespace {

// Ties go away from zero, so 15 by 10 gives 20 and -15 gives -20. Step 0 just cuts the fraction:
// -6.9 gives -6. The fraction is also ignored with a step: 2.9 by 5 gives 0, though 5 is nearer.
TEST(RoundToStep, Table) {
    struct Case {
        double value;
        int step;
        int expected;
    };
    const Case cases[] = {
        {7, 5, 5},   {8, 5, 10},    {-6, 5, -5}, {-7, 5, -10}, {15, 10, 20},   {-15, 10, -20},
        {6.4, 0, 6}, {-6.9, 0, -6}, {0, 5, 0},   {14, 10, 10}, {-14, 10, -10}, {2.9, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundToStep(c.value, c.step), c.expected) << c.value << " step " << c.step;
}

// The limit 0.01 itself is outside the range, on both sides of zero.
TEST(IsNearZero, Boundary) {
    EXPECT_TRUE(isNearZero(0.0099));
    EXPECT_TRUE(isNearZero(-0.0099));
    EXPECT_FALSE(isNearZero(0.01));
    EXPECT_FALSE(isNearZero(-0.01));
}

TEST(AngleBetween, SignAndWrap) {
    const double pi = std::numbers::pi;
    struct Case {
        double fx, fy, sx, sy, expected;
    };
    // The third pair straddles the negative x axis: the plain difference is about -6.084, and a
    // full turn added makes it 0.199.
    const Case cases[] = {
        {1, 0, 0, 1, pi / 2},  // east to north
        {0, 1, 1, 0, -pi / 2}, // north to east
        {-1, 0.1, -1, -0.1, 2 * pi - 2 * std::atan2(0.1, -1)},
        {0, 0, 1, 1, 0}, // first point on the vertex
        {1, 1, 0, 0, 0}, // second point on the vertex
    };
    for (const Case& c : cases) {
        double a = angleBetween(0, 0, c.fx, c.fy, c.sx, c.sy);
        double expected = c.expected;
        if (expected > pi)
            expected -= 2 * pi;
        EXPECT_NEAR(a, expected, 1e-12);
        EXPECT_LE(std::fabs(a), pi);
    }
    // With the vertex moved to (10, 20) the arms are (1, 0) and (0, 1), again a quarter turn.
    EXPECT_NEAR(angleBetween(10, 20, 11, 20, 10, 21), pi / 2, 1e-12);
}

TEST(PaperSize, CodesOrientationAndUnknown) {
    struct Case {
        int code, orientation, width, height;
        bool known;
    };
    // Code 0 takes the printer's own size, here 1234 by 5678, and is known. An unknown code gives
    // that size too but returns false, and orientation 2 does not swap it, as code 500 shows.
    const Case cases[] = {
        {0, 1, 1234, 5678, true},    {1, 1, 2159, 2794, true},    {5, 1, 2159, 3556, true},
        {8, 1, 2970, 4200, true},    {9, 1, 2100, 2970, true},    {9, 2, 2970, 2100, true},
        {11, 1, 1480, 2100, true},   {13, 1, 1820, 2570, true},   {48, 1, 0, 0, true},
        {49, 1, 0, 0, true},         {66, 1, 4200, 5940, true},   {122, 1, 5920, 8400, true},
        {622, 2, 11840, 8400, true}, {272, 1, 4200, 5920, true},  {273, 1, 2960, 4200, true},
        {69, 1, 1234, 5678, false},  {500, 2, 1234, 5678, false},
    };
    for (const Case& c : cases) {
        PrinterPaper paper{c.code, 1234, 5678, c.orientation};
        // Starting from -1 tells an output left unset from the real zeros of codes 48 and 49.
        int w = -1, h = -1;
        EXPECT_EQ(paperSizeOf(paper, w, h), c.known) << c.code;
        EXPECT_EQ(w, c.width) << c.code;
        EXPECT_EQ(h, c.height) << c.code;
    }
}

// The weight is the first colour's share of 255. Weights 0, 255 and below zero return that colour
// unchanged, so 0 does not mean pure background.
TEST(BlendColor, WeightsAndChannels) {
    const ColourRef red = 0x0000FF, blue = 0xFF0000;
    EXPECT_EQ(blendColor(red, 0, blue), red);
    EXPECT_EQ(blendColor(red, 255, blue), red);
    EXPECT_EQ(blendColor(red, -3, blue), red);
    EXPECT_EQ(blendColor(red, 254, blue), 0x0100FEu); // 254*255/255, 1*255/255
    EXPECT_EQ(blendColor(red, 1, blue), 0xFE0001u);
    EXPECT_EQ(blendColor(0x808080, 128, 0x000000), 0x404040u); // 128*128/255 = 64
    // The background's share is 255 - 128 = 127, which over white gives 127, or 0x7F, per channel.
    setBlendParams(128, 0xFFFFFF);
    EXPECT_EQ(blendWithBackground(0x000000), 0x7F7F7Fu); // 127*255/255
    setBlendParams(0, 0);
    EXPECT_EQ(blendWithBackground(0x123456), 0x123456u);
}

} // namespace
