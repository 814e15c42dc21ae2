/*
 * Checks the point list of a map shape: reading it from text, writing it back, editing, measuring
 * and hit testing. Points of all parts lie in one list, with a break marker between parts, and the
 * operations tested across a marker must not treat it as a place on the map. A scheme rotation is
 * passed to the text functions, so stored text stays unrotated while the shape in memory is
 * turned. Plain lengths come out in metres from coordinates in hundredths of a metre. The
 * remaining tests cover conversion from geographic units, the segment helpers and the copying of
 * labels.
 */
#include "dbaccess/mapshape.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "gis/core/gausskruger.h"
#include "gis/core/mercator.h"

using namespace pelta::dbaccess;

namespace {

MapShape shapeOf(std::vector<MapPoint> points, std::uint8_t kind = MapShape::Line) {
    MapShape s;
    s.kind = kind;
    s.points = std::move(points);
    return s;
}

// In the text form the marker is the pair 2147483647 2147483647.
const MapPoint kBreak = breakMarker();

} // namespace

// A default rotation is off and passes all three values through. That matters for z, which a real
// rotation sets to 0, as the quarter turn shows.
TEST(SchemeRotationTest, OffChangesNothing) {
    const SchemeRotation off;
    const MapPoint p = off.rotatePoint(3.5, -2, 7);
    EXPECT_EQ(p.x, 3.5);
    EXPECT_EQ(p.y, -2);
    EXPECT_EQ(p.z, 7); // third value kept
    EXPECT_EQ(off.unrotatePoint(3.5, -2, 7).z, 7);
    EXPECT_EQ(off.rotateRect(1, 2, 3, 4), (SchemeRect{1, 2, 3, 4}));
    MapShape s = shapeOf({{1, 2, 9}, {3, 4, 9}});
    s.Rotate(off);
    EXPECT_EQ(s.points[0].z, 9);
    EXPECT_EQ(s.points[1].x, 3);
}

// Positive angles turn the x axis towards the y axis, so (1, 0) goes to (0, 1). Points are
// compared with a tolerance because the cosine of pi/2 is not exactly zero in doubles; the sides
// of the rectangle must come out exact.
TEST(SchemeRotationTest, QuarterTurn) {
    const SchemeRotation quarter(0, 0, std::numbers::pi / 2);
    const MapPoint r = quarter.rotatePoint(1, 0, 5);
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, 1, 1e-12);
    EXPECT_EQ(r.z, 0);
    const MapPoint u = quarter.unrotatePoint(0, 1);
    EXPECT_NEAR(u.x, 1, 1e-12);
    EXPECT_NEAR(u.y, 0, 1e-12);
    // Corners (0,0) (10,0) (10,20) (0,20) turn to x in [-20, 0], y in [0, 10].
    const SchemeRect rect = quarter.rotateRect(0, 0, 10, 20);
    EXPECT_EQ(rect.left, -20);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.bottom, 10);
}

// Centre and angle belong to the object, so two schemes can be used in turn without affecting each
// other, and unrotating undoes rotating.
TEST(SchemeRotationTest, EachSchemeKeepsItsOwn) {
    const SchemeRotation a(100, 100, 0.3);
    const SchemeRotation b(-50, 20, -1.1);
    for (const SchemeRotation* r : {&a, &b}) {
        const MapPoint p = r->rotatePoint(1234, -567);
        const MapPoint back = r->unrotatePoint(p.x, p.y);
        EXPECT_NEAR(back.x, 1234, 1e-9);
        EXPECT_NEAR(back.y, -567, 1e-9);
    }
    EXPECT_NE(a.rotatePoint(1234, -567).x, b.rotatePoint(1234, -567).x);
}

