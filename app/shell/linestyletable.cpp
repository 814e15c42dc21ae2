/*
 * Keeps the colours and line styles of the links in flat arrays and moves them between the
 * built-in sets, the dialog and the profile. A colour cell is addressed in two ways, by
 * colourIndex (pipe, state, group, role) and by colourCell (dialog button); for placements 0 and 1
 * both give the same number. Each table starts from the constructor, and resetDefaults, fill or
 * load then overwrites parts of it. load falls back on what the table already holds, so the wanted
 * defaults must be in place before it runs.
 */
#include "app/shell/linestyletable.h"

#include "dbaccess/numberutils.h"
#include "platform/profile/profile.h"
#include "platform/text/numtext.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace pelta::app {

// The four ranges overlap: upper supply gives 0 to 19, lower supply 18 to 25, upper return 24 to
// 43 and lower return 42 to 49. Example: upper return, Distribution, Closed, Channelless is 1 + 2
// + 12 + 24 = 39, the same cell as colourIndex(1, 2, 1, 1).
int colourCell(ColourButton button, LineClass lineClass, LineState state, Placement placement) {
    const int base = static_cast<int>(placement) + 2 * static_cast<int>(lineClass);
    switch (button) {
    case ColourButton::UpperSupply:
        return base + 6 * static_cast<int>(state);
    case ColourButton::UpperReturn:
        return base + 6 * static_cast<int>(state) + 24;
    // The lower buttons ignore `state`: 18 is 6 x 3, the start of state 3 (kArrowState) of the
    // supply pipe, and 42 is the same place 24 cells on, in the return pipe.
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
    // This pass must follow the first, because the lower cells overlap the upper ones and the last
    // write stays. Upper supply of Steam, Closed, Basement is 3 + 4 + 12 = 19, and so is lower
    // supply of Trunk, Channelless (1 + 18), so cell 19 ends as 0x800000.
    for (int lineClass = 0; lineClass < 3; ++lineClass)
        for (int placement = 0; placement < 4; ++placement) {
            const auto c = static_cast<LineClass>(lineClass);
            const auto p = static_cast<Placement>(placement);
            // LineState::Loaded only fills the parameter here; colourCell does not use the state
            // for the lower buttons.
            table.colours[colourCell(ColourButton::LowerSupply, c, LineState::Loaded, p)] = 0x800000;
            table.colours[colourCell(ColourButton::LowerReturn, c, LineState::Loaded, p)] = 0x000080;
            LineStyleEntry& entry = table.entry(c, p);
            entry.width = widths[lineClass];
            // The flag reaches Channel and Basement of every class, not just one; a solid entry
            // gets offset 0, so its pipes lie on the link's axis.
            const bool dashed = dashedChannels && placement >= 2;
            entry.solid = !dashed;
            entry.offset = dashed ? 4.0 : 0.0;
        }
}

} // namespace

LineStyleTable::LineStyleTable() {
    // These constants are in 0x00BBGGRR order and are swapped on the way into `colours`, which
    // holds 0xRRGGBB: 0x00007F becomes 0x7F0000, a dark red for the supply.
    constexpr std::array<std::uint32_t, 4> supply = {0x00007F, 0x9F9FFF, 0x808000, 0x0000FF};
    constexpr std::array<std::uint32_t, 4> back = {0x7F0000, 0xFF9F9F, 0x808000, 0xFF0000};
    // colourIndex ends at 47, so the loops below never reach cells 48 and 49; this fill gives them
    // their 0.
    colours.fill(0);
    for (int state = 0; state < 4; ++state)
        for (int group = 0; group < 3; ++group) {
            colours[colourIndex(kSupply, state, group, 0)] = dbaccess::swapRedBlue(supply[state]);
            colours[colourIndex(kReturn, state, group, 0)] = dbaccess::swapRedBlue(back[state]);
            // Role 1 is green for both pipes in each state; green reads the same in both byte
            // orders, so it needs no swap.
            colours[colourIndex(kSupply, state, group, 1)] = 0x00FF00;
            colours[colourIndex(kReturn, state, group, 1)] = 0x00FF00;
        }
    constexpr std::array<double, 3> widths = {3.0, 1.0, 3.0};
    for (int group = 0; group < 3; ++group)
        for (int laying = 0; laying < 4; ++laying)
            entries[group * 4 + laying] = {laying == 0, widths[group], 1.5};
}

// Colours now differ by group only, so supply and return, the states and the roles look alike.
// Cells 48 and 49 keep what they held, which matters when tables are compared, since equality
// covers all 50 cells.
void LineStyleTable::resetDefaults() {
    constexpr std::array<std::uint32_t, 3> byGroup = {0x003F00, 0x00007F, 0x007F7F};
    constexpr std::array<double, 3> widths = {3.0, 3.0, 5.0};
    for (int pipe = 0; pipe < 2; ++pipe)
        for (int state = 0; state < 4; ++state)
            for (int group = 0; group < 3; ++group)
                for (int role = 0; role < 2; ++role)
                    colours[colourIndex(pipe, state, group, role)] = dbaccess::swapRedBlue(byGroup[group]);
    for (int group = 0; group < 3; ++group)
        for (int laying = 0; laying < 4; ++laying)
            entries[group * 4 + laying] = {true, laying == 0 ? 1.0 : widths[group], laying == 0 ? 1.5 : 0.0};
}

