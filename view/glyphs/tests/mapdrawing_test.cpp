#include "view/glyphs/mapdrawing.h"

#include <gtest/gtest.h>

#include "view/core/recordingbackend.h"

namespace pelta::view {
namespace {

using Kind = RecordedPrimitive::Kind;

// A view of 640 × 480 pixels at density 1, one world unit a pixel, no rotation.
class MapDrawing : public ::testing::Test {
protected:
    MapDrawing() {
        canvas.AttachDC(target);
        canvas.SetViewRect(0, 0, 640, 480);
        view.symbols = &symbols;
        view.largeFont = {"Arial", 10};
    }
    std::vector<RecordedPrimitive> of(Kind kind) const {
        std::vector<RecordedPrimitive> found;
        for (const RecordedPrimitive& p : target.primitives())
            if (p.kind == kind)
                found.push_back(p);
        return found;
    }
    static dbaccess::MapShape shape(std::initializer_list<dbaccess::MapPoint> points, int kind = 2) {
        dbaccess::MapShape s;
        s.kind = static_cast<std::uint8_t>(kind);
        s.points = points;
        return s;
    }

    RecordingBackend target;
    GlyphCanvas canvas;
    SymbolView symbols;
    MapView view;
};

TEST_F(MapDrawing, LabelsBelowTheirCutOffAreNotDrawn) {
    const dbaccess::MapShape point = shape({{100, 100, 0}}, 1);
    DrawLayerLabel(canvas, target, view, point, "A1", 0, 0, 0, 1.0, 1, {{"Arial", 2}, false});
    EXPECT_TRUE(of(Kind::Text).empty());
    DrawLayerLabel(canvas, target, view, point, "A1", 0, 0, 0, 1.0, 1, {{"Arial", 3}, false});
    ASSERT_EQ(of(Kind::Text).size(), 1u);
    // Centred at the anchor, raised by half the height (3 / 2 = 1.5): top-centre at (100, 98).
    EXPECT_EQ(of(Kind::Text)[0].describe(), "text 100,98 \"A1\" font Arial 3 colour 000000 align top-centre");
    // The label scale and the symbol scale size the font: 4 × 1.5 / 2 = 3.
    target = RecordingBackend();
    view.symbolScale = 2;
    DrawLayerLabelPlain(canvas, target, view, point, "B", 30, 1.5, 1, {{"Arial", 4}, false});
    ASSERT_EQ(of(Kind::Text).size(), 1u);
    EXPECT_EQ(of(Kind::Text)[0].describe(),
              "text 100,100 \"B\" font Arial 3 colour 000000 align bottom-left angle 300");
    // Empty texts draw nothing.
    target = RecordingBackend();
    DrawLayerLabel(canvas, target, view, point, "", 0, 0, 0, 10.0, 1, {{"Arial", 10}, true});
    EXPECT_TRUE(target.primitives().empty());
}

TEST_F(MapDrawing, MultiLineLabelFramedAroundItsAnchor) {
    const dbaccess::MapShape point = shape({{100, 100, 0}}, 1);
    // Two lines of 10-pixel height, widest 3 characters (15 pixels); a line feed at the end adds no line.
    DrawLayerLabel(canvas, target, view, point, "abc\nde\n", 0, 0, 0, 1.0, 1, {{"Arial", 10}, true});
    ASSERT_EQ(of(Kind::Polygon).size(), 1u);
    EXPECT_EQ(of(Kind::Polygon)[0].points, (std::vector<Pixel>{{92, 90}, {107, 90}, {107, 110}, {92, 110}}));
    const auto texts = of(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].points[0], (Pixel{92, 90}));
    EXPECT_EQ(texts[1].points[0], (Pixel{92, 100}));
    // Another placement outlines the block with a closed polyline of 5 points.
    target = RecordingBackend();
    DrawLayerLabel(canvas, target, view, shape({{0, 0, 0}, {100, 100, 0}, {200, 0, 0}}), "abc\nde", 0, 0, 0,
                   1.0, 2, {{"Arial", 10}, true});
    ASSERT_EQ(of(Kind::Polyline).size(), 1u);
    EXPECT_EQ(of(Kind::Polyline)[0].points.size(), 5u);
    // A very long label is drawn whole.
    target = RecordingBackend();
    DrawLayerLabel(canvas, target, view, point, std::string(10000, 'x'), 0, 0, 0, 1.0, 1,
                   {{"Arial", 10}, false});
    ASSERT_EQ(of(Kind::Text).size(), 1u);
    EXPECT_EQ(of(Kind::Text)[0].text.size(), 10000u);
}

// With the large font 10 world units high the step is 50; a part of 125 (2.5 steps) gets copies at
// 25 and 75, a part of 8 none; each copy stands 2 pixels to the left of its direction.
TEST_F(MapDrawing, RepeatedLabelsAlongPolylineParts) {
    const dbaccess::MapShape parts =
        shape({{0, 100, 0}, {125, 100, 0}, dbaccess::breakMarker(), {300, 200, 0}, {308, 200, 0}});
    DrawLayerMultiLineLabel(canvas, target, view, parts, "T1");
    const auto texts = of(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].points[0], (Pixel{25, 98}));
    EXPECT_EQ(texts[1].points[0], (Pixel{75, 98}));
    EXPECT_EQ(texts[0].align, TextAlign::BaselineCentre);
    // 10 × 1 / (96 × 0.3937... × 1 × 0.002) = 132.29 pixels.
    EXPECT_EQ(texts[0].font.height, 132);
    // A segment drawn right to left is taken left to right: the text stays upright.
    target = RecordingBackend();
    DrawLayerMultiLineLabel(canvas, target, view, shape({{125, 100, 0}, {0, 100, 0}}), "T1");
    ASSERT_EQ(of(Kind::Text).size(), 2u);
    EXPECT_EQ(of(Kind::Text)[0].font.escapement, 0);
    EXPECT_EQ(of(Kind::Text)[0].points[0].y, 98);
    // A separator first or last gives no empty part.
    target = RecordingBackend();
    DrawLayerMultiLineLabel(
        canvas, target, view,
        shape({dbaccess::breakMarker(), {0, 100, 0}, {125, 100, 0}, dbaccess::breakMarker()}), "T1");
    EXPECT_EQ(of(Kind::Text).size(), 2u);
}

