#pragma once
// The web map of the main window: the one tile service of the program, made
// from the profile and the shipped host list, and the "Интернет карты" menu.

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace pelta::profile {
class Profile;
}
namespace pelta::tiles {
class TileService;
}

namespace pelta::app {

// Section of the profile whose values replace the shipped tile hosts.
inline constexpr const char* kTileHostsSection = "TileHosts";

// The tile service: hosts from "tilehosts.txt" in the program folder with the
// profile's "TileHosts" values over them, the WMS address, the cache root.
std::unique_ptr<tiles::TileService> makeTileService(const profile::Profile& profile,
                                                    const std::filesystem::path& programFolder,
                                                    const std::string& wmsAddress,
                                                    const std::string& cacheRoot);

// The "Интернет карты" submenu: "Нет карты", Google and Yandex popups, WMS,
// VISICOM, OpenStreetMap, then refresh and the cache folder.
QMenu* internetMapsMenu(QWidget* parent, const std::function<QAction*(int)>& action);

} // namespace pelta::app
