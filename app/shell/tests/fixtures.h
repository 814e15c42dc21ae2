#pragma once
// Small fixtures of the shell's tests: copies of the built databases in a
// private folder and a profile of their own.

#include <filesystem>
#include <string>

#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"

namespace pelta::app::testing {

class ShellFixtureFolder {
public:
    ShellFixtureFolder();
    const std::filesystem::path& path() const { return folder_.path(); }
    // A copy of the built file `name` of the program folder in this folder.
    std::filesystem::path copyOfBuilt(const std::string& name, const std::string& copyName = {}) const;
    profile::Profile& profile() { return profile_; }

private:
    fs::TempFolder folder_;
    profile::Profile profile_;
};

} // namespace pelta::app::testing
