#pragma once
// The style table of the scheme's links, one value of the application shared
// by every scheme view: colour cells [pipe][state][group][role] (the line
// style dialog's button formulas reach two cells more), and one style entry
// per line class and placement (entry = placement + 4 x class) with its solid
// flag, width and pipe offset. The construction defaults, the reset set (the
// dialog's standard set) and the set for operation-support work ("ПТС");
// saved in the profile's Settings section as "Style_%d_%d" and
// "Color_%d_%d_%d_%d".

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
    bool solid = true;   // line kind 1; 0 dashed
    double width = 1.0;  // glyph units
    double offset = 0.0; // distance of each pipe from the link's axis, glyph units
    bool operator==(const LineStyleEntry&) const = default;
};

class LineStyleTable {
public:
    static constexpr int kColourCells = 50; // every cell colourCell can give
    static constexpr int kEntries = 12;

    static constexpr int kSupply = 0, kReturn = 1;
    static constexpr int kArrowState = 3; // the state whose colour fills the flow arrow

    // The construction defaults.
    LineStyleTable();
    // The reset set ("По умолчанию").
    static LineStyleTable standard();
    static LineStyleTable operationSupport();
    void resetDefaults();

    // Colour cell of pipe 0..1, state 0..3, group 0..2, role 0..1.
    static int colourIndex(int pipe, int state, int group, int role) {
        return ((pipe * 4 + state) * 3 + group) * 2 + role;
    }
    std::uint32_t colour(int pipe, int state, int group, int role) const {
        return colours[colourIndex(pipe, state, group, role)];
    }
    // Entry [group][laying], group 0..2, laying kind 0..3.
    const LineStyleEntry& style(int group, int laying) const { return entries[group * 4 + laying]; }

    // Settings/"Style_%d_%d" and "Color_%d_%d_%d_%d". Colours are stored as
    // 0x00BBGGRR; an entry that is absent or does not give all its numbers
    // keeps the current values; widths and offsets are held to 0..100.
    void save(profile::Profile& profile) const;
    void load(const profile::Profile& profile);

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
    void setStyle(LineClass lineClass, Placement placement, double width, double offset, bool dashed);

    std::array<std::uint32_t, kColourCells> colours{}; // 0xRRGGBB
    std::array<LineStyleEntry, kEntries> entries{};
    bool operator==(const LineStyleTable&) const = default;
};

// Settings/ring (point-object size, "%f", default "1") and Settings/color_uzel
// (the node colour 0xRRGGBB, stored as 0x00BBGGRR).
double readPointObjectSize(const profile::Profile& profile);
void writeLineStyleSettings(profile::Profile& profile, double pointObjectSize, std::uint32_t nodeColour);

// The table every scheme view of the process draws with.
LineStyleTable& applicationLineStyles();

} // namespace pelta::app
