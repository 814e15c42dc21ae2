/*
 * Loads, saves and draws a wall-mounted sensor whose thermometer is a separate object owned by the
 * element. LoadRecord accepts any radius and makes or reinitialises the thermometer each time, so
 * one exists after every load. The text is kept only in the thermometer, and SaveRecord fetches it
 * from there. Draw paints the housing with its own colours and then lets the thermometer draw
 * itself.
 */
#include "substation/elements/exttermo.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

namespace {

// The corners go round the rectangle in order, as a quad needs; swapping two of them would make
// its sides cross.
void rect(DrawSink& s, double x0, double y0, double x1, double y1, double z) {
    s.vertex(x0, y0, z);
    s.vertex(x1, y0, z);
    s.vertex(x1, y1, z);
    s.vertex(x0, y1, z);
}

} // namespace

CExtTermo::CExtTermo(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CExtTermo::CExtTermo(const CExtTermo& other) : CTempl() {
    copyThroughRecord(other);
}

void CExtTermo::LoadRecord(ElementExportRecord& record) {
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    radius_ = record.readInt(ElementExportRecord::Radius);
    const int R = radius_;
    // Switches the old thermometer off before its data change; it is switched on again once it has
    // been initialised and told whether to show its value.
    if (termo_)
        termo_->SetViewAndActive(view_, 0);
    const std::string text =
        record.readText(ElementExportRecord::Text, ElementExportRecord::kTextSize).value_or("");
    const auto [boxLeft, boxTop] = readBoxPosition(record);
    if (termo_)
        termo_->Init(x0_, y0_, R, 90, 2 * R, 6 * R, R, text, boxLeft, boxTop);
    else
        termo_ = std::make_unique<CTermo>(x0_, y0_, R, 90, 2 * R, 6 * R, R, text, boxLeft, boxTop);
    termo_->SetShowValue(showValue_);
    termo_->SetViewAndActive(view_, 1);
    // The box reaches 2R to the left of x0_ and R to the right. With x0_ 100, y0_ 50 and R 10 it
    // has left 80, top 140, width 30 and height 90.
    bounds_ = {x0_ - 2 * R, y0_ + 9 * R, 3 * R, 9 * R};
    writeBounds(record);
    setTypeString("Датчик температуры наружного воздуха");
    SetTypeInRecord(record, 14);
    CTempl::LoadRecord(record);
}

// Takes only the corner from the box; its size is replaced by 3R by 9R. A box at left 80 and top
// 140 with R 10 gives back the start 100, 50.
void CExtTermo::LoadFromBounds(ElementExportRecord& record) {
    const BoxRect b = readBounds(record);
    const int R = record.readInt(ElementExportRecord::Radius);
    record.writeInt(ElementExportRecord::X0, b.left + 2 * R);
    record.writeInt(ElementExportRecord::Y0, b.top - 9 * R);
    record.writeInt(ElementExportRecord::Bounds + 8, 3 * R);
    record.writeInt(ElementExportRecord::Bounds + 12, 9 * R);
    LoadRecord(record);
    // Needs no null test, since LoadRecord has no early return and leaves a thermometer behind.
    // The position that PlaceBox finds replaces the one in the record.
    termo_->PlaceBox();
    writeBoxPosition(record, termo_->boxLeft(), termo_->boxTop());
}

void CExtTermo::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Radius, radius_);
    if (termo_) {
        writeBoxPosition(record, termo_->boxLeft(), termo_->boxTop());
        record.writeText(ElementExportRecord::Text, ElementExportRecord::kTextSize, termo_->text());
    }
    CTempl::SaveRecord(record);
}

// The single port is half as wide as the element's radius, and the index is ignored.
PortRecord CExtTermo::GetPort(int) const {
    return {x0_, y0_, 0.5 * radius_, 270};
}

void CExtTermo::SetView(SchemeView* view) {
    // Stored first and in any case, so a thermometer loaded later gets the view from LoadRecord.
    view_ = view;
    if (CTermo* termo = activeTermo())
        termo->SetViewAndActive(view, 1);
}

bool CExtTermo::HitTestBox(const double point[2]) const {
    const CTermo* termo = activeTermo();
    return termo && termo->HitTest(point);
}

void CExtTermo::MoveBox(const int point[2]) {
    if (CTermo* termo = activeTermo())
        termo->MoveBox(point);
}

BoxRect CExtTermo::GetBox() const {
    CTermo* termo = activeTermo();
    return termo ? termo->UpdateBox() : BoxRect{};
}

void CExtTermo::Draw(DrawSink& s, bool markFreePorts) {
    const double R = radius_, x0 = x0_, y0 = y0_;
    // The black parts lie 0.1 apart in depth from the white ones, so the two do not share a plane
    // where they overlap.
    const double zA = R + 0.1, zB = R + 0.2; // white parts, black parts
    DrawFreePortMarks(s, markFreePorts);
    s.normal(0, 0, 1);
    s.saveState(SavedState::Colour);
    s.saveState(SavedState::Ambient);
    s.ambientLight(0, 0, 0, 1);
    s.colour(1, 1, 1);
    s.begin(Primitive::Quads);
    rect(s, x0 - R, y0 + R, x0 + R, y0 + 2 * R, zA);
    rect(s, x0 - R, y0 + 6 * R, x0 + R, y0 + 7 * R, zA);
    rect(s, x0 - 2 * R, y0, x0 - R, y0 + 9 * R, zA);
    s.end();
    s.colour(0, 0, 0);
    s.begin(Primitive::Lines);
    for (int step = 0;; ++step) {
        const double h = 8.1 * R - step * R;
        // A radius of 0 would keep h at 0 and the loop would never end. With R 10, h runs 81, 71
        // and so on down to 1, which makes nine strokes, the top one ending at 90, the upper edge
        // of the wall.
        if (h < 0 || R <= 0)
            break;
        s.vertex(x0 - 2 * R, y0 + h, zB);
        s.vertex(x0 - 1.1 * R, y0 + h + 0.9 * R, zB);
    }
    s.end();
    s.begin(Primitive::Quads);
    rect(s, x0 - 1.3 * R, y0, x0 - 1.1 * R, y0 + 9 * R, zB);
    s.end();
    // In radii from the start: the line climbs the wall's face and steps out to 0.9 along each of
    // the two brackets, staying 0.1 inside their white edges.
    const double outline[10][2] = {{-1.1, 0},   {-1.1, 1.1}, {0.9, 1.1}, {0.9, 1.9},  {-1.1, 1.9},
                                   {-1.1, 6.1}, {0.9, 6.1},  {0.9, 6.9}, {-1.1, 6.9}, {-1.1, 9}};
    s.begin(Primitive::LineStrip);
    for (const auto& p : outline)
        s.vertex(x0 + p[0] * R, y0 + p[1] * R, zB);
    s.end();
    s.restoreState(SavedState::Ambient);
    s.restoreState(SavedState::Colour);
    // Drawn after the restores, so the thermometer does not inherit the housing's black colour or
    // ambient light.
    if (CTermo* termo = activeTermo()) {
        termo->SetShowValue(showValue_);
        termo->DrawBody(s);
    }
}

} // namespace pelta::substation
