// Command 14084: the deviations run. The measured values of the day from
// 20:00 (or of one moment) are imported from the archive into "TAG", then
// trelk runs once per hour with -time, one run after the other in the
// protocol bar.

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include "app/gui/dialogs/momentdialog.h"
#include "app/gui/exports/exportcommands.h"
#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/runs/archivetemperatures.h"
#include "app/runs/calcsettingsdialogs.h"
#include "app/runs/protocolbar.h"
#include "model/measuredimport.h"
#include "platform/archive/processarchive.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::app {

void MainFrame::runDeviations() {
    CPeltaView* view = beginViewRun(2);
    if (!view || !view->model())
        return;
    DeviationSettingsDialog dialog(profile_, QDateTime::currentDateTime().addSecs(-86400).date(), this);
    const int code = dialog.exec();
    const DeviationSettings settings = dialog.settings();
    std::optional<std::int64_t> moment;
    if (code == DeviationSettingsDialog::kCurrentMomentCode) {
        moment = askMoment(this);
        if (!moment)
            return;
    } else if (code != QDialog::Accepted) {
        return;
    }

    archive::ProcessArchive archive;
    const bool archiveOpen = openSettingsArchive(archive, profile_);
    if (!archiveOpen) {
        prompter_.messageBox(archive.openError(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                             prompt::Answer::Ok);
        // A chosen moment has no outdoor temperature without the archive; the
        // series runs on the dialog's hourly temperatures without the import.
        if (moment)
            return;
    }
    const std::string tag = profile_.getString("Settings", "tag_tn", "parametri\\temp_vozdyha2");
    std::optional<double> momentTemperature;
    if (moment) {
        momentTemperature = archivedTemperature(archive.ReadTagValues(*moment, tag));
        if (!momentTemperature) {
            prompter_.messageBox(
                missingTemperatureMessage(tag, QDateTime::fromSecsSinceEpoch(*moment)).toStdString(), "",
                prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
            return;
        }
    }
    if (archiveOpen) {
        model::MeasuredImportOptions options;
        options.single = moment.has_value();
        options.moment = moment ? *moment : QDateTime(settings.day, QTime(12, 0)).toSecsSinceEpoch();
        const model::MeasuredImportResult imported =
            model::importMeasuredValues(*view->model(), archive, prompter_, options);
        if (!imported.written)
            return;
    }

    const EngineTarget target{view->documentPath(), view->documentPath()};
    const QString pathBaza = QString::fromStdString(profile_.getString("Settings", "path_baza"));
    const QString folder = programFolderText();
    // Each hour's run is built now, for this document, whatever window is active later.
    std::vector<DeviationHour> hours;
    QStringList repeated;
    if (moment)
        hours.push_back(deviationMomentHour(QDateTime::fromSecsSinceEpoch(*moment), *momentTemperature));
    else
        hours = deviationSeriesHours(settings, QDateTime::currentDateTime(), &repeated);
    std::vector<RunRequest> requests;
    for (const DeviationHour& hour : hours) {
        RunRequest request = engineRequest(deviationLineArguments(target, settings, pathBaza, hour, !moment));
        request.headerLines = {deviationRunText(folder, target, settings, pathBaza, hour, !moment)};
        requests.push_back(std::move(request));
    }
    for (const QString& text : repeated)
        requests.front().headerLines.prepend(repeatedHourNote(text));
    const bool showResult = settings.showResult;
    startViewRun(*view, std::move(requests), deviationClosingEcho(!moment), [this, showResult](int) {
        if (showResult)
            openAnalysisWorkbookCommand(profile_, prompter_);
    });
}

} // namespace pelta::app
