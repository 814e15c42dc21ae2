/*
 * Turns a record into a radiator's geometry and back. LoadRecord checks the sizes, derives the
 * lengths and the box, and writes the box into the record. LoadFromBounds works out the start and
 * height from a box and then goes through LoadRecord, while GetPort and Draw read the loaded
 * fields.
 */
#include "substation/elements/battery.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

CBattery::CBattery(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CBattery::CBattery(const CBattery& other) : CTempl() {
    copyThroughRecord(other);
}

// The checks come before the first assignment, so a refused record leaves the element's geometry
// as it was.
void CBattery::LoadRecord(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    const int n = record.readInt(ElementExportRecord::Kol);
    const int height = record.readInt(ElementExportRecord::Height);
    if (R <= 0 || n <= 0 || height < 10 * R)
        return;
    radius_ = R;
    sections_ = n;
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    // Height is one radius more than length_, and SaveRecord adds that radius back. With R 10, n 5
    // and height 200, length_ is 190 and gap_ is (200 - 10 - 130) / 4 = 15.
    length_ = height - R;
    x1_ = x0_;
    y1_ = y0_ - 15 * R;
    // The space left between sections; a single section has none.
    gap_ = n > 1 ? (height - R - R * (2.0 * n + 3)) / (n - 1) : 0.0;
    bounds_ = {x0_, y0_ + 2 * R, height, 19 * R};
    writeBounds(record);
    setTypeString("Батарея");
    SetTypeInRecord(record, 2);
    CTempl::LoadRecord(record);
}

// Inverts the box made in LoadRecord; the box's own height is not used, because LoadRecord sets it
// to 19R again.
void CBattery::LoadFromBounds(ElementExportRecord& record) {
    const BoxRect b = readBounds(record);
    const int R = record.readInt(ElementExportRecord::Radius);
    record.writeInt(ElementExportRecord::X0, b.left);
    record.writeInt(ElementExportRecord::Y0, b.top - 2 * R);
    record.writeInt(ElementExportRecord::Height, b.width);
    LoadRecord(record);
}

void CBattery::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    record.writeInt(ElementExportRecord::Kol, sections_);
    record.writeInt(ElementExportRecord::Height, length_ + radius_);
    CTempl::SaveRecord(record);
}

PortRecord CBattery::GetPort(int index) const {
    if (index == 0)
        return {x0_, y0_, double(radius_), 180};
    return {x0_, y0_ - 15 * radius_, double(radius_), 180};
}

void CBattery::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    drawRadiator(s, x0_, y0_, radius_, sections_, length_, gap_);
}

} // namespace pelta::substation
