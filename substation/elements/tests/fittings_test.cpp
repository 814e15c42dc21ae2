/*
 * Checks the geometry, ports, record handling and drawing of the fittings with numbers worked out
 * by hand. Tests build a record with the Rec helper, construct the element from it and compare its
 * ports and bounds; drawing goes into a RecordingSink, whose calls can then be inspected without a
 * window. A refused record shows as type 0, since a kind sets its type during a successful load.
 * An empty imbalance string is expected after drawing.
 */
#include "substation/elements/battery.h"
#include "substation/elements/connector.h"
#include "substation/elements/exttermo.h"
#include "substation/elements/label.h"
#include "substation/elements/soplo.h"
#include "substation/elements/tests/fakes.h"
#include "substation/elements/tests/records.h"
#include "substation/elements/trinity.h"
#include "substation/elements/turn.h"
#include "substation/elements/vodovodo.h"
#include "substation/view/primitives.h"
#include "substation/view/recordingsink.h"

#include <gtest/gtest.h>

using namespace pelta::substation;
using namespace pelta::substation::testing;

namespace {

// Joins the bytes of the CallLists calls in drawing order. Text reaches the sink this way, so the
// result is the text an element drew, or an empty string when it drew none.
std::string listed(const RecordingSink& sink) {
    std::string out;
    for (const auto& c : sink.calls())
        if (c.op == RecordingSink::Op::CallLists)
            out += c.bytes;
    return out;
}

// Uses EXPECT and not ASSERT, so one wrong port reports all its differing fields; the message
// names the port because the failure line is the same for every caller.
void expectPort(const CTempl& e, int i, int x, int y, double radius, int angle) {
    const PortRecord p = e.GetPort(i);
    EXPECT_EQ(p.x, x) << "port " << i;
    EXPECT_EQ(p.y, y) << "port " << i;
    EXPECT_DOUBLE_EQ(p.radius, radius) << "port " << i;
    EXPECT_EQ(p.angle, angle) << "port " << i;
}

} // namespace

TEST(Radiator, SectionsGapPortsAndBounds) {
    ElementExportRecord r = Rec().at(10, 50).radius(2).kol(3).height(40);
    CBattery radiator(r, false);
    // The length is 2 less than the record's height of 40. The bounds below follow it: top 54 and
    // height 38 span y 16 to 54.
    EXPECT_EQ(radiator.length(), 38);
    EXPECT_DOUBLE_EQ(radiator.gap(), 10); // (40 - 2 - 2 x 9) / 2
    expectPort(radiator, 0, 10, 50, 2, 180);
    expectPort(radiator, 1, 10, 20, 2, 180);
    EXPECT_EQ(radiator.bounds(), (BoxRect{10, 54, 40, 38}));
    ElementExportRecord saved;
    radiator.SaveRecord(saved);
    // The record must get 40 back, not the 38 held as length. Saving 38 would make the radiator 2
    // shorter on each save and load.
    EXPECT_EQ(saved.readInt(ElementExportRecord::Height), 40);

    // One section has no gap and still draws.
    ElementExportRecord one = Rec().at(0, 0).radius(2).kol(1).height(20);
    CBattery single(one, false);
    EXPECT_DOUBLE_EQ(single.gap(), 0);
    RecordingSink s;
    single.Draw(s, false);
    EXPECT_GT(s.drawingCalls(), 0);
    EXPECT_EQ(s.imbalance(), "");

    // No sections at all, and three sections in a height of 19, where the gap formula above would
    // give (19 - 2 - 18) / 2 = -0.5.
    for (ElementExportRecord bad : {Rec().at(0, 0).radius(2).kol(0).height(40).record(),
                                    Rec().at(0, 0).radius(2).kol(3).height(19).record()})
        EXPECT_EQ(CBattery(bad, false).GetType(), 0);
}

