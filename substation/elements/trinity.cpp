/*
 * Turns a record into the geometry of a tee and back. LoadRecord derives the far end, the branch
 * and the surrounding box from the anchor, angle, radius, size and side; LoadFromBounds goes the
 * other way, works out the size and the anchor from the box, puts them into the record and hands
 * over to LoadRecord. SaveRecord stores only those inputs, as the rest is computed again on
 * loading. Ports and drawing rely on the values the last accepted load left behind.
 */
#include "substation/elements/trinity.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

CTrinity::CTrinity(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CTrinity::CTrinity(const CTrinity& other) : CTempl() {
    copyThroughRecord(other);
}

void CTrinity::LoadRecord(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    const int L = record.readInt(ElementExportRecord::Height);
    // The check runs before any member is set, so a refused record leaves the tee as it was. The
    // size must be at least the pipe's diameter.
    if (R <= 0 || L < 2 * R)
        return;
    radius_ = R;
    length_ = L;
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    angle_ = record.readInt(ElementExportRecord::Angle);
    side_ = record.readByte(ElementExportRecord::Right);
    const bool side = side_ != 0;
    switch (angle_) {
    case 0:
        x1_ = x0_ + 2 * L, y1_ = y0_;
        branchX_ = x0_ + L, branchY_ = side ? y0_ - L : y0_ + L;
        branchAngle_ = side ? 270 : 90;
        // The box is left, top, width, height with y upwards. For anchor (0, 0), R = 2, L = 10 and
        // no side set, the branch ends at (10, 10) and the box is {0, 10, 20, 12}.
        bounds_ = {x0_, side ? y0_ + R : y0_ + L, 2 * L, L + R};
        break;
    case 90:
        x1_ = x0_, y1_ = y0_ + 2 * L;
        branchX_ = side ? x0_ + L : x0_ - L, branchY_ = y0_ + L;
        branchAngle_ = side ? 0 : 180;
        bounds_ = {side ? x0_ - R : x0_ - L, y0_ + 2 * L, L + R, 2 * L};
        break;
    case 180:
        x1_ = x0_ - 2 * L, y1_ = y0_;
        branchX_ = x0_ - L, branchY_ = side ? y0_ + L : y0_ - L;
        branchAngle_ = side ? 90 : 270;
        bounds_ = {x0_ - 2 * L, side ? y0_ + L : y0_ + R, 2 * L, L + R};
        break;
    case 270:
        x1_ = x0_, y1_ = y0_ - 2 * L;
        branchX_ = side ? x0_ - L : x0_ + L, branchY_ = y0_ - L;
        branchAngle_ = side ? 180 : 0;
        bounds_ = {side ? x0_ - L : x0_ - R, y0_, L + R, 2 * L};
        break;
    }
    if (isDirection(angle_))
        writeBounds(record);
    setTypeString("Тройник");
    // The type is corrected in the record before the base class loads from it.
    SetTypeInRecord(record, 4);
    CTempl::LoadRecord(record);
}

void CTrinity::LoadFromBounds(ElementExportRecord& record) {
    const BoxRect b = readBounds(record);
    const int R = record.readInt(ElementExportRecord::Radius);
    const bool side = record.readByte(ElementExportRecord::Right) != 0;
    int height = 0, x0 = 0, y0 = 0;
    switch (record.readInt(ElementExportRecord::Angle)) {
    case 0:
        // Across the run the box measures L + R, so L is that extent less the radius: 12 - 2 = 10.
        // The extent along the run then follows as 2L, which replaces whatever width the record
        // held.
        height = b.height - R;
        record.writeInt(ElementExportRecord::Bounds + 8, 2 * height);
        x0 = b.left, y0 = side ? b.top - R : b.top - height;
        break;
    case 90:
        height = b.width - R;
        record.writeInt(ElementExportRecord::Bounds + 12, 2 * height);
        y0 = b.top - 2 * height, x0 = side ? b.left + R : b.left + height;
        break;
    case 180:
        height = b.height - R;
        record.writeInt(ElementExportRecord::Bounds + 8, 2 * height);
        x0 = b.left + 2 * height, y0 = side ? b.top - height : b.top - R;
        break;
    case 270:
        height = b.width - R;
        record.writeInt(ElementExportRecord::Bounds + 12, 2 * height);
        y0 = b.top, x0 = side ? b.left + height : b.left + R;
        break;
    default:
        // Other angles give no way to read a run from the box, so the record is loaded with the
        // anchor and size it already has.
        LoadRecord(record);
        return;
    }
    record.writeInt(ElementExportRecord::Height, height);
    record.writeInt(ElementExportRecord::X0, x0);
    record.writeInt(ElementExportRecord::Y0, y0);
    LoadRecord(record);
}

void CTrinity::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Angle, angle_);
    record.writeInt(ElementExportRecord::Height, length_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    record.writeByte(ElementExportRecord::Right, side_);
    CTempl::SaveRecord(record);
}

PortRecord CTrinity::GetPort(int index) const {
    switch (index) {
    case 0:
        return {x0_, y0_, double(radius_), opposite(angle_)};
    case 1:
        return {x1_, y1_, double(radius_), angle_};
    // Index 2 is the branch, and so is any index other than 0 and 1.
    default:
        return {branchX_, branchY_, double(radius_), branchAngle_};
    }
}

void CTrinity::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    drawTee(s, x0_, y0_, radius_, angle_, length_, side_ != 0);
}

} // namespace pelta::substation
