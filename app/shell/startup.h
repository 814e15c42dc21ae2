#pragma once
// Start-up of pelta in its order: the shell's profile values, the login,
// the start-up data, the main frame placed and shown maximised, then the file
// of the command line or the windows of the previous run opened in it (a big
// scheme takes seconds: the window is on screen meanwhile).

#include <filesystem>
#include <optional>
#include <string>

#include "app/shell/shellsettings.h"

namespace pelta::profile {
class Profile;
}

namespace pelta::app {

// The steps the program supplies; each returns false when the start must end.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    // Logs the user in with the password file of `settings`; false when cancelled.
    virtual bool logIn(const ShellSettings& settings) = 0;
    // Reads what the windows need at start (pictograms, tab layouts).
    virtual void loadStartupData() = 0;
    virtual bool createMainFrame() = 0;
    // Puts the main window where the previous run left it, before it shows.
    virtual void placeMainWindow() = 0;
    // Shows the main window and lets it paint before anything is opened.
    virtual void showMainWindow() = 0;
    // Opens the file named on the command line.
    virtual bool openFile(const std::string& path) = 0;
    // Reopens the windows of the previous run.
    virtual void restoreWindows() = 0;
};

// Runs the start-up; the settings read end up in `settings`. False when the
// program must end (login cancelled, frame not created, the named file not opened).
bool runStartup(profile::Profile& profile, const std::filesystem::path& programFolder,
                const std::optional<std::string>& commandLineFile, StartupHost& host,
                ShellSettings& settings);

} // namespace pelta::app