TEST_F(MapDrawing, FittedLabelNeedsTwoPixelsACharacter) {
    // "abcde": 5 characters; 9 pixels are too short, 10 are enough.
    DrawLayerLabelAlongObject(canvas, target, view, shape({{0, 100, 0}, {9, 100, 0}}), "abcde",
                              {{"Arial", 10}, false});
    EXPECT_TRUE(of(Kind::Text).empty());
    DrawLayerLabelAlongObject(canvas, target, view, shape({{0, 100, 0}, {100, 100, 0}}), "abcde",
                              {{"Arial", 10}, false});
    ASSERT_EQ(of(Kind::Text).size(), 1u);
    // Width 25 at height 10: height × 100 / 25 = 40 fills the span; baseline centre 2 pixels above the
    // middle.
    EXPECT_EQ(of(Kind::Text)[0].describe(),
              "text 50,98 \"abcde\" font Arial 40 colour 000000 align baseline-centre");
    // A zero-length span draws nothing.
    target = RecordingBackend();
    DrawLayerLabelAlongObject(canvas, target, view, shape({{5, 5, 0}, {5, 5, 0}}), "a",
                              {{"Arial", 10}, false});
    EXPECT_TRUE(target.primitives().empty());
}

TEST_F(MapDrawing, TextAlongARisingSegmentTurnsCounterClockwise) {
    // From (0, 100) to (100, 0): up and to the right on the screen, 45 degrees.
    DrawTextAlongSegment(canvas, target, view, shape({{0, 100, 0}, {100, 0, 0}}), "ab",
                         {{"Arial", 10}, false});
    ASSERT_EQ(of(Kind::Text).size(), 1u);
    EXPECT_EQ(of(Kind::Text)[0].font.escapement, 450);
    // Start = middle (50, 50) − (W / 2)(ux, uy) with W 10: (50 − 3.54, 50 + 3.54).
    EXPECT_EQ(of(Kind::Text)[0].points[0], (Pixel{46, 53}));
    target = RecordingBackend();
    DrawTextAlongSegment(canvas, target, view, shape({{0, 0, 0}, {100, 100, 0}}), "ab",
                         {{"Arial", 10}, false});
    EXPECT_EQ(of(Kind::Text)[0].font.escapement, -450);
    EXPECT_EQ(escapementOf(-1, 0), -1800);
}

