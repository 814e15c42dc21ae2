/*
 * Checks the pipe and the throttle through their records, their members and the drawing calls they
 * make. Records are built with the chained Rec helper and loaded by the constructor, and drawing
 * goes into a RecordingSink whose vertices are compared as scheme coordinates. Flow marks advance
 * only when DrawDynamic draws them, so the number of calls is the clock of the flow tests. Tables
 * of cases walk through the four right angles, because end points, bounds, ports and instrument
 * angles are each chosen per direction.
 */
#include "substation/elements/drossel.h"
#include "substation/elements/tests/fakes.h"
#include "substation/elements/tests/records.h"
#include "substation/elements/tube.h"
#include "substation/view/recordingsink.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelta::substation;
using namespace pelta::substation::testing;

namespace {

// Collects the positions in mark order, so that a whole row of marks can be compared in one
// expectation.
std::vector<double> positions(const CTube& pipe) {
    std::vector<double> out;
    for (const FlowMark& m : pipe.flowMarks())
        out.push_back(m.position());
    return out;
}

} // namespace

TEST(Pipe, ThreeFlowMarksEnterOneAfterAnotherAndRestartAtTheStart) {
    ElementExportRecord r = Rec().at(5, 7).radius(10).angle(0).height(100).animate(1);
    CTube pipe(r, false);
    // 100 x 0.35 / 10 = 3.5 -> 3 marks, 100 / 3 = 33 apart.
    EXPECT_EQ(positions(pipe), (std::vector<double>{0, -33, -66}));
    // Radius 10 gives a step of 0.1 a frame; the next test shows 1.1 for radius 1, so thin pipes
    // run faster.
    EXPECT_DOUBLE_EQ(pipe.flowMarks()[0].step(), 0.1);

    RecordingSink first;
    pipe.DrawDynamic(first);
    EXPECT_NEAR(pipe.flowMarks()[0].position(), 0.1, 1e-12);
    // The second mark waits at -33 and moves like the first, but stays behind the start of the
    // pipe and so is not drawn yet.
    EXPECT_NEAR(pipe.flowMarks()[1].position(), -32.9, 1e-12);
    // Only the mark on the pipe is drawn: a diamond about (5 + 0.1, 7), size 1.5, lifted to z 0.2.
    const auto strips = first.batches(Primitive::LineStrip);
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_EQ(strips[0].size(), 5u);
    EXPECT_NEAR(strips[0][1].x, 5 + 0.1 - 1.5, 1e-9);
    // DrawDynamic itself lifts the marks by 0.1; the recorded height is the sum of all lifts in
    // force.
    EXPECT_NEAR(strips[0][0].z, 0.2, 1e-12);
    // In numbers: 7 - 0.5 x 1.2 - 1.5 = 4.9.
    EXPECT_NEAR(strips[0][0].y, 7 + (0.5 - 1) * 1.5 * 0.8 - 1.5, 1e-9); // zigzag to the right first
    EXPECT_EQ(first.imbalance(), "");

    // The first mark runs to 99.9 and starts again at 0.
    double highest = 0;
    // One frame was already drawn above, so counting starts at 1. The limit of 2000 ends the loop
    // if the mark never returns to exactly 0.
    int frames = 1;
    while (pipe.flowMarks()[0].position() != 0 && frames < 2000) {
        highest = std::max(highest, pipe.flowMarks()[0].position());
        RecordingSink s;
        pipe.DrawDynamic(s);
        ++frames;
    }
    EXPECT_NEAR(highest, 99.9, 0.1 + 1e-9);
    EXPECT_GE(highest, 99.8);
    // 100 / 0.1 makes 1000 frames. One frame either way is allowed, because adding 0.1 over and
    // over in floating point may reach the end a step early or late.
    EXPECT_NEAR(frames, 1000, 1);
    RecordingSink again;
    pipe.DrawDynamic(again);
    EXPECT_NEAR(pipe.flowMarks()[0].position(), 0.1, 1e-12);
}

