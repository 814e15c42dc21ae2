/*
 * Runs a pump whose moving parts advance one step per drawn frame. Loading derives the geometry
 * from the anchor and the radius R: the casing's centre lies 5 R to the left and 2 R up, the
 * outlet's end 7 R to the left and 7 R up, and the marks are rebuilt from these numbers. Draw
 * paints the still body, while DrawDynamic turns the impeller and steps the marks.
 */
#include "substation/elements/nasos.h"

#include "substation/view/primitives.h"

#include <cmath>
#include <numbers>

namespace pelta::substation {

QuarterTables::QuarterTables() {
    for (int k = 0; k < 10; ++k) {
        const double a = k * 10 * std::numbers::pi / 180;
        sine[k] = std::sin(a);
        cosine[k] = std::cos(a);
    }
    // The cosine of a rounded pi / 2 is tiny but not zero; exact ends let the quarters meet
    // without an offset.
    sine[0] = 0;
    sine[9] = 1;
    cosine[0] = 1;
    cosine[9] = 0;
}

// The speed is 2 R times 10 degrees in radians, 2 * 0.17453 = 0.34907, so a mark moves as fast on
// the straight stretches as by one table step on the circle of radius 2 R.
PumpMark::PumpMark(const QuarterTables& tables, int x0, int y0, int x1, int y1, int radius, double startX)
    : tables_(tables), x_(startX), y_(y0), x0_(x0), y0_(y0), x1_(x1), y1_(y1), radius_(radius),
      size_(5 * radius), markSize_(0.15 * radius), speed_(radius * 0.3490658503988659) {}

// The route is the inlet, one and a quarter clockwise turns, then the outlet. The start position
// counts for the first entry only, since later rounds begin at x0_.
void PumpMark::StepAndDraw(DrawSink& s) {
    const auto& sn = tables_.sine;
    const auto& cs = tables_.cosine;
    const double r2 = 2.0 * radius_;
    // The steps run in this order within one frame, so a mark that enters a
    // new stretch moves on it at once.
    if (state_ == 0) {
        x_ -= speed_;
        if (x_ <= x0_ - size_) {
            cx_ = x0_ - size_;
            cy_ = y0_;
            k_ = 0;
            state_ = 1;
        }
    }
    // States 1 and 5 share the quarter from bottom to left. State 5 ends at x0_ - 7 R, the x of
    // the outlet.
    if (state_ == 1 || state_ == 5) {
        x_ = cx_ - r2 * sn[k_];
        y_ = cy_ + r2 * (1 - cs[k_]);
        // The 90-degree point is the next quarter's 0, so that quarter starts at k_ = 1. If its
        // block stands further down, it runs in this same frame: the mark is drawn at 80 degrees,
        // then at 100. Only the change from 4 to 5 waits for the next frame.
        if (k_ == 9) {
            k_ = 0;
            state_ = state_ == 1 ? 2 : 6;
        }
        k_ += 1;
    }
    if (state_ == 2) {
        x_ = cx_ - r2 * cs[k_];
        y_ = cy_ + r2 * (1 + sn[k_]);
        if (k_ == 9) {
            k_ = 0;
            state_ = 3;
        }
        k_ += 1;
    }
    if (state_ == 3) {
        x_ = cx_ + r2 * sn[k_];
        y_ = cy_ + r2 * (1 + cs[k_]);
        if (k_ == 9) {
            k_ = 0;
            state_ = 4;
        }
        k_ += 1;
    }
    if (state_ == 4) {
        x_ = cx_ + r2 * cs[k_];
        y_ = cy_ + r2 * (1 - sn[k_]);
        if (k_ == 9) {
            k_ = 0;
            state_ = 5;
        }
        k_ += 1;
    }
    if (state_ == 6) {
        y_ += speed_;
        // With y0_ = 0 and R = 10 the mark leaves the circle at 20 and goes back to the inlet on
        // reaching 65.
        if (y_ >= y1_ - 0.5 * radius_) {
            state_ = 0;
            x_ = x0_;
            y_ = y0_;
        }
    }
    // Marks still to the right of the anchor are stepped but not shown.
    if (x_ > x0_ - 0.5 * radius_)
        return;
    const double m = markSize_;
    s.pushMatrix();
    s.translate(0, 0, 0.1);
    s.normal(0, 0, 1);
    s.begin(Primitive::LineStrip);
    s.vertex(x_, y_ - m, 0);
    s.vertex(x_ - m, y_, 0);
    s.vertex(x_, y_ + m, 0);
    s.vertex(x_ + m, y_, 0);
    s.vertex(x_, y_ - m, 0);
    s.end();
    s.popMatrix();
}

CNasos::CNasos(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CNasos::CNasos(const CNasos& other) : CDescreetDevice() {
    copyThroughRecord(other);
}

void CNasos::LoadRecord(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    // Refused before any field changes; R also divides 15 below.
    if (R <= 0)
        return;
    radius_ = R;
    size_ = 5 * R;
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    animate_ = record.readByte(ElementExportRecord::Animate);
    x1_ = x0_ - 7 * R;
    y1_ = y0_ + 7 * R;
    // The marks start up to 50 R to the right of the anchor, evenly spread.
    marks_.clear();
    // R = 3 gives 5 marks, 30 apart. R above 15 gives none, and then the loop never divides by
    // count.
    const int count = 15 / R;
    for (int i = 0; i < count; ++i) {
        const int g = -(50 * R * i) / count;
        marks_.emplace_back(tables_, x0_, y0_, x1_, y1_, R, x0_ - g);
    }
    bounds_ = {x1_ - R, y1_, 8 * R, 8 * R};
    writeBounds(record);
    loadSwitch(record, x0_ - size_, y0_ + 2 * R, 0);
    setTypeString("Насос");
    SetTypeInRecord(record, 6);
    CTempl::LoadRecord(record);
}

// Inverts the bounds that LoadRecord sets, left x0_ - 8 R and top y0_ + 7 R: with R = 10 a box at
// (20, 170) gives the anchor (100, 100).
void CNasos::LoadFromBounds(ElementExportRecord& record) {
    const int R = record.readInt(ElementExportRecord::Radius);
    if (R <= 0)
        return;
    record.writeInt(ElementExportRecord::Bounds + 8, 8 * R);
    record.writeInt(ElementExportRecord::Bounds + 12, 8 * R);
    record.writeInt(ElementExportRecord::X0, record.readInt(ElementExportRecord::Bounds) + 8 * R);
    record.writeInt(ElementExportRecord::Y0, record.readInt(ElementExportRecord::Bounds + 4) - 7 * R);
    LoadRecord(record);
    // Has to follow the load, which sets x0_, y0_ and size_.
    placeSwitchBox(x0_ - 2.5 * size_, y0_ - 0.5 * size_);
}

void CNasos::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    record.writeByte(ElementExportRecord::Animate, animate_);
    writeSwitchBox(record);
    CTempl::SaveRecord(record);
}

PortRecord CNasos::GetPort(int index) const {
    if (index == 0)
        return {x0_, y0_, double(radius_), 0};
    return {x1_, y1_, double(radius_), 90};
}

void CNasos::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    drawPump(s, coldColour(), hotColour(), x0_, y0_, radius_, 0, size_, animate_ == 1);
    if (switch_)
        switch_->DrawBody(s);
}

