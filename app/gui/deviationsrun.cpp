// Command 14084: the deviations run. The measured values of the day from
// 20:00 (or of one moment) are imported from the archive into "TAG", then
// trelk runs once per hour with -time, one run after the other in the
// protocol bar.

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include "app/gui/dockingbar.h"
#include "app/gui/exportcommands.h"
#include "app/gui/mainframe.h"
#include "app/gui/momentdialog.h"
#include "app/gui/peltaview.h"
#include "app/gui/schemedocument.h"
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
    auto* view = qobject_cast<CPeltaView*>(activeSchemeView());
    if (!view || view->documentPath().isEmpty() || !view->model())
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
    if (!openSettingsArchive(archive, profile_)) {
        // Without the archive every tag would be asked about and the outdoor temperature read as 0.
        prompter_.messageBox(archive.openError(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                             prompt::Answer::Ok);
        return;
    }
    model::MeasuredImportOptions options;
    options.single = moment.has_value();
    options.moment = moment ? *moment : QDateTime(settings.day, QTime(12, 0)).toSecsSinceEpoch();
    const model::MeasuredImportResult imported =
        model::importMeasuredValues(*view->model(), archive, prompter_, options);
    if (!imported.written)
        return;

    const EngineTarget target{view->documentPath(), view->documentPath()};
    const QString pathBaza = QString::fromStdString(profile_.getString("Settings", "path_baza"));
    std::vector<QStringList> lines;
    if (moment) {
        const std::string tag = profile_.getString("Settings", "tag_tn", "parametri\\temp_vozdyha2");
        const double temperature = text::atofC(archive.ReadTagValues(*moment, tag));
        lines.push_back(deviationMomentArguments(target, settings, pathBaza,
                                                 QDateTime::fromSecsSinceEpoch(*moment), temperature));
    } else {
        lines = deviationSeriesArguments(target, settings, pathBaza, QDateTime::currentDateTime());
    }
    // Each hour's run is built now, for this document, whatever window is active later.
    deviationRuns_.clear();
    for (const QStringList& arguments : lines)
        deviationRuns_.push_back(engineRequest(arguments));
    deviationShowsResult_ = settings.showResult;
    startNextDeviationRun(0);
}

void MainFrame::startNextDeviationRun(std::size_t index) {
    if (index >= deviationRuns_.size()) {
        if (deviationShowsResult_)
            openAnalysisWorkbookCommand(profile_, prompter_);
        return;
    }
    QPointer<MainFrame> self(this);
    startRun(deviationRuns_[index], [self, index](int) {
        // The next hour starts once this run has closed its protocol.
        QTimer::singleShot(0, self, [self, index] {
            if (self)
                self->startNextDeviationRun(index + 1);
        });
    });
}

} // namespace pelta::app
