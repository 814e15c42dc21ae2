#pragma once
// The main window of pelta: menus with icons, seven toolbars, the status bar
// with its panes, five docking bars, the area of the scheme windows, and the
// placements of the main and scheme windows kept between runs.

#include <QMainWindow>
#include <QMap>
#include <array>
#include <filesystem>
#include <memory>

#include "app/shell/shellsettings.h"

class QAction;
class QLabel;
class QMdiSubWindow;
class QToolBar;
class QPlainTextEdit;

namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}
namespace pelta::view {
class CStatusProgress;
}

namespace pelta::app {

class DockingBar;
class ExplorerSheet;
class SchemeExplorerServices;
class MdiClientArea;
class NavigatorBar;
class ProtocolBar;
class SchemeViewBase;
class UserSession;

// Toolbars by index, with the role each toggles.
enum ToolbarIndex : int {
    MainToolbar = 0,
    GridToolbar = 1,
    GraphToolbar = 2,
    SchemeToolbar = 3,
    RegistryToolbar = 4,
    QueriesToolbar = 5,
    PsToolbar = 6,
    ToolbarCount = 7
};

// Roles whose toolbars the user shows and hides (and the profile keeps).
enum class ToolbarRole : int { Main, Scheme, Registry, Queries, Ps, Count };

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    ProtocolBar* protocolView() const { return protocol_; }
    MainFrame(profile::Profile& profile, UserSession& session, ShellSettings& settings,
              std::filesystem::path programFolder, prompt::Prompter& prompter, QWidget* parent = nullptr);
    ~MainFrame() override;

    QAction* action(int commandId) const { return actions_.value(commandId); }
    QToolBar* toolbar(int index) const { return toolbars_.at(index); }
    QLabel* pane(int index) const { return panes_.at(index); }
    NavigatorBar* navigator() const { return navigator_; }
    DockingBar* navigatorBar() const { return navigatorBar_; }
    DockingBar* explorerBar() const { return explorerBar_; }
    ExplorerSheet* explorer() const { return explorer_; }
    DockingBar* registryBar() const { return registryBar_; }
    DockingBar* protocolBar() const { return protocolBar_; }
    MdiClientArea* mdiArea() const { return mdiArea_; }

    // The scheme view of the current scheme window, or null.
    SchemeViewBase* activeSchemeView() const;

    // Opens the scheme database at `path` in a new scheme window; false (after
    // a message unless `quiet`) when it does not open.
    bool openDocument(const QString& path, bool quiet = false);
    // Shows `view` in a new scheme window.
    QMdiSubWindow* addSchemeView(SchemeViewBase* view);

    // Saves the placement of the main window (entry 0) and of every scheme
    // window (1..n, the current one last), and the state of the bars.
    void savePlacements();
    // Reopens the windows of the previous run; a damaged entry stops it.
    void restoreWindows();

    // Sets the role flags from the indices (−1 hides the role), writes them, then arranges.
    void setToolbars(int main, int scheme, int registry, int queries, int ps);
    // Hides every created toolbar not among the first four indices, then shows each given one by its role's
    // flag.
    void arrangeToolbars(int main, int scheme, int registry, int queries, int ps);
    void showOnlyToolbar(int index);
    // The toolbars for the view of the current window (null: none open).
    void updateToolbarsForView(QWidget* view);

    // A progress bar for a long operation, beside the status bar's panes while the returned object lives.
    std::unique_ptr<view::CStatusProgress> startStatusProgress();

    // Shows or hides the commands the logged-in user may use.
    void applyRights();
    // Says once, in the status bar and on standard error, that the dialog
    // library is missing.
    void reportMissingLibrary(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolbars();
    void createStatusBar();
    void createDockingBars();
    void connectCommands();
    void restoreBarState();
    void saveBarVisibility();
    void onSubWindowActivated(QMdiSubWindow* window);
    void toggleRole(ToolbarRole role, bool on);
    void showMessage(const QString& text);

    // Application commands.
    void openFile();
    void chooseDatabasePath(int commandId);
    void editWmsAddress();
    void registerUser();
    void editUserRights();
    void changeOwnPassword();
    void editSchemeUsers();
    // The planned and actual regime runs of the current scheme: settings
    // dialog, then trelk in the protocol bar.
    void runPlanned();
    void runActual();
    bool startEngineRun(const QStringList& arguments);

    profile::Profile& profile_;
    UserSession& session_;
    ShellSettings& settings_;
    std::filesystem::path programFolder_;
    prompt::Prompter& prompter_;

    QMap<int, QAction*> actions_;
    std::array<QToolBar*, ToolbarCount> toolbars_{};
    std::array<bool, static_cast<int>(ToolbarRole::Count)> roleShown_{true, true, false, false, false};
    std::array<QLabel*, 4> panes_{};
    MdiClientArea* mdiArea_ = nullptr;
    NavigatorBar* navigator_ = nullptr;
    DockingBar* explorerBar_ = nullptr;
    ExplorerSheet* explorer_ = nullptr;
    std::unique_ptr<SchemeExplorerServices> explorerServices_;
    DockingBar* registryBar_ = nullptr;
    DockingBar* registryPageBar_ = nullptr;
    DockingBar* navigatorBar_ = nullptr;
    DockingBar* protocolBar_ = nullptr;
    ProtocolBar* protocol_ = nullptr;
    bool missingLibraryReported_ = false;
};

} // namespace pelta::app
