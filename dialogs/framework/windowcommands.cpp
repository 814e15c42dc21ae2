/*
 * Keeps extra menu commands per window class, adds them to a window's menu and records on a window
 * what it was opened with. Commands sit in one list for the whole process, and a window gets those
 * registered before its menu is filled; later ones do not reach it.
 */
#include "dialogs/framework/windowcommands.h"

#include <QAction>
#include <QMenu>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/mainpagedialog.h"

namespace pelta::dialogs {

namespace {

struct ClassCommand {
    std::string windowClass;
    QString caption;
    WindowCommand command;
};

std::vector<ClassCommand>& classCommands() {
    static std::vector<ClassCommand> commands;
    return commands;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void addWindowCommand(const std::string& windowClass, const QString& caption, WindowCommand command) {
    classCommands().push_back({windowClass, caption, std::move(command)});
}

// Returns copies in the order of registration, so the caller's list is not disturbed when more
// commands are added.
std::vector<std::pair<QString, WindowCommand>> windowCommands(const std::string& windowClass) {
    std::vector<std::pair<QString, WindowCommand>> commands;
    for (const ClassCommand& entry : classCommands())
        if (entry.windowClass == windowClass)
            commands.emplace_back(entry.caption, entry.command);
    return commands;
}

void addWindowCommandsToMenu(CMainPageDialog& window, const std::string& windowClass,
                             const std::string& kind) {
    const auto commands = windowCommands(windowClass);
    // Without this a class that has no commands would still get a separator.
    if (commands.empty())
        return;
    window.windowMenu()->addSeparator();
    for (const auto& [caption, command] : commands) {
        QAction* action = window.windowMenu()->addAction(caption);
        // The class, kind and command are copied because the action outlives this call. The window
        // is held by reference, and as the context object it ends the connection when it is
        // destroyed. Its databases and key are read at the click, so the command gets the record
        // current at that time.
        QObject::connect(action, &QAction::triggered, &window, [&window, windowClass, kind, command] {
            command(&window, WindowRequest{windowClass, kind, window.databases(), window.GetResultKey(),
                                           window.parentWidget()});
        });
    }
}

// Stores a snapshot: the properties do not follow later changes of the session or the window, and
// "key" is the requested key, not the one the window ends on.
void keepWindowRequest(CMainPageDialog& window, const WindowRequest& request) {
    const ExportSession& session = exportSession();
    window.setProperty("windowClass", qs(request.windowClass));
    window.setProperty("kind", qs(request.kind));
    window.setProperty("key", request.key);
    window.setProperty("workspaceName",
                       request.databases ? qs(request.databases->workspaceName()) : QString());
    window.setProperty("resultTable", qs(session.result.table));
    window.setProperty("helpDatabase", session.helpDatabase);
    window.setProperty("isEdit", session.isEdit);
    window.setProperty("showAllLoads", session.showAllLoads);
    window.setProperty("mapPages", static_cast<int>(window.mapPages().size()));
    window.setProperty("hasSchemePage", window.schemePage() != nullptr);
}

} // namespace pelta::dialogs
