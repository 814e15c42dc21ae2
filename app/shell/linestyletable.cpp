#include "app/shell/linestyletable.h"

#include "platform/profile/profile.h"
#include "platform/text/numtext.h"

namespace pelta::app {

int colourCell(ColourButton button, LineClass lineClass, LineState state, Placement placement) {
    const int base = static_cast<int>(placement) + 2 * static_cast<int>(lineClass);
    switch (button) {
    case ColourButton::UpperSupply:
        return base + 6 * static_cast<int>(state);
    case ColourButton::UpperReturn:
        return base + 6 * static_cast<int>(state) + 24;
    case ColourButton::LowerSupply:
        return base + 18;
    case ColourButton::LowerReturn:
        return base + 42;
    }
    return base;
}

namespace {

// Supply red and return blue by state, darker for the lower (second) line;
// the widths by class, dashes for the underground placements of distribution.
void fill(LineStyleTable& table, const std::array<double, 3>& widths, bool dashedChannels) {
    constexpr std::array<std::uint32_t, 3> supply = {0xff0000, 0xff8080, 0x808080};
    constexpr std::array<std::uint32_t, 3> back = {0x0000ff, 0x8080ff, 0x808080};
    for (int cell = 0; cell < LineStyleTable::kColourCells; ++cell)
        table.colours[cell] = 0x000000;
    for (int lineClass = 0; lineClass < 3; ++lineClass)
        for (int state = 0; state < 3; ++state)
            for (int placement = 0; placement < 4; ++placement) {
                const auto c = static_cast<LineClass>(lineClass);
                const auto s = static_cast<LineState>(state);
                const auto p = static_cast<Placement>(placement);
                table.colours[colourCell(ColourButton::UpperSupply, c, s, p)] = supply[state];
                table.colours[colourCell(ColourButton::UpperReturn, c, s, p)] = back[state];
            }
    for (int lineClass = 0; lineClass < 3; ++lineClass)
        for (int placement = 0; placement < 4; ++placement) {
            const auto c = static_cast<LineClass>(lineClass);
            const auto p = static_cast<Placement>(placement);
            table.colours[colourCell(ColourButton::LowerSupply, c, LineState::Loaded, p)] = 0x800000;
            table.colours[colourCell(ColourButton::LowerReturn, c, LineState::Loaded, p)] = 0x000080;
            LineStyleEntry& entry = table.entry(c, p);
            entry.width = widths[lineClass];
            const bool dashed = dashedChannels && placement >= 2;
            entry.solid = !dashed;
            entry.dashDistance = dashed ? 4.0 : 0.0;
        }
}

} // namespace

LineStyleTable::LineStyleTable() {
    fill(*this, {3.0, 1.0, 2.0}, true);
}

LineStyleTable LineStyleTable::operationSupport() {
    LineStyleTable table;
    fill(table, {4.0, 2.0, 2.0}, false);
    return table;
}

void LineStyleTable::setStyle(LineClass lineClass, Placement placement, double width, double dashDistance,
                              bool dashed) {
    LineStyleEntry& changed = entry(lineClass, placement);
    changed.width = width;
    changed.dashDistance = dashDistance;
    entry(LineClass::Trunk, placement).solid = !dashed;
    entry(LineClass::Distribution, placement).solid = !dashed;
}

double readPointObjectSize(const profile::Profile& profile) {
    return text::atofC(profile.getString("Settings", "ring", "1"));
}

void writeLineStyleSettings(profile::Profile& profile, double pointObjectSize, std::uint32_t nodeColour) {
    profile.writeString("Settings", "ring", text::formatC("%f", pointObjectSize));
    profile.writeInt("Settings", "color_uzel", static_cast<int>(nodeColour));
}

} // namespace pelta::app
