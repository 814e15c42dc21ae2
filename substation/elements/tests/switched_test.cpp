/*
 * Plays the pump, valve, tap and air heater frame by frame and checks their motion, their switches
 * and the events they send. DrawDynamic both draws a frame and advances the animation, so the
 * tests let time pass by drawing. ToggleSwitch changes the wanted state, and the event reaches the
 * attached view in a later frame, for the valve and the tap only after the wheel has finished
 * turning. FakeView collects events as pairs of group number and code, which is why the order and
 * number of frames matter in these tests.
 */
#include "substation/elements/airbattery.h"
#include "substation/elements/kran.h"
#include "substation/elements/nasos.h"
#include "substation/elements/tests/fakes.h"
#include "substation/elements/tests/records.h"
#include "substation/elements/ventil.h"
#include "substation/view/recordingsink.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelta::substation;
using namespace pelta::substation::testing;

namespace {

using Events = std::vector<std::pair<int, int>>;

// Lets one frame pass. The drawing is thrown away after the check that it was balanced.
void frame(CTempl& element) {
    RecordingSink s;
    element.DrawDynamic(s);
    EXPECT_EQ(s.imbalance(), "");
}

// The angle of the handwheel's first spoke: the wheel counter + 60.
int firstSpoke(CTempl& valve) {
    // This is not a mere look: the call uses up a frame. The spoke is drawn first and the counter
    // steps afterwards, so the angle belongs to the counter before the step.
    RecordingSink s;
    valve.DrawDynamic(s);
    for (const auto& c : s.calls())
        if (c.op == RecordingSink::Op::Rotate)
            return int(c.args[0]);
    // Can't be mistaken for an angle, since a counter of 0 already gives 60.
    return -1;
}

} // namespace

TEST(Pump, WaterMarksStartSpreadToTheRightAndCircleTheCasing) {
    ElementExportRecord r = Rec().at(200, 100).radius(4).box(150, 150);
    CNasos pump(r, false);
    ASSERT_EQ(pump.waterMarks().size(), 3u); // 15 / 4
    // 50R x i / 3: 0, 66, 133 to the right of the anchor.
    EXPECT_EQ(pump.waterMarks()[0].x(), 200);
    EXPECT_EQ(pump.waterMarks()[1].x(), 266);
    EXPECT_EQ(pump.waterMarks()[2].x(), 333);
    // With R = 4 the box starts at x0 - 8R = 168, has its top at y0 + 7R = 128 and is 8R = 32 wide
    // and high.
    EXPECT_EQ(pump.bounds(), (BoxRect{168, 128, 32, 32}));
    EXPECT_EQ(pump.GetPort(1).x, 172);
    EXPECT_EQ(pump.GetPort(1).y, 128);

    // Follow the first mark for one whole pass.
    const double speed = 4 * 0.3490658503988659;
    // Holds the states in the order they were entered, without repeats, however many frames each
    // one lasts.
    std::vector<int> states{0};
    double lastX = 200;
    // Stops when the mark is back in state 0 after having left it. The limit of 200 frames ends
    // the loop if a mark gets stuck, and the comparison of states then fails.
    for (int f = 0; f < 200 && !(states.size() > 1 && states.back() == 0); ++f) {
        frame(pump);
        const PumpMark& m = pump.waterMarks()[0];
        if (m.state() != states.back()) {
            if (states.back() == 0) {
                // It leaves the inlet on the frame it reaches x0 - 5R = 180.
                EXPECT_GT(lastX, 180);
                // One step is about 1.4, so the 20 from the anchor to x 180 take 15 steps.
                EXPECT_LE(lastX - speed, 180);
            }
            states.push_back(m.state());
        }
        if (m.state() >= 1 && m.state() <= 5) { // on the casing's circle: radius 8 about (180, 108)
            EXPECT_NEAR(std::hypot(m.x() - 180, m.y() - 108), 8, 1e-9);
        }
        if (m.state() == 6) {
            EXPECT_NEAR(m.x(), 172, 1e-9); // up the outlet
        }
        lastX = m.x();
    }
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0}));
    // A finished pass puts the mark back exactly on the anchor, without carrying over the rest of
    // the last step.
    EXPECT_EQ(pump.waterMarks()[0].x(), 200);
    EXPECT_EQ(pump.waterMarks()[0].y(), 100);

    // The number of marks is 15 / R in whole numbers, so radius 16 gives none.
    ElementExportRecord big = Rec().at(0, 0).radius(16);
    EXPECT_TRUE(CNasos(big, false).waterMarks().empty());
}