TEST(Bend, OutletAndBoundsForEveryAngleAndTurn) {
    struct Case {
        int angle, right, outX, outY, outAngle;
        BoxRect bounds;
    };
    // Anchor (100, 100), R 5, size 20: d = 15.
    const Case cases[] = {
        {0, 0, 115, 115, 90, {100, 115, 20, 20}}, {0, 1, 115, 85, 270, {100, 105, 20, 20}},
        {90, 0, 85, 115, 180, {85, 120, 20, 20}}, {90, 1, 115, 115, 0, {95, 120, 20, 20}},
        {180, 0, 85, 85, 270, {80, 105, 20, 20}}, {180, 1, 85, 115, 90, {80, 115, 20, 20}},
        {270, 0, 115, 85, 0, {95, 100, 20, 20}},  {270, 1, 85, 85, 180, {85, 100, 20, 20}},
    };
    // The inlet faces against the direction of travel: for angle 270 that is (270 + 180) % 360 =
    // 90. The outlet stands d along the run and d to the side, so angle 0 with a left turn ends at
    // (115, 115).
    for (const Case& c : cases) {
        ElementExportRecord r = Rec().at(100, 100).radius(5).angle(c.angle).height(20).right(c.right);
        CTurn bend(r, false);
        expectPort(bend, 0, 100, 100, 5, (c.angle + 180) % 360);
        expectPort(bend, 1, c.outX, c.outY, 5, c.outAngle);
        EXPECT_EQ(bend.bounds(), c.bounds) << c.angle << " " << c.right;
        // The drawn elbow ends where the outlet port stands.
        RecordingSink s;
        double ex = 0, ey = 0;
        int dir = c.angle;
        // drawElbow reports its end through ex and ey and turns dir in place, so dir starts as a
        // copy of the case's angle. Comparing them with the port keeps a joined pipe flush with
        // the drawn bend.
        drawElbow(s, 100, 100, ex, ey, 5, dir, c.right != 0, 20);
        EXPECT_EQ(ex, c.outX);
        EXPECT_EQ(ey, c.outY);
        EXPECT_EQ(dir, c.outAngle);
    }
    ElementExportRecord tight = Rec().at(0, 0).radius(5).angle(0).height(14);
    EXPECT_EQ(CTurn(tight, false).GetType(), 0);
    // 45 is not one of the four right-angle directions in the table, so the load is refused.
    ElementExportRecord odd = Rec().at(0, 0).radius(5).angle(45).height(20);
    EXPECT_EQ(CTurn(odd, false).GetType(), 0);
}

TEST(Tee, RunAndBranchByAngleAndSide) {
    // The run is twice the height, 20 long, and the branch leaves its middle, 10 out. Heading up
    // with the branch on the right, it ends at (10, 10) facing 0. The bounds reach from x = -2,
    // one radius behind the run, to the branch end at 10.
    ElementExportRecord r = Rec().at(0, 0).radius(2).angle(90).height(10).right(1);
    CTrinity tee(r, false);
    expectPort(tee, 0, 0, 0, 2, 270);
    expectPort(tee, 1, 0, 20, 2, 90);
    expectPort(tee, 2, 10, 10, 2, 0);
    EXPECT_EQ(tee.bounds(), (BoxRect{-2, 20, 12, 20}));
    // Without right() the branch goes to the left of the run, which for angle 0 means upwards, and
    // the bounds reach down to y = -2.
    ElementExportRecord left = Rec().at(0, 0).radius(2).angle(0).height(10);
    CTrinity plain(left, false);
    expectPort(plain, 2, 10, 10, 2, 90);
    EXPECT_EQ(plain.bounds(), (BoxRect{0, 10, 20, 12}));
    ElementExportRecord tooShort = Rec().at(0, 0).radius(2).angle(0).height(3);
    EXPECT_EQ(CTrinity(tooShort, false).GetType(), 0);
}

TEST(WaterHeater, InnerRadiusAtMostTwiceTheRadiusAndFourPorts) {
    // With radius 2 the limit is 4: an inner radius of 5 is refused here, and the 4 used below
    // sits exactly on it.
    ElementExportRecord wide = Rec().at(0, 0).radius(2).radius1(5).height(40);
    EXPECT_EQ(CVodoVodo(wide, false).GetType(), 0);
    ElementExportRecord r = Rec().at(0, 0).radius(2).radius1(4).height(40);
    CVodoVodo heater(r, false);
    EXPECT_EQ(heater.GetType(), 9);
    expectPort(heater, 0, 0, 0, 2, 90);
    expectPort(heater, 1, 0, -20, 2, 270);
    expectPort(heater, 2, 2, -6, 2, 0);
    expectPort(heater, 3, 8, -14, 2, 0);
    // The box spans x -32 to 8 and y -20 to 0, so ports 0 and 1 lie on its top and bottom edges
    // and port 3 on its right edge.
    EXPECT_EQ(heater.bounds(), (BoxRect{-32, 0, 40, 20}));
    ElementExportRecord shortOne = Rec().at(0, 0).radius(2).radius1(4).height(29);
    EXPECT_EQ(CVodoVodo(shortOne, false).GetType(), 0);
}