void CNasos::DrawDynamic(DrawSink& s) {
    drawSelection(s);
    reportSwitch(PumpOn, PumpOff);
    const double R = radius_;
    s.pushMatrix();
    s.translate(x0_ - size_, y0_ + 2 * R, 0.4);
    s.rotate(phase_ * -20.0, 0, 0, 1);
    for (int blade = 0; blade < 4; ++blade) {
        s.rotate(90, 0, 0, 1);
        s.normal(0, 0, 1);
        s.begin(Primitive::Quads);
        s.vertex(0, 0, 0);
        s.vertex(-0.24 * R, R, 0);
        s.vertex(-0.14 * R, 1.5 * R, 0);
        s.vertex(0.24 * R, 1.2 * R, 0);
        s.vertex(-0.14 * R, 1.5 * R, 0);
        s.vertex(-0.24 * R, R, 0);
        s.vertex(0.1 * R, 0.8 * R, 0);
        s.vertex(0.6 * R, 2 * R, 0);
        s.end();
    }
    // Nine phases of 20 degrees make half a turn, after which the four blades look the same, so
    // the return to 0 shows no jump.
    if (groupOn_ == 1 && ++phase_ > 8)
        phase_ = 0;
    s.popMatrix();
    if (switch_)
        switch_->DrawDynamic(s);
    if (groupOn_ == 1 && animationAllowed())
        for (PumpMark& mark : marks_)
            mark.StepAndDraw(s);
}

} // namespace pelta::substation
