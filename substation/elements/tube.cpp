/*
 * Loads, saves and draws a straight pipe that may carry one measuring instrument or show moving
 * flow, but not both. LoadRecord reads the run first, then sets up the instrument from the run's
 * midpoint, angle, radius and text, and finally lets the base class load its share. LoadFromBounds
 * works out the run from a box and then takes the same path. Instruments once made are kept and
 * switched on or off, so drawing, saving and the box operations go through whichever one is
 * active. Draw paints the body, while DrawDynamic paints the selection and advances the flow marks
 * by a frame.
 */
#include "substation/elements/tube.h"

#include "substation/view/primitives.h"

#include <array>

namespace pelta::substation {

namespace {

constexpr std::size_t kTextLimit = 256;

// Makes an instrument or initialises the one there is.
template <typename T, typename... Args> T& makeOrInit(std::unique_ptr<T>& instrument, Args... args) {
    if (instrument)
        instrument->Init(args...);
    else
        instrument = std::make_unique<T>(args...);
    return *instrument;
}

} // namespace

CTube::CTube(ElementExportRecord& record, bool fromBounds) {
    // During this call virtual functions resolve to CTube's versions, even while a derived class
    // is being constructed.
    firstLoad(record, fromBounds);
}

CTube::CTube(const CTube& other) : CTempl() {
    copyThroughRecord(other);
}

// Expects a radius above zero, which the caller checks, because the number of marks is divided by
// it.
void CTube::loadRun(ElementExportRecord& record) {
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    angle_ = record.readInt(ElementExportRecord::Angle);
    length_ = record.readInt(ElementExportRecord::Height);
    radius_ = record.readInt(ElementExportRecord::Radius);
    text_ = limitCp1251(
        record.readText(ElementExportRecord::Text, ElementExportRecord::kTextSize).value_or(""), kTextLimit);
    animate_ = record.readByte(ElementExportRecord::Animate);

    // Marks start behind the pipe's start and enter one after another.
    flowMarks_.clear();
    if (animate_ == 1 || animate_ == 2) {
        const int count = static_cast<int>(length_ * 0.35 / radius_);
        // Multiplying before dividing keeps the integer spacing even: length 100 with 3 marks
        // gives 0, -33 and -66. With a count of 0 the loop does not run, so there is no division
        // by zero.
        for (int i = 0; i < count; ++i)
            flowMarks_.emplace_back(radius_, length_, -(i * length_ / count));
    }

    const int R = radius_, H = length_;
    switch (angle_) {
    case 0:
        x1_ = x0_ + H, y1_ = y0_;
        bounds_ = {x0_, y0_ + R, H, 2 * R};
        break;
    case 90:
        x1_ = x0_, y1_ = y0_ + H;
        bounds_ = {x0_ - R, y0_ + H, 2 * R, H};
        break;
    case 180:
        x1_ = x0_ - H, y1_ = y0_;
        bounds_ = {x0_ - H, y0_ + R, H, 2 * R};
        break;
    case 270:
        x1_ = x0_, y1_ = y0_ - H;
        bounds_ = {x0_ - R, y0_, 2 * R, H};
        break;
    default:
        return; // no end point and no bounds
    }
    writeBounds(record);
}

void CTube::LoadRecord(ElementExportRecord& record) {
    if (record.readInt(ElementExportRecord::Radius) <= 0 || record.readInt(ElementExportRecord::Height) <= 0)
        return;
    // Nothing is changed before the check above, in the element or in the record.
    instrumentKind_ = record.readByte(ElementExportRecord::Pribor);
    side_ = record.readByte(ElementExportRecord::Right);
    // A pipe with an instrument shows no flow.
    if (instrumentKind_ != 0)
        record.writeByte(ElementExportRecord::Animate, 0);
    loadRun(record);
    // Must follow loadRun, whose end point, radius and text it uses, and come before
    // SetTypeInRecord, because it chooses the type string.
    loadInstrument(record);
    SetTypeInRecord(record, 1);
    CTempl::LoadRecord(record);
}

void CTube::loadInstrument(const ElementExportRecord& record) {
    // Everything is switched off first and at most one is switched on at the end, which keeps a
    // single instrument active. The others stay allocated for when their kind returns.
    for (CPribor* p :
         std::array<CPribor*, 4>{gauge_.get(), termo_.get(), flowmeter_.get(), heatCounter_.get()})
        if (p)
            p->SetViewAndActive(view_, 0);

    const int R = radius_;
    const int mx = (x0_ + x1_) / 2, my = (y0_ + y1_) / 2;
    const auto [boxLeft, boxTop] = readBoxPosition(record);
    // A quarter turn from the pipe, to the right when the side is set and to the left otherwise,
    // kept within 0 to 359: 270 + 90 becomes 0 and 0 - 90 becomes 270.
    const int across = side_ ? (angle_ - 90 < 0 ? angle_ + 270 : angle_ - 90)
                             : (angle_ + 90 >= 360 ? angle_ - 270 : angle_ + 90);
    // The flowmeter's angle: 0 and 90 swap, 180 and 270 swap.
    int meterAngle = 90 - angle_;
    while (meterAngle < 0)
        meterAngle += 360;
    CPribor* made = nullptr;
    switch (static_cast<PipeInstrument>(instrumentKind_)) {
    case PipeInstrument::Gauge:
        made = &makeOrInit(gauge_, mx, my, R, across, 6 * R, 2 * R, std::string_view(text_), boxLeft, boxTop);
        setTypeString("Манометр");
        break;
    case PipeInstrument::Thermometer: {
        // An angle of 90 or 270 here means that the pipe lies horizontally, where the stem is half
        // as long.
        const int stem = (across == 90 || across == 270) ? 2 * R : 4 * R;
        made =
            &makeOrInit(termo_, mx, my, R, across, stem, 6 * R, R, std::string_view(text_), boxLeft, boxTop);
        setTypeString("Термометр");
        break;
    }
    case PipeInstrument::Flowmeter:
        made =
            &makeOrInit(flowmeter_, mx, my, R, meterAngle, 2 * R, std::string_view(text_), boxLeft, boxTop);
        setTypeString("Расходомер");
        break;
    case PipeInstrument::HeatMeter:
        made =
            &makeOrInit(heatCounter_, mx, my, R, meterAngle, 2 * R, std::string_view(text_), boxLeft, boxTop);
        setTypeString("Теплосчетчик");
        break;
    default:
        setTypeString("Труба");
        // Leaves before made is used, as it is still null; no instrument is active for kind 0 or
        // an unknown kind.
        return;
    }
    made->SetShowValue(showValue_);
    made->SetViewAndActive(view_, 1);
}

// Reads the length from the side of the box along the pipe and forces the other side to 2R,
// keeping left and top. With angle 0, R = 3 and box (100, 53, 40, 20), the height becomes 6, the
// anchor (100, 50) and the length 40.
void CTube::boundsToRun(ElementExportRecord& r) {
    const int R = r.readInt(ElementExportRecord::Radius);
    const int left = r.readInt(ElementExportRecord::Bounds), top = r.readInt(ElementExportRecord::Bounds + 4);
    const int width = r.readInt(ElementExportRecord::Bounds + 8),
              height = r.readInt(ElementExportRecord::Bounds + 12);
    int x0 = 0, y0 = 0, length = 0;
    switch (r.readInt(ElementExportRecord::Angle)) {
    case 0:
        r.writeInt(ElementExportRecord::Bounds + 12, 2 * R);
        length = width, x0 = left, y0 = top - R;
        break;
    case 90:
        r.writeInt(ElementExportRecord::Bounds + 8, 2 * R);
        length = height, x0 = left + R, y0 = top - height;
        break;
    case 180:
        r.writeInt(ElementExportRecord::Bounds + 12, 2 * R);
        length = width, x0 = left + width, y0 = top - R;
        break;
    case 270:
        r.writeInt(ElementExportRecord::Bounds + 8, 2 * R);
        length = height, x0 = left + R, y0 = top;
        break;
    default:
        // The length and anchor already in the record stay valid for other angles.
        return;
    }
    r.writeInt(ElementExportRecord::Height, length);
    r.writeInt(ElementExportRecord::X0, x0);
    r.writeInt(ElementExportRecord::Y0, y0);
}

void CTube::LoadFromBounds(ElementExportRecord& record) {
    boundsToRun(record);
    // LoadRecord returns nothing, so its check is repeated here to know whether it will accept the
    // record.
    if (record.readInt(ElementExportRecord::Radius) <= 0 || record.readInt(ElementExportRecord::Height) <= 0)
        return; // refused: the boxes stay where they are
    LoadRecord(record);
    // The boxes are placed after loading, since loading sets up the instrument with the box
    // position still in the record. The new position is then written back so that both agree.
    for (CPribor* p :
         std::array<CPribor*, 4>{gauge_.get(), termo_.get(), flowmeter_.get(), heatCounter_.get()})
        if (p)
            p->PlaceBox();
    if (const CPribor* active = activeInstrument()) {
        writeBoxPosition(record, active->boxLeft(), active->boxTop());
    }
}

void CTube::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Angle, angle_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    record.writeInt(ElementExportRecord::Height, length_);
    record.writeByte(ElementExportRecord::Animate, animate_);
    record.writeByte(ElementExportRecord::Pribor, instrumentKind_);
    record.writeByte(ElementExportRecord::Right, side_);
    record.writeText(ElementExportRecord::Text, ElementExportRecord::kTextSize, text_);
    // Without an active instrument the box position in the record is left untouched.
    if (const CPribor* active = activeInstrument()) {
        writeBoxPosition(record, active->boxLeft(), active->boxTop());
    }
    CTempl::SaveRecord(record);
}

