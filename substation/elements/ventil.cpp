/*
 * Models a valve whose wheel moves a step with each dynamic redraw. Loading derives the far port,
 * the bounds and the switch position from one start point, the radius and the angle. Draw paints
 * the fixed body, while DrawDynamic also runs the state machine: it compares the switch with the
 * wheel state, reports finished moves, picks the direction and advances the counter. The wheel
 * therefore turns only as often as DrawDynamic is called.
 */
#include "substation/elements/ventil.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

CVentil::CVentil(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CVentil::CVentil(const CVentil& other) : CDescreetDevice() {
    copyThroughRecord(other);
}

void CVentil::LoadRecord(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    if (R <= 0 || record.readByte(ElementExportRecord::Opening) > 3)
        return;
    state_ = Open; // every loaded valve starts open
    radius_ = R;
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    angle_ = record.readInt(ElementExportRecord::Angle);
    // Measures follow from R: the run is 2L, or 6R, long, and the switch anchor sits halfway along
    // it and 4R to the side. With R 10 at (0, 0) and angle 0, the end is (60, 0), the anchor (30,
    // 40), and the box spans y from 60 down to -10.
    const int L = 3 * R;
    length_ = L;
    counter_ = 200;
    int ax = x0_, ay = y0_;
    switch (angle_) {
    case 0:
        x1_ = x0_ + 2 * L, y1_ = y0_;
        ax = x0_ + L, ay = y0_ + 4 * R;
        bounds_ = {x0_, y0_ + 2 * L, 2 * L, 7 * R};
        break;
    case 90:
        x1_ = x0_, y1_ = y0_ + 2 * L;
        ax = x0_ - 4 * R, ay = y0_ + L;
        bounds_ = {x0_ - 2 * L, y0_ + 2 * L, 7 * R, 2 * L};
        break;
    case 180:
        x1_ = x0_ - 2 * L, y1_ = y0_;
        ax = x0_ - L, ay = y0_ - 4 * R;
        bounds_ = {x0_ - 2 * L, y0_ + R, 2 * L, 7 * R};
        break;
    case 270:
        x1_ = x0_, y1_ = y0_ - 2 * L;
        ax = x0_ + 4 * R, ay = y0_ - L;
        bounds_ = {x0_ - R, y0_, 7 * R, 2 * L};
        break;
    }
    // For an angle outside the four cases the switch above sets neither end point nor bounds, so
    // the record's bounds are left alone.
    if (isDirection(angle_))
        writeBounds(record);
    loadSwitch(record, ax, ay, 0);
    setTypeString("Вентиль");
    SetTypeInRecord(record, 5);
    CTempl::LoadRecord(record);
}

void CVentil::LoadFromBounds(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius), L = 3 * R;
    // The checks of LoadRecord are repeated here because, after a refusal, the code below would
    // still place the switch box from the old fields.
    if (R <= 0 || record.readByte(ElementExportRecord::Opening) > 3) {
        LoadRecord(record); // refused, as the tap still names itself
        return;
    }
    const int left = record.readInt(ElementExportRecord::Bounds),
              top = record.readInt(ElementExportRecord::Bounds + 4);
    int x0 = 0, y0 = 0;
    switch (record.readInt(ElementExportRecord::Angle)) {
    case 0:
        x0 = left, y0 = top - 2 * L;
        break;
    case 90:
        x0 = left + 2 * L, y0 = top - 2 * L;
        break;
    case 180:
        x0 = left + 2 * L, y0 = top - R;
        break;
    case 270:
        x0 = left + R, y0 = top;
        break;
    default:
        LoadRecord(record);
        return;
    }
    record.writeInt(ElementExportRecord::X0, x0);
    record.writeInt(ElementExportRecord::Y0, y0);
    LoadRecord(record);
    // This has to follow LoadRecord, since the offsets count from the start point and radius it
    // has just stored.
    const double r = radius_;
    switch (angle_) {
    case 0:
        placeSwitchBox(x0_ - 3.25 * r, y0_ + 7.25 * r);
        break;
    case 90:
        placeSwitchBox(x0_ - 7.25 * r, y0_ - 0.75 * r);
        break;
    case 180:
        placeSwitchBox(x0_ - 9.25 * r, y0_ - 4.75 * r);
        break;
    case 270:
        placeSwitchBox(x0_ + 4.75 * r, y0_ + 3.25 * r);
        break;
    }
}

