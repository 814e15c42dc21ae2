/*
 * Moves a line of text and its colours between a record and the screen. Loading fills the fields,
 * measures the text and writes the resulting bounds back; saving puts each value into the field it
 * was read from, so the two methods must change together. Measuring and drawing both need the
 * view's font.
 */
#include "substation/elements/label.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

namespace {

// Keeps the lowest eight bits, so 256 becomes 0 and -1 becomes 255.
std::uint8_t lowByte(std::int32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

CLabel::CLabel(ElementExportRecord& record, bool fromBounds) {
    firstLoad(record, fromBounds);
}

CLabel::CLabel(const CLabel& other) : CTempl() {
    copyThroughRecord(other);
}

// Without a view bounds_ keeps its last value.
void CLabel::measure() {
    if (!view_)
        return;
    const LabelRect r = measureText(view_->font(), x0_, y0_, text_);
    bounds_ = {r.left, r.top, r.width, r.height};
}

void CLabel::LoadRecord(ElementExportRecord& record) {
    x0_ = record.readInt(ElementExportRecord::X0);
    y0_ = record.readInt(ElementExportRecord::Y0);
    radius_ = 1;
    // Only the low byte of each colour field counts.
    textColour_ = {lowByte(record.readInt(ElementExportRecord::Radius1)),
                   lowByte(record.readInt(ElementExportRecord::OwnedData)),
                   lowByte(record.readInt(ElementExportRecord::OwnedData + 4))};
    backColour_ = {record.readByte(ElementExportRecord::Opening),
                   record.readByte(ElementExportRecord::Pribor),
                   lowByte(record.readInt(ElementExportRecord::Kol))};
    // Any nonzero byte becomes 1, and SaveRecord writes that 1 back.
    boxed_ = record.readByte(ElementExportRecord::Animate) != 0 ? 1 : 0;
    text_ = limitCp1251(
        record.readText(ElementExportRecord::Text, ElementExportRecord::kTextSize).value_or(""), 256);
    // Needs the position and text set above, and writeBounds needs its result.
    measure();
    writeBounds(record);
    setTypeString("Текстовая метка");
    SetTypeInRecord(record, 13);
    CTempl::LoadRecord(record);
}

// Takes only the left and top of the box; the size comes from measure(), not from the record.
void CLabel::LoadFromBounds(ElementExportRecord& record) {
    const BoxRect b = readBounds(record);
    record.writeInt(ElementExportRecord::X0, b.left);
    record.writeInt(ElementExportRecord::Y0, b.top);
    LoadRecord(record);
}

void CLabel::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::X0, x0_);
    record.writeInt(ElementExportRecord::Y0, y0_);
    record.writeInt(ElementExportRecord::Radius, 1);
    record.writeInt(ElementExportRecord::Radius1, textColour_.r);
    record.writeInt(ElementExportRecord::OwnedData, textColour_.g);
    record.writeInt(ElementExportRecord::OwnedData + 4, textColour_.b);
    record.writeByte(ElementExportRecord::Opening, backColour_.r);
    record.writeByte(ElementExportRecord::Pribor, backColour_.g);
    record.writeInt(ElementExportRecord::Kol, backColour_.b);
    record.writeByte(ElementExportRecord::Animate, boxed_);
    record.writeText(ElementExportRecord::Text, ElementExportRecord::kTextSize, text_);
    CTempl::SaveRecord(record);
}

void CLabel::Draw(DrawSink& s, bool) {
    if (!view_)
        return;
    // Brings bounds_ up to date if the label was loaded without a view.
    measure();
    drawText3D(s, view_->font(), textColour_, backColour_, boxed_ != 0, x0_, y0_, 0.1, text_);
}

} // namespace pelta::substation