PortRecord CTube::GetPort(int index) const {
    if (index == 0)
        return {x0_, y0_, double(radius_), opposite(angle_)};
    return {x1_, y1_, double(radius_), angle_};
}

CPribor* CTube::activeInstrument() const {
    // Can stop at the first hit, because loadInstrument leaves at most one active.
    for (CPribor* p :
         std::array<CPribor*, 4>{gauge_.get(), termo_.get(), flowmeter_.get(), heatCounter_.get()})
        if (p && p->IsActive())
            return p;
    return nullptr;
}

void CTube::SetView(SchemeView* view) {
    view_ = view;
    for (CPribor* p :
         std::array<CPribor*, 4>{gauge_.get(), termo_.get(), flowmeter_.get(), heatCounter_.get()})
        if (p && p->IsActive())
            p->SetViewAndActive(view, 1);
}

bool CTube::HitTestBox(const double point[2]) const {
    const CPribor* active = activeInstrument();
    return active && active->HitTest(point);
}

bool CTube::HasInstrument() const {
    return instrumentKind_ != 0;
}

void CTube::MoveBox(const int point[2]) {
    if (CPribor* active = activeInstrument())
        active->MoveBox(point);
}

BoxRect CTube::GetBox() const {
    // The pointer is not const although this method is, which allows the box to be updated before
    // it is returned.
    CPribor* active = activeInstrument();
    return active ? active->UpdateBox() : BoxRect{};
}