TEST(Pipe, MarksOfRadiusOneMoveElevenTenthsAFrameAndNoFlowOrGroupOffStopsThem) {
    ElementExportRecord r = Rec().at(0, 0).radius(1).angle(90).height(20).animate(2);
    CTube pipe(r, false);
    ASSERT_EQ(pipe.flowMarks().size(), 7u); // 20 x 0.35 = 7
    RecordingSink s;
    pipe.DrawDynamic(s);
    EXPECT_NEAR(pipe.flowMarks()[0].position(), 1.1, 1e-12);
    // Along +y: the diamond's far point lies at y = 1.1 + 0.15.
    EXPECT_NEAR(s.batches(Primitive::LineStrip)[0][3].y, 1.25, 1e-9);

    // A group that is off both hides and freezes the marks: the position stays at 1.1 because
    // moving and drawing happen in the same call.
    pipe.SetGroupOn(0);
    RecordingSink off;
    pipe.DrawDynamic(off);
    EXPECT_NEAR(pipe.flowMarks()[0].position(), 1.1, 1e-12);
    EXPECT_EQ(off.drawingCalls(), 0);

    FakeView view;
    view.animation = false;
    // The group is switched on again so that the view's animation flag is the only thing left to
    // stop the marks.
    pipe.SetGroupOn(1);
    pipe.SetView(&view);
    RecordingSink stopped;
    pipe.DrawDynamic(stopped);
    EXPECT_NEAR(pipe.flowMarks()[0].position(), 1.1, 1e-12);

    // Fewer than one mark's worth of pipe: no marks.
    ElementExportRecord shortPipe = Rec().at(0, 0).radius(10).angle(0).height(28).animate(1);
    EXPECT_TRUE(CTube(shortPipe, false).flowMarks().empty());
}

TEST(Pipe, AnInstrumentStopsTheFlowInTheElementAndTheRecord) {
    // The record asks for flow and for a thermometer at once. The instrument wins, and the record
    // has to be corrected too, so that a later load or save agrees with the element.
    ElementExportRecord r = Rec().at(0, 0).radius(2).angle(0).height(40).animate(1).pribor(2).text("55");
    CTube pipe(r, false);
    EXPECT_EQ(pipe.animate(), 0);
    EXPECT_EQ(r.readByte(ElementExportRecord::Animate), 0);
    EXPECT_TRUE(pipe.flowMarks().empty());
    EXPECT_EQ(pipe.GetCommonData().typeString, "Термометр");
    EXPECT_EQ(r.readText(ElementExportRecord::TypeString, 100), "Термометр");
    ASSERT_NE(pipe.thermometer(), nullptr);
    EXPECT_EQ(pipe.thermometer()->text(), "55");
    EXPECT_TRUE(pipe.HasInstrument());
}

TEST(Pipe, InstrumentsStandAcrossThePipeByAngleAndSide) {
    struct Case {
        int pribor, angle, side, instrumentAngle, reach;
    };
    // R = 2: the thermometer's stem is 4R across a vertical pipe, 2R across a horizontal one.
    const Case cases[] = {
        {2, 270, 0, 0, 8},  {2, 270, 1, 180, 8}, {2, 0, 0, 90, 4},  {2, 0, 1, 270, 4},
        {2, 90, 0, 180, 8}, {2, 180, 1, 90, 4},  {1, 0, 0, 90, 12}, {1, 90, 1, 0, 12},
    };
    for (const Case& c : cases) {
        ElementExportRecord r =
            Rec().at(10, 10).radius(2).angle(c.angle).height(40).pribor(c.pribor).right(c.side);
        CTube pipe(r, false);
        const CPribor* p = pipe.activeInstrument();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->angle(), c.instrumentAngle) << c.pribor << " " << c.angle << " " << c.side;
        EXPECT_EQ(p->reach(), c.reach) << c.pribor << " " << c.angle << " " << c.side;
    }
    // Meters: 0 <-> 90 and 180 <-> 270, on the midpoint truncated towards zero.
    const int meterAngles[4][2] = {{0, 90}, {90, 0}, {180, 270}, {270, 180}};
    for (const auto& m : meterAngles) {
        ElementExportRecord r = Rec().at(-5, 0).radius(2).angle(m[0]).height(15).pribor(3);
        CTube pipe(r, false);
        ASSERT_NE(pipe.flowmeter(), nullptr);
        EXPECT_EQ(pipe.flowmeter()->angle(), m[1]) << m[0];
    }
    ElementExportRecord r = Rec().at(-5, 0).radius(2).angle(0).height(15).pribor(4);
    CTube meter(r, false);
    EXPECT_EQ(meter.heatMeter()->centreX(), 2); // (-5 + 10) / 2 = 2
    // Truncation towards zero moves the centre right on negative coordinates and left on positive
    // ones, so both signs are tested.
    ElementExportRecord back = Rec().at(-5, 0).radius(2).angle(180).height(15).pribor(4);
    EXPECT_EQ(CTube(back, false).heatMeter()->centreX(), -12); // (-5 - 20) / 2 = -12.5 -> -12
}

