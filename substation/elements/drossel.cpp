/*
 * Loads and draws a pipe with an orifice plate, using the pipe's code for the run and adding its
 * own length check, type and figure. Both load paths refuse a record that fails longEnough before
 * they touch the element. Draw builds the figure along the x axis and lets the matrix turn it, so
 * none of its coordinates depend on the angle.
 */
#include "substation/elements/drossel.h"

#include "substation/view/primitives.h"

#include <utility>

namespace pelta::substation {

CDrossel::CDrossel(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CDrossel::CDrossel(const CDrossel& other) : CTube() {
    copyThroughRecord(other);
}

// With radius 10 a Height of 60 passes and 59 does not. The radius test comes first because a
// radius of 0 would let a Height of 0 through.
bool CDrossel::longEnough(const ElementExportRecord& record) {
    const int radius = record.readInt(ElementExportRecord::Radius);
    return radius > 0 && record.readInt(ElementExportRecord::Height) >= 6 * radius;
}

void CDrossel::LoadRecord(ElementExportRecord& record) {
    if (!longEnough(record))
        return;
    loadRun(record);
    setTypeString("Дроссель");
    SetTypeInRecord(record, 7);
    // Goes straight to CTempl and passes over CTube's own LoadRecord; loadRun has already taken
    // the run.
    CTempl::LoadRecord(record);
}

void CDrossel::LoadFromBounds(ElementExportRecord& record) {
    if (!longEnough(record))
        return;
    boundsToRun(record);
    LoadRecord(record);
}

void CDrossel::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    if (!isDirection(angle_))
        return;
    const double R = radius_, w = 0.7 * R;
    // The flow is shown only when values are shown and animate_ is not 0; then 1 picks the cold
    // colour and any other value the hot one.
    const bool coloured = showValue_ == 1 && animate_ != 0;
    // The figure is drawn as for angle 0 and turned with the pipe about its start.
    s.pushMatrix();
    s.translate(x0_, y0_, 0);
    s.rotate(angle_, 0, 0, 1);
    s.translate(-x0_, -y0_, 0);
    const double x0 = x0_, x1 = x0_ + length_, y1 = y0_;
    if (!coloured)
        drawSolid(s, 0);
    s.saveState(SavedState::Colour);
    if (coloured)
        drawBand(s, 0, x0_ + length_, y0_);
    double ex = 0, ey = 0;
    drawPipeRunBack(s, x0_ + 2.3 * R, y0_, ex, ey, 1.4 * R, 0, 1.4 * R);
    s.saveState(SavedState::Ambient);
    s.ambientLight(0, 0, 0, 1);
    const Rgb flow = animate_ == 1 ? coldColour() : hotColour();
    // Set outside the test below because the small quad in the orifice uses this colour too, even
    // when the side shapes are left out.
    s.colour(flow);
    s.normal(0, 0, 1);
    if (coloured) {
        // The water narrowing into the orifice from either side: the outer end,
        // then the shape mirrored about the plate's middle at 3R.
        for (const auto& [outer, side] : {std::pair{x0, -1.0}, std::pair{x1, 1.0}}) {
            // The plate is 3R from the start whatever the length. With x0 0 and R 10, mid is 30:
            // the left shape narrows through x 20, 26 and 29, the right one through 40, 34 and 31,
            // and the quad from 29 to 31 fills the space between them.
            const double mid = x0 + 3 * R;
            s.begin(Primitive::Polygon);
            s.vertex(outer, y1 - w, 0.1);
            s.vertex(mid + side * R, y1 - w, 0.1);
            s.vertex(mid + side * 0.4 * R, y1 - 0.8 * w, 0.1);
            s.vertex(mid + side * 0.1 * R, y1 - 0.4 * w, 0.1);
            s.vertex(mid + side * 0.1 * R, y1 + 0.4 * w, 0.1);
            s.vertex(mid + side * 0.4 * R, y1 + 0.8 * w, 0.1);
            s.vertex(mid + side * R, y1 + w, 0.1);
            s.vertex(outer, y1 + w, 0.1);
            s.end();
        }
    }
    s.begin(Primitive::Quads);
    s.vertex(x0 + 2.9 * R, y1 - 0.4 * w, 0.1);
    s.vertex(x0 + 3.1 * R, y1 - 0.4 * w, 0.1);
    s.vertex(x0 + 3.1 * R, y1 + 0.4 * w, 0.1);
    s.vertex(x0 + 2.9 * R, y1 + 0.4 * w, 0.1);
    s.colour(0.4, 0.2, 0.2);
    s.vertex(x0 + 2.6 * R, y1 - 1.68 * R, 0.05);
    s.vertex(x0 + 3.4 * R, y1 - 1.68 * R, 0.05);
    s.vertex(x0 + 3.4 * R, y1 + 1.68 * R, 0.05);
    s.vertex(x0 + 2.6 * R, y1 + 1.68 * R, 0.05);
    s.end();
    // Undoes the saves in reverse order, then the matrix, so the turn and the colours do not reach
    // what is drawn next.
    s.restoreState(SavedState::Ambient);
    s.restoreState(SavedState::Colour);
    s.popMatrix();
}

} // namespace pelta::substation
