#pragma once
// The profile values of pelta's shell (section "Settings") and the built-in
// secrets, which are settings of the build and never live in the profile.

#include <filesystem>
#include <string>

namespace pelta::profile {
class Profile;
}

namespace pelta::app {

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kAdministratorName = "Администратор";

// Entries of section "Settings".
namespace settingsKey {
inline constexpr const char* psFile = "PS_FILE";
inline constexpr const char* fileLoad = "FileLoad";
inline constexpr const char* passwordFile = "passFile";
inline constexpr const char* user = "User";
inline constexpr const char* wms = "WMS";
inline constexpr const char* navigator = "Navigator";
inline constexpr const char* leftBar = "LeftBar";
inline constexpr const char* ptsBar = "PtsBar";
inline constexpr const char* barState = "BarState";
} // namespace settingsKey

// What start-up reads, in the order it reads it.
struct ShellSettings {
    std::string psFile;       // PS database path
    bool fileLoad = true;     // reopen the windows of the previous run
    std::string passwordFile; // the password file of the login
    std::string wmsAddress;   // WMS server address

    // Reads "PS_FILE", "FileLoad" and "passFile" with their defaults in
    // `programFolder` ("PS.mdb", 1, "Password.mdb").
    static ShellSettings read(const profile::Profile& profile, const std::filesystem::path& programFolder);
};

// The login password of the built-in administrator (build setting PELTA_ADMIN_PASSWORD).
const std::string& builtInAdministratorPassword();
// The database password of the password file (build setting PELTA_PASSWORD_FILE_KEY).
const std::string& passwordFileKey();
// Comparison whose time does not depend on where two passwords differ.
bool samePassword(const std::string& a, const std::string& b);

} // namespace pelta::app
