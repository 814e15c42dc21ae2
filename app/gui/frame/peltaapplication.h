#pragma once
// The application object of pelta: brings the program up in its order (the
// login, the main frame, the file of the command line or the windows of the
// previous run) and keeps the logged-in user for the whole program.

#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/shellsettings.h"
#include "app/shell/startup.h"
#include "app/shell/userrights.h"

namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::app {

class LoginDialog;
class MainFrame;

class PeltaApplication : public StartupHost {
public:
    PeltaApplication(profile::Profile& profile, std::filesystem::path programFolder, LoginDialog& loginDialog,
                     prompt::Prompter& prompter);
    ~PeltaApplication() override;

    // Runs the start-up; false when the program must end.
    bool start(const std::optional<std::string>& commandLineFile);

    MainFrame* mainFrame() const { return mainFrame_.get(); }
    const UserSession& session() const { return session_; }
    const ShellSettings& settings() const { return settings_; }

    // StartupHost
    bool logIn(const ShellSettings& settings) override;
    void loadStartupData() override;
    bool createMainFrame() override;
    void placeMainWindow() override;
    void showMainWindow() override;
    bool openFile(const std::string& path) override;
    void restoreWindows() override;

private:
    profile::Profile& profile_;
    std::filesystem::path programFolder_;
    LoginDialog& loginDialog_;
    prompt::Prompter& prompter_;
    UserSession session_;
    ShellSettings settings_;
    std::unique_ptr<MainFrame> mainFrame_;
};

// The dialog library's file in the program folder; nothing when it is not there.
std::optional<std::filesystem::path> findDialogLibrary(const std::filesystem::path& programFolder);

} // namespace pelta::app
