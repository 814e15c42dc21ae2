#pragma once
// The library's own profile, apart from the host's: "Orvest LTD/Strova.ini".

#include "platform/profile/profile.h"

namespace pelta::dialogs {

inline constexpr const char* kSettingsSection = "Settings";

profile::Profile& libraryProfile();

} // namespace pelta::dialogs
