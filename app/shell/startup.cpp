#include "app/shell/startup.h"

namespace pelta::app {

bool runStartup(profile::Profile& profile, const std::filesystem::path& programFolder,
                const std::optional<std::string>& commandLineFile, StartupHost& host,
                ShellSettings& settings) {
    settings = ShellSettings::read(profile, programFolder);
    if (!host.logIn(settings))
        return false;
    host.loadStartupData();
    if (!host.createMainFrame())
        return false;
    const bool reopen = !commandLineFile && settings.fileLoad;
    if (reopen)
        host.placeMainWindow();
    host.showMainWindow();
    // A file named on the command line opens alone; no empty document otherwise.
    if (commandLineFile)
        return host.openFile(*commandLineFile);
    if (reopen)
        host.restoreWindows();
    return true;
}

} // namespace pelta::app