LineStyleTable LineStyleTable::standard() {
    LineStyleTable table;
    table.resetDefaults();
    return table;
}

namespace {

// Numbers separated by blanks, as sscanf reads them: the first a whole number
// when `firstWhole`; stops at the first that does not parse or is not finite.
std::vector<double> scanNumbers(std::string_view text, std::size_t count, bool firstWhole) {
    std::vector<double> values;
    while (values.size() < count) {
        std::size_t used = 0;
        const double value = values.empty() && firstWhole ? static_cast<double>(text::parseLong(text, &used))
                                                          : text::parseDouble(text, &used);
        // Nothing consumed means no number was found; without this check the loop would not
        // advance.
        if (used == 0 || !std::isfinite(value))
            break;
        values.push_back(value);
        text.remove_prefix(used);
    }
    return values;
}

double held(double value) {
    return std::clamp(value, 0.0, 100.0);
}

} // namespace

// "%.2g" keeps two significant digits, so a width of 12.3 is stored as "12" and the table read
// back can differ from the one saved. Colour cells 48 and 49 have no key and are not stored.
void LineStyleTable::save(profile::Profile& profile) const {
    for (int group = 0; group < 3; ++group)
        for (int laying = 0; laying < 4; ++laying) {
            const LineStyleEntry& entry = style(group, laying);
            profile.writeString(
                "Settings", text::formatC("Style_%d_%d", group, laying),
                text::formatC("%d %.2g %.2g", entry.solid ? 1 : 0, entry.width, entry.offset));
        }
    for (int pipe = 0; pipe < 2; ++pipe)
        for (int state = 0; state < 4; ++state)
            for (int group = 0; group < 3; ++group)
                for (int role = 0; role < 2; ++role)
                    profile.writeInt(
                        "Settings", text::formatC("Color_%d_%d_%d_%d", pipe, state, group, role),
                        static_cast<int>(dbaccess::swapRedBlue(colour(pipe, state, group, role))));
}

void LineStyleTable::load(const profile::Profile& profile) {
    for (int group = 0; group < 3; ++group)
        for (int laying = 0; laying < 4; ++laying) {
            const std::string text =
                profile.getString("Settings", text::formatC("Style_%d_%d", group, laying), "");
            const std::vector<double> values = scanNumbers(text, 3, true);
            // An entry is taken whole or not at all, so a damaged text cannot mix a new width with
            // an old offset.
            if (values.size() < 3)
                continue;
            LineStyleEntry& entry = entries[group * 4 + laying];
            entry.solid = values[0] != 0;
            // Out-of-range numbers are moved to the nearest limit rather than refused: 150 becomes
            // 100 and -1 becomes 0.
            entry.width = held(values[1]);
            entry.offset = held(values[2]);
        }
    for (int pipe = 0; pipe < 2; ++pipe)
        for (int state = 0; state < 4; ++state)
            for (int group = 0; group < 3; ++group)
                for (int role = 0; role < 2; ++role) {
                    const int index = colourIndex(pipe, state, group, role);
                    // The current colour, turned into the stored byte order, is the default;
                    // swapping the result back therefore leaves the cell unchanged when the key is
                    // absent.
                    const int stored = profile.getInt(
                        "Settings", text::formatC("Color_%d_%d_%d_%d", pipe, state, group, role),
                        static_cast<int>(dbaccess::swapRedBlue(colours[index])));
                    colours[index] = dbaccess::swapRedBlue(static_cast<std::uint32_t>(stored));
                }
}

// Built on the first call with the construction defaults; nothing here reads the profile, so saved
// settings appear only after load is called on the returned table. Callers share one object, and a
// change through the reference is seen by all of them.
LineStyleTable& applicationLineStyles() {
    static LineStyleTable table;
    return table;
}

LineStyleTable LineStyleTable::operationSupport() {
    LineStyleTable table;
    // With false for the dashes, all twelve entries come out solid with offset 0, at width 4 for
    // Trunk and 2 for the other classes.
    fill(table, {4.0, 2.0, 2.0}, false);
    return table;
}

// Example: Steam, Channel, dashed puts width and offset into entry 2 + 4 x 2 = 10 but clears
// `solid` in entries 2 and 6; entry 10 keeps its flag.
void LineStyleTable::setStyle(LineClass lineClass, Placement placement, double width, double offset,
                              bool dashed) {
    LineStyleEntry& changed = entry(lineClass, placement);
    changed.width = width;
    changed.offset = offset;
    entry(LineClass::Trunk, placement).solid = !dashed;
    entry(LineClass::Distribution, placement).solid = !dashed;
}

double readPointObjectSize(const profile::Profile& profile) {
    return text::atofC(profile.getString("Settings", "ring", "1"));
}

// `nodeColour` arrives as 0xRRGGBB and is swapped like the table's colours; "%f" writes six
// decimals, so 1.5 becomes "1.500000".
void writeLineStyleSettings(profile::Profile& profile, double pointObjectSize, std::uint32_t nodeColour) {
    profile.writeString("Settings", "ring", text::formatC("%f", pointObjectSize));
    profile.writeInt("Settings", "color_uzel", static_cast<int>(dbaccess::swapRedBlue(nodeColour)));
}

} // namespace pelta::app
