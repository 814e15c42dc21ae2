#pragma once
// The element window that stands in for a kind's own window until that one
// is built: an element window whose main page is the stand-in page over the
// element table (when the scheme has that table), with a page "Окно" that
// shows what the window was opened with (class, kind, key, result table, help
// database, edit permission) and offers the commands the kind's pages will
// carry. What it was opened with is also kept in its properties, for the
// hosts' tests.

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/windowclasses.h"

class QLabel;

namespace pelta::dialogs {

class ProgressWindow;

// The pages a kind's stand-in shows in place of its page over the element
// table, before its page "Окно".
struct StandInPages {
    QWidget* main = nullptr;
    QWidget* passport = nullptr;
    std::vector<CMainPageDialog::NamedPage> named;
};

class StandInElementWindow : public CMainPageDialog {
    Q_OBJECT
public:
    explicit StandInElementWindow(const WindowRequest& request);

protected:
    // The stand-in of a kind whose pages exist: the derived window calls
    // build with the maker of its pages.
    struct BuildLater {};
    StandInElementWindow(const WindowRequest& request, BuildLater);
    void build(const WindowRequest& request, const std::function<StandInPages()>& makePages);
    // The load progress while the pages are made; null afterwards.
    ProgressWindow* progress() const { return progress_; }

private:
    QWidget* makeRecordPage(const WindowRequest& request);

    QLabel* opcItem_ = nullptr;
    ProgressWindow* progress_ = nullptr;
};

// Keeps what `window` was opened with in its properties (class, kind, key,
// workspace, result table, help database, edit permission, extra pages), for
// the hosts' tests.
void keepWindowRequest(CMainPageDialog& window, const WindowRequest& request);

// A command that the stand-in of a window class offers as a button until the
// class's own window is built; it runs with the stand-in as its parent.
using StandInCommand = std::function<void(QWidget* window, const WindowRequest& request)>;
void addStandInCommand(const std::string& windowClass, const QString& caption, StandInCommand command);
// The commands added for `windowClass`, for a window of the class that
// offers them itself once it replaces the stand-in.
std::vector<std::pair<QString, StandInCommand>> standInCommands(const std::string& windowClass);

// Registers the stand-in for every window class that has no window yet.
void registerStandInWindows(WindowClasses& classes);

} // namespace pelta::dialogs