TEST(Pump, ImpellerTurnsWhileTheGroupRunsAndEventsGoToTheView) {
    FakeView view;
    ElementExportRecord r = Rec().at(0, 0).radius(2).group(7).box(10, 10);
    CNasos pump(r, false);
    pump.SetView(&view);
    for (int f = 0; f < 9; ++f)
        frame(pump);
    EXPECT_EQ(pump.impellerPhase(), 0); // 0 ... 8, then 0
    frame(pump);
    EXPECT_EQ(pump.impellerPhase(), 1);
    EXPECT_TRUE(view.events.empty()); // on as reported at first
    // The return value is the new state of the switch, here off.
    EXPECT_FALSE(pump.ToggleSwitch());
    frame(pump);
    frame(pump);
    // Two frames after one toggle give one event: a change is reported once.
    EXPECT_EQ(view.events, (Events{{7, PumpOff}}));
    EXPECT_TRUE(pump.ToggleSwitch());
    frame(pump);
    EXPECT_EQ(view.events, (Events{{7, PumpOff}, {7, PumpOn}}));
    pump.SetGroupOn(0);
    const double x = pump.waterMarks()[0].x();
    frame(pump);
    // The phase was 1 before the first toggle, and the three frames since then made it 4. The
    // switch therefore doesn't stop the impeller, but the group's flow does: the last frame moved
    // neither the impeller nor the mark.
    EXPECT_EQ(pump.impellerPhase(), 4);
    EXPECT_EQ(pump.waterMarks()[0].x(), x);
}

TEST(Valve, OpeningOutsideZeroToThreeIsRefusedAndALoadedValveIsOpen) {
    // Opening 4 is the first value above the range. The refused valve has type 0 and no switch.
    ElementExportRecord refused = Rec().at(0, 0).radius(2).opening(4);
    CVentil none(refused, false);
    EXPECT_EQ(none.GetType(), 0);
    EXPECT_EQ(none.switcher(), nullptr);
    // Opening 2 is accepted, yet it doesn't decide the starting state: the valve comes up fully
    // open with its counter at 200.
    ElementExportRecord r = Rec().at(0, 0).radius(2).angle(0).opening(2).box(20, 30);
    CVentil valve(r, false);
    EXPECT_EQ(valve.GetType(), 5);
    EXPECT_EQ(valve.state(), CVentil::Open);
    EXPECT_EQ(valve.wheelCounter(), 200);
    ASSERT_NE(valve.switcher(), nullptr);
    EXPECT_EQ(valve.switcher()->half(), 2); // size truncate(2.5 x 2) = 5
    EXPECT_EQ(valve.GetBox(), (BoxRect{20, 30, 4, 4}));
    EXPECT_EQ(valve.GetPort(1).x, 12);
    EXPECT_EQ(valve.bounds(), (BoxRect{0, 12, 12, 14}));
}

TEST(Valve, SwitchedOffTheWheelClosesOverElevenFramesAndReportsOnTheTwelfth) {
    FakeView view;
    ElementExportRecord r = Rec().at(0, 0).radius(2).angle(0).group(3).box(20, 30);
    CVentil valve(r, false);
    valve.SetView(&view);
    EXPECT_EQ(firstSpoke(valve), 260); // open and still
    EXPECT_FALSE(valve.ToggleSwitch());
    // Eleven frames draw the counters 200, 180 and so on down to 0. The state becomes Closed in
    // the frame that draws 0, but the event waits for the next one.
    for (int counter = 200; counter >= 0; counter -= 20) {
        EXPECT_EQ(firstSpoke(valve), counter + 60) << counter;
        EXPECT_EQ(valve.state(), counter == 0 ? CVentil::Closed : CVentil::Closing) << counter;
        EXPECT_TRUE(view.events.empty()) << counter;
    }
    EXPECT_EQ(firstSpoke(valve), 60);
    EXPECT_EQ(view.events, (Events{{3, ValveClosed}}));
    // A closed valve that stays closed has nothing more to report.
    frame(valve);
    EXPECT_EQ(view.events.size(), 1u);

    // Opened again: eleven frames up, the event on the twelfth.
    EXPECT_TRUE(valve.ToggleSwitch());
    for (int counter = 0; counter <= 200; counter += 20)
        EXPECT_EQ(firstSpoke(valve), counter + 60) << counter;
    EXPECT_EQ(valve.state(), CVentil::Open);
    EXPECT_EQ(view.events.size(), 1u);
    frame(valve);
    EXPECT_EQ(view.events, (Events{{3, ValveClosed}, {3, ValveOpened}}));
}

