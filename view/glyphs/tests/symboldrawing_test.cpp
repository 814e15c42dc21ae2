#include "view/glyphs/symboldrawing.h"

#include <gtest/gtest.h>

#include "view/core/recordingbackend.h"

namespace pelta::view {
namespace {

using Kind = RecordedPrimitive::Kind;

// A drawing base over a recording target: view 640 × 480 pixels at density 1.
class SymbolDrawing : public ::testing::Test {
protected:
    SymbolDrawing() {
        canvas.AttachDC(target);
        canvas.SetViewRect(0, 0, 640, 480);
    }
    void element(double x1, double y1, double x2, double y2, int kind, int mode = 0, int forward = 1,
                 int arrow = 0, int arrowExtra = 0, Colour colour = 0x0000FF) {
        DrawElementSymbol(canvas, target, view, 1.0, x1, y1, x2, y2, kind, colour, 0x00FF00, mode, forward,
                          arrow, arrowExtra);
    }
    std::vector<RecordedPrimitive> of(Kind kind) const {
        std::vector<RecordedPrimitive> found;
        for (const RecordedPrimitive& p : target.primitives())
            if (p.kind == kind)
                found.push_back(p);
        return found;
    }
    std::vector<std::vector<Pixel>> lines() const {
        std::vector<std::vector<Pixel>> found;
        for (const RecordedPrimitive& p : of(Kind::Polyline))
            found.push_back(p.points);
        return found;
    }

    RecordingBackend target;
    GlyphCanvas canvas;
    SymbolView view;
};

using Line = std::vector<Pixel>;

TEST_F(SymbolDrawing, PipeArrowOfAReversedSectionPointsToTheFirstPoint) {
    element(0, 0, 100, 0, 0, 0, 0, 1);
    // The line runs from the second point back; the arrow's tip lies at the
    // middle, its tail 8 units toward the second point, filled in the second colour.
    EXPECT_EQ(lines(), (std::vector<Line>{{{100, 0}, {0, 0}}}));
    const auto arrows = of(Kind::Polygon);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].points, (Line{{58, 3}, {50, 0}, {58, -3}}));
    EXPECT_EQ(arrows[0].brush.colour, 0x00FF00u);
    EXPECT_EQ(arrows[0].pen.colour, 0x0000FFu);
}

TEST_F(SymbolDrawing, DashesOfSevenTenthsOfAPeriodTheLastEndingAtTheSecondPoint) {
    struct Case {
        double period;
        std::vector<Line> expected;
    };
    const Case cases[] = {
        // 100 pixels at symbol scale 1 are 2.5 periods of 40: two dashes.
        {40, {{{0, 0}, {35, 0}}, {{50, 0}, {100, 0}}}},
        // 3 periods of 30 units (0.3 of the length each): [0, 0.2333], [0.3333, 0.5667], [0.6667, 1].
        {30, {{{0, 0}, {23, 0}}, {{33, 0}, {56, 0}}, {{66, 0}, {100, 0}}}},
        // One period and a half: one line; a period of 0: one line.
        {66, {{{0, 0}, {100, 0}}}},
        {0, {{{0, 0}, {100, 0}}}},
    };
    for (const Case& c : cases) {
        target = RecordingBackend();
        view.dashPeriod = c.period;
        element(0, 0, 100, 0, 0);
        EXPECT_EQ(lines(), c.expected) << c.period;
        EXPECT_TRUE(of(Kind::Polygon).empty());
    }
}

TEST_F(SymbolDrawing, ASymbolThatDoesNotFitShrinksForThatElementOnly) {
    // 10 pixels: extent 8 fits, u = 1; the polygon's first point (8, 4) from the middle (5, 0).
    element(0, 0, 10, 0, 4);
    ASSERT_FALSE(of(Kind::Polygon).empty());
    EXPECT_EQ(of(Kind::Polygon)[0].points.front(), (Pixel{13, -4}));
    EXPECT_EQ(of(Kind::Polygon)[0].points.size(), 5u);
    // 6 pixels: the symbol scale becomes 8 / 6, u = 0.75: (3 + 6, 0 − 3), and
    // the lead line from the start reaches x = 3 − 8 × 0.75 = −3.
    target = RecordingBackend();
    element(0, 0, 6, 0, 4);
    EXPECT_EQ(of(Kind::Polygon)[0].points.front(), (Pixel{9, -3}));
    EXPECT_EQ(lines().front(), (Line{{0, 0}, {-3, 0}}));
    EXPECT_DOUBLE_EQ(view.symbolScale, 1.0);
}