TEST(Nozzle, FiveMainMarksAndOneSideMarkRunWhileTheGroupIsOn) {
    ElementExportRecord r = Rec().at(10, 20).radius(2);
    CSoplo nozzle(r, false);
    std::vector<double> starts;
    for (const FlowMark& m : nozzle.mainMarks())
        starts.push_back(m.position());
    // The run is 15 x 2 = 30 long and the starts divide it into five steps of 6. Negative
    // positions are marks still waiting before the inlet.
    EXPECT_EQ(starts, (std::vector<double>{0, -6, -12, -18, -24}));
    ASSERT_EQ(nozzle.sideMarks().size(), 1u);
    expectPort(nozzle, 1, 40, 20, 2, 0);
    expectPort(nozzle, 2, 20, 10, 2, 270);
    EXPECT_EQ(nozzle.bounds(), (BoxRect{10, 22, 30, 12}));

    RecordingSink s;
    // One frame moves the marks by 0.1. The waiting ones are still below zero, at -5.9 and less,
    // and draw nothing. No view is set, which counts as animation allowed.
    nozzle.DrawDynamic(s);
    const auto strips = s.batches(Primitive::LineStrip);
    ASSERT_EQ(strips.size(), 2u); // the first main mark and the side mark
    EXPECT_NEAR(strips[0][1].x, 10 + 0.1 - 0.3, 1e-9);
    EXPECT_NEAR(strips[1][1].y, 10 + 0.1 - 0.3, 1e-9);       // up the inlet from (20, 10)
    EXPECT_NEAR(strips[1][1].x, 20 + 0.5 * 0.3 * 0.8, 1e-9); // local x runs to -x here
    EXPECT_EQ(s.imbalance(), "");
    // The nozzle is not selected either, so with its group off DrawDynamic has nothing to draw,
    // not even a frame.
    nozzle.SetGroupOn(0);
    RecordingSink off;
    nozzle.DrawDynamic(off);
    EXPECT_EQ(off.drawingCalls(), 0);
}

TEST(Chamber, CarriesAGaugeOnlyWhenItsRecordSaysSo) {
    FakeView view;
    ElementExportRecord r = Rec().at(100, 60).radius(2).angle(0).height(20).text("0.6").box(90, 90);
    CConnector chamber(r, false);
    chamber.SetView(&view);
    EXPECT_FALSE(chamber.HasInstrument());
    EXPECT_FALSE(chamber.HasMovableBox());
    // The gauge object exists even while inactive, so a non-null pointer does not mean that the
    // chamber carries an instrument. HasInstrument is the test to use, and GetBox stays empty
    // until then.
    ASSERT_NE(chamber.gauge(), nullptr);
    EXPECT_EQ(chamber.gauge()->IsActive(), 0);
    EXPECT_EQ(chamber.GetBox(), BoxRect{});
    RecordingSink plain;
    chamber.Draw(plain, false);
    EXPECT_EQ(listed(plain), "");
    EXPECT_EQ(plain.imbalance(), "");
    expectPort(chamber, 0, 120, 60, 2, 0);
    EXPECT_EQ(chamber.bounds(), (BoxRect{100, 64, 20, 8}));

    // Changing the record alone has no effect on the element; the reload makes the gauge active at
    // the box position the record held from the start.
    r.writeByte(ElementExportRecord::Animate, 1);
    chamber.LoadRecord(r);
    EXPECT_TRUE(chamber.HasInstrument());
    // The gauge stands at truncate(100 + 20 - 8) = 112 facing up: dial 6R - 2R above.
    EXPECT_EQ(chamber.gauge()->centreX(), 112);
    EXPECT_EQ(chamber.gauge()->centreY(), 68);
    RecordingSink withGauge;
    chamber.Draw(withGauge, false);
    EXPECT_EQ(listed(withGauge), "0.6");
    EXPECT_EQ(chamber.GetBox().left, 90);

    // Zero is accepted here and a negative radius refused, unlike the nozzle, which refuses zero
    // as well.
    ElementExportRecord zero = Rec().at(0, 0).radius(0).angle(0).height(10);
    EXPECT_EQ(CConnector(zero, false).GetType(), 11);
    ElementExportRecord negative = Rec().at(0, 0).radius(-1).angle(0).height(10);
    EXPECT_EQ(CConnector(negative, false).GetType(), 0);
}