TEST(MapShapeTest, CoordinateTextCases) {
    struct Case {
        const char* text;
        std::vector<MapPoint> points;
    };
    // Numbers are taken in pairs, and a pair counts when a blank follows it. That is why "100 200
    // 300 400" without a final blank gives one point. A pair equal to the one before it is
    // dropped.
    const Case cases[] = {
        {"", {}},
        {"100 200 300 400 ", {{100, 200, 0}, {300, 400, 0}}},
        {"100 200 100 200 300 400 ", {{100, 200, 0}, {300, 400, 0}}}, // repeated pair dropped
        {"100 200 300 400", {{100, 200, 0}}},                         // last pair lacks its blank
        {"100 200 300", {{100, 200, 0}}},
        {"-1.5e2 2 7 -8 ", {{-150, 2, 0}, {7, -8, 0}}},
        {"1 2 2147483647 2147483647 5 6 ", {{1, 2, 0}, kBreak, {5, 6, 0}}},
        {"abc def 5 6 ", {{5, 6, 0}}}, // a pair that is not numbers is left out
    };
    const SchemeRotation off;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The point placed here must disappear: parsing replaces the list and does not append to
        // it.
        MapShape s = shapeOf({{9, 9, 9}});
        s.ParsePoints(c.text, off);
        ASSERT_EQ(s.points.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(s.points[i].x, c.points[i].x);
            EXPECT_EQ(s.points[i].y, c.points[i].y);
        }
    }
    // A pair longer than the 256-character buffer ends the walk.
    MapShape s;
    s.ParsePoints("1 2 " + std::string(300, '7') + " 3 4 5 ", off);
    EXPECT_EQ(s.points.size(), 1u);
}

TEST(MapShapeTest, FormatPoints) {
    const SchemeRotation off;
    // Coordinates are rounded to whole numbers, 1.4 to 1 and 2.6 to 3. The blank after the last
    // number is part of the format, as parsing drops a last pair without it.
    EXPECT_EQ(shapeOf({{1.4, 2.6, 0}, {3, 4, 0}}).FormatPoints(off), "1 3 3 4 ");
    EXPECT_EQ(shapeOf({{1, 2, 0}, kBreak, {5, 6, 0}}).FormatPoints(off), "1 2 2147483647 2147483647 5 6 ");
    // Raw: y negated, stops at the first break marker, no "-0".
    EXPECT_EQ(shapeOf({{1, 2, 0}, {3, 0, 0}, kBreak, {5, 6, 0}}).FormatPointsRaw(), "1 -2 3 0 ");
}

// Parsing rotates the stored points and formatting turns them back. Rounding to whole numbers
// absorbs the small floating-point error, so the text must match exactly. The marker must stay
// unrotated both ways, or the parts would run together.
TEST(MapShapeTest, RotationRoundTripKeepsStoredText) {
    const std::string stored = "1000 2000 -3500 420 2147483647 2147483647 77 -12345 ";
    for (const double angle : {0.0, 0.25, std::numbers::pi / 2, -2.0}) {
        SCOPED_TRACE(angle);
        const SchemeRotation r(5000, -300, angle);
        MapShape s;
        s.ParsePoints(stored, r);
        ASSERT_EQ(s.points.size(), 4u);
        EXPECT_TRUE(isBreakMarker(s.points[2]));
        if (angle != 0.0) {
            EXPECT_NE(s.points[0].x, 1000);
        }
        EXPECT_EQ(s.FormatPoints(r), stored);
    }
}

