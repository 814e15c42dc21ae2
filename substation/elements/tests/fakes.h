/*
 * Lets element tests run without a window or a real font. FakeView answers colour queries with
 * constants and stores reported events for later checks, while TwoPortPipe exercises the base
 * class through the same load, save and copy steps as a real kind. A test typically builds a
 * record with pipeRecord, constructs the pipe from it and may attach the view through SetView.
 */
#pragma once
// A view with fixed colours and the fixed-metric font, and a two-port pipe
// kind that follows the element rules, for the element tests.

#include "substation/elements/templ.h"
#include "substation/view/tests/testfont.h"

#include <utility>
#include <vector>

namespace pelta::substation::testing {

class FakeView : public SchemeView {
public:
    // Differs from CTempl's fallback of {0, 0, 255}, so a test can tell a view's colour from the
    // one used without a view.
    Rgb coldColour() const override { return {0, 0, 200}; }
    Rgb hotColour() const override { return {200, 0, 0}; }
    Rgb animColour() const override { return {0, 100, 0}; }
    Rgb portMarkColour() const override { return {255, 255, 0}; }
    bool animationOn() const override { return animation; }
    const OutlineFont& font() const override { return font_; }
    std::optional<Rgb> boxTextColour() const override { return std::nullopt; }
    std::optional<Rgb> boxBackColour() const override { return std::nullopt; }
    void reportGroupEvent(int group, int code) override { events.emplace_back(group, code); }

    // Writable, so a test can stop the animation between two frames.
    bool animation = true;
    std::vector<std::pair<int, int>> events;

private:
    OutlineFont font_ = fixedFont();
};

// A straight pipe from (X0, Y0) of length Height in direction Angle.
class TwoPortPipe : public CTempl {
public:
    explicit TwoPortPipe(ElementExportRecord& record) {
        // Runs in this constructor's body, where GetPortCount already gives 2.
        AllocatePortFlags();
        LoadRecord(record);
    }
    TwoPortPipe(const TwoPortPipe& other) : CTempl() { copyThroughRecord(other); }

    void LoadRecord(ElementExportRecord& r) override {
        const int radius = r.readInt(ElementExportRecord::Radius);
        const int length = r.readInt(ElementExportRecord::Height);
        // Refuses the record before a field changes, so a new pipe keeps type 0 and a loaded one
        // its old state.
        if (radius <= 0 || length <= 0)
            return;
        radius_ = radius;
        length_ = length;
        x0_ = r.readInt(ElementExportRecord::X0);
        y0_ = r.readInt(ElementExportRecord::Y0);
        angle_ = 0;
        x1_ = x0_ + length_;
        y1_ = y0_;
        // An anchor of (10, 20), radius 2 and length 30 give {10, 22, 30, 4}, which spans y 18 to
        // 22.
        bounds_ = {x0_, y0_ + radius_, length_, 2 * radius_};
        r.writeInt(ElementExportRecord::Bounds, bounds_.left);
        r.writeInt(ElementExportRecord::Bounds + 4, bounds_.top);
        r.writeInt(ElementExportRecord::Bounds + 8, bounds_.width);
        r.writeInt(ElementExportRecord::Bounds + 12, bounds_.height);
        setTypeString("Труба");
        SetTypeInRecord(r, 1);
        CTempl::LoadRecord(r);
    }
    void SaveRecord(ElementExportRecord& r) const override {
        r.writeInt(ElementExportRecord::X0, x0_);
        r.writeInt(ElementExportRecord::Y0, y0_);
        r.writeInt(ElementExportRecord::Radius, radius_);
        // Length goes back to Height, where LoadRecord looks for it; copyThroughRecord relies on
        // this match.
        r.writeInt(ElementExportRecord::Height, length_);
        CTempl::SaveRecord(r);
    }
    int GetPortCount() const override { return 2; }
    PortRecord GetPort(int index) const override {
        // An index other than 0 gets the far end, so callers must check the range themselves.
        return index == 0 ? PortRecord{x0_, y0_, double(radius_), 180}
                          : PortRecord{x1_, y1_, double(radius_), 0};
    }
    int x0() const { return x0_; }
    int radius() const { return radius_; }
};

inline ElementExportRecord pipeRecord(int x0, int y0, int radius, int length) {
    ElementExportRecord r;
    r.writeInt(ElementExportRecord::X0, x0);
    r.writeInt(ElementExportRecord::Y0, y0);
    r.writeInt(ElementExportRecord::Radius, radius);
    r.writeInt(ElementExportRecord::Height, length);
    return r;
}

} // namespace pelta::substation::testing
