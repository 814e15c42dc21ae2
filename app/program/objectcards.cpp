/*
 * Connects the object cards with the running application. The constructor fills the lookup store
 * and the card services with callbacks that ask the frame, the settings and the map at each call,
 * so a scheme or map opened later is found too. The services point at the store in the same
 * object, and the callbacks refer to the frame, settings and profile: these must outlive the
 * object, and it must stay at its address.
 */
#include "app/program/objectcards.h"

#include <QMessageBox>

#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/schemeview.h"
#include "app/shell/shellsettings.h"
#include "gis/map/digitalmap.h"
#include "results/tablewindowrequest.h"

namespace pelta::app {

ApplicationObjectCards::ApplicationObjectCards(MainFrame& frame, const ShellSettings& settings,
                                               std::filesystem::path programFolder,
                                               profile::Profile& profile) {
    // Gives null while no application map is loaded. The layer source below captures this lambda
    // by value, as it is a local of the constructor and the sources live on.
    const auto mapClassifier = [&frame]() -> gismap::CMapClassifier* {
        gismap::CDigitalMap* map = frame.loadedApplicationMap();
        return map ? map->classifier() : nullptr;
    };
    results::LookupStoreSources sources;
    // A copy, because the parameter itself is moved into services_ further down.
    sources.programFolder = programFolder;
    sources.psDatabase = [&settings] { return settings.psFile; };
    sources.schemeDatabase = [&frame] {
        SchemeViewBase* view = frame.activeSchemeView();
        return view ? view->documentPath().toStdString() : std::string();
    };
    sources.mapLayerDatabase = [mapClassifier](const std::string& layer) {
        gismap::CMapClassifier* classifier = mapClassifier();
        gismap::CMapLayer* found = classifier ? classifier->FindLayer(layer) : nullptr;
        // No map, an unknown layer and a layer without a database all give an empty path.
        return found && found->database ? found->database->path : std::string();
    };
    lookups_ = results::LookupListStore(std::move(sources));
    services_.programFolder = std::move(programFolder);
    services_.lookups = &lookups_;
    services_.profile = &profile;
    services_.classifier = mapClassifier;
    services_.openTable = [&frame](QWidget*, const std::string& database, const std::string& table) {
        results::TableOpenArguments arguments;
        arguments.database = database;
        arguments.table = table;
        arguments.programFolder = frame.programFolder().string();
        frame.openTableWindow(
            results::fillTableWindowRequest(results::TableOpener::MapTable, arguments, nullptr));
    };
    services_.tell = [](QWidget* parent, const std::string& text) {
        QMessageBox::information(parent, QStringLiteral("Карточка объекта"), QString::fromStdString(text));
    };
}

int ApplicationObjectCards::showGeobaseObjectCard(QWidget* parent, const model::ElementWindowRequest& request,
                                                  bool editable) const {
    if (editable) {
        // "Таблица" is the caller's to follow, as after the library's window.
        results::ObjectCardServices services = services_;
        // Cleared in the local copy only, so services() still offers openTable to the map's cards.
        services.openTable = nullptr;
        return results::showRecordCard(parent, request.databasePath, request.table, request.row, services);
    }
    return results::showGeobaseObjectCard(parent, request.databasePath, request.table, request.row,
                                          services_);
}

} // namespace pelta::app
