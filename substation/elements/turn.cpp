/*
 * Places a quarter bend on the scheme and moves its geometry between a record and its own fields.
 * LoadRecord takes a start point, direction, radius and overall length and derives the end point
 * and a square bounding box. LoadFromBounds solves the same equations backwards for the start
 * point, then hands over to LoadRecord. GetPort and Draw read the fields set there. Y grows
 * upwards, and a box is held by its left and top edges.
 */
#include "substation/elements/turn.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

CTurn::CTurn(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CTurn::CTurn(const CTurn& other) : CTempl() {
    copyThroughRecord(other);
}

void CTurn::LoadRecord(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    const int angle = record.readInt(ElementExportRecord::Angle);
    const int L = record.readInt(ElementExportRecord::Height);
    // A refused record returns before any field is written, so the element keeps what it had.
    if (R <= 0 || !isDirection(angle) || L < 3 * R)
        return;
    radius_ = R;
    angle_ = angle;
    length_ = L;
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    right_ = record.readByte(ElementExportRecord::Right);
    // The end point lies d away from the start along both axes. With R 10, L 40 and a right turn
    // at angle 0 from (0, 0), d is 30, the end is (30, -30), and the box runs from top 10 down to
    // -30.
    const int d = L - R;
    const bool right = right_ != 0;
    int left = 0, top = 0;
    switch (angle) {
    case 0:
        x1_ = x0_ + d;
        y1_ = right ? y0_ - d : y0_ + d;
        top = right ? y0_ + R : y0_ + d;
        left = x0_;
        break;
    case 90:
        x1_ = right ? x0_ + d : x0_ - d;
        y1_ = y0_ + d;
        left = right ? x0_ - R : x0_ - d;
        top = y0_ + L;
        break;
    case 180:
        x1_ = x0_ - d;
        y1_ = right ? y0_ + d : y0_ - d;
        top = right ? y0_ + d : y0_ + R;
        left = x0_ - L;
        break;
    case 270:
        x1_ = right ? x0_ - d : x0_ + d;
        y1_ = y0_ - d;
        left = right ? x0_ - d : x0_ - R;
        top = y0_;
        break;
    }
    bounds_ = {left, top, L, L};
    writeBounds(record);
    setTypeString("Уголок");
    SetTypeInRecord(record, 3);
    CTempl::LoadRecord(record);
}

void CTurn::LoadFromBounds(ElementExportRecord& record) {
    const BoxRect b = readBounds(record);
    const int R = record.readInt(ElementExportRecord::Radius);
    const int H = b.height;
    const bool right = record.readByte(ElementExportRecord::Right) != 0;
    int x0 = 0, y0 = 0;
    // Each case inverts the one for the same angle in LoadRecord, so the two switches must change
    // together.
    switch (record.readInt(ElementExportRecord::Angle)) {
    case 0:
        x0 = b.left, y0 = right ? b.top - R : b.top + R - H;
        break;
    case 90:
        y0 = b.top - H, x0 = right ? b.left + R : b.left + H - R;
        break;
    case 180:
        x0 = b.left + H, y0 = right ? b.top + R - H : b.top - R;
        break;
    case 270:
        y0 = b.top, x0 = right ? b.left + H - R : b.left + R;
        break;
    default:
        LoadRecord(record);
        return;
    }
    record.writeInt(ElementExportRecord::Height, H);
    record.writeInt(ElementExportRecord::X0, x0);
    record.writeInt(ElementExportRecord::Y0, y0);
    LoadRecord(record);
}

void CTurn::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::Angle, angle_);
    record.writeInt(ElementExportRecord::Height, length_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    record.writeByte(ElementExportRecord::Right, right_);
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    CTempl::SaveRecord(record);
}

PortRecord CTurn::GetPort(int index) const {
    if (index == 0)
        return {x0_, y0_, double(radius_), opposite(angle_)};
    // Adding 360 before the remainder keeps the angle in 0 to 359: 0 turning right gives 270, 270
    // turning left gives 0.
    const int out = ((right_ ? angle_ - 90 : angle_ + 90) + 360) % 360;
    return {x1_, y1_, double(radius_), out};
}

void CTurn::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    double ex = 0, ey = 0;
    int dir = angle_;
    drawElbow(s, x0_, y0_, ex, ey, radius_, dir, right_ != 0, length_);
}

} // namespace pelta::substation
