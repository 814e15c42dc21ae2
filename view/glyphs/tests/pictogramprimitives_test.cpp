/*
 * Checks the conversion between shapes held as editor pixels and the integer values of a glyph
 * program. pictogramValues writes the shapes out, GlyphProgram::parse reads the values and
 * parsePictogram rebuilds the shapes, so a round trip must return the primitives it began with.
 * The click helpers and the hit test work on the same pixel points.
 */
#include "view/glyphs/pictogramprimitives.h"

#include <gtest/gtest.h>

namespace pelta::view {
namespace {

TEST(PictogramPrimitives, DiscOfRadiusTwoAtTheOriginIsWrittenAndReadBack) {
    // Centre at the origin pixel (252, 288), ring point two units (24 pixels) right.
    const std::vector<PictogramPrimitive> disc{{kPictogramDisc, 'c', 'c', {{252, 288}, {276, 288}}}};
    const std::vector<std::int32_t> values = pictogramValues(disc);
    // The first 99 is the colour operation and the next two are the letter 'c', which has the same
    // value. The ring point is not stored, only the radius 24 / 12 = 2.
    EXPECT_EQ(values, (std::vector<std::int32_t>{99, 99, 99, 107, 9998000, 9996000, 2, 113}));
    EXPECT_EQ(parsePictogram(GlyphProgram::parse(values)), disc);
}

TEST(PictogramPrimitives, EditorPixelsAndGlyphUnits) {
    struct Case {
        int px, py, x, y;
    };
    // Twelve pixels make a unit and y is flipped: pixel (0, 0) gives (0 − 252) / 12 = −21 and (288
    // − 0) / 12 = 24.
    const Case cases[] = {
        {252, 288, 0, 0}, {264, 276, 1, 1}, {240, 300, -1, -1}, {0, 0, -21, 24}, {504, 576, 21, -24}};
    for (const Case& c : cases) {
        EXPECT_EQ(pictogramUnitX(c.px), c.x) << c.px;
        EXPECT_EQ(pictogramUnitY(c.py), c.y) << c.py;
        EXPECT_EQ(pictogramPixel(c.x, c.y), (Pixel{c.px, c.py}));
    }
}

TEST(PictogramPrimitives, CirclesAndArcsFromClicks) {
    // A ring point 36 pixels from the centre: radius 3.
    const PictogramPrimitive circle{kPictogramCircle, 'c', 'c', {{252, 288}, {252, 252}}};
    EXPECT_EQ(pictogramRadius(circle), 3);
    // Arc: centre (252, 288), start 36 pixels right (r = 36), end 36 above.
    const auto arc = arcFromClicks({252, 288}, {288, 288}, {252, 252});
    // The first two points are the corners of the circle's box, 252 ∓ 36 and 288 ∓ 36; the start
    // and end follow.
    EXPECT_EQ(arc,
              (std::array<Pixel, 4>{Pixel{216, 252}, Pixel{288, 324}, Pixel{288, 288}, Pixel{252, 252}}));
    const std::vector<PictogramPrimitive> primitives{
        {kPictogramArc, 'c', 'w', {arc.begin(), arc.end()}},
        {kPictogramCircle, 'c', 'c', {{252, 288}, {288, 288}}}, // read back with its ring point to the right
        {kPictogramPolygon, 'b', 'x', {{252, 288}, {300, 288}, {300, 240}}}};
    const auto values = pictogramValues(primitives);
    const std::int32_t s = kStartX, t = kStartY;
    // An arc becomes centre, radius, start and end, its centre recovered from the box. Only the
    // polygon, whose length varies, needs a closing 9999.
    EXPECT_EQ(values, (std::vector<std::int32_t>{99,    'c', 'w', 100, s,     t, 3,     s + 3, t,    s,
                                                 t + 3, 99,  'c', 'c', 114,   s, t,     3,     99,   'b',
                                                 'x',   102, s,   t,   s + 4, t, s + 4, t + 4, 9999, 113}));
    EXPECT_EQ(parsePictogram(GlyphProgram::parse(values)), primitives);
}

TEST(PictogramPrimitives, BuiltInGlyphsLoadAsOffsets) {
    // The gate valve: a polygon, two polylines; the lead lines are no shapes.
    const auto valve = parsePictogram(*glyphOfElementType(4));
    ASSERT_EQ(valve.size(), 3u);
    EXPECT_EQ(valve[0].kind, kPictogramPolygon);
    // The valve's points count from the segment's middle, while pictogramValues writes them from
    // its start; loading keeps just the offset, here pixel (348, 240).
    EXPECT_EQ(valve[0].points.front(), pictogramPixel(8, 4));
    EXPECT_EQ(valve[2].points, (std::vector<Pixel>{pictogramPixel(0, -4), pictogramPixel(0, 4)}));
}

TEST(PictogramPrimitives, DeleteHitsWithinSixPixels) {
    const std::vector<PictogramPrimitive> primitives{
        {kPictogramCircle, 'c', 'c', {{252, 288}, {288, 288}}},              // ring of 36
        {kPictogramArc, 'c', 'c', {{0, 0}, {72, 72}, {72, 36}, {36, 0}}},    // ring of 36 about (36, 36)
        {kPictogramDisc, 'c', 'c', {{400, 100}, {424, 100}}},                // radius 24
        {kPictogramPolygon, 'c', 'c', {{100, 400}, {200, 400}, {200, 500}}}, // triangle
        {kPictogramPolyline, 'c', 'c', {{300, 500}, {400, 500}}}};
    struct Case {
        Pixel at;
        int expected;
    };
    // Expected values are indices into the list, −1 for no hit. Circles and arcs are hit near the
    // ring but not at the centre, a disc up to its radius without the six pixels, and a polygon
    // inside as well: (190, 410) is 10 pixels from its nearest edges.
    const Case cases[] = {{{252 + 42, 288}, 0}, {{252 + 43, 288}, -1}, {{252 + 30, 288}, 0}, {{252, 288}, -1},
                          {{36, 36 + 30}, 1},   {{36, 36}, -1},        {{400, 100}, 2},      {{424, 100}, 2},
                          {{425, 100}, -1},     {{190, 410}, 3},       {{110, 490}, -1},     {{350, 505}, 4},
                          {{350, 507}, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(pictogramPrimitiveAt(primitives, c.at), c.expected) << c.at.x << "," << c.at.y;
}

} // namespace
} // namespace pelta::view
