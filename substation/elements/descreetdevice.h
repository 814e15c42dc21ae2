#pragma once
// The base of the elements with a discrete state (pump, valve, tap, water-air
// heater): an on/off switch drawn beside the element, whose box the user
// clicks and moves.

#include "substation/elements/pribor.h"

#include <memory>

namespace pelta::substation {

class CDescreetDevice : public CTempl {
public:
    void SetView(SchemeView* view) override;
    bool HitTestBox(const double point[2]) const override;
    bool HitTestSwitch(const double point[2]) const override;
    bool HasMovableBox() const override { return true; }
    bool HasInstrument() const override { return false; }
    void MoveBox(const int point[2]) override;
    BoxRect GetBox() const override;
    bool ToggleSwitch() override;
    void SetGroupOn(std::uint8_t on) { CTempl::SetGroupOn(on); }

    const CSwitcher* switcher() const { return switch_.get(); }
    // The switch's state; on while there is no switch.
    bool switchOn() const { return !switch_ || switch_->IsActive(); }

protected:
    // Makes the switch or initialises the one there is, with its box at the
    // record's box position and size truncate(2.5 R); it keeps its state.
    void loadSwitch(const ElementExportRecord& record, int x, int y, int z);
    void writeSwitchBox(ElementExportRecord& record) const;
    // Moves the switch box to (left, top) truncated.
    void placeSwitchBox(double left, double top);
    // Reports the switch's change once: onCode when it came on, offCode when it went off.
    void reportSwitch(int onCode, int offCode);

    std::unique_ptr<CSwitcher> switch_;
};

} // namespace pelta::substation
