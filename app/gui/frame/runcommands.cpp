// Runs started from a scheme view: one child (or one series) per view at a
// time, the view's reload once it has ended, the windows that held the old
// network closed first; the protocol bar's command and the menu modes.

#include <QApplication>
#include <QMdiSubWindow>

#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/frame/piezometercommand.h"
#include "app/gui/map/geobasemap.h"
#include "app/runs/protocolbar.h"
#include "app/shell/commandtable.h"
#include "app/shell/userrights.h"
#include "model/peltadoc.h"
#include "platform/prompt/prompter.h"
#include "results/gui/tablewindow.h"

namespace pelta::app {

namespace {

// Table windows of the document's database: they borrow its connection,
// which the reload replaces.
void closeTableWindows(QMdiArea& area, CPeltaView& view) {
    const dao::Database* database = view.document().document().database();
    const std::string path = view.documentPath().toStdString();
    for (QMdiSubWindow* window : area.subWindowList()) {
        auto* table = qobject_cast<results::TableWindow*>(window->widget());
        if (!table)
            continue;
        const results::TableWindowRequest& request = table->request();
        if ((database && request.m_pOpenDatabase == database) || request.m_pOwnerView == &view ||
            (!path.empty() && request.m_strDatabase == path))
            delete window;
    }
}

// Whether a run may write the scheme's own tables, not only its result tables:
// the planned and the actual regime write back consumer values, orifices and
// bypasses when throttling (-dross_yes) or keeping mixing coefficients
// (-save_uf_new), and -save_po stores totals into a general consumer; every
// other kind of run is taken as writing them.
bool runWritesNetwork(int kind, const std::vector<RunRequest>& requests) {
    if (kind != 1 && kind != 3)
        return true;
    for (const RunRequest& request : requests)
        for (const QString& argument : request.arguments)
            if (argument == QLatin1String("-dross_yes") || argument == QLatin1String("-save_uf_new") ||
                argument == QLatin1String("-save_po"))
                return true;
    return false;
}

} // namespace

QString MainFrame::programFolderText() const {
    QString folder = QString::fromStdString(programFolder_.string());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

CPeltaView* MainFrame::beginViewRun(int kind) {
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    if (!view || view->documentPath().isEmpty())
        return nullptr;
    if (view->runActive()) {
        prompter_.messageBox("Расчет по этой схеме еще выполняется.\nДождитесь его окончания.", "",
                             prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
        return nullptr;
    }
    // Set before the dialog: a cancelled dialog leaves the new kind.
    view->setRunKind(kind);
    return view;
}

bool MainFrame::startViewRun(CPeltaView& view, std::vector<RunRequest> requests, const QString& closingLine,
                             std::function<void(int)> followUp) {
    if (requests.empty() || view.runActive())
        return false;
    view.PrepareRun();
    lastRunRequest_ = requests.front();
    protocolBar_->show();
    view.setRunActive(true);
    QPointer<CPeltaView> target(&view);
    const bool networkWritten = runWritesNetwork(view.runKind(), requests);
    const bool started =
        protocol_->startSeries(std::move(requests), closingLine,
                               [this, target, networkWritten, followUp = std::move(followUp)](int exitCode) {
                                   finishViewRun(target, exitCode, followUp, networkWritten);
                               });
    if (!started)
        view.setRunActive(false);
    return started;
}

void MainFrame::finishViewRun(QPointer<CPeltaView> view, int exitCode, const std::function<void(int)>& followUp,
                              bool networkWritten) {
    if (!view)
        return;
    view->setRunActive(false);
    // The run's closing line is on the screen before the reload starts.
    protocol_->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Nothing may keep the old network or connection through the reload.
    closePiezometer(*mdiArea_, view->document());
    closeTableWindows(*mdiArea_, *view);
    reopenSchemeGeobase(*view, [&view, networkWritten] { return view->ReloadAfterRun(networkWritten); });
    QApplication::restoreOverrideCursor();
    if (followUp)
        followUp(exitCode);
}

void MainFrame::connectRunCommands() {
    namespace c = command;
    // Shown by its command, the bar shows the protocol file of the active scheme.
    connect(action(c::protocolBar), &QAction::triggered, this, [this](bool checked) {
        if (!checked || protocol_->isRunning())
            return;
        if (SchemeViewBase* view = activeSchemeView())
            protocol_->loadFile(ProtocolFile::pathForDocument(view->documentPath()));
    });
    for (int id : {c::fullAccess, c::minimumAccess}) {
        handled_.insert(id);
        connect(action(id), &QAction::triggered, this, [this, id] { changeMenuMode(id); });
    }
}

void MainFrame::reopenSchemeGeobase(CPeltaView& view, const std::function<bool()>& reopen) {
    // Nothing may keep the old connection while the document is reopened.
    view.setMapServices(makeMapServices(view, nullptr));
    delete SchemeGeobase::of(&view);
    if (reopen())
        loadSchemeGeobase(view);
}

void MainFrame::changeMenuMode(int commandId) {
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    if (!view)
        return;
    if (commandId == command::fullAccess) {
        if (relogin_ && !relogin_()) {
            updateCommandStates(true);
            return;
        }
        // Only the administrator and the mode group may enter the full mode; the view
        // then decides by the file's right, and only a move to a copy reopens the geobase.
        if (!session_.isAdminOrModeGroup())
            prompter_.messageBox(session_.userName() + " не имеет прав на редактирование", "",
                                 prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
        else if (view->NextMenuModeStep(kMenuModeFull) == MenuModeStep::AskCopy)
            reopenSchemeGeobase(*view, [view] {
                view->ChangeMenuMode(kMenuModeFull);
                return view->model() != nullptr;
            });
        else
            view->ChangeMenuMode(kMenuModeFull);
        setToolbars(MainToolbar, SchemeToolbar, -1, -1, -1);
    } else {
        view->ChangeMenuMode(kMenuModeMinimum);
        setToolbars(MainToolbar, -1, -1, -1, -1);
    }
    view->viewport()->update();
    updateCommandStates(true);
}

} // namespace pelta::app