TEST(MapShapeTest, PointAccess) {
    MapShape s = shapeOf({{1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
    EXPECT_EQ(s.GetSecondPoint().x, 2);
    EXPECT_EQ(s.GetLastPoint().x, 3);
    // An index past the end is tolerated: reading gives a zero point, while setting and removing
    // leave the list as it was.
    EXPECT_EQ(s.GetPointAt(7).x, 0);
    s.SetPointAt(7, 5, 5);
    s.RemovePointAt(7);
    EXPECT_EQ(s.GetPointCount(), 3u);
    s.RemovePointAt(0);
    s.Reverse();
    EXPECT_EQ(s.GetFirstPoint().x, 3);
    s.points.insert(s.points.begin() + 1, kBreak);
    // After the removal and the reversal the first point is (3, 3). The offset makes it (13, 23)
    // and the negation (13, -23), while both marker values must remain unchanged.
    s.Offset(10, 20);
    s.NegateY();
    EXPECT_EQ(s.points[0].x, 13);
    EXPECT_EQ(s.points[0].y, -23);
    EXPECT_TRUE(isBreakMarker(s.points[1]));
    EXPECT_EQ(s.points[1].y, kBreakMarker);
    EXPECT_EQ(MapShape{}.GetFirstPoint().x, 0);
    EXPECT_EQ(MapShape{}.GetLastPoint().y, 0);
}

TEST(MapShapeTest, BoundsAndLengths) {
    // An empty shape gives an inverted box, so merging it with another box by minimum and maximum
    // leaves the other unchanged.
    const MapBounds empty = MapShape{}.GetBounds();
    EXPECT_EQ(empty.left, DBL_MAX);
    EXPECT_EQ(empty.top, DBL_MAX);
    EXPECT_EQ(empty.right, -DBL_MAX);
    EXPECT_EQ(empty.bottom, -DBL_MAX);

    // The first part is a 3-4-5 triangle side of 500 units, 5 m, and the second is 100 units, 1 m.
    // If the marker were taken as a point, the right and bottom bounds would be 2147483647.
    const MapShape twoParts = shapeOf({{0, 0, 0}, {300, 400, 0}, kBreak, {1000, 0, 0}, {1000, 100, 0}});
    const MapBounds b = twoParts.GetBounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 1000);
    EXPECT_EQ(b.bottom, 400);

    struct Case {
        MapShape shape;
        double metres;
    };
    const Case cases[] = {
        {shapeOf({}), 0},
        {shapeOf({{5, 5, 0}}), 0},
        {shapeOf({{0, 0, 0}, {300, 400, 0}}), 5.0},
        {twoParts, 6.0}, // the gap between the parts is not measured
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.shape.GetLength(), c.metres);
        EXPECT_DOUBLE_EQ(c.shape.GetLengthGeo(false), c.metres);
    }
}

TEST(MapShapeTest, GeographicUnitsToGaussKruger) {
    // On the equator at the central meridian of zone 6 (33°): the false easting only.
    const MapPoint origin = geoToGaussKruger(33e7, 0);
    EXPECT_NEAR(origin.x, 0, 1e-6);
    EXPECT_NEAR(origin.y, 6500000.0 * 100, 1e-4);
    // Moscow: y holds the negated Mercator ordinate; the zone follows the longitude (7).
    const MapPoint p = geoToGaussKruger(37.6e7, -pelta::gis::mercatorOrdinate(55.75) * 1e7);
    double north = 0, east = 0;
    pelta::gis::gaussKrugerForward(7, 55.75, 37.6, north, east);
    EXPECT_NEAR(p.x, north * 100, 1e-3);
    EXPECT_NEAR(p.y, east * 100, 1e-3);
    EXPECT_EQ(p.z, 0);
}

TEST(MapShapeTest, GeographicLength) {
    // One degree of longitude along the equator is 111.3214 km on the Krasovsky
    // ellipsoid; centred on the zone's meridian (33°) the plane stretches it by 4e-5.
    const MapShape equator = shapeOf({{32.5e7, 0, 0}, {33.5e7, 0, 0}});
    // 0.00873 is half a degree in radians. The stretch grows with the square of the distance from
    // the meridian, so its mean over the segment is that square divided by 6. This is about 1.4 m
    // here, more than the tolerance of 1 m, so the factor can't be left out.
    EXPECT_NEAR(equator.GetLengthGeo(true), 111321.4 * (1 + 0.00873 * 0.00873 / 6), 1.0);
    EXPECT_NEAR(distanceMetres(0, 0, 300, 400), 5.0, 1e-12);
}

TEST(MapShapeTest, DistanceAndHits) {
    // Square 0..100 with the closing edge x = 0 left implicit.
    const MapShape square = shapeOf({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, MapShape::Area);
    // The kind passed in decides whether the last point is joined to the first. As an area the
    // nearest edge is x = 0, 10 units away; as a line that edge is missing and the nearest places
    // are its two corners.
    EXPECT_DOUBLE_EQ(square.DistanceTo(-10, 50, MapShape::Area), 10); // closing edge
    EXPECT_DOUBLE_EQ(square.DistanceTo(-10, 50, MapShape::Line), std::hypot(10, 50));
    EXPECT_TRUE(square.IsNear(-10, 50, 10.5, MapShape::Area));
    EXPECT_FALSE(square.IsNear(-10, 50, 10.0, MapShape::Area)); // strictly below
    // With fewer than two points there is no segment to measure, and the result is a huge value
    // that no sensible limit reaches.
    EXPECT_EQ(MapShape{}.DistanceTo(0, 0, 2), 1e30);
    EXPECT_EQ(shapeOf({{1, 1, 0}}).DistanceTo(0, 0, 3), 1e30);
    // The segment across a break marker is not measured.
    const MapShape parts = shapeOf({{0, 0, 0}, {10, 0, 0}, kBreak, {0, 100, 0}, {10, 100, 0}});
    // The lower line is 40 away and the upper one 60. A segment drawn across the marker, from (10,
    // 0) to (0, 100), would pass about 1 unit from the point.
    EXPECT_DOUBLE_EQ(parts.DistanceTo(5, 40, 2), 40);

    struct Hit {
        double x, y;
        bool inside;
    };
    // A U: outer 0..300 × 0..300 with a dent 100..200 × 100..300.
    const MapShape u = shapeOf({{0, 0, 0},
                                {300, 0, 0},
                                {300, 300, 0},
                                {200, 300, 0},
                                {200, 100, 0},
                                {100, 100, 0},
                                {100, 300, 0},
                                {0, 300, 0}},
                               MapShape::Area);
    const Hit hits[] = {
        {50, 50, true}, {150, 50, true}, {150, 200, false}, {250, 250, true}, {350, 50, false}};
    for (const Hit& h : hits)
        EXPECT_EQ(u.Contains(h.x, h.y), h.inside) << h.x << "," << h.y;
    // A second part is a hole.
    MapShape holed = square;
    // The marker must come before the inner ring, or its points would continue the outer outline.
    // A point within both rings counts as outside.
    holed.AddBreak();
    for (MapPoint p : std::vector<MapPoint>{{40, 40, 0}, {60, 40, 0}, {60, 60, 0}, {40, 60, 0}})
        holed.points.push_back(p);
    EXPECT_TRUE(holed.Contains(20, 20));
    EXPECT_FALSE(holed.Contains(50, 50));
}

// A line is labelled at its first point. An area is cut at half its height, and the label goes to
// the middle of the widest inside span. For the U the centre of the bounding box, (150, 150),
// would fall into the dent.
TEST(MapShapeTest, LabelPoint) {
    EXPECT_EQ(shapeOf({{7, 8, 0}, {9, 9, 0}}).GetLabelPoint().x, 7);
    // The U's arms are 100 wide each at mid-height, the bottom 300: at h = 150
    // the spans are [0,100] and [200,300]; the first of the equal widths wins.
    const MapShape u = shapeOf({{0, 0, 0},
                                {300, 0, 0},
                                {300, 300, 0},
                                {200, 300, 0},
                                {200, 100, 0},
                                {100, 100, 0},
                                {100, 300, 0},
                                {0, 300, 0}},
                               MapShape::Area);
    const MapPoint p = u.GetLabelPoint();
    EXPECT_EQ(p.y, 150);
    EXPECT_EQ(p.x, 50);
    EXPECT_TRUE(u.Contains(p.x, p.y));
    // A wider right arm takes the label.
    const MapShape wide = shapeOf({{0, 0, 0},
                                   {500, 0, 0},
                                   {500, 300, 0},
                                   {200, 300, 0},
                                   {200, 100, 0},
                                   {100, 100, 0},
                                   {100, 300, 0},
                                   {0, 300, 0}},
                                  MapShape::Area);
    // The spans at mid-height are [0, 100] and [200, 500], and the middle of the wider one is 350.
    EXPECT_EQ(wide.GetLabelPoint().x, 350);
}

TEST(MapShapeTest, NearestSegmentAndChainage) {
    // The doubled first point makes a segment of zero length, which must neither be chosen nor
    // cause a division by zero.
    const MapShape line = shapeOf({{0, 0, 0}, {0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}});
    MapPoint a, b;
    const MapPoint foot = line.FindNearestSegment(400, 30, a, b);
    EXPECT_EQ(foot.x, 400);
    EXPECT_EQ(foot.y, 0);
    EXPECT_EQ(b.x, 1000);
    EXPECT_EQ(b.y, 0);
    // Chainage is the fraction of the whole length, 2000 units here, at the foot of the nearest
    // segment: 400 / 2000 = 0.2, and (1000 + 500) / 2000 = 0.75.
    EXPECT_DOUBLE_EQ(line.GetChainageAt(400, 30), 0.2);
    EXPECT_DOUBLE_EQ(line.GetChainageAt(1010, 500), 0.75);
    const MapPoint at = line.GetPointAtChainage(0.75);
    EXPECT_DOUBLE_EQ(at.x, 1000);
    EXPECT_DOUBLE_EQ(at.y, 500);
    EXPECT_EQ(line.GetPointAtChainage(1.0).y, 1000);
    // A fraction above 1 lies past the end and gives a zero point, which a caller can't tell from
    // a real point at the origin.
    EXPECT_EQ(line.GetPointAtChainage(1.5).x, 0);

    const MapShape straight = shapeOf({{0, 0, 0}, {200, 100, 0}});
    EXPECT_DOUBLE_EQ(straight.GetChainageAt(100, 50), 0.5);
    const MapPoint mid = straight.GetPointAtChainage(0.5);
    EXPECT_DOUBLE_EQ(mid.x, 100);
    EXPECT_DOUBLE_EQ(mid.y, 50);

    const MapShape back = shapeOf({{1000, 0, 0}, {600, 0, 0}, {0, 0, 0}});
    // The second of the two segments is returned, and its ends are swapped so that the first has
    // the smaller x, although the shape runs the other way.
    back.GetMiddleSegment(a, b);
    EXPECT_EQ(a.x, 0); // ordered by x
    EXPECT_EQ(b.x, 600);
}

TEST(ShapeGeometryTest, SegmentHelpers) {
    EXPECT_DOUBLE_EQ(pointSegmentDistance(5, 3, 0, 0, 10, 0), 3);
    EXPECT_DOUBLE_EQ(pointSegmentDistance(-3, 4, 0, 0, 10, 0), 5); // beyond A
    EXPECT_DOUBLE_EQ(pointSegmentDistance(1, 1, 2, 2, 2, 2), std::hypot(1, 1));
    // Within the segment this variant keeps a sign that tells the side: y = 3 gives 3 and y = -3
    // gives -3. Past the end it is the distance to the end point, 5 from the legs 3 and 4.
    EXPECT_DOUBLE_EQ(pointSegmentDistance2(5, 3, {0, 0, 0}, {10, 0, 0}), 3);
    EXPECT_DOUBLE_EQ(pointSegmentDistance2(5, -3, {0, 0, 0}, {10, 0, 0}), -3);
    EXPECT_DOUBLE_EQ(pointSegmentDistance2(13, 4, {0, 0, 0}, {10, 0, 0}), 5);
    // Both points of the line are equal, so it has no direction; the foot is then that point
    // itself.
    const MapPoint f = projectPointOnLine(3, 9, {1, 1, 0}, {1, 1, 0});
    EXPECT_EQ(f.x, 1);
    double x = 0;
    EXPECT_TRUE(intersectHorizontal(0, 0, 10, 10, 5, x));
    EXPECT_DOUBLE_EQ(x, 5);
    EXPECT_TRUE(intersectHorizontal(0, 0, 10, 10, 10, x)); // lowered to 9
    EXPECT_DOUBLE_EQ(x, 9);
    // A flat edge reports no crossing even at its own height, since it has no single x to return.
    EXPECT_FALSE(intersectHorizontal(0, 0, 10, 0, 0, x)); // flat edge
    EXPECT_FALSE(intersectHorizontal(0, 20, 10, 30, 5, x));
    double v[] = {3, -1, 2};
    std::qsort(v, 3, sizeof(double), compareDoubles);
    EXPECT_EQ(v[0], -1);
    EXPECT_EQ(v[2], 3);
}

// A label is kept apart from its shape: copies must be deep, and every way of
// emptying it must read as empty.
TEST(MapShapeTest, LabelsCopyMoveAndEmpty) {
    MapShape a = shapeOf({{1, 2}, {3, 4}});
    a.label = std::string("ТК-12");
    a.attribute = 7;

    MapShape copy = a;
    copy.label = std::string("changed");
    EXPECT_EQ(a.label, "ТК-12"); // the copy does not share the text
    EXPECT_EQ(copy.label, "changed");

    MapShape assigned;
    assigned.label = std::string("old");
    // The target already has a label, so assignment must replace the old text as well as copy the
    // attribute.
    assigned = a;
    EXPECT_EQ(assigned.label, "ТК-12");
    EXPECT_EQ(assigned.attribute, 7);
    // A deep copy that released the old text before reading the source would lose it when both
    // sides are the same object.
    assigned = assigned; // self-assignment keeps the text
    EXPECT_EQ(assigned.label, "ТК-12");

    MapShape moved = std::move(copy);
    EXPECT_EQ(moved.label, "changed");

    struct Case {
        const char* name;
        void (*empty)(MapShape&);
    };
    const Case cases[] = {
            {"clear", [](MapShape& s) { s.label.clear(); }},
            {"empty text", [](MapShape& s) { s.label = std::string(); }},
            {"empty shape", [](MapShape& s) { s = MapShape(); }},
    };
    for (const Case& c : cases) {
        // Each way starts from a new copy, so the label of `a` must survive all three, which is
        // checked after the loop.
        MapShape s = a;
        c.empty(s);
        EXPECT_TRUE(s.label.empty()) << c.name;
        EXPECT_EQ(s.label, "") << c.name;
        EXPECT_EQ(s.label.str().size(), 0u) << c.name;
        // An emptied label must accept text again and not stay in its empty state.
        s.label = std::string("again");
        EXPECT_EQ(s.label, "again") << c.name;
    }
    EXPECT_EQ(a.label, "ТК-12");
}
