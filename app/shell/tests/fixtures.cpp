/*
 * Gives a shell test a private folder, with a profile inside it and copies of built files.
 */
#include "fixtures.h"

namespace pelta::app::testing {

ShellFixtureFolder::ShellFixtureFolder()
    : folder_("pelta-app-test"), profile_(profile::Profile::atFile((folder_.path() / "pelta.ini").string())) {
}

std::filesystem::path ShellFixtureFolder::copyOfBuilt(const std::string& name,
                                                      const std::string& copyName) const {
    // An empty copyName keeps the original name. An earlier copy is overwritten, and a missing
    // source throws.
    const std::filesystem::path target = path() / (copyName.empty() ? name : copyName);
    std::filesystem::copy_file(std::filesystem::path(PELTA_PROGRAM_DIR) / name, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
}

} // namespace pelta::app::testing
