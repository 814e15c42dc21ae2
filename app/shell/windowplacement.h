#pragma once
// Window placements kept in the profile between runs: entry 0 is the main
// window ("Main"), entries 1..n the scheme windows with their document paths.
// "WindowName %d" holds the name, "WindowPos %d" ten numbers
// "%lx %lx %ld %ld %ld %ld %ld %ld %ld %ld": flags and show command in hex,
// the minimised x, y, the maximised x, y and the normal rectangle
// left, top, right, bottom.

#include <optional>
#include <string>

namespace pelta::profile {
class Profile;
}

namespace pelta::app {

// Show commands and flags as the stored numbers give them.
inline constexpr long kShowNormal = 1;
inline constexpr long kShowMaximized = 3;
inline constexpr long kRestoreToMaximized = 2;

struct WindowPlacement {
    long flags = 0; // kRestoreToMaximized when the window was maximised
    long showCommand = kShowNormal;
    long minimizedX = -1, minimizedY = -1;
    long maximizedX = -1, maximizedY = -1;
    long left = 0, top = 0, right = 0, bottom = 0; // normal rectangle

    bool operator==(const WindowPlacement&) const = default;
};

struct PlacementEntry {
    std::string name;
    WindowPlacement placement;
};

// The ten numbers as stored.
std::string formatPlacement(const WindowPlacement& placement);
// The placement of a stored text; nothing unless all ten numbers read.
std::optional<WindowPlacement> parsePlacement(const std::string& text);

void saveWindowPlacement(profile::Profile& profile, int entry, const std::string& name,
                         const WindowPlacement& placement);
// Reads entry `entry` and removes it from the profile; nothing when its name is
// empty or its position text does not hold all ten numbers.
std::optional<PlacementEntry> readWindowPlacement(profile::Profile& profile, int entry);

} // namespace pelta::app