TEST_F(MapDrawing, AreasAndLines) {
    const dbaccess::MapShape area = shape({{10, 10, 0}, {50, 10, 0}, {50, 50, 0}, {10, 10, 0}}, 3);
    DrawLayerObject(canvas, target, view, area, 3, false, false, 0x0000FF, 0xFFFFFF, 1, false);
    EXPECT_TRUE(of(Kind::Polygon).empty());
    EXPECT_EQ(of(Kind::Polyline).size(), 3u);
    target = RecordingBackend();
    DrawLayerObject(canvas, target, view, area, 3, false, false, 0x0000FF, 0x00FF00, 1, false);
    ASSERT_EQ(of(Kind::Polygon).size(), 1u);
    EXPECT_EQ(of(Kind::Polygon)[0].brush.colour, 0x00FF00u);
    // Emphasis: a dark green pen of (width + 5) / symbol scale.
    target = RecordingBackend();
    DrawLayerObject(canvas, target, view, shape({{10, 10, 0}, {50, 10, 0}}), 2, false, true, 0x0000FF,
                    0xFFFFFF, 1, false);
    ASSERT_EQ(of(Kind::Polyline).size(), 1u);
    EXPECT_EQ(of(Kind::Polyline)[0].pen, (PenSpec{0x007F00, 6}));
    // A dashed segment of 100 pixels: n = trunc(100 / 20) = 5 dashes, each 0.7 of 20, the last ending at 110.
    target = RecordingBackend();
    DrawLayerObject(canvas, target, view, shape({{10, 10, 0}, {110, 10, 0}}), 2, false, false, 0x0000FF,
                    0xFFFFFF, 1, true);
    const auto dashes = of(Kind::Polyline);
    ASSERT_EQ(dashes.size(), 5u);
    EXPECT_EQ(dashes[0].points, (std::vector<Pixel>{{16, 10}, {30, 10}}));
    EXPECT_EQ(dashes[4].points, (std::vector<Pixel>{{96, 10}, {110, 10}}));
    // Parts split at separators; a shape outside the view draws nothing.
    target = RecordingBackend();
    DrawShape(canvas, target, view,
              shape({{10, 10, 0}, {20, 10, 0}, dbaccess::breakMarker(), {30, 30, 0}, {40, 30, 0}}), 2, false);
    EXPECT_EQ(of(Kind::Polyline).size(), 2u);
    target = RecordingBackend();
    DrawShape(canvas, target, view, shape({{1000, 1000, 0}, {2000, 1000, 0}}), 2, false);
    EXPECT_TRUE(target.primitives().empty());
}

TEST_F(MapDrawing, SymbolObjectsDefaultTo99And67) {
    DrawLayerObjectStyle1(canvas, target, view, shape({{100, 100, 0}}, 1), false, 0x0000FF, 0);
    RecordingBackend expected;
    GlyphCanvas other;
    other.AttachDC(expected);
    other.SetViewRect(0, 0, 640, 480);
    other.SelectBrush(expected, 0x0000FF);
    SymbolView plain;
    DrawElementSymbol(other, expected, plain, 1, 100, 100, 200, 100, 99, 0x0000FF, 0x0000FF, 1, 1, 0, 0);
    ASSERT_FALSE(expected.primitives().empty());
    EXPECT_EQ(target.primitives(), expected.primitives());

    target = RecordingBackend();
    expected = RecordingBackend();
    DrawLayerObjectStyle6(canvas, target, view, shape({{100, 100, 0}, {200, 100, 0}}), false, 0x0000FF, 0);
    SymbolView scaled;
    scaled.symbolScale = 96 * 0.39370078740157477 * 0.0013333333333333333;
    DrawElementSymbol(other, expected, scaled, 1, 100, 100, 200, 100, 67, 0x0000FF, 0x0000FF, 1, 1, 0, 0);
    ASSERT_FALSE(expected.primitives().empty());
    EXPECT_EQ(target.primitives(), expected.primitives());
    EXPECT_EQ(symbols.symbolScale, 1.0); // restored
    // Beyond the zoom limit nothing is drawn.
    target = RecordingBackend();
    view.beyondZoomLimit = true;
    DrawLayerObjectStyle1(canvas, target, view, shape({{100, 100, 0}}, 1), false, 0x0000FF, 0);
    EXPECT_TRUE(target.primitives().empty());
}

} // namespace
} // namespace pelta::view
