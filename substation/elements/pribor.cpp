/*
 * Draws measuring instruments with a value box each, and a switch with a plain square box. Init
 * takes the raw numbers, finds the body's centre x1_, y1_ and refreshes the box; later PlaceBox or
 * MoveBox shifts the box, and an instrument's DrawBody ends in DrawValueBox. The corner boxLeft_,
 * boxTop_ is the source and bounds_ is worked out from it, so code that moves the corner must
 * update the bounds too. Text can be measured only with a view; without one the old bounds stay.
 */
#include "substation/elements/pribor.h"

#include "substation/view/primitives.h"

#include <cmath>

namespace pelta::substation {

namespace {

constexpr std::size_t kTextLimit = 256;

const Rgb kBlack{0, 0, 0};

// Turns local z from a dial towards the pipe it stands on.
void turnTowardsPipe(DrawSink& s, int angle) {
    // The angle tells on which side of the pipe the dial stands: at 0 it is to the right, so local
    // z turns to -x. Other values leave the frame unturned.
    switch (angle) {
    case 0:
        s.rotate(-90, 0, 1, 0);
        break;
    case 90:
        s.rotate(90, 1, 0, 0);
        break;
    case 180:
        s.rotate(90, 0, 1, 0);
        break;
    case 270:
        s.rotate(-90, 1, 0, 0);
        break;
    }
}

// Emits one segment and belongs between begin(Primitive::Lines) and end().
void line(DrawSink& s, double x0, double y0, double x1, double y1, double z) {
    s.vertex(x0, y0, z);
    s.vertex(x1, y1, z);
}

// Emits one quad around the centre; h is half the side, so h = 7 gives a side of 14.
void square(DrawSink& s, double cx, double cy, double h, double z) {
    s.vertex(cx - h, cy - h, z);
    s.vertex(cx + h, cy - h, z);
    s.vertex(cx + h, cy + h, z);
    s.vertex(cx - h, cy + h, z);
}

// A square cylinder of radius w from (x, y) along dir.
void squareRun(DrawSink& s, double x, double y, int dir, double w, double length) {
    // Callers pass computed lengths, which can come out as zero or less; nothing is drawn then.
    if (length <= 0)
        return;
    s.pushMatrix();
    placeDir(s, dir, x, y);
    s.cylinder(w, w, length, 4, 1);
    s.popMatrix();
}

} // namespace

BoxRect CPribor::UpdateBox() {
    if (view_) {
        const LabelRect r = measureText(view_->font(), boxLeft_, boxTop_, text_);
        bounds_ = {r.left, r.top, r.width, r.height};
    }
    return bounds_;
}

// Does nothing here; the measuring instruments override it with distances that suit their bodies.
void CPribor::PlaceBox() {}

void CPribor::RefreshBox() {
    UpdateBox();
}

void CPribor::MoveBox(const int point[2]) {
    boxLeft_ = point[0];
    boxTop_ = point[1];
    UpdateBox();
}

// Does not measure, so bounds_ catches up with a new view at the next UpdateBox, at the latest
// when the value box is drawn.
void CPribor::SetViewAndActive(SchemeView* view, std::uint8_t active) {
    view_ = view;
    active_ = active;
}

// The box is measured before the check, so bounds_ stays current even while the value is hidden.
void CPribor::DrawValueBox(DrawSink& sink) {
    UpdateBox();
    if (!view_ || showValue_ != 1)
        return;
    drawLeaderLabel(sink, view_->font(), view_->boxTextColour(), view_->boxBackColour(), x1_, y1_,
                    radius_ + 0.1, boxLeft_, boxTop_, text_);
}

void CPribor::setText(std::string_view utf8) {
    text_ = limitCp1251(utf8, kTextLimit);
}

void CPribor::placeLabelFrom(double x, double y, double size) {
    if (!view_)
        return;
    const LabelRect r = placeValueLabel(view_->font(), size, angle_, x, y, text_);
    // The cast drops the fraction towards zero, so -3.7 becomes -3.
    boxLeft_ = static_cast<int>(x);
    boxTop_ = static_cast<int>(y);
    bounds_ = {r.left, r.top, r.width, r.height};
}

// The switch.

CSwitcher::CSwitcher(int x, int y, int z, int boxLeft, int boxTop, int size) {
    Init(x, y, z, boxLeft, boxTop, size);
}

// A size of zero or less leaves the switch as it was. The z argument is kept in dialRadius_, which
// for a switch is the drawing depth and not a radius.
void CSwitcher::Init(int x, int y, int z, int boxLeft, int boxTop, int size) {
    if (size <= 0)
        return;
    x0_ = x;
    y0_ = y;
    dialRadius_ = z;
    boxLeft_ = boxLeft;
    boxTop_ = boxTop;
    // An odd size loses one unit: 15 gives h_ = 7 and a box 14 wide. The centre lies below the top
    // edge because y grows upwards.
    h_ = static_cast<int>(size * 0.5);
    x1_ = boxLeft_ + h_;
    y1_ = boxTop_ - h_;
    UpdateBox();
}

// Needs neither text nor view, unlike the base method; the box is a square of side 2 h_.
BoxRect CSwitcher::UpdateBox() {
    bounds_ = {boxLeft_, boxTop_, 2 * h_, 2 * h_};
    return bounds_;
}

// No element places a switch box by default; it stays where it is.
void CSwitcher::PlaceBox() {}

// The centre has to move with the corner, since both draw methods work from x1_, y1_. The anchor
// x0_, y0_ stays, so the connecting line stretches.
void CSwitcher::MoveBox(const int point[2]) {
    boxLeft_ = point[0];
    boxTop_ = point[1];
    x1_ = boxLeft_ + h_;
    y1_ = boxTop_ - h_;
    UpdateBox();
}

// Flips the state and returns the new one; telling anyone about the change is left to the caller.
std::uint8_t CSwitcher::Toggle() {
    active_ = active_ ? 0 : 1;
    return active_;
}

void CSwitcher::DrawBody(DrawSink& s) {
    const double z = dialRadius_;
    s.saveState(SavedState::Colour);
    s.colour(0.8, 0.8, 0.8);
    s.normal(0, 0, 1);
    // The connecting line runs level from the anchor to below or above the box, then straight to
    // its centre, where the square covers its end.
    s.begin(Primitive::LineStrip);
    s.vertex(x0_, y0_, z);
    s.vertex(x1_, y0_, z);
    s.vertex(x1_, y1_, z);
    s.end();
    s.begin(Primitive::Quads);
    square(s, x1_, y1_, h_, z);
    s.end();
    s.restoreState(SavedState::Colour);
}

void CSwitcher::DrawDynamic(DrawSink& s) {
    // Lies 0.1 in front of the grey square of DrawBody so that the coloured inner square is not
    // hidden by it.
    const double z = dialRadius_ + 0.1;
    const double e = 0.7 * h_;
    s.saveState(SavedState::Colour);
    s.saveState(SavedState::Ambient);
    s.ambientLight(0.7, 0.7, 0.7, 1);
    s.normal(0, 0, 1);
    if (active_) {
        s.colour(kBlack);
        s.begin(Primitive::LineStrip);
        s.vertex(x1_ + e, y1_ + e, z);
        s.vertex(x1_ + e, y1_ - e, z);
        s.vertex(x1_ - e, y1_ - e, z);
        s.end();
    }
    // Green means on and red off; only the on state also gets the black edge along the right and
    // bottom.
    s.colour(active_ ? Rgb{0, 255, 0} : Rgb{255, 0, 0});
    s.begin(Primitive::Quads);
    square(s, x1_, y1_, e, z);
    s.end();
    s.restoreState(SavedState::Ambient);
    s.restoreState(SavedState::Colour);
}

// The pressure gauge.

CDevice::CDevice(int x, int y, int radius, int angle, int stalk, int dial, std::string_view text, int boxLeft,
                 int boxTop) {
    Init(x, y, radius, angle, stalk, dial, text, boxLeft, boxTop);
}

void CDevice::Init(int x, int y, int radius, int angle, int stalk, int dial, std::string_view text,
                   int boxLeft, int boxTop) {
    if (radius <= 0)
        return;
    x0_ = x;
    y0_ = y;
    radius_ = radius;
    angle_ = angle;
    length_ = stalk;
    dialRadius_ = dial;
    setText(text);
    boxLeft_ = boxLeft;
    boxTop_ = boxTop;
    // The dial's far edge, not its centre, lies at the stalk length: with stalk 40 and dial 10 the
    // centre is 30 from the pipe's axis.
    const int reach = stalk - dial;
    switch (angle) {
    case 0:
        x1_ = x + reach, y1_ = y;
        break;
    case 90:
        x1_ = x, y1_ = y + reach;
        break;
    case 180:
        x1_ = x - reach, y1_ = y;
        break;
    case 270:
        x1_ = x, y1_ = y - reach;
        break;
    default:
        // The fields above are already set, but the centre and bounds keep their old values;
        // DrawBody tests the angle itself.
        return;
    }
    RefreshBox();
}

void CDevice::PlaceBox() {
    placeLabelFrom(x1_, y1_, 5.0 * radius_);
}

void CDevice::DrawBody(DrawSink& s) {
    if (radius_ <= 0 || !isDirection(angle_))
        return;
    const double R = radius_, d = dialRadius_, L = length_;
    s.saveState(SavedState::Colour);
    s.pushMatrix();
    s.translate(x1_, y1_, 0.5 * R);
    s.disk(0, 0.8 * d, 30, 1);
    s.saveState(SavedState::Colour);
    s.colour(kBlack);
    s.disk(0.8 * d, d, 30, 1);
    s.begin(Primitive::Lines);
    line(s, -0.6 * d, 0, -0.4 * d, 0, 0.1);
    line(s, 0.4 * d, 0, 0.6 * d, 0, 0.1);
    line(s, 0, -0.6 * d, 0, -0.4 * d, 0.1);
    line(s, 0, 0.4 * d, 0, 0.6 * d, 0.1);
    s.end();
    s.begin(Primitive::Triangles);
    s.vertex(0.3 * d, 0.3 * d, 0.1);
    s.vertex(-0.2 * d, 0, 0.1);
    s.vertex(0, -0.2 * d, 0.1);
    s.end();
    // Goes back from the dial's face to the plane of the pipe's axis before turning, so that the
    // stalk meets the pipe.
    s.translate(0, 0, -0.5 * R);
    turnTowardsPipe(s, angle_);
    // The stalk is a rod of length p, a wider collar of 0.25 R and a second rod. With L = 40, d =
    // 10 and R = 8 these are 15, 2 and 15: 32 in all, which ends 0.25 R beyond the axis 30 away.
    const double p = ((L - R) - 0.25 * R) * 0.5;
    s.cylinder(0.5 * R, 0.5 * R, p, 4, 1);
    // Ends the black of the dial's rim and first rod; the collar and second rod take the colour
    // that was set on entry.
    s.restoreState(SavedState::Colour);
    s.translate(0, 0, p);
    s.cylinder(0.7 * R, 0.7 * R, 0.25 * R, 4, 1);
    s.translate(0, 0, 0.25 * R);
    s.cylinder(0.5 * R, 0.5 * R, (L - d) - p, 4, 1);
    s.popMatrix();
    s.restoreState(SavedState::Colour);
    DrawValueBox(s);
}

// The flowmeter and the heat meter.

CFlowmeter::CFlowmeter(int x, int y, int radius, int angle, int dial, std::string_view text, int boxLeft,
                       int boxTop) {
    Init(x, y, radius, angle, dial, text, boxLeft, boxTop);
}

void CFlowmeter::Init(int x, int y, int radius, int angle, int dial, std::string_view text, int boxLeft,
                      int boxTop) {
    if (radius <= 0)
        return;
    // The dial sits on the pipe itself, so the anchor and the centre are the same point.
    x0_ = x1_ = x;
    y0_ = y1_ = y;
    radius_ = radius;
    dialRadius_ = dial;
    angle_ = angle;
    setText(text);
    boxLeft_ = boxLeft;
    boxTop_ = boxTop;
    // For any other angle the fields are stored but the bounds are not refreshed.
    if (isDirection(angle))
        RefreshBox();
}

// For angles 0 and 180 the start is first moved 2 R outwards along x; otherwise it is the dial's
// centre.
void CFlowmeter::PlaceBox() {
    double x = x1_;
    if (angle_ == 0)
        x += 2.0 * radius_;
    else if (angle_ == 180)
        x -= 2.0 * radius_;
    placeLabelFrom(x, y1_, 6.0 * radius_);
}

void CFlowmeter::drawDial(DrawSink& s) const {
    const double R = radius_, d = dialRadius_;
    s.saveState(SavedState::Colour);
    s.pushMatrix();
    s.translate(x1_, y1_, R);
    s.disk(0, 0.8 * d, 30, 1);
    s.colour(kBlack);
    s.disk(0.8 * d, d, 30, 1);
    s.begin(Primitive::Quads);
    // Three digit-like blocks, each 0.2 d wide with gaps of 0.1 d, span -0.4 d to 0.4 d.
    for (double left : {-0.4, -0.1, 0.2}) {
        s.vertex(left * d, 0, 0.1);
        s.vertex((left + 0.2) * d, 0, 0.1);
        s.vertex((left + 0.2) * d, 0.3 * d, 0.1);
        s.vertex(left * d, 0.3 * d, 0.1);
    }
    s.end();
    // The small pointer dial below has its own centre 0.4 d lower; popMatrix undoes this shift
    // together with the first.
    s.translate(0, -0.4 * d, 0);
    s.begin(Primitive::Lines);
    line(s, 0.2 * d, 0, 0.3 * d, 0, 0.1);
    line(s, -0.2 * d, 0, -0.3 * d, 0, 0.1);
    line(s, 0, 0.2 * d, 0, 0.3 * d, 0.1);
    line(s, 0, -0.2 * d, 0, -0.3 * d, 0.1);
    s.end();
    s.begin(Primitive::Triangles);
    s.vertex(0.15 * d, 0.15 * d, 0.1);
    s.vertex(-0.1 * d, 0, 0.1);
    s.vertex(0, -0.1 * d, 0.1);
    s.end();
    s.popMatrix();
    s.restoreState(SavedState::Colour);
}

void CFlowmeter::DrawBody(DrawSink& s) {
    if (radius_ <= 0)
        return;
    drawDial(s);
    DrawValueBox(s);
}

// Adds two gauge bodies to the flowmeter's dial, one on each side at distance d. It calls drawDial
// and not the base DrawBody, which would draw the value box a second time.
void CHeatCounter::DrawBody(DrawSink& s) {
    if (radius_ <= 0)
        return;
    const double R = radius_, d = dialRadius_;
    drawDial(s);
    s.saveState(SavedState::Colour);
    s.colour(kBlack);
    s.begin(Primitive::Lines);
    // The leads stop at y0_ + 2 R, which is the bodies' 5 R less the length of 3 R passed to
    // drawGaugeBody.
    line(s, x1_, y1_, x0_ - d, y0_ + 2 * R, 0);
    line(s, x1_, y1_, x0_ + d, y0_ + 2 * R, 0);
    s.end();
    s.restoreState(SavedState::Colour);
    drawGaugeBody(s, x0_ - d, y0_ + 5 * R, 0.5 * R, 3 * R, 0.25 * R);
    drawGaugeBody(s, x0_ + d, y0_ + 5 * R, 0.5 * R, 3 * R, 0.25 * R);
    DrawValueBox(s);
}

// The thermometer.

CTermo::CTermo(int x, int y, int radius, int angle, int stem, int body, int well, std::string_view text,
               int boxLeft, int boxTop) {
    Init(x, y, radius, angle, stem, body, well, text, boxLeft, boxTop);
}

void CTermo::Init(int x, int y, int radius, int angle, int stem, int body, int well, std::string_view text,
                  int boxLeft, int boxTop) {
    if (radius <= 0)
        return;
    x0_ = x;
    y0_ = y;
    radius_ = radius;
    wellRadius_ = well * 0.5;
    length_ = stem;
    // Half the body length, cut to a whole number; y1_ below and the stem in DrawBody both count
    // on the same value.
    bulbOffset_ = static_cast<int>(body * 0.5);
    angle_ = angle;
    setText(text);
    boxLeft_ = boxLeft;
    boxTop_ = boxTop;
    bulbRadius_ = 0.25 * radius;
    const int B = bulbOffset_;
    switch (angle) {
    case 0:
        x1_ = x + stem;
        y1_ = static_cast<int>(4 * bulbRadius_ + B + y);
        // Four bulb radii are one pipe radius: with y = 100, radius 8 and body 20 the result is 8
        // + 10 + 100 = 118.
        break;
    case 90:
        x1_ = x;
        y1_ = y + stem + B;
        break;
    case 180:
        x1_ = x - stem;
        y1_ = static_cast<int>(4 * bulbRadius_ + B + y);
        break;
    default: // 270 stands under the pipe and is never shown
        return;
    }
    RefreshBox();
}

void CTermo::PlaceBox() {
    // The same three angles that Init gives a centre to and DrawBody shows.
    if (angle_ == 0 || angle_ == 90 || angle_ == 180)
        placeLabelFrom(x1_, y1_, 5.0 * radius_);
}

void CTermo::DrawBody(DrawSink& s) {
    if (radius_ <= 0 || (angle_ != 0 && angle_ != 90 && angle_ != 180))
        return;
    const int B = bulbOffset_;
    const double w = wellRadius_;
    drawGaugeBody(s, x1_, y1_, w, B, bulbRadius_);
    if (angle_ == 90) {
        // Init put the bulb at y0_ + stem + B, so the run from its lower end back to the pipe is
        // exactly the stem length.
        squareRun(s, x1_, y1_ - B, 270, w, y1_ - y0_ - B);
    } else {
        // Down from the bulb, bent towards the pipe, then straight back to it.
        double ex = x1_, ey = y1_ - B;
        int dir = 270;
        drawElbow(s, x1_, y1_ - B, ex, ey, w, dir, angle_ == 0, 5 * w);
        // Starts where the elbow ended and in the direction it left in dir, so it must come after
        // drawElbow; the length is what remains to the anchor's x.
        squareRun(s, ex, ey, dir, w, std::abs(ex - x0_));
    }
    DrawValueBox(s);
}

} // namespace pelta::substation
