#pragma once
// The style table of the scheme's pipelines as the line style dialog edits it:
// colour cells addressed by the four button formulas, and one style entry per
// line class and placement (entry = placement + 4 x class) with its solid
// flag, width and dash distance. Two built-in sets: the standard one and the
// one for operation-support work ("ПТС").

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pelta::profile {
class Profile;
}

namespace pelta::app {

enum class LineClass : int {
    Trunk = 0,
    Distribution = 1,
    Steam = 2
}; // "Магистраль", "Распредсеть", "Паропровод"
enum class LineState : int {
    Loaded = 0,
    Unloaded = 1,
    Closed = 2
}; // "Нагруженная", "Не нагруженная", "Закрытая"
enum class Placement : int { Overground = 0, Channelless = 1, Channel = 2, Basement = 3 }; // "Надземные" ...
enum class ColourButton { UpperSupply, UpperReturn, LowerSupply, LowerReturn }; // 1276, 1277, 1278, 1279

// The colour cell a button edits. The lower return button reaches 49
// (steam, basement); placements above 1 share cells with the next class.
int colourCell(ColourButton button, LineClass lineClass, LineState state, Placement placement);

struct LineStyleEntry {
    bool solid = true;
    double width = 1.0;
    double dashDistance = 0.0;
    bool operator==(const LineStyleEntry&) const = default;
};

class LineStyleTable {
public:
    static constexpr int kColourCells = 50; // every cell colourCell can give
    static constexpr int kEntries = 12;

    // The standard set.
    LineStyleTable();
    static LineStyleTable standard() { return {}; }
    static LineStyleTable operationSupport();

    static int entryIndex(LineClass lineClass, Placement placement) {
        return static_cast<int>(placement) + 4 * static_cast<int>(lineClass);
    }
    LineStyleEntry& entry(LineClass lineClass, Placement placement) {
        return entries[entryIndex(lineClass, placement)];
    }
    const LineStyleEntry& entry(LineClass lineClass, Placement placement) const {
        return entries[entryIndex(lineClass, placement)];
    }
    // The "Пунктир" box shows the trunk entry of the placement.
    bool dashed(Placement placement) const { return !entry(LineClass::Trunk, placement).solid; }
    // Width and distance go into the entry of the class and placement; the
    // dashes into the trunk and distribution entries of the placement (steam
    // keeps its own).
    void setStyle(LineClass lineClass, Placement placement, double width, double dashDistance, bool dashed);

    std::array<std::uint32_t, kColourCells> colours{}; // 0xRRGGBB
    std::array<LineStyleEntry, kEntries> entries{};
    bool operator==(const LineStyleTable&) const = default;
};

// Settings/ring (point-object size, "%f", default "1") and Settings/color_uzel.
double readPointObjectSize(const profile::Profile& profile);
void writeLineStyleSettings(profile::Profile& profile, double pointObjectSize, std::uint32_t nodeColour);

} // namespace pelta::app