TEST(Valve, SwitchedBackHalfWayItReversesFromItsCounterWithoutAnEvent) {
    FakeView view;
    ElementExportRecord r = Rec().at(0, 0).radius(2).angle(90).box(20, 30);
    CVentil valve(r, false);
    valve.SetView(&view);
    valve.ToggleSwitch();
    // Five steps of 20 bring the counter from 200 to 100.
    for (int f = 0; f < 5; ++f)
        frame(valve);
    EXPECT_EQ(valve.wheelCounter(), 100);
    valve.ToggleSwitch();
    for (int counter = 100; counter <= 200; counter += 20)
        EXPECT_EQ(firstSpoke(valve), counter + 60);
    EXPECT_EQ(valve.state(), CVentil::Open);
    frame(valve);
    // The valve ends in the state the view already knows, so the half-finished closing leaves no
    // event behind.
    EXPECT_TRUE(view.events.empty());
}

TEST(Valve, TheWheelStandsAThirdOfItsLengthTimesFourAboveTheBody) {
    // L = 9: the centre 9 along and 4 x (9 x 0.3333333333333333) across.
    struct Case {
        int angle;
        double x, y;
    };
    const double r3 = 9 * 0.3333333333333333;
    // Each case is the one before turned by 90 degrees, (x, y) to (-y, x): with 4 x r3 = 12, (9,
    // 12) becomes (-12, 9).
    const Case cases[] = {{0, 9, 4 * r3}, {90, -4 * r3, 9}, {180, -9, -4 * r3}, {270, 4 * r3, -9}};
    for (const Case& c : cases) {
        ElementExportRecord r = Rec().at(0, 0).radius(3).angle(c.angle).box(50, 50);
        CVentil valve(r, false);
        RecordingSink s;
        valve.DrawDynamic(s);
        // The wheel's placement is the first matrix multiplied: its translation column.
        for (const auto& call : s.calls())
            if (call.op == RecordingSink::Op::MultMatrix) {
                // The matrix is stored by columns, so elements 12 and 13 are the x and y of the
                // translation.
                EXPECT_DOUBLE_EQ(call.args[12], c.x) << c.angle;
                EXPECT_DOUBLE_EQ(call.args[13], c.y) << c.angle;
                // Later matrices in the frame belong to other parts and would not match.
                break;
            }
    }
}

TEST(Tap, ReportsWithTheValvesCodesAndRunsWaterWhileNotClosed) {
    FakeView view;
    ElementExportRecord r = Rec().at(0, 0).radius(2).angle(0).group(5).box(20, 30);
    CKran tap(r, false);
    tap.SetView(&view);
    EXPECT_EQ(tap.GetType(), 12);
    EXPECT_EQ(tap.GetCommonData().typeString, "Кран");
    EXPECT_EQ(tap.GetPortCount(), 1);
    EXPECT_EQ(tap.GetPort(0).angle, 180);
    ASSERT_EQ(tap.waterMarks().size(), 1u);
    CKran copy(tap);
    EXPECT_EQ(copy.waterMarks().size(), 2u);
    EXPECT_EQ(copy.waterMarks()[1].position(), -7); // 7R / 2 behind

    // The jet falls from the spout's mouth (x1 + 2R, y1 - 2R) = (16, -4).
    RecordingSink open;
    tap.DrawDynamic(open);
    // The jet is the last quad batch of the frame, after the switch's square. It starts R = 2 to
    // the left of the mouth's x 16 and falls 16, from y -4 to -20.
    const auto jet = open.batches(Primitive::Quads).back();
    EXPECT_NEAR(jet[0].x, 14, 1e-12);
    EXPECT_NEAR(jet[0].y, -4, 1e-12);
    EXPECT_NEAR(jet[2].y, -20, 1e-12);

    tap.ToggleSwitch();
    // Eleven frames turn the wheel, and the twelfth sends the event.
    for (int f = 0; f < 12; ++f)
        frame(tap);
    EXPECT_EQ(view.events, (Events{{5, ValveClosed}}));
    RecordingSink closed;
    tap.DrawDynamic(closed);
    EXPECT_TRUE(closed.batches(Primitive::LineStrip).empty()); // no marks, no tick of a switch that is off
    EXPECT_EQ(closed.batches(Primitive::Quads).size(), 1u);    // the switch's square, no jet
    tap.ToggleSwitch();
    for (int f = 0; f < 12; ++f)
        frame(tap);
    EXPECT_EQ(view.events, (Events{{5, ValveClosed}, {5, ValveOpened}}));

    // A refused record still names the tap.
    ElementExportRecord bad = Rec().at(0, 0).radius(0);
    // This differs from the plain valve, where a refused record leaves type 0: the tap keeps type
    // 12 and writes it into the record as well.
    CKran refused(bad, false);
    EXPECT_EQ(refused.GetType(), 12);
    EXPECT_EQ(bad.readInt(ElementExportRecord::Type), 12);
}

