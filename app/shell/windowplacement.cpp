/*
 * Turns a window placement into a line of ten numbers and back, and keeps such lines in the
 * profile under numbered key pairs, one key for the name and one for the position. Saving writes
 * both keys; reading takes them out again, so a placement is handed out once and must be saved
 * anew before another read can find it.
 */
#include "app/shell/windowplacement.h"

#include <cstdio>

#include "app/shell/shellsettings.h"
#include "platform/profile/profile.h"

namespace pelta::app {

namespace {
std::string nameKey(int entry) {
    return "WindowName " + std::to_string(entry);
}
std::string positionKey(int entry) {
    return "WindowPos " + std::to_string(entry);
}
} // namespace

std::string formatPlacement(const WindowPlacement& p) {
    // With a 64-bit long the text needs at most 2 x 16 hex digits, 8 x 20 decimal characters, 9
    // spaces and the terminator: 202 bytes.
    char text[256];
    std::snprintf(text, sizeof text, "%lx %lx %ld %ld %ld %ld %ld %ld %ld %ld",
                  static_cast<unsigned long>(p.flags), static_cast<unsigned long>(p.showCommand),
                  p.minimizedX, p.minimizedY, p.maximizedX, p.maximizedY, p.left, p.top, p.right, p.bottom);
    return text;
}

std::optional<WindowPlacement> parsePlacement(const std::string& text) {
    WindowPlacement p;
    unsigned long flags = 0;
    unsigned long showCommand = 0;
    int consumed = 0;
    // %n stores a position without adding to the returned count, so a complete text gives 10. An
    // empty text gives EOF, which fails the same test.
    const int read = std::sscanf(text.c_str(), "%lx %lx %ld %ld %ld %ld %ld %ld %ld %ld %n", &flags,
                                 &showCommand, &p.minimizedX, &p.minimizedY, &p.maximizedX, &p.maximizedY,
                                 &p.left, &p.top, &p.right, &p.bottom, &consumed);
    if (read != 10)
        return std::nullopt;
    // A negative value was written as its unsigned bit pattern; the cast back restores the sign.
    p.flags = static_cast<long>(flags);
    p.showCommand = static_cast<long>(showCommand);
    return p;
}

void saveWindowPlacement(profile::Profile& profile, int entry, const std::string& name,
                         const WindowPlacement& placement) {
    profile.writeString(kSettingsSection, nameKey(entry), name);
    profile.writeString(kSettingsSection, positionKey(entry), formatPlacement(placement));
}

std::optional<PlacementEntry> readWindowPlacement(profile::Profile& profile, int entry) {
    const std::string name = profile.getString(kSettingsSection, nameKey(entry));
    profile.removeEntry(kSettingsSection, nameKey(entry));
    if (name.empty())
        return std::nullopt;
    const std::string position = profile.getString(kSettingsSection, positionKey(entry));
    // Removed before parsing, so a damaged position does not come back at the next read.
    profile.removeEntry(kSettingsSection, positionKey(entry));
    if (position.empty())
        return std::nullopt;
    const std::optional<WindowPlacement> placement = parsePlacement(position);
    if (!placement)
        return std::nullopt;
    return PlacementEntry{name, *placement};
}

} // namespace pelta::app
