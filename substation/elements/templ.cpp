/*
 * Gives scheme elements their shared behaviour: record loading and saving, hit testing, port
 * flags, selection and fallback colours. A kind's constructor calls firstLoad or
 * copyThroughRecord, which reach the kind's own LoadRecord through virtual calls; that override
 * sets geometry and bounds, then calls the base version for group and user data. Port flags are
 * not part of what the base saves, so copies take them over separately.
 */
#include "substation/elements/templ.h"

#include "substation/view/primitives.h"

namespace pelta::substation {

void CTempl::Draw(DrawSink&, bool) {}

void CTempl::DrawDynamic(DrawSink&) {}

// Type and TypeString are not read back here; a kind sets them through setTypeString and
// SetTypeInRecord before it calls this.
void CTempl::LoadRecord(ElementExportRecord& record) {
    group_ = record.readInt(ElementExportRecord::Group);
    groupOn_ = record.readByte(ElementExportRecord::GroupOn);
    LoadCommonData(record);
}

void CTempl::LoadFromBounds(ElementExportRecord&) {}

bool CTempl::HitTest(const double point[2]) const {
    const double x = point[0], y = point[1];
    // Top is the larger y and the edges count as hits: bounds {10, 22, 30, 12} take x from 10 to
    // 40 and y from 10 to 22.
    return bounds_.left <= x && x <= bounds_.left + bounds_.width && bounds_.top - bounds_.height <= y &&
           y <= bounds_.top;
}

void CTempl::SetSelected(int selected) {
    selected_ = selected;
}

void CTempl::SaveRecord(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::Type, common_.type);
    record.writeText(ElementExportRecord::TypeString, ElementExportRecord::kTypeStringSize,
                     common_.typeString);
    record.writeInt(ElementExportRecord::UserNumber, common_.userNumber);
    record.writeText(ElementExportRecord::UserString, ElementExportRecord::kUserStringSize,
                     common_.userString);
    writeBounds(record);
    record.writeInt(ElementExportRecord::Group, group_);
    record.writeInt(ElementExportRecord::GroupOn, groupOn_);
}

int CTempl::GetPortCount() const {
    return 0;
}

PortRecord CTempl::GetPort(int) const {
    return {};
}

void CTempl::SetView(SchemeView* view) {
    view_ = view;
}

bool CTempl::HitTestBox(const double[2]) const {
    return false;
}

bool CTempl::HasMovableBox() const {
    return HasInstrument();
}

bool CTempl::HasInstrument() const {
    return false;
}

void CTempl::MoveBox(const int[2]) {}

BoxRect CTempl::GetBox() const {
    return {};
}

bool CTempl::HitTestSwitch(const double[2]) const {
    return false;
}

bool CTempl::ToggleSwitch() {
    return true;
}

// Depends on the kind's own GetPortCount, so it has to run from the kind's constructor body or
// later; while CTempl itself is being built the call would give 0. Running it again frees joined
// ports.
void CTempl::AllocatePortFlags() {
    portFlags_.assign(static_cast<std::size_t>(std::max(0, GetPortCount())), 0);
}

void CTempl::CopyFrom(const CTempl& other) {
    view_ = other.view_;
    showValue_ = other.showValue_;
    portFlags_ = other.portFlags_;
}

// Belongs in the body of a kind's copy constructor, where LoadRecord already resolves to that
// kind. Neither CopyFrom nor the base record carries the selection, so the copy starts unselected.
void CTempl::copyThroughRecord(const CTempl& other) {
    CopyFrom(other);
    ElementExportRecord scratch;
    other.SaveRecord(scratch);
    LoadRecord(scratch);
}

bool CTempl::IsPortJoined(int i) const {
    // The sign test comes before the cast, since -1 as size_t would be a huge index. The size test
    // covers flags not yet allocated; such a port counts as free.
    return i >= 0 && i < GetPortCount() && static_cast<std::size_t>(i) < portFlags_.size() &&
           portFlags_[i] != 0;
}

bool CTempl::JoinPort(int i) {
    if (i < 0 || i >= GetPortCount() || static_cast<std::size_t>(i) >= portFlags_.size())
        return false;
    portFlags_[i] = 1;
    return true;
}

