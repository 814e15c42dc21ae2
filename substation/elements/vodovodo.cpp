/*
 * Places a four-port heater that has one fixed orientation, so no angle is read or saved.
 * LoadRecord derives the other three ports and the bounds from port 0, the radius and the width
 * held in Height; LoadFromBounds finds port 0 from the box and then calls LoadRecord.
 */
#include "substation/elements/vodovodo.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

CVodoVodo::CVodoVodo(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CVodoVodo::CVodoVodo(const CVodoVodo& other) : CTempl() {
    copyThroughRecord(other);
}

void CVodoVodo::LoadRecord(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    const int inner = record.readInt(ElementExportRecord::Radius1);
    const int H = record.readInt(ElementExportRecord::Height);
    // The limits are tested before any field changes, so a refused record leaves the element as it
    // was.
    if (R <= 0 || inner > 2 * R || H < 15 * R)
        return;
    radius_ = R;
    innerRadius_ = inner;
    length_ = H;
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    x1_ = x0_, y1_ = y0_ - 10 * R;
    x2_ = x0_ + R, y2_ = y0_ - 3 * R;
    x3_ = x0_ + 4 * R, y3_ = y0_ - 7 * R;
    // The right edge lies at x0 + 4R, level with port 3, and extra width grows to the left. With R
    // 10, H 150 and port 0 at (200, 300), the box runs from 90 to 240 and port 3 is at (240, 230).
    bounds_ = {x0_ + 4 * R - H, y0_, H, 10 * R};
    writeBounds(record);
    setTypeString("Водоводяной обогреватель");
    SetTypeInRecord(record, 9);
    CTempl::LoadRecord(record);
}

void CVodoVodo::LoadFromBounds(ElementExportRecord& record) {
    const BoxRect b = readBounds(record);
    const int R = record.readInt(ElementExportRecord::Radius);
    record.writeInt(ElementExportRecord::Height, b.width);
    // This inverts the left edge in LoadRecord: 90 + 150 - 40 gives 200 again.
    record.writeInt(ElementExportRecord::X0, b.left + b.width - 4 * R);
    record.writeInt(ElementExportRecord::Y0, b.top);
    // The box height is fixed by the radius, so a height given from outside is replaced.
    record.writeInt(ElementExportRecord::Bounds + 12, 10 * R);
    LoadRecord(record);
}

void CVodoVodo::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    record.writeInt(ElementExportRecord::Radius1, innerRadius_);
    record.writeInt(ElementExportRecord::Height, length_);
    CTempl::SaveRecord(record);
}

PortRecord CVodoVodo::GetPort(int index) const {
    const double R = radius_;
    switch (index) {
    case 0:
        return {x0_, y0_, R, 90};
    case 1:
        return {x1_, y1_, R, 270};
    case 2:
        return {x2_, y2_, R, 0};
    default:
        return {x3_, y3_, R, 0};
    }
}

void CVodoVodo::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    drawWaterHeater(s, x0_, y0_, radius_, length_, innerRadius_);
}

} // namespace pelta::substation
