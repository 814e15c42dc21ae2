// The scheme view's network reports: the totals of volume, length and heat
// losses in a message, the lengths by diameter in a list, the consumption
// totals in dialog 224, the size list of the selected pipes, the HTML length
// reports of the registry's sections and the distribution-network passport.

#include <QApplication>
#include <QGuiApplication>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/exports/consumptiontotalsdialog.h"
#include "app/gui/exports/reportdialogs.h"
#include "app/gui/exports/reportpages.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "dbaccess/dbfile.h"
#include "gis/map/digitalmap.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "operation/networkregistry.h"
#include "platform/prompt/prompter.h"
#include "reports/distributionpassport.h"
#include "reports/lengthreports.h"
#include "reports/networktotals.h"

namespace pelta::app {

namespace {

// A function-local static, built on the first call, so setReportDialogRunner and runReportDialog
// share one runner whatever the order of static construction. It starts empty, and an empty
// std::function tests false, which selects exec().
ReportDialogRunner& installedRunner() {
    static ReportDialogRunner runner;
    return runner;
}

// Ties the wait cursor to a scope, so an exception or early return still takes it off. Qt keeps
// override cursors on a stack and a restore pops one entry; a copied guard would pop one too many,
// hence the deleted copies.
class ReportWaitCursor {
public:
    ReportWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ReportWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    ReportWaitCursor(const ReportWaitCursor&) = delete;
    ReportWaitCursor& operator=(const ReportWaitCursor&) = delete;
};

void fillList(ChoiceDialog& dialog, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        dialog.addItem(QString::fromStdString(line));
}

} // namespace

// The runner stays in place for later report dialogs until the next call replaces it.
void setReportDialogRunner(ReportDialogRunner runner) {
    installedRunner() = std::move(runner);
}

// The callers pass a dialog that lives on their stack, so a runner must be done with the reference
// when it returns.
void runReportDialog(QDialog& dialog) {
    if (installedRunner())
        installedRunner()(dialog);
    else
        dialog.exec();
}

// Must list the same ids as the switch of runReportCommand: an id added here alone is claimed as a
// report but falls to that switch's default and does nothing.
bool CPeltaView::isReportCommand(int commandId) {
    namespace c = command;
    switch (commandId) {
    case c::networkVolume:
    case c::networkPipeLength:
    case c::networkHeatLosses:
    case c::lengthsByDiameter:
    case c::lengthsByDiameterAndLaying:
    case c::consumptionTotals:
    case c::closedConsumptionTotals:
    case c::openConsumptionTotals:
    case c::pipeLengthsBySize:
    case c::trunkSectionLengths:
    case c::distributionNetworkLengths:
    case c::distributionNetworkPassport:
        return true;
    default:
        return false;
    }
}

// `reason` may be null and is written only on a refusal, so after true it still holds the caller's
// old text. The model and graph test comes first because the cases below dereference model().
bool CPeltaView::reportCommandEnabled(int commandId, QString* reason) const {
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromUtf8(why);
        return false;
    };
    if (!model() || !graph())
        return refuse("схема не загружена");
    namespace c = command;
    switch (commandId) {
    // These two reports are computed from the graph in memory (the passport also from the map, if
    // there is one), so they need no open database.
    case c::pipeLengthsBySize:
    case c::distributionNetworkPassport:
        return true;
    case c::trunkSectionLengths:
    case c::distributionNetworkLengths:
        // refuse() stores its text and returns false, so the right side of || runs just when the
        // path is empty. The test covers the presence of a path, not whether the file opens.
        return !model()->psDatabasePath.empty() || refuse("база данных ПС не выбрана");
    // The remaining reports dereference schemeDb in runReportCommand, so both the wrapper and its
    // open database are required. An unknown id is judged by this test too.
    default:
        return (model()->schemeDb && model()->schemeDb->GetDatabase()) ||
               refuse("база данных схемы не открыта");
    }
}

// An empty line means there was no problem, so callers pass their text without testing it. The
// line is dropped when the view's window is not a MainFrame or has no protocol bar.
void CPeltaView::reportProblem(const std::string& line) {
    if (line.empty())
        return;
    if (auto* frame = qobject_cast<MainFrame*>(window()))
        if (ProtocolBar* protocol = frame->protocolView())
            protocol->showLine(QString::fromStdString(line));
}

