/*
 * Derives a nozzle's whole geometry from an anchor point and a radius, then reports its three
 * ports and draws it still and moving. Both constructors lead to LoadRecord, which works out the
 * ends, bounds and flow marks, so SaveRecord stores just the anchor and radius before the base
 * adds the shared fields. DrawDynamic advances the marks as it draws them.
 */
#include "substation/elements/soplo.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

CSoplo::CSoplo(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CSoplo::CSoplo(const CSoplo& other) : CTempl() {
    copyThroughRecord(other);
}

void CSoplo::LoadRecord(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    // A radius of zero or less leaves the element as it was; a newly built one then keeps type 0.
    if (R <= 0)
        return;
    radius_ = R;
    length_ = 15 * R;
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    // A live element can be loaded again, so old marks go first. With R = 2 the new ones start at
    // 0, -6, -12, -18 and -24.
    mainMarks_.clear();
    for (int i = 0; i < 5; ++i)
        mainMarks_.emplace_back(R, 15 * R, -(i * 15 * R / 5));
    sideMarks_.assign(1, FlowMark(R, 5 * R, 0));
    x1_ = x0_ + 15 * R, y1_ = y0_;
    x2_ = x0_ + 5 * R, y2_ = y0_ - 5 * R;
    bounds_ = {x0_, y0_ + R, 15 * R, 6 * R};
    writeBounds(record);
    setTypeString("Сопло");
    SetTypeInRecord(record, 10);
    CTempl::LoadRecord(record);
}

void CSoplo::LoadFromBounds(ElementExportRecord& record) {
    const BoxRect b = readBounds(record);
    const int R = record.readInt(ElementExportRecord::Radius);
    record.writeInt(ElementExportRecord::X0, b.left);
    // LoadRecord puts the top at Y0 + R, so the anchor lies R below it. The box's own size gives
    // way to 15R by 6R.
    record.writeInt(ElementExportRecord::Y0, b.top - R);
    record.writeInt(ElementExportRecord::Bounds + 8, 15 * R);
    record.writeInt(ElementExportRecord::Bounds + 12, 6 * R);
    LoadRecord(record);
}

void CSoplo::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    CTempl::SaveRecord(record);
}

PortRecord CSoplo::GetPort(int index) const {
    const double R = radius_;
    switch (index) {
    case 0:
        return {x0_, y0_, R, 180};
    case 1:
        return {x1_, y1_, R, 0};
    default:
        return {x2_, y2_, R, 270};
    }
}

void CSoplo::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    drawNozzle(s, coldColour(), hotColour(), x0_, y0_, radius_);
}

void CSoplo::DrawDynamic(DrawSink& s) {
    drawSelection(s);
    if (groupOn_ != 1 || !animationAllowed())
        return;
    s.pushMatrix();
    s.translate(0, 0, 0.1);
    placeDir0(s, x0_, y0_);
    for (FlowMark& mark : mainMarks_)
        mark.StepAndDraw(s);
    s.popMatrix();
    s.pushMatrix();
    s.translate(0, 0, 0.1);
    placeDir90(s, x2_, y2_);
    for (FlowMark& mark : sideMarks_)
        mark.StepAndDraw(s);
    s.popMatrix();
}

} // namespace pelta::substation
