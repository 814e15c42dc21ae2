/*
 * Checks the switch and the measuring instruments against positions worked out by hand from small
 * whole numbers. Drawing goes into a RecordingSink, from which the tests pick vertex batches,
 * cylinders, colours or text and check that the frame ends balanced. An instrument takes its
 * geometry from its constructor, but its text box needs a view first and then a call of PlaceBox.
 * Y grows upwards, so the top of a box is its largest y.
 */
#include "substation/elements/pribor.h"
#include "substation/elements/tests/fakes.h"
#include "substation/view/recordingsink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace pelta::substation;
using namespace pelta::substation::testing;

namespace {

int count(const RecordingSink& sink, RecordingSink::Op op) {
    int n = 0;
    for (const auto& c : sink.calls())
        n += c.op == op;
    return n;
}

// Joins the bytes of the text calls in drawing order, so text drawn in several pieces reads as one
// string. The result is empty when no text was drawn.
std::string listed(const RecordingSink& sink) {
    std::string out;
    for (const auto& c : sink.calls())
        if (c.op == RecordingSink::Op::CallLists)
            out += c.bytes;
    return out;
}

} // namespace

TEST(Switch, SizeFiveGivesAFourByFourBoxWithItsCentreTwoInAndBadSizesChangeNothing) {
    // Half of size 5 is 2 after truncation, and the side is twice that, 4. The centre is then 10 +
    // 2 = 12 across and 20 - 2 = 18 down from the top.
    CSwitcher sw(3, 4, 1, 10, 20, 5);
    EXPECT_EQ(sw.half(), 2);
    EXPECT_EQ(sw.bounds(), (BoxRect{10, 20, 4, 4}));
    EXPECT_EQ(sw.centreX(), 12);
    EXPECT_EQ(sw.centreY(), 18);
    EXPECT_EQ(sw.IsActive(), 1);
    // Sizes 0 and below are refused as a whole: the new corner 70, 70 is not taken over either.
    for (int size : {0, -1}) {
        sw.Init(7, 7, 7, 70, 70, size);
        EXPECT_EQ(sw.bounds(), (BoxRect{10, 20, 4, 4})) << size;
        EXPECT_EQ(sw.centreX(), 12) << size;
    }
    // MoveBox takes the new top left corner and keeps the size; the centre follows to 30 + 2 and
    // 40 - 2.
    const int to[2] = {30, 40};
    sw.MoveBox(to);
    EXPECT_EQ(sw.bounds(), (BoxRect{30, 40, 4, 4}));
    EXPECT_EQ(sw.centreX(), 32);
    EXPECT_EQ(sw.centreY(), 38);
    // The box covers x 30 to 34 and y 40 down to 36. The first point is its lower right corner, so
    // the border counts as a hit.
    const double inside[2] = {34, 36}, outside[2] = {34.001, 36};
    EXPECT_TRUE(sw.HitTest(inside));
    EXPECT_FALSE(sw.HitTest(outside));
}

TEST(Switch, DrawsGreyLeaderAndAGreenOrRedSquareBalanced) {
    CSwitcher sw(0, 0, 1, 10, 20, 5);
    RecordingSink body;
    sw.DrawBody(body);
    // The leader goes level from the anchor at y 0 to the centre's x 12, then up to the centre's y
    // 18.
    const auto strip = body.batches(Primitive::LineStrip);
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_EQ(strip[0][1].x, 12);
    EXPECT_EQ(strip[0][1].y, 0);
    EXPECT_EQ(strip[0][2].y, 18);
    EXPECT_EQ(body.batches(Primitive::Quads)[0][0].x, 10);
    EXPECT_EQ(body.imbalance(), "");

    // The order 1, 0 matches the switch: it starts on, and the Toggle at the end of the first pass
    // turns it off for the second.
    for (int on : {1, 0}) {
        RecordingSink dyn;
        sw.DrawDynamic(dyn);
        const auto square = dyn.batches(Primitive::Quads);
        ASSERT_EQ(square.size(), 1u);
        EXPECT_NEAR(square[0][0].x, 12 - 1.4, 1e-12); // e = 0.7 h
        EXPECT_NEAR(square[0][0].z, 1.1, 1e-12);
        // The strip is the tick, which is drawn only while the switch is on.
        EXPECT_EQ(dyn.batches(Primitive::LineStrip).size(), on ? 1u : 0u);
        const std::vector<double> colour =
            on ? std::vector<double>{0, 255, 0} : std::vector<double>{255, 0, 0};
        // Other colours may be set earlier in the frame, so the last one is kept and compared.
        std::vector<double> last;
        for (const auto& c : dyn.calls())
            if (c.op == RecordingSink::Op::Colour)
                last = c.args;
        EXPECT_EQ(last, colour);
        EXPECT_EQ(dyn.imbalance(), "");
        EXPECT_EQ(sw.Toggle(), on ? 0 : 1);
    }
}