// Writing and opening fail differently: a page that cannot be written gives an error box and ends
// here, while a page that is written but not opened still counts and the user is told its path.
void CPeltaView::showReportPage(const std::string& title, const std::string& page) {
    QString error;
    const QString path = writeReportPage(title, page, error);
    if (path.isEmpty()) {
        prompter().messageBox(error.toStdString(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                              prompt::Answer::Ok);
        return;
    }
    // Set before the opening is tried, so the path is known even when no program shows the page.
    // After a failed write it keeps the previous report's path.
    lastReportPath_ = path;
    if (!openReportPage(path))
        message(QStringLiteral("Отчет записан в %1").arg(path));
}

void CPeltaView::runReportCommand(int commandId) {
    // Repeats the menu's test because the dereferences of model(), graph() and schemeDb below rely
    // on it. The reason is not asked for, so a refused command ends silently.
    if (!reportCommandEnabled(commandId, nullptr))
        return;
    model::CSchemeModel& scheme = *model();
    model::CNetworkGraph& current = *graph();
    namespace c = command;
    // The report functions fill this through a pointer; left empty, it makes reportProblem do
    // nothing.
    std::string problem;
    auto tell = [&](const std::string& text) {
        prompter().messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
    };
    switch (commandId) {
    case c::networkVolume:
    case c::networkHeatLosses: {
        const bool volume = commandId == c::networkVolume;
        // The total is optional and the problem text is separate from it: the problem goes to the
        // protocol bar in either case, the message box appears just when there is a total.
        const auto total = reports::resultTotal(
            *scheme.schemeDb, current,
            volume ? reports::ResultTotal::Volume : reports::ResultTotal::HeatLosses, &problem);
        reportProblem(problem);
        if (total)
            tell(reports::totalMessage(volume ? reports::kVolumeHeading : reports::kLossHeading, *total));
        return;
    }
    case c::networkPipeLength:
        // The message box call comes before the problem line here, the reverse of the volume and
        // loss totals above.
        if (const auto total = reports::pipeLengthTotal(*scheme.schemeDb, current, &problem))
            tell(reports::totalMessage(reports::kLengthHeading, *total));
        reportProblem(problem);
        return;
    case c::lengthsByDiameter:
    case c::lengthsByDiameterAndLaying: {
        // One flag picks the grouping of the table, the kind of dialog and the line format; the
        // three must agree, because the lines are built for the table that was asked for.
        const bool laying = commandId == c::lengthsByDiameterAndLaying;
        const auto table = reports::lengthsByDiameter(*scheme.schemeDb, current, laying, &problem);
        reportProblem(problem);
        if (!table)
            return;
        ChoiceDialog dialog(this, laying ? ChoiceDialog::LengthsByPlacement : ChoiceDialog::Lengths,
                            QStringLiteral("Длины теплопроводов"));
        fillList(dialog, laying ? reports::diameterLayingLines(*table) : reports::diameterLines(*table));
        runReportDialog(dialog);
        return;
    }
    case c::consumptionTotals:
    case c::closedConsumptionTotals:
    case c::openConsumptionTotals: {
        const reports::ConsumerKind kind = commandId == c::consumptionTotals ? reports::ConsumerKind::All
                                           : commandId == c::closedConsumptionTotals
                                               ? reports::ConsumerKind::Closed
                                               : reports::ConsumerKind::Open;
        // One call yields both sets of figures, for the whole network and for the selection,
        // restricted to the chosen kind of consumer. It takes no problem text, so nothing goes to
        // the protocol bar from here.
        const reports::ConsumptionReport totals = reports::consumptionTotals(*scheme.schemeDb, current, kind);
        ConsumptionTotalsDialog dialog(this, totals.all, totals.selected,
                                       QString::fromUtf8(reports::consumptionCaption(kind)));
        runReportDialog(dialog);
        return;
    }
    case c::pipeLengthsBySize: {
        ChoiceDialog dialog(this, ChoiceDialog::PipeSizes, QStringLiteral("Длины теплопроводов"));
        fillList(dialog, reports::pipeSizeLines(reports::pipeLengthsOfModel(current)));
        runReportDialog(dialog);
        return;
    }
    case c::trunkSectionLengths:
    case c::distributionNetworkLengths: {
        const bool trunk = commandId == c::trunkSectionLengths;
        // Declared outside the block so the page outlives the wait cursor. The cursor must be gone
        // before showReportPage, which may open a message box.
        std::string page;
        {
            ReportWaitCursor wait;
            auto* frame = qobject_cast<MainFrame*>(window());
            // The fallback for a view outside a MainFrame. It has to be a named object of this
            // block, since `registry` may refer to it until the problems have been read.
            operation::NetworkRegistry local(scheme.psDatabasePath);
            operation::NetworkRegistry& registry = frame ? frame->networkRegistry() : local;
            page = trunk ? reports::trunkSectionLengthPage(registry, current)
                         : reports::distributionLengthPage(registry, current);
            for (const std::string& line : registry.problems())
                reportProblem(line);
        }
        Redraw(true);
        showReportPage(trunk ? reports::kTrunkLengthTitle : reports::kDistributionLengthTitle, page);
        return;
    }
    case c::distributionNetworkPassport: {
        // Without a view map or an address map the counter stays null, and the passport is built
        // without counting map objects.
        gismap::CDigitalMap* map = map_ ? map_->addressMap() : nullptr;
        std::unique_ptr<reports::MapLinkObjectCounter> counter;
        // The second argument grows with scale(): at a scale of 2 it is 10.
        if (map)
            counter = std::make_unique<reports::MapLinkObjectCounter>(*map, 5 * scale());
        const auto page = reports::distributionNetworkPassport(current, counter.get());
        // An empty result is answered with the nothing-selected message; no file is written and
        // lastReportPath_ keeps its value.
        if (!page) {
            prompter().messageBox(reports::kNothingSelected, "", prompt::Buttons::Ok, prompt::Icon::None,
                                  prompt::Answer::Ok);
            return;
        }
        showReportPage(reports::kPassportTitle, *page);
        return;
    }
    default:
        return;
    }
}

} // namespace pelta::app