TEST(Pipe, ChangingTheInstrumentKeepsTheOldOneInactiveAndUnseen) {
    FakeView view;
    ElementExportRecord r = Rec().at(0, 0).radius(2).angle(0).height(40).pribor(1).text("3.5").box(50, 60);
    CTube pipe(r, false);
    pipe.SetView(&view);
    ASSERT_NE(pipe.gauge(), nullptr);
    // Only the kind changes in the record. The second load must switch the gauge off but keep its
    // object, which is why the pointer is still checked afterwards.
    r.writeByte(ElementExportRecord::Pribor, 3);
    pipe.LoadRecord(r);
    ASSERT_NE(pipe.gauge(), nullptr);
    EXPECT_EQ(pipe.gauge()->IsActive(), 0);
    EXPECT_EQ(pipe.activeInstrument(), pipe.flowmeter());
    EXPECT_EQ(pipe.GetCommonData().typeString, "Расходомер");
    // Drawn: the flowmeter's dial (2 disks), not the gauge's stalk cylinders.
    RecordingSink s;
    pipe.Draw(s, false);
    // Cylinders and disks tell the two instruments apart in the recorded calls; the solid pipe
    // itself adds neither.
    int cylinders = 0, disks = 0;
    for (const auto& c : s.calls()) {
        cylinders += c.op == RecordingSink::Op::Cylinder;
        disks += c.op == RecordingSink::Op::Disk;
    }
    EXPECT_EQ(cylinders, 0);
    EXPECT_EQ(disks, 2);
    // An unknown kind: no instrument, a pipe by name, an instrument by answer.
    r.writeByte(ElementExportRecord::Pribor, 9);
    pipe.LoadRecord(r);
    EXPECT_EQ(pipe.activeInstrument(), nullptr);
    EXPECT_EQ(pipe.GetCommonData().typeString, "Труба");
    // HasInstrument looks only at the stored kind, which is 9 and not 0, while activeInstrument
    // and GetBox need an object that is switched on.
    EXPECT_TRUE(pipe.HasInstrument());
    EXPECT_EQ(pipe.GetBox(), BoxRect{});
}

TEST(Pipe, PortsAndBoundsByAngle) {
    struct Case {
        int angle;
        PortRecord p0, p1;
        BoxRect bounds;
    };
    // Anchor (100, 50), R 3, length 40.
    const Case cases[] = {
        {0, {100, 50, 3, 180}, {140, 50, 3, 0}, {100, 53, 40, 6}},
        {90, {100, 50, 3, 270}, {100, 90, 3, 90}, {97, 90, 6, 40}},
        {180, {100, 50, 3, 0}, {60, 50, 3, 180}, {60, 53, 40, 6}},
        {270, {100, 50, 3, 90}, {100, 10, 3, 270}, {97, 50, 6, 40}},
    };
    for (const Case& c : cases) {
        ElementExportRecord r = Rec().at(100, 50).radius(3).angle(c.angle).height(40);
        CTube pipe(r, false);
        for (int i = 0; i < 2; ++i) {
            const PortRecord want = i == 0 ? c.p0 : c.p1, got = pipe.GetPort(i);
            EXPECT_EQ(got.x, want.x) << c.angle << " port " << i;
            EXPECT_EQ(got.y, want.y) << c.angle << " port " << i;
            EXPECT_EQ(got.radius, want.radius);
            EXPECT_EQ(got.angle, want.angle) << c.angle << " port " << i;
        }
        EXPECT_EQ(pipe.bounds(), c.bounds) << c.angle;
        // The same box must stand in the record, since loading writes it back.
        EXPECT_EQ(CTempl::readBounds(r), c.bounds) << c.angle;
    }
    // Another angle computes no end point and no bounds, in the element or the record.
    ElementExportRecord odd = Rec().at(100, 50).radius(3).angle(45).height(40).bounds(1, 2, 3, 4);
    CTube pipe(odd, false);
    EXPECT_EQ(pipe.bounds(), BoxRect{});
    EXPECT_EQ(CTempl::readBounds(odd), (BoxRect{1, 2, 3, 4}));
    RecordingSink s;
    pipe.Draw(s, false);
    pipe.DrawDynamic(s);
    EXPECT_EQ(s.drawingCalls(), 0);
}