TEST_F(SymbolDrawing, AnElementHalfOutsideHasItsSymbolInItsVisibleHalf) {
    // The clip rectangle is the view widened by 20 units: x from −20 to 660;
    // the visible part (−20, 100)–(660, 100) has its middle at x 320.
    element(-1044, 100, 1004, 100, 4);
    EXPECT_EQ(lines().front(), (Line{{-20, 100}, {312, 100}}));
    EXPECT_EQ(lines()[1], (Line{{660, 100}, {328, 100}}));
    EXPECT_EQ(of(Kind::Polygon)[0].points.front(), (Pixel{328, 96}));
    // Wholly outside, or clipped to a point: nothing.
    target = RecordingBackend();
    element(-1000, 100, -500, 100, 4);
    element(-1000, -1000, -20, -20, 4);
    EXPECT_TRUE(target.primitives().empty());
}

TEST_F(SymbolDrawing, NegativeKindIsALightGreyLine) {
    for (Colour colour : {0x0000FFu, 0x000000u, 0xFFFFFFu}) {
        target = RecordingBackend();
        element(10, 10, 50, 10, -1, 0, 1, 1, 1, colour);
        ASSERT_EQ(target.primitives().size(), 1u);
        EXPECT_EQ(target.primitives()[0].pen.colour, 0xBFBFBFu);
        EXPECT_EQ(target.primitives()[0].points, (Line{{10, 10}, {50, 10}}));
    }
}

TEST_F(SymbolDrawing, NodeDotKeepsItsSizeAtEveryZoom) {
    for (double scale : {1.0, 7.5}) {
        target = RecordingBackend();
        view.symbolScale = scale;
        DrawNodeGlyph(canvas, target, view, 100.6, 50.2, -1, 0x00FFFF);
        ASSERT_EQ(target.primitives().size(), 1u);
        EXPECT_EQ(target.primitives()[0].kind, Kind::Ellipse);
        EXPECT_EQ(target.primitives()[0].box, (PixelRect{96, 46, 104, 54}));
        EXPECT_EQ(target.primitives()[0].brush.colour, 0x00FFFFu);
        EXPECT_EQ(target.primitives()[0].pen.colour, 0u);
    }
    target = RecordingBackend();
    DrawNodeGlyph(canvas, target, view, 10, 10, -1, 0x0000FF);
    EXPECT_EQ(target.primitives()[0].brush.colour, 0xBFBFBFu);
    // Numbers without a glyph draw nothing.
    target = RecordingBackend();
    for (int number : {10, 21, 33})
        DrawNodeGlyph(canvas, target, view, 10, 10, number, 0x0000FF);
    EXPECT_TRUE(target.primitives().empty());
}

TEST_F(SymbolDrawing, NodeGlyphScalesWithRingAndSymbolScale) {
    // Glyph 7: a disc of radius 5 in the background colour; ring 2 at symbol scale 4: u = 0.5.
    view.nodeMagnification = 2;
    view.symbolScale = 4;
    view.background = 0x102030;
    DrawNodeGlyph(canvas, target, view, 20, 30, 7, 0x0000FF);
    ASSERT_EQ(of(Kind::Ellipse).size(), 1u);
    EXPECT_EQ(of(Kind::Ellipse)[0].box, (PixelRect{18, 28, 22, 32}));
    EXPECT_EQ(of(Kind::Ellipse)[0].brush.colour, 0x102030u);
}

TEST_F(SymbolDrawing, PaleTintIsThirtyOf255OfTheColour) {
    struct Case {
        Colour colour, tint; // per channel (30 c + 225 × 255) / 255, truncated
    };
    const Case cases[] = {{0x0000FF, 0xE1E1FF}, {0x204080, 0xE4E8F0}, {0x000000, 0xE1E1E1}};
    for (const Case& c : cases) {
        target = RecordingBackend();
        DrawNodeGlyph(canvas, target, view, 0, 0, 30, c.colour);
        ASSERT_EQ(of(Kind::Ellipse).size(), 1u);
        EXPECT_EQ(of(Kind::Ellipse)[0].brush.colour, c.tint) << std::hex << c.colour;
        EXPECT_EQ(of(Kind::Ellipse)[0].box, (PixelRect{-15, -15, 15, 15}));
    }
}