void CTube::drawSolid(DrawSink& s, int angle) const {
    double ex = 0, ey = 0;
    drawPipeRun(s, x0_, y0_, ex, ey, radius_, angle, length_);
}

void CTube::drawBand(DrawSink& s, int angle, int x1, int y1) const {
    // The states are restored in reverse order at the end, so the band's colour and ambient light
    // do not carry over to what is drawn next.
    s.saveState(SavedState::Colour);
    double ex = 0, ey = 0;
    drawPipeRunBack(s, x0_, y0_, ex, ey, radius_, angle, length_);
    s.saveState(SavedState::Ambient);
    s.ambientLight(0, 0, 0, 1);
    // Only 1 means cold; any other value that reaches this point is drawn hot.
    s.colour(animate_ == 1 ? coldColour() : hotColour());
    s.normal(0, 0, 1);
    // The band covers 0.7 of the radius on each side of the axis and lies at z 0.1, in front of
    // the hollow pipe. For R = 2 it is 2.8 wide.
    const double w = 0.7 * radius_;
    if (angle == 90 || angle == 270) {
        s.begin(Primitive::Quads);
        s.vertex(x0_ - w, y0_, 0.1);
        s.vertex(x1 - w, y1, 0.1);
        s.vertex(x1 + w, y1, 0.1);
        s.vertex(x0_ + w, y0_, 0.1);
        s.end();
    } else if (angle == 0 || angle == 180) {
        s.begin(Primitive::Quads);
        s.vertex(x0_, y1 - w, 0.1);
        s.vertex(x1, y1 - w, 0.1);
        s.vertex(x1, y1 + w, 0.1);
        s.vertex(x0_, y1 + w, 0.1);
        s.end();
    }
    s.restoreState(SavedState::Ambient);
    s.restoreState(SavedState::Colour);
}

void CTube::Draw(DrawSink& s, bool markFreePorts) {
    DrawFreePortMarks(s, markFreePorts);
    if (animate_ == 0)
        drawSolid(s, angle_);
    else
        drawBand(s, angle_, x1_, y1_);
    for (CPribor* p :
         std::array<CPribor*, 4>{gauge_.get(), termo_.get(), flowmeter_.get(), heatCounter_.get()})
        if (p && p->IsActive()) {
            // Handed over on each draw, so a change since the last load reaches the instrument.
            p->SetShowValue(showValue_);
            p->DrawBody(s);
        }
}

void CTube::DrawDynamic(DrawSink& s) {
    drawSelection(s);
    // Marks move only inside StepAndDraw, so leaving here freezes them where they are, and they go
    // on from there later. The selection is drawn in any case.
    if (animate_ == 0 || groupOn_ != 1 || !animationAllowed() || !isDirection(angle_))
        return;
    s.pushMatrix();
    s.translate(0, 0, 0.1);
    // Turns and shifts the axes to the pipe's start, so a mark needs only its distance along the
    // pipe.
    placeDir(s, angle_, x0_, y0_);
    for (FlowMark& mark : flowMarks_)
        mark.StepAndDraw(s);
    s.popMatrix();
}

} // namespace pelta::substation
