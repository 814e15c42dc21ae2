#pragma once
// Commands a window class carries on its "Окно" menu besides the frame's
// own, registered by the parts of the library that own them, and what a
// window was opened with, kept in its properties for the hosts' tests.

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/framework/windowclasses.h"

class QWidget;

namespace pelta::dialogs {

class CMainPageDialog;

// A command of a window class; it runs with the window as its parent.
using WindowCommand = std::function<void(QWidget* window, const WindowRequest& request)>;
void addWindowCommand(const std::string& windowClass, const QString& caption, WindowCommand command);
// The commands added for `windowClass`, in the order they were added.
std::vector<std::pair<QString, WindowCommand>> windowCommands(const std::string& windowClass);
// Puts the commands of `windowClass` on the window's "Окно" menu after a
// separator; each runs on the window's database set and its result key.
void addWindowCommandsToMenu(CMainPageDialog& window, const std::string& windowClass,
                             const std::string& kind);

// Keeps what `window` was opened with in its properties (class, kind, key,
// workspace, result table, help database, edit permission, extra pages).
void keepWindowRequest(CMainPageDialog& window, const WindowRequest& request);

} // namespace pelta::dialogs