TEST(Label, ColoursAreTheLowBytesOfTheirFieldsAndSurviveARoundTrip) {
    ElementExportRecord r =
        Rec().at(5, 6).radius(7).radius1(300).box(0x1FF, 2).opening(10).pribor(20).kol(300).animate(1).text(
            "Т1");
    CLabel label(r, false);
    // Values wrap at 256: 300 becomes 300 - 256 = 44 and 0x1FF becomes 255. Red, green and blue of
    // the text come from radius1 and the two box coordinates, those of the background from
    // opening, pribor and kol.
    EXPECT_EQ(label.textColour(), (Rgb{44, 255, 2}));
    EXPECT_EQ(label.backColour(), (Rgb{10, 20, 44}));
    EXPECT_TRUE(label.boxed());
    EXPECT_EQ(label.GetPortCount(), 0);

    ElementExportRecord saved;
    label.SaveRecord(saved);
    // The radius of 7 is not kept; the save writes 1. The second label is built from that saved
    // record to show that text, colours and box survive.
    EXPECT_EQ(saved.readInt(ElementExportRecord::Radius), 1);
    CLabel again(saved, false);
    EXPECT_EQ(again.text(), "Т1");
    EXPECT_EQ(again.textColour(), (Rgb{44, 255, 2}));
    EXPECT_EQ(again.backColour(), (Rgb{10, 20, 44}));
    EXPECT_TRUE(again.boxed());
}

TEST(Label, DrawsItsTextLiterallyOnlyWithAView) {
    ElementExportRecord r = Rec().at(5, 6).text("100%").radius1(255);
    CLabel label(r, false);
    RecordingSink none;
    // Measuring needs the view's font, so without a view the label draws nothing and its bounds
    // stay empty.
    label.Draw(none, false);
    EXPECT_EQ(none.drawingCalls(), 0);
    EXPECT_EQ(label.bounds(), BoxRect{});

    FakeView view;
    label.SetView(&view);
    RecordingSink s;
    label.Draw(s, false);
    EXPECT_EQ(listed(s), "100%");
    EXPECT_EQ(s.imbalance(), "");
    // Four glyphs of 0.6 and two blanks of 0.25 at scale 2.4: 6.96 -> 7 wide, 2 x 0.7 x 2.4 -> 3 high.
    EXPECT_EQ(label.bounds(), (BoxRect{5, 6, 7, 3}));
    // The text colour goes with the text.
    bool red = false;
    for (const auto& c : s.calls())
        red = red || (c.op == RecordingSink::Op::Colour && c.args == std::vector<double>{255, 0, 0});
    EXPECT_TRUE(red);
}

TEST(OutdoorSensor, BoundsPortAndThermometer) {
    ElementExportRecord r = Rec().at(10, 10).radius(2).text("-25").box(30, 40);
    CExtTermo sensor(r, false);
    // The box spans x 6 to 12 and y 10 to 28, so the port at (10, 10) lies on its lower edge. The
    // port's radius is 1, half of the record's.
    EXPECT_EQ(sensor.bounds(), (BoxRect{6, 28, 6, 18}));
    expectPort(sensor, 0, 10, 10, 1.0, 270);
    ASSERT_NE(sensor.thermometer(), nullptr);
    EXPECT_EQ(sensor.thermometer()->angle(), 90);
    EXPECT_EQ(sensor.thermometer()->centreX(), 10);
    EXPECT_EQ(sensor.thermometer()->centreY(), 20);
    EXPECT_EQ(sensor.thermometer()->text(), "-25");
    EXPECT_TRUE(sensor.HasInstrument());

    FakeView view;
    sensor.SetView(&view);
    RecordingSink s;
    sensor.Draw(s, false);
    EXPECT_EQ(listed(s), "-25");
    EXPECT_EQ(s.imbalance(), "");
    // Hatches from h = 8.1R down while h >= 0: nine lines.
    const auto lines = s.batches(Primitive::Lines);
    ASSERT_FALSE(lines.empty());
    // Two vertices for each line make 18, and the first lies at 10 + 8.1 x 2 = 26.2, below the
    // bounds' top of 28.
    EXPECT_EQ(lines.front().size(), 18u);
    EXPECT_NEAR(lines.front()[0].y, 10 + 16.2, 1e-9);
    const int to[2] = {50, 70};
    // The move has to reach the saved record too, where OwnedData holds the box's left edge;
    // otherwise the box would jump back after a reload.
    sensor.MoveBox(to);
    EXPECT_EQ(sensor.GetBox().left, 50);
    ElementExportRecord saved;
    sensor.SaveRecord(saved);
    EXPECT_EQ(saved.readInt(ElementExportRecord::OwnedData), 50);
    EXPECT_EQ(saved.readText(ElementExportRecord::Text, ElementExportRecord::kTextSize), "-25");
}
