#include "view/glyphs/glyphprogram.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelta::view {
namespace {

constexpr int kElementKinds[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 55, 56, 156,
                                 57, 58, 59, 60, 61, 62, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 99};

TEST(GlyphProgram, EveryBuiltInElementGlyphParsesToItsEnd) {
    for (int kind : kElementKinds) {
        SCOPED_TRACE(kind);
        const GlyphProgram* program = glyphOfElementType(kind);
        ASSERT_NE(program, nullptr);
        // Written out again it gives the table back, less the stray 9999 behind an arc.
        std::vector<std::int32_t> expected(builtinGlyphValues(kind).begin(), builtinGlyphValues(kind).end());
        for (std::size_t i = 0; i + 8 < expected.size(); ++i)
            if (expected[i] == kGlyphArc && expected[i + 8] == kGlyphListEnd)
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(i) + 8);
        EXPECT_EQ(program->values(), expected);
        EXPECT_EQ(expected.back(), kGlyphEnd);
    }
    for (int kind : {-1, 14, 54, 63, 74, 98, 100, 155})
        EXPECT_EQ(glyphOfElementType(kind), nullptr) << kind;
    // Kind 12 draws as 2, 156 as 5.
    EXPECT_EQ(glyphOfElementType(12)->values(), glyphOfElementType(2)->values());
    EXPECT_EQ(glyphOfElementType(156)->values(), glyphOfElementType(5)->values());
}

TEST(GlyphProgram, NodeGlyphsExistForTheirNumbersOnly) {
    for (int number = -1; number <= 34; ++number) {
        const bool has = (number >= 0 && number <= 9) || (number >= 22 && number <= 32);
        EXPECT_EQ(nodeGlyphProgram(number) != nullptr, has) << number;
        if (has) {
            EXPECT_FALSE(nodeGlyphProgram(number)->empty()) << number;
        }
    }
    // Glyph 3: a colour change, a 12-point polygon, a colour change, a disc.
    const GlyphProgram& house = *nodeGlyphProgram(3);
    ASSERT_EQ(house.operations().size(), 4u);
    EXPECT_EQ(house.operations()[1].count, 24u);
}

TEST(GlyphProgram, ExtentsWorkedOutByHand) {
    // Gate valve: the largest x of its lists is 8.
    EXPECT_EQ(glyphExtent(*glyphOfElementType(4)), 8);
    // Elevator: the list (8,20) (16,20) (16,0) reaches 16; its disc only −16 + 5.
    EXPECT_EQ(glyphExtent(*glyphOfElementType(8)), 16);
    // Pump: the disc reaches 0 + 8, the polygon 8.
    EXPECT_EQ(glyphExtent(*glyphOfElementType(1)), 8);
    // Start-anchored: 99 is a disc of radius 2 at S+0.
    EXPECT_EQ(glyphExtent(*glyphOfElementType(99)), 2);
    // A program without points: the starting value.
    const std::int32_t leads[] = {kGlyphLeadStart, 50, 0, kGlyphEnd};
    EXPECT_EQ(glyphExtent(GlyphProgram::parse(leads)), -100000);
}

TEST(GlyphProgram, AnchorDecodingAtTheBoundaries) {
    // Box (0, 10)–(100, 30) along x: start x 0, end x 100, middle x 50; start y
    // 10, end y 30, middle y 20; the glyph y goes up the screen.
    auto px = [](double x) { return resolveGlyphPoint(x, 0, 0, 10, 100, 30, 1, 1, 0).x; };
    auto py = [](double y) { return resolveGlyphPoint(0, y, 0, 10, 100, 30, 1, 1, 0).y; };
    struct Case {
        double value, expected;
    };
    const Case xs[] = {
        {9998005, 0 + 5},          {9997001, 0 - 999},        {9997000, 100 + 0}, {9996001, 100 - 999},
        {9999000, 50 + 9999000.0}, {9996000, 50 + 9996000.0}, {9998999, 0 + 999}, {-7, 50 - 7}};
    for (const Case& c : xs)
        EXPECT_DOUBLE_EQ(px(c.value), c.expected) << c.value;
    const Case ys[] = {{9996000, 10 - 0},         {9995000, 30 - 0},   {9997000, 20 - 9997000.0},
                       {9994000, 20 - 9994000.0}, {9996999, 10 - 999}, {9995001, 10 + 999},
                       {9994001, 30 + 999},       {5, 20 - 5}};
    for (const Case& c : ys)
        EXPECT_DOUBLE_EQ(py(c.value), c.expected) << c.value;
    // The transform: along the downward vertical, glyph (2, 1) at divisor 0.5.
    const GlyphPoint p = resolveGlyphPoint(2, 1, 0, 0, 0, 10, 0.5, 0, 1);
    EXPECT_DOUBLE_EQ(p.x, 0 + (2 * 0 + 1 * 1) / 0.5);
    EXPECT_DOUBLE_EQ(p.y, 5 + (2 * 1 - 1 * 0) / 0.5);
}

TEST(GlyphProgram, DamagedDataStopsAtItsEnd) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> values;
        std::vector<std::int32_t> parsed; // written out again
    };
    const std::int32_t s = kStartX, t = kStartY;
    const Case cases[] = {
        {"empty", {}, {kGlyphEnd}},
        {"no 113", {kGlyphDisc, 1, 2, 3}, {kGlyphDisc, 1, 2, 3, kGlyphEnd}},
        {"list without 9999",
         {kGlyphPolyline, s, t, s + 5, t + 5},
         {kGlyphPolyline, s, t, s + 5, t + 5, 9999, 113}},
        {"list with a dangling x", {kGlyphPolygon, 1, 2, 3}, {kGlyphPolygon, 1, 2, 9999, 113}},
        {"cut operation dropped", {kGlyphRing, 1, 2, 3, kGlyphArc, 1, 2, 3}, {kGlyphRing, 1, 2, 3, 113}},
        {"unknown values skipped one by one",
         {5, 9999, kGlyphColour, 'c', 'w', 113, kGlyphDisc, 1, 1, 1},
         {kGlyphColour, 'c', 'w', 113}},
        {"an operand that looks like a code",
         {kGlyphDisc, 0, 0, 113, kGlyphEnd},
         {kGlyphDisc, 0, 0, 113, 113}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlyphProgram::parse(c.values).values(), c.parsed) << c.name;
    // Bytes: 3 bytes hold no value; 9 bytes hold two.
    const std::uint8_t three[] = {107, 0, 0};
    EXPECT_TRUE(GlyphProgram::fromBytes(three).empty());
    const std::uint8_t nine[] = {113, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1};
    EXPECT_TRUE(GlyphProgram::fromBytes(nine).empty());
    const std::uint8_t disc[] = {107, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(GlyphProgram::fromBytes(disc).values(), (std::vector<std::int32_t>{107, -2, 3, 2, 113}));
}

} // namespace
} // namespace pelta::view