TEST(Pipe, RefusedRecordsLeaveThePipeAsItWas) {
    ElementExportRecord good = Rec().at(1, 2).radius(3).angle(0).height(30);
    CTube pipe(good, false);
    // One record fails on the radius and the other on the length. Their anchor (9, 9) differs from
    // the good one, so a partly loaded record would show in port 0.
    for (ElementExportRecord bad : {Rec().at(9, 9).radius(0).angle(0).height(30).record(),
                                    Rec().at(9, 9).radius(3).angle(0).height(0).record()}) {
        const ElementExportRecord before = bad;
        pipe.LoadRecord(bad);
        // Still the box of the good record: top 2 + 3 = 5 and height 2 x 3 = 6.
        EXPECT_EQ(pipe.bounds(), (BoxRect{1, 5, 30, 6}));
        EXPECT_EQ(pipe.GetPort(0).x, 1);
        EXPECT_EQ(bad.bytes, before.bytes);
    }
}

TEST(Pipe, TheBandTakesTheViewsColdOrHotColour) {
    FakeView view;
    for (int animate : {1, 2}) {
        ElementExportRecord r = Rec().at(0, 0).radius(2).angle(90).height(20).animate(animate);
        CTube pipe(r, false);
        pipe.SetView(&view);
        RecordingSink s;
        pipe.Draw(s, false);
        // Each colour call overwrites the last one, so after the loop this holds the final colour,
        // the one the band is filled with.
        std::vector<double> colour;
        for (const auto& c : s.calls())
            if (c.op == RecordingSink::Op::Colour)
                colour = c.args;
        const Rgb want = animate == 1 ? view.coldColour() : view.hotColour();
        EXPECT_EQ(colour, (std::vector<double>{double(want.r), double(want.g), double(want.b)}));
        const auto band = s.batches(Primitive::Quads);
        ASSERT_EQ(band.size(), 1u);
        // The band is 0.7 x 2 = 1.4 wide on each side of the axis and runs the full length of 20.
        EXPECT_NEAR(band[0][0].x, -1.4, 1e-12); // w = 0.7 R
        EXPECT_NEAR(band[0][1].y, 20, 1e-12);
        EXPECT_EQ(s.imbalance(), "");
    }
}

