/*
 * Reads the start-up settings from the profile, with fallbacks for missing entries, and supplies
 * two passwords fixed at build time and a password comparison. Each password string is built on
 * the first call and returned by reference, so the reference stays valid until the process ends.
 */
#include "app/shell/shellsettings.h"

#include "platform/profile/profile.h"

namespace pelta::app {

ShellSettings ShellSettings::read(const profile::Profile& profile,
                                  const std::filesystem::path& programFolder) {
    ShellSettings settings;
    settings.psFile =
        profile.getString(kSettingsSection, settingsKey::psFile, (programFolder / "PS.mdb").string());
    // Any stored number except 0 turns reopening on.
    settings.fileLoad = profile.getInt(kSettingsSection, settingsKey::fileLoad, 1) != 0;
    settings.passwordFile = profile.getString(kSettingsSection, settingsKey::passwordFile,
                                              (programFolder / "Password.mdb").string());
    settings.wmsAddress = profile.getString(kSettingsSection, settingsKey::wms, {});
    return settings;
}

const std::string& builtInAdministratorPassword() {
    static const std::string password = PELTA_ADMIN_PASSWORD;
    return password;
}

const std::string& passwordFileKey() {
    static const std::string key = PELTA_PASSWORD_FILE_KEY;
    return key;
}

bool samePassword(const std::string& a, const std::string& b) {
    // A length mismatch is recorded first, because the zero padding below would make "a" equal to
    // "a" followed by a zero byte.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::size_t length = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char left = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char right = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // Differing bits are collected instead of leaving the loop, so its length follows the
        // longer text only.
        difference |= static_cast<unsigned char>(left ^ right);
    }
    return difference == 0;
}

} // namespace pelta::app
