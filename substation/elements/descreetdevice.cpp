/*
 * Passes the view, hit tests, box moves and toggling of an element on to its switch, and reports
 * changes of the switch's state. The switch exists only after loadSwitch, so each method also has
 * an answer for the time before it. The switch's active flag is its on/off state, which is why it
 * is handed back unchanged whenever the view is set.
 */
#include "substation/elements/descreetdevice.h"

namespace pelta::substation {

void CDescreetDevice::SetView(SchemeView* view) {
    view_ = view;
    if (switch_)
        switch_->SetViewAndActive(view, switch_->IsActive());
}

bool CDescreetDevice::HitTestBox(const double point[2]) const {
    return switch_ && switch_->HitTest(point);
}

bool CDescreetDevice::HitTestSwitch(const double point[2]) const {
    return switch_ && switch_->HitTest(point);
}

void CDescreetDevice::MoveBox(const int point[2]) {
    if (switch_)
        switch_->MoveBox(point);
}

BoxRect CDescreetDevice::GetBox() const {
    return switch_ ? switch_->UpdateBox() : BoxRect{};
}

// Gives the state after the toggle; without a switch the answer is on, as in switchOn.
bool CDescreetDevice::ToggleSwitch() {
    return switch_ ? switch_->Toggle() != 0 : true;
}

void CDescreetDevice::loadSwitch(const ElementExportRecord& record, int x, int y, int z) {
    const auto [boxLeft, boxTop] = readBoxPosition(record);
    // radius_ must be loaded before this call. A radius of 5 gives 12.5, cut to 12.
    const int size = static_cast<int>(2.5 * radius_);
    if (switch_)
        switch_->Init(x, y, z, boxLeft, boxTop, size);
    else
        switch_ = std::make_unique<CSwitcher>(x, y, z, boxLeft, boxTop, size);
    switch_->SetViewAndActive(view_, switch_->IsActive());
}

void CDescreetDevice::writeSwitchBox(ElementExportRecord& record) const {
    if (!switch_)
        return;
    writeBoxPosition(record, switch_->boxLeft(), switch_->boxTop());
}

void CDescreetDevice::placeSwitchBox(double left, double top) {
    if (!switch_)
        return;
    const int to[2] = {static_cast<int>(left), static_cast<int>(top)};
    switch_->MoveBox(to);
}

// reportedOn_ holds the last state that was reported successfully. It changes only when
// reportEvent succeeds, so a failed report is tried again at the next call, and repeated calls in
// one state report nothing new.
void CDescreetDevice::reportSwitch(int onCode, int offCode) {
    // Without a view nothing is reported, and the change waits for one.
    if (switchOn() && reportedOn_ == 0) {
        if (reportEvent(onCode))
            reportedOn_ = 1;
    } else if (!switchOn() && reportedOn_ == 1) {
        if (reportEvent(offCode))
            reportedOn_ = 0;
    }
}

} // namespace pelta::substation