TEST(Throttle, NeedsSixRadiiAndDrawsItsPlateWithOrWithoutTheFlowShape) {
    // Six radii are 12 and the length is 10, so the record is refused on the first load and the
    // element keeps its initial type 0 and empty box.
    ElementExportRecord shortOne = Rec().at(0, 0).radius(2).angle(0).height(10).animate(1);
    CDrossel refused(shortOne, false);
    EXPECT_EQ(refused.GetType(), 0);
    EXPECT_EQ(refused.bounds(), BoxRect{});

    FakeView view;
    // Exactly six radii, the shortest length that is accepted. Pribor is set to 3 to show that a
    // throttle ignores it: a plain pipe would have stopped its flow here.
    ElementExportRecord r = Rec().at(0, 0).radius(2).angle(0).height(12).animate(1).pribor(3);
    CDrossel throttle(r, false);
    throttle.SetView(&view);
    EXPECT_EQ(throttle.GetType(), 7);
    EXPECT_EQ(throttle.GetCommonData().typeString, "Дроссель");
    EXPECT_FALSE(throttle.HasInstrument());
    EXPECT_EQ(throttle.animate(), 1); // Pribor is not read
    EXPECT_EQ(r.readByte(ElementExportRecord::Animate), 1);
    // The copy still carries Pribor 3, so the 0 read after saving proves that the throttle writes
    // the field and does not just leave it alone.
    ElementExportRecord saved = r;
    throttle.SaveRecord(saved);
    EXPECT_EQ(saved.readByte(ElementExportRecord::Pribor), 0);

    for (int show : {0, 1}) {
        throttle.SetShowValue(show);
        RecordingSink s;
        throttle.Draw(s, false);
        EXPECT_EQ(s.imbalance(), "");
        // The first run is the solid pipe (ridge towards the viewer) only while not coloured.
        bool solidRidge = false;
        // Only the first normal with no x and z part counts, hence the break; its y sign tells the
        // solid pipe from the hollow one.
        for (const auto& c : s.calls())
            if (c.op == RecordingSink::Op::Normal && c.args[0] == 0 && c.args[2] == 0) {
                solidRidge = c.args[1] > 0;
                break;
            }
        EXPECT_EQ(solidRidge, show == 0) << show;
        const auto shapes = s.batches(Primitive::Polygon);
        ASSERT_EQ(shapes.size(), show == 0 ? 0u : 2u) << show;
        if (show) { // x0 .. 2R .. 2.6R .. 2.9R, and x1 .. 4R .. 3.4R .. 3.1R
            EXPECT_NEAR(shapes[0][0].x, 0, 1e-12);
            EXPECT_NEAR(shapes[0][1].x, 4, 1e-12);
            EXPECT_NEAR(shapes[0][2].x, 5.2, 1e-12);
            EXPECT_NEAR(shapes[0][3].x, 5.8, 1e-12);
            // The flow narrows to 0.4 of its half width at the plate: 0.4 x 0.7 x 2 = 0.56.
            EXPECT_NEAR(shapes[0][3].y, -0.56, 1e-12);
            EXPECT_NEAR(shapes[1][0].x, 12, 1e-12);
            EXPECT_NEAR(shapes[1][1].x, 8, 1e-12);
            EXPECT_NEAR(shapes[1][2].x, 6.8, 1e-12);
            EXPECT_NEAR(shapes[1][3].x, 6.2, 1e-12);
            EXPECT_NEAR(shapes[1][6].y, 1.4, 1e-12);
        }
        // The gap in the Cold colour, then the plate: 2.6R ... 3.4R, 1.68R high.
        const auto quads = s.batches(Primitive::Quads);
        // Gap and plate share one batch of quads: vertices 0 to 3 are the gap and 4 to 7 the
        // plate.
        const auto& gapAndPlate = quads.back();
        ASSERT_EQ(gapAndPlate.size(), 8u);
        EXPECT_NEAR(gapAndPlate[0].x, 5.8, 1e-12);
        EXPECT_NEAR(gapAndPlate[0].y, -0.4 * 1.4, 1e-12);
        EXPECT_NEAR(gapAndPlate[4].x, 5.2, 1e-12);
        // The plate's upper edge lies at 1.68 x 2 = 3.36, beyond the pipe's own radius of 2.
        EXPECT_NEAR(gapAndPlate[6].y, 3.36, 1e-12);
        EXPECT_NEAR(gapAndPlate[4].z, 0.05, 1e-12);
        std::vector<std::vector<double>> colours;
        for (const auto& c : s.calls())
            if (c.op == RecordingSink::Op::Colour)
                colours.push_back(c.args);
        // The last two colours set are the Cold flow colour and the plate's.
        ASSERT_GE(colours.size(), 2u);
        EXPECT_EQ(colours[colours.size() - 2], (std::vector<double>{0, 0, 200}));
        EXPECT_EQ(colours.back(), (std::vector<double>{102, 51, 51})); // (0.4, 0.2, 0.2)
    }
    // Turned with the pipe: at 90 the plate's corner (2.6R, -1.68R) lies at (1.68R, 2.6R).
    ElementExportRecord up = Rec().at(0, 0).radius(2).angle(90).height(12);
    CDrossel turned(up, false);
    RecordingSink s;
    turned.Draw(s, false);
    const auto plate = s.batches(Primitive::Quads).back();
    // A quarter turn takes (x, y) to (-y, x), so (5.2, -3.36) becomes (3.36, 5.2).
    EXPECT_NEAR(plate[4].x, 3.36, 1e-9);
    EXPECT_NEAR(plate[4].y, 5.2, 1e-9);
    EXPECT_EQ(s.imbalance(), "");
}