TEST(Gauge, CentreByAngleAndNoneForOtherAngles) {
    struct Case {
        int angle, x, y;
    };
    // Stalk 12, dial 4: the centre 8 out from (100, 50).
    const Case cases[] = {{0, 108, 50}, {90, 100, 58}, {180, 92, 50}, {270, 100, 42}, {45, 0, 0}};
    for (const Case& c : cases) {
        CDevice gauge(100, 50, 2, c.angle, 12, 4, "1.2", 0, 0);
        EXPECT_EQ(gauge.centreX(), c.x) << c.angle;
        EXPECT_EQ(gauge.centreY(), c.y) << c.angle;
    }
    CDevice gauge(100, 50, 2, 0, 12, 4, "1.2", 0, 0);
    // Radius 0 makes Init refuse everything, so the angle 90 and the text "9" are dropped along
    // with it.
    gauge.Init(1, 1, 0, 90, 12, 4, "9", 5, 5);
    EXPECT_EQ(gauge.centreX(), 108);
    EXPECT_EQ(gauge.text(), "1.2");
}

TEST(Gauge, PlacesItsBoxBesideTheDialAndDrawsItOnlyWhileShown) {
    FakeView view;
    CDevice gauge(100, 50, 2, 0, 12, 4, "12.5", 0, 0);
    gauge.PlaceBox(); // nothing without a view
    EXPECT_EQ(gauge.boxLeft(), 0);
    gauge.SetViewAndActive(&view, 1);
    gauge.PlaceBox();
    // From (108, 50), distance 10: x 108 + 1.25 -> 109, y 50 + 10 + 3 = 63; "12.5" is 6 x 3.
    EXPECT_EQ(gauge.boxLeft(), 109);
    EXPECT_EQ(gauge.boxTop(), 63);
    // Once the box is placed, the bounds are those of the text box, not of the dial.
    EXPECT_EQ(gauge.bounds(), (BoxRect{109, 63, 6, 3}));

    RecordingSink shown;
    gauge.DrawBody(shown);
    EXPECT_EQ(count(shown, RecordingSink::Op::Disk), 2);
    EXPECT_EQ(count(shown, RecordingSink::Op::Cylinder), 3);
    EXPECT_EQ(listed(shown), "12.5");
    EXPECT_EQ(shown.imbalance(), "");

    // Hiding the value takes away the text alone; the counts of disks and cylinders must stay as
    // they were.
    gauge.SetShowValue(0);
    RecordingSink hidden;
    gauge.DrawBody(hidden);
    EXPECT_EQ(count(hidden, RecordingSink::Op::Disk), 2);
    EXPECT_EQ(count(hidden, RecordingSink::Op::Cylinder), 3);
    EXPECT_EQ(count(hidden, RecordingSink::Op::CallLists), 0);
    EXPECT_EQ(hidden.imbalance(), "");
}

TEST(Gauge, StalkRunsFromTheDialBackToThePipe) {
    // R 2, stalk 12, dial 4, angle 90: centre (100, 58). p = ((12 - 2) - 0.5) / 2 = 4.75;
    // the pieces start at y 58, 53.25 and 52.75 and the last is 8 - 4.75 = 3.25 long.
    CDevice gauge(100, 50, 2, 90, 12, 4, "", 0, 0);
    RecordingSink sink;
    gauge.DrawBody(sink);
    // Collected in drawing order, which runs from the dial towards the pipe.
    std::vector<RecordingSink::Call> cylinders;
    for (const auto& c : sink.calls())
        if (c.op == RecordingSink::Op::Cylinder)
            cylinders.push_back(c);
    ASSERT_EQ(cylinders.size(), 3u);
    EXPECT_NEAR(cylinders[0].world.y, 58, 1e-9);
    EXPECT_NEAR(cylinders[0].world.z, 0, 1e-9);
    EXPECT_NEAR(cylinders[0].args[2], 4.75, 1e-12);
    // The middle piece is the short one, 53.25 - 52.75 = 0.5 long, with radius 1.4. The last piece
    // ends at 52.75 - 3.25 = 49.5, inside the pipe of radius 2 about y 50.
    EXPECT_NEAR(cylinders[1].world.y, 53.25, 1e-9);
    EXPECT_NEAR(cylinders[1].args[0], 1.4, 1e-12);
    EXPECT_NEAR(cylinders[2].world.y, 52.75, 1e-9);
    EXPECT_NEAR(cylinders[2].args[2], 3.25, 1e-12);
}