TEST_F(SymbolDrawing, APictogramReplacesTheBuiltInGlyph) {
    SymbolCache cache;
    const std::int32_t disc[] = {kGlyphColour, 'c', 'c', kGlyphDisc, kStartX, kStartY, 2, kGlyphEnd};
    cache.set(4, GlyphProgram::parse(disc));
    view.pictograms = &cache;
    element(0, 100, 100, 100, 4);
    EXPECT_TRUE(of(Kind::Polygon).empty());
    ASSERT_EQ(of(Kind::Ellipse).size(), 1u);
    EXPECT_EQ(of(Kind::Ellipse)[0].box, (PixelRect{-2, 98, 2, 102}));
    // Other kinds keep their glyphs.
    element(0, 100, 100, 100, 6);
    EXPECT_EQ(lines().back().size(), 5u);
}

TEST_F(SymbolDrawing, ArcsAndTheArrowOfAnElement) {
    // Glyph 62: a dot and an arc about the start point from the direction (0, −10) to (0, 10).
    element(0, 100, 100, 100, 62);
    ASSERT_EQ(of(Kind::Arc).size(), 1u);
    EXPECT_EQ(of(Kind::Arc)[0].box, (PixelRect{-5, 95, 5, 105}));
    EXPECT_EQ(of(Kind::Arc)[0].points, (Line{{0, 110}, {0, 90}}));
    // A valve with its arrow, reversed: A = 16 for width 1, points (12, 2) (16, 0) (12, −2).
    target = RecordingBackend();
    element(0, 100, 100, 100, 6, 0, 0, 1, 1);
    const auto arrows = of(Kind::Polygon);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].points, (Line{{38, 102}, {34, 100}, {38, 98}}));
    EXPECT_EQ(arrowProgram(1).values(),
              (std::vector<std::int32_t>{kGlyphPolygon, 12, 2, 16, 0, 12, -2, kGlyphListEnd, kGlyphEnd}));
    EXPECT_EQ(glyphExtent(arrowProgram(1)), 16);
    // Width 5: A = 20, y trunc(4.5) = 4 and trunc(−4.5) = −4.
    EXPECT_EQ(arrowProgram(5).values(),
              (std::vector<std::int32_t>{kGlyphPolygon, 16, 4, 20, 0, 16, -4, kGlyphListEnd, kGlyphEnd}));
}

TEST_F(SymbolDrawing, HugeCoordinatesStayInRange) {
    SymbolCache cache;
    const std::int32_t far[] = {kGlyphPolyline, 2147483000, 2147483000, -2147483000, 5,        kGlyphListEnd,
                                kGlyphDisc,     0,          0,          2147483000,  kGlyphEnd};
    cache.set(20, GlyphProgram::parse(far));
    view.pictograms = &cache;
    element(100, 100, 200, 100, 20);
    ASSERT_FALSE(target.primitives().empty());
    for (const RecordedPrimitive& p : target.primitives()) {
        for (const Pixel& at : p.points) {
            EXPECT_LE(std::abs(at.x), 1 << 24);
            EXPECT_LE(std::abs(at.y), 1 << 24);
        }
        EXPECT_LE(std::abs(p.box.left), 1 << 24);
        EXPECT_LE(std::abs(p.box.right), 1 << 24);
    }
}

TEST_F(SymbolDrawing, MaskIsOneTenPointPolygon) {
    canvas.SetViewRect(10, 20, 110, 220);
    MaskOutsideFrame(canvas, target, 300, 400);
    ASSERT_EQ(target.primitives().size(), 1u);
    EXPECT_EQ(target.primitives()[0].points, (Line{{10, 20},
                                                   {10, 220},
                                                   {110, 220},
                                                   {110, 20},
                                                   {10, 20},
                                                   {-1, -1},
                                                   {1300, -1},
                                                   {1300, 1400},
                                                   {-1, 1400},
                                                   {-1, -1}}));
    EXPECT_EQ(target.primitives()[0].brush.colour, 0xFFFFFFu);
}

TEST_F(SymbolDrawing, ModesOfThePipeAndOfOtherKinds) {
    // Mode 1 without arrow extra: a pipe draws nothing.
    element(0, 0, 100, 0, 0, 1, 1, 1, 0);
    EXPECT_TRUE(target.primitives().empty());
    // Mode −1: a valve is a plain line.
    element(0, 0, 100, 0, 4, -1);
    EXPECT_EQ(lines(), (std::vector<Line>{{{0, 0}, {100, 0}}}));
    EXPECT_TRUE(of(Kind::Polygon).empty());
    // A kind without a glyph draws nothing in its symbol step.
    target = RecordingBackend();
    element(0, 0, 100, 0, 40);
    EXPECT_TRUE(target.primitives().empty());
}

} // namespace
} // namespace pelta::view