bool CTempl::FreePort(int i) {
    if (i < 0 || i >= GetPortCount() || static_cast<std::size_t>(i) >= portFlags_.size())
        return false;
    portFlags_[i] = 0;
    return true;
}

void CTempl::LoadCommonData(const ElementExportRecord& record) {
    common_.userNumber = record.readInt(ElementExportRecord::UserNumber);
    common_.userString =
        record.readText(ElementExportRecord::UserString, ElementExportRecord::kUserStringSize).value_or("");
}

// Writes the typeString held at this moment, so setTypeString has to run first or the record gets
// the old name.
void CTempl::SetTypeInRecord(ElementExportRecord& record, int code) {
    common_.type = code;
    record.writeInt(ElementExportRecord::Type, code);
    record.writeText(ElementExportRecord::TypeString, ElementExportRecord::kTypeStringSize,
                     common_.typeString);
}

CommonData CTempl::GetCommonData() const {
    return common_;
}

void CTempl::setTypeString(std::string_view utf8) {
    common_.typeString = limitCp1251(utf8, ElementExportRecord::kTypeStringSize - 1);
}

void CTempl::firstLoad(ElementExportRecord& record, bool fromBounds) {
    // The flags are sized here and not in the base LoadRecord, so a later reload leaves joined
    // ports joined.
    AllocatePortFlags();
    if (fromBounds)
        LoadFromBounds(record);
    else
        LoadRecord(record);
}

std::pair<int, int> CTempl::readBoxPosition(const ElementExportRecord& r) {
    return {r.readInt(ElementExportRecord::OwnedData), r.readInt(ElementExportRecord::OwnedData + 4)};
}

void CTempl::writeBoxPosition(ElementExportRecord& r, int left, int top) {
    r.writeInt(ElementExportRecord::OwnedData, left);
    r.writeInt(ElementExportRecord::OwnedData + 4, top);
}

BoxRect CTempl::readBounds(const ElementExportRecord& r) {
    return {r.readInt(ElementExportRecord::Bounds), r.readInt(ElementExportRecord::Bounds + 4),
            r.readInt(ElementExportRecord::Bounds + 8), r.readInt(ElementExportRecord::Bounds + 12)};
}

void CTempl::writeBounds(ElementExportRecord& record) const {
    record.writeInt(ElementExportRecord::Bounds, bounds_.left);
    record.writeInt(ElementExportRecord::Bounds + 4, bounds_.top);
    record.writeInt(ElementExportRecord::Bounds + 8, bounds_.width);
    record.writeInt(ElementExportRecord::Bounds + 12, bounds_.height);
}

Rgb CTempl::coldColour() const {
    return view_ ? view_->coldColour() : Rgb{0, 0, 255};
}

Rgb CTempl::hotColour() const {
    return view_ ? view_->hotColour() : Rgb{255, 0, 0};
}

bool CTempl::reportEvent(int code) {
    if (!view_)
        return false;
    view_->reportGroupEvent(group_, code);
    return true;
}

void CTempl::drawSelection(DrawSink& sink) const {
    if (selected_)
        drawSelectionFrame(sink, {bounds_.left, bounds_.top, bounds_.width, bounds_.height});
}

std::uint8_t CTempl::ToggleShowValue() {
    showValue_ = showValue_ ? 0 : 1;
    return showValue_;
}

void CTempl::DrawFreePortMarks(DrawSink& sink, bool mark) const {
    if (!mark)
        return;
    // The arrows share one Triangles batch. Saving the colour keeps the mark colour from leaking
    // into what is drawn next; without a view the arrows take the sink's current colour.
    sink.saveState(SavedState::Colour);
    if (view_)
        sink.colour(view_->portMarkColour());
    sink.begin(Primitive::Triangles);
    for (int i = 0; i < GetPortCount(); ++i)
        if (!IsPortJoined(i)) {
            const PortRecord p = GetPort(i);
            emitPortArrow(sink, p.x, p.y, p.radius, p.angle);
        }
    sink.end();
    sink.restoreState(SavedState::Colour);
}

} // namespace pelta::substation