TEST(Flowmeter, BoxesArePlacedFromShiftedStartsAtSixRadii) {
    FakeView view;
    struct Case {
        int angle, left, top;
    };
    // R 2 at (100, 50): starts (104, 50), (100, 50), (96, 50), (100, 50); distance 12, "12.5" 6 x 3.
    const Case cases[] = {{0, 105, 65}, {90, 101, 65}, {180, 88, 65}, {270, 101, 38}};
    // At 180 the box lies to the left: its right edge 88 + 6 = 94 stays short of the start at 96.
    // At 270 it hangs below, with its top at 50 - 12 = 38. For the other angles the top is 50 + 12
    // + 3 = 65.
    for (const Case& c : cases) {
        CFlowmeter flow(100, 50, 2, c.angle, 3, "12.5", 0, 0);
        CHeatCounter heat(100, 50, 2, c.angle, 3, "12.5", 0, 0);
        // Both meters must place their boxes alike, so one set of numbers serves for the two
        // through their common base.
        for (CPribor* meter : {static_cast<CPribor*>(&flow), static_cast<CPribor*>(&heat)}) {
            meter->SetViewAndActive(&view, 1);
            meter->PlaceBox();
            EXPECT_EQ(meter->boxLeft(), c.left) << c.angle;
            EXPECT_EQ(meter->boxTop(), c.top) << c.angle;
            EXPECT_EQ(meter->bounds(), (BoxRect{c.left, c.top, 6, 3})) << c.angle;
            RecordingSink sink;
            meter->DrawBody(sink);
            EXPECT_EQ(listed(sink), "12.5");
            EXPECT_EQ(sink.imbalance(), "");
        }
    }
}

TEST(Flowmeter, HeatMeterAddsLeadsAndTwoProbes) {
    CHeatCounter heat(100, 50, 2, 90, 3, "", 0, 0);
    RecordingSink sink;
    heat.DrawBody(sink);
    const auto lines = sink.batches(Primitive::Lines);
    // The dial's ticks, the two leads, then the scales of the two probes.
    ASSERT_EQ(lines.size(), 4u);
    // Four vertices make two separate segments, so the far ends of the leads are vertices 1 and 3.
    ASSERT_EQ(lines[1].size(), 4u);
    EXPECT_EQ(lines[1][1].x, 97);
    EXPECT_EQ(lines[1][1].y, 54);
    EXPECT_EQ(lines[1][3].x, 103);
    // Probe outlines at (97, 60) and (103, 60): top left corner (x - 0.8, y + 6).
    const auto outlines = sink.batches(Primitive::QuadStrip);
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_NEAR(outlines[0][0].x, 96.2, 1e-12);
    EXPECT_NEAR(outlines[0][0].y, 66, 1e-12);
    EXPECT_NEAR(outlines[1][0].x, 102.2, 1e-12);
    EXPECT_EQ(sink.imbalance(), "");
}

TEST(Thermometer, CentreByAngleAndNothingAt270) {
    FakeView view;
    struct Case {
        int angle, x, y;
    };
    // R 4, stem 10, body 7 (B = 3), well 2: bulb radius 1, 4 x 1 + 3 + 50 = 57.
    const Case cases[] = {{0, 110, 57}, {90, 100, 63}, {180, 90, 57}};
    for (const Case& c : cases) {
        CTermo termo(100, 50, 4, c.angle, 10, 7, 2, "-5", 0, 0);
        // At 0 and 180 the stem's 10 goes sideways, giving x 110 and 90. At 90 it goes up instead,
        // giving y 50 + 10 + 3 = 63.
        EXPECT_EQ(termo.centreX(), c.x) << c.angle;
        EXPECT_EQ(termo.centreY(), c.y) << c.angle;
        EXPECT_EQ(termo.bulbOffset(), 3);
        EXPECT_EQ(termo.wellRadius(), 1);
        RecordingSink sink;
        termo.DrawBody(sink);
        EXPECT_GT(sink.drawingCalls(), 0) << c.angle;
        EXPECT_EQ(sink.imbalance(), "") << c.angle;
    }
    // Angle 270 has no layout. Even with a view attached, PlaceBox leaves box, bounds and centre
    // at zero.
    CTermo termo(100, 50, 4, 270, 10, 7, 2, "-5", 0, 0);
    termo.SetViewAndActive(&view, 1);
    termo.PlaceBox();
    EXPECT_EQ(termo.bounds(), BoxRect{});
    EXPECT_EQ(termo.boxLeft(), 0);
    EXPECT_EQ(termo.centreX(), 0);
    RecordingSink sink;
    termo.DrawBody(sink);
    // Asks for no calls at all, which is stricter than no drawing calls: not even a colour or a
    // matrix may be set.
    EXPECT_TRUE(sink.calls().empty());
}

TEST(Thermometer, WellTubeBendsBackToThePipe) {
    // Angle 0: from (110, 54) down and bent right (size 5 x well radius 1, d = 4) to
    // (106, 50) heading 180, then a square run of 6 back to x 100.
    CTermo termo(100, 50, 4, 0, 10, 7, 2, "", 0, 0);
    RecordingSink sink;
    termo.DrawBody(sink);
    // Ends up at the last cylinder drawn, which is the straight run after the bend.
    const RecordingSink::Call* run = nullptr;
    for (const auto& c : sink.calls())
        if (c.op == RecordingSink::Op::Cylinder)
            run = &c;
    ASSERT_NE(run, nullptr);
    // The bend moves 4 to the left and 4 down, from (110, 54) to (106, 50). What remains to the
    // pipe's x 100 is the length 6, drawn with the well radius 1.
    EXPECT_NEAR(run->world.x, 106, 1e-9);
    EXPECT_NEAR(run->world.y, 50, 1e-9);
    EXPECT_NEAR(run->args[2], 6, 1e-12);
    EXPECT_NEAR(run->args[0], 1, 1e-12);
}
