/*
 * Builds a tap on the valve it inherits: the valve's own load and drawing run first, then the
 * spout is added and, on animated frames, the water below its mouth. Both constructors load the
 * record before they make the marks, because path and spacing come from radius_. The marks then
 * carry their positions from frame to frame.
 */
#include "substation/elements/kran.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

CKran::CKran(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
    makeMarks(1);
}

CKran::CKran(const CKran& other) : CVentil() {
    copyThroughRecord(other);
    makeMarks(2);
}

void CKran::makeMarks(int count) {
    marks_.clear();
    const int path = 7 * radius_;
    // The starts are whole numbers: with radius_ 10 the path is 70, so two marks begin at 0 and
    // -35.
    for (int i = 0; i < count; ++i)
        marks_.emplace_back(radius_, path, -(i * path / count));
}

void CKran::LoadRecord(ElementExportRecord& record) {
    CVentil::LoadRecord(record);
    // Written also when the valve's checks refused the record.
    setTypeString("Кран");
    SetTypeInRecord(record, 12);
}

PortRecord CKran::GetPort(int) const {
    return {x0_, y0_, double(radius_), 180};
}

void CKran::Draw(DrawSink& s, bool markFreePorts) {
    CVentil::Draw(s, markFreePorts);
    double ex = 0, ey = 0;
    int dir = 0;
    drawElbow(s, x1_, y1_, ex, ey, radius_, dir, true, 3 * radius_);
}

void CKran::DrawDynamic(DrawSink& s) {
    CVentil::DrawDynamic(s);
    if (groupOn_ != 1 || !animationAllowed() || state_ == Closed)
        return;
    const double R = radius_;
    const double cx = x1_ + 2 * R, cy = y1_ - 2 * R; // the spout's mouth
    s.pushMatrix();
    s.translate(0, 0, 0.1);
    placeDir270(s, cx - 0.5 * R, cy);
    // Each mark advances twice per frame, once in each of two parallel streams; the opposite
    // translate keeps the shift from adding up.
    for (FlowMark& mark : marks_) {
        mark.StepAndDraw(s);
        s.translate(R, 0, 0.5 * R);
        mark.StepAndDraw(s);
        s.translate(-R, 0, -0.5 * R);
    }
    s.popMatrix();
    s.saveState(SavedState::Colour);
    s.colour(hotColour());
    s.normal(0, 0, 1);
    s.begin(Primitive::Quads);
    s.vertex(cx - R, cy, 0);
    s.vertex(cx + R, cy, 0);
    s.vertex(cx + 2 * R, cy - 8 * R, 0);
    s.vertex(cx - 2 * R, cy - 8 * R, 0);
    s.end();
    s.restoreState(SavedState::Colour);
}

} // namespace pelta::substation
