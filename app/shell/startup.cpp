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
    if (commandLineFile) {
        // A file named on the command line opens alone; no empty document otherwise.
        if (!host.openFile(*commandLineFile))
            return false;
    } else if (settings.fileLoad) {
        host.restoreWindows();
    }
    host.showMainWindow();
    return true;
}

} // namespace pelta::app
