/*
 * Builds the program's tile service from its settings and the menu that picks a web map. The hosts
 * come in two layers, the shipped file first and the profile's values over it, and the finished
 * settings are handed to a service that starts with the network off. The menu holds no logic: it
 * only arranges the actions that the caller supplies for the command numbers.
 */
#include "app/gui/map/internetmaps.h"

#include <QFile>
#include <QMenu>

#include "app/shell/commandtable.h"
#include "gis/tiles/tilefetcher.h"
#include "gis/tiles/tileservice.h"
#include "platform/profile/profile.h"

namespace pelta::app {

std::unique_ptr<tiles::TileService> makeTileService(const profile::Profile& profile,
                                                    const std::filesystem::path& programFolder,
                                                    const std::string& wmsAddress,
                                                    const std::string& cacheRoot) {
    tiles::TileService::Settings settings;
    QFile shipped(QString::fromStdString((programFolder / "tilehosts.txt").string()));
    // A file that cannot be opened is no error: the host table then holds only what the profile
    // gives.
    if (shipped.open(QIODevice::ReadOnly))
        settings.hosts = tiles::TileHosts::parse(QString::fromUtf8(shipped.readAll()));
    // Must follow the parsing, which assigns the whole host table and would wipe these values. An
    // empty or absent profile value keeps the shipped entry for that key; any other text replaces
    // it whole.
    for (int source : {tiles::kGoogleMap, tiles::kGoogleSatellite, tiles::kYandexMap, tiles::kYandexSatellite,
                       tiles::kYandexPeopleMap, tiles::kVisicomMap, tiles::kOpenStreetMap}) {
        const QString key = tiles::tileCacheKey(source);
        const std::string own = profile.getString(kTileHostsSection, key.toStdString(), {});
        if (!own.empty())
            settings.hosts.byKey[key] = QString::fromStdString(own);
    }
    settings.wmsAddress = QString::fromStdString(wmsAddress);
    settings.cacheRoot = QString::fromStdString(cacheRoot);
    settings.userAgent = "pelta/1.0 (district heating scheme viewer)";
    settings.reachability = std::make_shared<tiles::SystemReachability>();
    // The settings are moved away here, so each of them has to be filled in before this line.
    auto service = std::make_unique<tiles::TileService>(std::move(settings));
    // Nothing is downloaded before the user has said yes once.
    service->setNetworkAllowed(false);
    return service;
}

// `action` is called once per command number. QMenu does not take ownership of actions added this
// way, so the caller keeps them alive; the menu itself belongs to `parent`.
QMenu* internetMapsMenu(QWidget* parent, const std::function<QAction*(int)>& action) {
    namespace c = command;
    auto* menu = new QMenu(QStringLiteral("Интернет карты"), parent);
    menu->addAction(action(c::mapNone));
    QMenu* google = menu->addMenu(QStringLiteral("Google"));
    google->addAction(action(c::mapGoogle));
    google->addAction(action(c::mapGoogleSatellite));
    QMenu* yandex = menu->addMenu(QStringLiteral("Яндекс"));
    yandex->addAction(action(c::mapYandex));
    yandex->addAction(action(c::mapYandexSatellite));
    yandex->addAction(action(c::mapYandexPeople));
    menu->addAction(action(c::mapWms));
    menu->addAction(action(c::mapVisicom));
    menu->addAction(action(c::mapOpenStreetMap));
    menu->addSeparator();
    menu->addAction(action(c::tileRefresh));
    menu->addAction(action(c::tileCacheFolder));
    return menu;
}

} // namespace pelta::app
