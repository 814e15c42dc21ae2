// The scheme view's commands that carry the masters' districts of the
// geobase into the network, tie the geobase's fittings to the network and
// list the consumers of the additional schemes with their buildings. The work
// is done by the operations over the map.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "gis/map/digitalmap.h"
#include "gis/map/gisimport.h"
#include "gis/map/mapclassifier.h"
#include "model/schememodel.h"
#include "operation/armaturelinking.h"
#include "operation/gisdistricts.h"
#include "view/gui/statusprogress.h"
#include "view/tools/schemetools.h"

namespace pelta::app {

namespace {

namespace c = command;

// The "#" numbers of imported nodes go on through the program's run.
gismap::GisImportCounter gisImportCounter;

// Puts a line break only between lines: "A" with "b" and "c" gives three lines, while an empty
// text starts directly with the first line.
std::string withLines(std::string text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

} // namespace

bool CPeltaView::isGisCommand(int commandId) {
    switch (commandId) {
    case c::gisSectionMasters:
    case c::gisConsumerDistricts:
    case c::gisLinkArmature:
    case c::gisMainsMasters:
    case c::gisConsumerList:
    case c::gisImport:
        return true;
    default:
        return false;
    }
}

// Checks run from the general to the particular, and `reason` gets the first one that fails. It
// may be null when only the state is wanted, and it is left untouched when the command is enabled.
bool CPeltaView::gisCommandEnabled(int commandId, QString* reason) const {
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromUtf8(why);
        return false;
    };
    if (!model() || !graph())
        return refuse("сеть схемы не загружена");
    // The consumer list and the import write their results to a separate file, so they need no
    // right to edit the scheme.
    if (commandId != c::gisConsumerList && commandId != c::gisImport && !CanEdit())
        return refuse("нет права изменять схему в этом режиме");
    if (commandId == c::gisLinkArmature && shownComposite_)
        return refuse("арматура привязывается к схеме сети, а не к внутренней схеме узла");
    // Leaves before the map test because this command works on the network model alone.
    if (commandId == c::gisMainsMasters)
        return true;
    gismap::CDigitalMap* map = map_ ? map_->addressMap() : nullptr;
    if (!map || !map->classifier())
        return refuse("цифровая карта не загружена");
    if (commandId == c::gisConsumerList && additional_.empty())
        return refuse("нет дополнительных схем");
    return true;
}

// Several cases dereference `map` without a test of their own; they rely on the enabled check
// above them, where gisCommandEnabled() refuses every command but the mains masters when there is
// no map. Cases that end in `break` share the report handling at the bottom, the others tell their
// own result and return.
void CPeltaView::runGisCommand(int commandId) {
    model::CSchemeModel* own = model();
    if (!own || !commandEnabled(commandId))
        return;
    gismap::CDigitalMap* map = map_ ? map_->addressMap() : nullptr;
    operation::GisWriteReport report;
    switch (commandId) {
    case c::gisSectionMasters:
        report = operation::writeSectionMasters(*map, *own);
        break;
    case c::gisConsumerDistricts:
        report = operation::writeConsumerDistricts(*map, *own);
        break;
    case c::gisMainsMasters:
        report = operation::writeMainsMasters(*own);
        break;
    case c::gisLinkArmature: {
        operation::ArmatureSource source;
        source.map = map;
        source.model = own;
        // The source takes plain pointers while additional_ keeps the models, so the list must not
        // change until linkArmature() returns. Schemes without a model are left out.
        for (const auto& scheme : additional_)
            if (scheme->model)
                source.additionalSchemes.push_back(scheme->model.get());
        // Finds the network object under a map point with the view's own hit test, so the
        // tolerance is counted in screen pixels and follows the current zoom.
        source.hitAt = [this](double x, double y) {
            const view::ObjectHit hit = tools().FindObjectAt(dbaccess::MapPoint{x, y, 0.0}, view::kHitPixels);
            return operation::ArmatureHit{hit.node, hit.link};
        };
        auto* frame = qobject_cast<MainFrame*>(window());
        std::unique_ptr<view::CStatusProgress> progress = frame ? frame->startStatusProgress() : nullptr;
        // The callback refers to the local `progress`, which therefore has to live until the
        // linking ends. Outside a main frame there is no indicator and the callback stays unset.
        if (progress)
            source.progress = [&progress](const std::string&, int percent) { progress->SetPos(percent); };
        const operation::ArmatureReport linked = operation::linkArmature(source);
        // Takes the indicator down before the message is shown, not after the user closes it.
        progress.reset();
        tell(linked.message());
        return;
    }
    case c::gisImport: {
        // A path set beforehand replaces the file dialog; an empty one after the dialog means the
        // user cancelled.
        QString path = gisCommandPath_;
        if (path.isEmpty())
            path = QFileDialog::getSaveFileName(this, QStringLiteral("Сеть из слоев ГИС"), QString(),
                                                QStringLiteral("mdb-файлы (*.mdb)"));
        if (path.isEmpty())
            return;
        // The extension is added only where there is none: "net" becomes "net.mdb", but "net.v2"
        // stays as typed because "v2" counts as a suffix.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".mdb");
        auto* frame = qobject_cast<MainFrame*>(window());
        const std::filesystem::path programFolder = frame ? frame->programFolder() : std::filesystem::path();
        // The counter lives outside the method, so a second import continues the numbering of the
        // first.
        const gismap::GisImportReport imported =
            gismap::importGisText(*map, path.toStdString(), programFolder, gisImportCounter);
        if (!imported.written) {
            tell("Сеть не записана: " + imported.error);
            return;
        }
        tell("Сеть записана в " + path.toStdString() + ": участков " + std::to_string(imported.sections) +
             ", узлов " + std::to_string(imported.nodes) + ", потребителей " +
             std::to_string(imported.consumers) +
             (imported.pipesSkipped ? ", пропущено трубопроводов " + std::to_string(imported.pipesSkipped)
                                    : ""));
        return;
    }
    case c::gisConsumerList: {
        // As with the import, a preset path skips the dialog, which otherwise proposes a text file
        // in the user's documents folder.
        QString path = gisCommandPath_;
        if (path.isEmpty()) {
            const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            path = QFileDialog::getSaveFileName(this, QStringLiteral("Потребители и здания"),
                                                QDir(documents).filePath(QStringLiteral("Потребители_1.txt")),
                                                QStringLiteral("Текст (*.txt)"));
            if (path.isEmpty())
                return;
        }
        std::vector<model::CSchemeModel*> schemes;
        for (const auto& scheme : additional_)
            if (scheme->model)
                schemes.push_back(scheme->model.get());
        const operation::ConsumerListReport list =
            operation::writeConsumerList(*map, schemes, path.toStdString());
        tell(list.written ? "Закончено nn = " + std::to_string(list.lines) : list.error);
        return;
    }
    default:
        return;
    }
    if (!report.error.empty()) {
        // Here a set `applies` means the user already knows the cause, so a second message would
        // only repeat it.
        if (report.applies) // a refused write has already said why
            return;
        tell(report.error);
        return;
    }
    // The consumer districts confirm completion even when nothing was skipped. The other two write
    // commands stay silent unless there are skipped lines to list.
    if (commandId == c::gisConsumerDistricts)
        tell(withLines("Выполнено", report.skipped));
    else if (!report.skipped.empty())
        tell(withLines("", report.skipped));
}

} // namespace pelta::app
