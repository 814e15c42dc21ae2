/*
 * Loads, saves and draws the end piece of a line together with the gauge that can stand on it.
 * LoadRecord turns start, angle and length into the far end, the box and the gauge's place, and it
 * creates the gauge even when the record does not ask for one, only inactive. The view, box and
 * drawing methods go through activeGauge, so an inactive gauge takes no part in them.
 * LoadFromBounds finds the start from the box and then relies on LoadRecord for the rest.
 */
#include "substation/elements/connector.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

CConnector::CConnector(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CConnector::CConnector(const CConnector& other) : CTempl() {
    copyThroughRecord(other);
}

void CConnector::LoadRecord(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    if (R < 0)
        return; // a radius of 0 is a chamber too
    radius_ = R;
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    angle_ = record.readInt(ElementExportRecord::Angle);
    length_ = record.readInt(ElementExportRecord::Height);
    // A field without an ending zero gives an empty text. The limit of 256 leaves room for the
    // zero in the 257-byte field when SaveRecord writes the text back.
    text_ = limitCp1251(
        record.readText(ElementExportRecord::Text, ElementExportRecord::kTextSize).value_or(""), 256);
    hasGauge_ = record.readByte(ElementExportRecord::Animate);
    const int L = length_;
    int gx = 0, gy = 0, gaugeAngle = 0;
    // The gauge stands 0.4L from the right or upper end of the run, whichever way the run points.
    // With x0_ 100 and L 50, angle 0 puts it at 130 and angle 180, whose run goes from 100 down to
    // 50, at 80.
    switch (angle_) {
    case 0:
        x1_ = x0_ + L, y1_ = y0_;
        gx = static_cast<int>(x0_ + L - 0.4 * L), gy = y0_, gaugeAngle = 90;
        bounds_ = {x0_, y0_ + 2 * R, L, 4 * R};
        break;
    case 90:
        x1_ = x0_, y1_ = y0_ + L;
        gx = x0_, gy = static_cast<int>(y0_ + L - 0.4 * L), gaugeAngle = 180;
        bounds_ = {x0_ - 2 * R, y0_ + L, 4 * R, L};
        break;
    case 180:
        x1_ = x0_ - L, y1_ = y0_;
        gx = static_cast<int>(x0_ - 0.4 * L), gy = y0_, gaugeAngle = 90;
        bounds_ = {x0_ - L, y0_ + 2 * R, L, 4 * R};
        break;
    case 270:
        x1_ = x0_, y1_ = y0_ - L;
        gx = x0_, gy = static_cast<int>(y0_ - 0.4 * L), gaugeAngle = 0;
        bounds_ = {x0_ - 2 * R, y0_, 4 * R, L};
        break;
    }
    // For any other angle the switch has set neither the far end nor the gauge's place, so the box
    // in the record and the gauge stay as they were.
    if (isDirection(angle_)) {
        writeBounds(record);
        const auto [boxLeft, boxTop] = readBoxPosition(record);
        // An existing gauge is initialised again rather than replaced, so a pointer got from
        // gauge() stays good across loads.
        if (gauge_)
            gauge_->Init(gx, gy, R, gaugeAngle, 6 * R, 2 * R, text_, boxLeft, boxTop);
        else
            gauge_ = std::make_unique<CDevice>(gx, gy, R, gaugeAngle, 6 * R, 2 * R, text_, boxLeft, boxTop);
        gauge_->SetShowValue(showValue_);
        // Activity follows the record on each load, so a gauge that was on goes off when the
        // Animate byte is 0.
        gauge_->SetViewAndActive(view_, hasGauge_ != 0 ? 1 : 0);
    }
    setTypeString("Камера");
    SetTypeInRecord(record, 11);
    CTempl::LoadRecord(record);
}

void CConnector::LoadFromBounds(ElementExportRecord& record) {
    const BoxRect b = readBounds(record);
    const int R = record.readInt(ElementExportRecord::Radius);
    if (R < 0)
        return;
    int x0 = 0, y0 = 0;
    // Each case undoes the box made for that angle in LoadRecord and sets the side across the run
    // to 4R. With R 10 and angle 0, a box top of 70 gives y0 50.
    switch (record.readInt(ElementExportRecord::Angle)) {
    case 0:
        x0 = b.left, y0 = b.top - 2 * R;
        record.writeInt(ElementExportRecord::Bounds + 12, 4 * R);
        break;
    case 90:
        x0 = b.left + 2 * R, y0 = b.top - b.height;
        record.writeInt(ElementExportRecord::Bounds + 8, 4 * R);
        break;
    case 180:
        x0 = b.left + b.width, y0 = b.top - 2 * R;
        record.writeInt(ElementExportRecord::Bounds + 12, 4 * R);
        break;
    case 270:
        x0 = b.left + 2 * R, y0 = b.top;
        record.writeInt(ElementExportRecord::Bounds + 8, 4 * R);
        break;
    // Without one of the four directions no start can be worked out from the box, so the record's
    // own X0 and Y0 are used.
    default:
        LoadRecord(record);
        return;
    }
    record.writeInt(ElementExportRecord::X0, x0);
    record.writeInt(ElementExportRecord::Y0, y0);
    LoadRecord(record);
    // LoadRecord gave the gauge the box position held in the record; PlaceBox sets it anew, and
    // the result is written back so that record and gauge agree.
    if (gauge_) {
        gauge_->PlaceBox();
        writeBoxPosition(record, gauge_->boxLeft(), gauge_->boxTop());
        gauge_->SetShowValue(1);
    }
}

void CConnector::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    record.writeInt(ElementExportRecord::Angle, angle_);
    record.writeInt(ElementExportRecord::Height, length_);
    record.writeByte(ElementExportRecord::Animate, hasGauge_);
    record.writeText(ElementExportRecord::Text, ElementExportRecord::kTextSize, text_);
    if (gauge_) {
        writeBoxPosition(record, gauge_->boxLeft(), gauge_->boxTop());
    }
    CTempl::SaveRecord(record);
}

// The one port is at the far end, so the index does not matter.
PortRecord CConnector::GetPort(int) const {
    return {x1_, y1_, double(radius_), angle_};
}

void CConnector::SetView(SchemeView* view) {
    // Kept even when no gauge is active, because the next LoadRecord hands view_ to the gauge.
    view_ = view;
    if (CDevice* gauge = activeGauge())
        gauge->SetViewAndActive(view, 1);
}

bool CConnector::HitTestBox(const double point[2]) const {
    const CDevice* gauge = activeGauge();
    return gauge && gauge->HitTest(point);
}

void CConnector::MoveBox(const int point[2]) {
    if (CDevice* gauge = activeGauge())
        gauge->MoveBox(point);
}

BoxRect CConnector::GetBox() const {
    CDevice* gauge = activeGauge();
    return gauge ? gauge->UpdateBox() : BoxRect{};
}

void CConnector::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    drawConnectorBody(s, x0_, y0_, radius_, length_, angle_);
    if (CDevice* gauge = activeGauge()) {
        gauge->SetShowValue(showValue_);
        gauge->DrawBody(s);
    }
}

} // namespace pelta::substation