void CVentil::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    record.writeInt(ElementExportRecord::Angle, angle_);
    // A wheel caught in mid-turn saves 2 or 3, which LoadRecord accepts, but loading checks only
    // the range and starts the valve open in each case.
    record.writeByte(ElementExportRecord::Opening, static_cast<std::uint8_t>(state_));
    writeSwitchBox(record);
    CTempl::SaveRecord(record);
}

PortRecord CVentil::GetPort(int index) const {
    if (index == 0)
        return {x0_, y0_, double(radius_), opposite(angle_)};
    return {x1_, y1_, double(radius_), angle_};
}

void CVentil::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    drawValveBody(s, x0_, y0_, radius_, angle_);
    if (switch_)
        switch_->DrawBody(s);
}

void CVentil::DrawDynamic(DrawSink& s) {
    drawSelection(s);
    const double L = length_;
    const double r = L * 0.3333333333333333; // a third of L in double precision
    // The wheel centre is the same point as the switch anchor in LoadRecord, worked out in
    // doubles, so both places must change together.
    double cx = x0_, cy = y0_;
    switch (angle_) {
    case 0:
        cx = x0_ + L, cy = y0_ + 4 * r;
        break;
    case 90:
        cx = x0_ - 4 * r, cy = y0_ + L;
        break;
    case 180:
        cx = x0_ - L, cy = y0_ - 4 * r;
        break;
    case 270:
        cx = x0_ + 4 * r, cy = y0_ - L;
        break;
    }
    // The events follow the wheel: opened once it is fully open, closed once fully closed.
    const bool on = switchOn();
    // The test comes before the state changes below, so an event goes out on the call after the
    // last turning frame. If reportEvent returns false, reportedOn_ stays as it was and the next
    // call tries again.
    if (on && reportedOn_ == 0 && state_ == Open) {
        if (reportEvent(ValveOpened))
            reportedOn_ = 1;
    } else if (!on && reportedOn_ == 1 && state_ == Closed) {
        if (reportEvent(ValveClosed))
            reportedOn_ = 0;
    }
    // A switch flipped in mid-turn only changes the direction; the counter goes on from where it
    // stands.
    if (on && state_ != Open)
        state_ = Opening;
    if (!on && state_ != Closed)
        state_ = Closing;
    switch (state_) {
    case Closed:
        drawHandwheel(s, cx, cy, r, L, 402, 60, angle_, 4);
        break;
    case Open:
        drawHandwheel(s, cx, cy, r, L, 2, 260, angle_, 4);
        break;
    default: {
        // The formulas meet the resting pictures at both ends: counter 0 gives 402 and 60 as for
        // Closed, counter 200 gives 402 / 201 = 2 and 260 as for Open. The added 1 keeps the
        // divisor from being zero.
        drawHandwheel(s, cx, cy, r, L, 402 / (counter_ + 1), counter_ + 60, angle_, 4);
        // The end test uses the value just drawn, so the end position gets its own frame: closing
        // draws 200, 180 and so on to 0, eleven frames, and then the step to -20 is set back to 0.
        const int was = counter_;
        if (state_ == Opening) {
            counter_ += 20;
            if (was > 199) {
                counter_ = 200;
                state_ = Open;
            }
        } else {
            counter_ -= 20;
            if (was < 1) {
                counter_ = 0;
                state_ = Closed;
            }
        }
    }
    }
    if (switch_)
        switch_->DrawDynamic(s);
}

} // namespace pelta::substation
