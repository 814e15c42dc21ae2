/*
 * Builds a heater from an export record, draws it and writes it back. LoadFromBounds rewrites the
 * record's origin and height from its stored box and then hands over to LoadRecord, which derives
 * the second port, the box and the switch position. A record that fails tallEnough at the start of
 * either is dropped with no member changed. DrawDynamic steps the fan, so its speed follows the
 * drawing rate.
 */
#include "substation/elements/airbattery.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

CAirBattery::CAirBattery(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CAirBattery::CAirBattery(const CAirBattery& other) : CDescreetDevice() {
    copyThroughRecord(other);
}

// At the limit, H = 6R, both ports share one x; a smaller height would put the second port on the
// other side of the first.
bool CAirBattery::tallEnough(const ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    return R > 0 && record.readInt(ElementExportRecord::Height) >= 6 * R;
}

void CAirBattery::LoadRecord(ElementExportRecord& record) {
    if (!tallEnough(record))
        return;
    const int R = record.readInt(ElementExportRecord::Radius);
    radius_ = R;
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    sections_ = record.readInt(ElementExportRecord::Kol);
    height_ = record.readInt(ElementExportRecord::Height);
    const int H = height_;
    // With R 10, H 100 and origin (50, 200) the second port is (90, 40), and the box spans x 20 to
    // 120, 3R beyond each port.
    x1_ = x0_ + H - 6 * R;
    y1_ = y0_ - 6 * R - H;
    bounds_ = {x0_ - 3 * R, y0_, H, 6 * R + H};
    writeBounds(record);
    loadSwitch(record, static_cast<int>((x0_ + x1_) * 0.5), static_cast<int>((y0_ + y1_) * 0.5), R);
    setTypeString("Водовоздушный подогреватель");
    SetTypeInRecord(record, 8);
    CTempl::LoadRecord(record);
}

void CAirBattery::LoadFromBounds(ElementExportRecord& record) {
    if (!tallEnough(record))
        return;
    const int R = record.readInt(ElementExportRecord::Radius);
    // Undoes the 3R margin that LoadRecord puts before the first port.
    record.writeInt(ElementExportRecord::X0, record.readInt(ElementExportRecord::Bounds) + 3 * R);
    record.writeInt(ElementExportRecord::Y0, record.readInt(ElementExportRecord::Bounds + 4));
    record.writeInt(ElementExportRecord::Height, record.readInt(ElementExportRecord::Bounds + 8));
    LoadRecord(record);
    placeSwitchBox(x0_ - 6.25 * radius_, y0_ - 3.75 * radius_);
}

void CAirBattery::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    record.writeInt(ElementExportRecord::Kol, sections_);
    record.writeInt(ElementExportRecord::Height, height_);
    writeSwitchBox(record);
    CTempl::SaveRecord(record);
}

PortRecord CAirBattery::GetPort(int index) const {
    if (index == 0)
        return {x0_, y0_, double(radius_), 90};
    return {x1_, y1_, double(radius_), 270};
}

void CAirBattery::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    drawAirHeater(s, x0_, y0_, radius_, sections_, height_);
    if (switch_)
        switch_->DrawBody(s);
}

void CAirBattery::DrawDynamic(DrawSink& s) {
    drawSelection(s);
    reportSwitch(AirHeaterOn, AirHeaterOff);
    const double R = radius_;
    // The halving is in integers. A height of at least 6R keeps b at 2R or more, so b - R stays
    // positive.
    const double b = height_ / 2 - radius_;
    s.pushMatrix();
    s.normal(0, 0, 1);
    s.translate((x0_ + x1_) * 0.5, (y0_ + y1_) * 0.5, 1.5 * R);
    s.rotate(phase_ * 20.0, 0, 0, 1);
    for (int blade = 0; blade < 4; ++blade) {
        s.rotate(90, 0, 0, 1);
        s.begin(Primitive::Quads);
        s.vertex(0, 0, 0);
        s.vertex(b, 0, 0);
        s.vertex(b - R, R, R);
        s.vertex(0, 0, R);
        s.end();
    }
    s.popMatrix();
    // Eighteen phases of 20 degrees make one turn, so 17 (340 degrees) is followed by 0.
    if (groupOn_ == 1 && ++phase_ > 17)
        phase_ = 0;
    if (switch_)
        switch_->DrawDynamic(s);
}

} // namespace pelta::substation