TEST(AirHeater, ReportsSixteenAndThirtyTwoAndTurnsItsFan) {
    FakeView view;
    ElementExportRecord r = Rec().at(10, 100).radius(2).height(20).kol(4).group(2).box(0, 0);
    CAirBattery heater(r, false);
    heater.SetView(&view);
    // Second point (10 + 20 - 12, 100 - 12 - 20); switch at the middle, depth R.
    EXPECT_EQ(heater.GetPort(1).x, 18);
    EXPECT_EQ(heater.GetPort(1).y, 68);
    // The box is 20 wide about the middle x 14, from 4 to 24, and reaches from y 100 down to the
    // second point's y 68.
    EXPECT_EQ(heater.bounds(), (BoxRect{4, 100, 20, 32}));
    for (int f = 0; f < 18; ++f)
        frame(heater);
    // Eighteen frames are a whole number of fan turns, so the phase is back at 0.
    EXPECT_EQ(heater.fanPhase(), 0);
    // Each toggle is followed by a frame, because the change is reported while drawing.
    heater.ToggleSwitch();
    frame(heater);
    heater.ToggleSwitch();
    frame(heater);
    EXPECT_EQ(view.events, (Events{{2, AirHeaterOff}, {2, AirHeaterOn}}));
    // b = 20 / 2 - 2 = 8: the blade reaches 8 out from the middle (14, 84) at z 1.5R.
    RecordingSink s;
    heater.DrawDynamic(s);
    // The fan blade is the first quad batch of the frame.
    const auto blade = s.batches(Primitive::Quads).front();
    EXPECT_NEAR(std::hypot(blade[1].x - 14, blade[1].y - 84), 8, 1e-9);
    EXPECT_NEAR(blade[0].z, 3, 1e-12);

    // At radius 2 a height of 20 was accepted above, but 11 is refused and leaves type 0.
    ElementExportRecord low = Rec().at(0, 0).radius(2).height(11);
    EXPECT_EQ(CAirBattery(low, false).GetType(), 0);
}

TEST(SwitchedDevices, NothingIsReportedWithoutAView) {
    ElementExportRecord pumpRecord = Rec().at(0, 0).radius(2).box(1, 1);
    ElementExportRecord valveRecord = Rec().at(0, 0).radius(2).box(1, 1);
    ElementExportRecord heaterRecord = Rec().at(0, 0).radius(2).height(20).box(1, 1);
    CNasos pump(pumpRecord, false);
    CVentil valve(valveRecord, false);
    CAirBattery heater(heaterRecord, false);
    for (CTempl* e : std::vector<CTempl*>{&pump, &valve, &heater}) {
        e->ToggleSwitch();
        // Fifteen frames are more than the twelve the valve needs to close and report, so each
        // device reaches the point of reporting without a view.
        for (int f = 0; f < 15; ++f)
            frame(*e);
    }
    // Attached later, the view hears of the change that is still unreported.
    FakeView view;
    pump.SetView(&view);
    frame(pump);
    // The change stayed pending through all the frames without a view. The group is 0 because the
    // record names none.
    EXPECT_EQ(view.events, (Events{{0, PumpOff}}));
}

TEST(SwitchedDevices, ARefusedLoadFromBoundsLeavesTheSwitchBoxWhereItWas) {
    ElementExportRecord pumpRecord = Rec().at(0, 0).radius(2).box(7, 8);
    ElementExportRecord valveRecord = Rec().at(0, 0).radius(2).box(7, 8);
    CNasos pump(pumpRecord, false);
    CVentil valve(valveRecord, false);
    // Radius 0 is refused by the pump and opening 5 by the valve. Both records carry bounds at 50,
    // 50, which must not move anything.
    ElementExportRecord zero = Rec().radius(0).bounds(50, 50, 16, 16);
    ElementExportRecord wideOpen = Rec().radius(2).opening(5).bounds(50, 50, 16, 16);
    pump.LoadFromBounds(zero);
    valve.LoadFromBounds(wideOpen);
    EXPECT_EQ(pump.GetBox(), (BoxRect{7, 8, 4, 4}));
    EXPECT_EQ(valve.GetBox(), (BoxRect{7, 8, 4, 4}));
    // The anchor also stays where it was, not only the switch box.
    EXPECT_EQ(pump.GetPort(0).x, 0);
    // Accepted, the pump's box goes to (x0 - 2.5 S, y0 - 0.5 S): x0 = 66, y0 = 36, S = 10.
    ElementExportRecord good = Rec().radius(2).bounds(50, 50, 1, 1);
    // The anchor is worked out from the corner and the radius: 50 + 8 x 2 = 66 and 50 - 7 x 2 =
    // 36. The stored size 1 x 1 plays no part. The box corner is then 66 - 25 = 41 and 36 - 5 =
    // 31.
    pump.LoadFromBounds(good);
    EXPECT_EQ(pump.GetPort(0).x, 66);
    EXPECT_EQ(pump.GetBox(), (BoxRect{41, 31, 4, 4}));
}
