#pragma once
// The digital maps of pelta's windows and the explorer's view of their
// layers: the application's map of geobase files, loaded by the command
// "Файлы геобазы...", and the geobase of each scheme window, loaded from its
// scheme database when the window opens and owned by the window.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/frame/explorerpages.h"
#include "gis/map/digitalmap.h"

namespace pelta::app {

class GeobaseLayersPage;

// The classifier of a digital map as the explorer's pages and the layer
// dialogs ask it.
class MapLayers : public LayerClassifier {
public:
    explicit MapLayers(gismap::CDigitalMap& map) : map_(map) {}
    // Takes the map's layers again (after a load).
    void refresh();
    std::vector<MapLayerEntry*> layers() override;
    MapLayerEntry* findLayer(const std::string& name) override;
    // Writes the visible flags into the classifier file.
    void save() override;
    dao::Database* layerDatabase(MapLayerEntry& layer) override;
    gismap::CDigitalMap& map() const { return map_; }
    // The entry of a layer of the map; null when none.
    MapLayerEntry* entryOf(const gismap::CMapLayer* layer) const;

private:
    gismap::CMapLayer* source(const MapLayerEntry& entry) const;

    gismap::CDigitalMap& map_;
    std::vector<std::unique_ptr<MapLayerEntry>> entries_;
    std::vector<gismap::CMapLayer*> sources_;
};

// "слоёв: <n>, объектов: <m>": what a loaded map holds.
QString mapSummary(const gismap::CDigitalMap& map);

// Loads each file into `map`; a file that does not load gives
// "Не могу открыть файл <path> !" and the reason in `failures`.
int loadMapFiles(gismap::CDigitalMap& map, const QStringList& files, QStringList& failures);

// Fills the explorer's layer page with the layer tree of `layers` (null:
// empties it): a root per map file title or shapefile folder, the groups of
// the map's ".lst" file, the layers with their visibility checks.
void showMapLayers(GeobaseLayersPage& page, MapLayers* layers);

// The scheme window's questions to its geobase: the layer of the visible
// object of `kind` under a point (its extent first, then its shape)...
std::optional<std::string> layerAt(gismap::CDigitalMap& map, double x, double y, double tolerance, int kind);
// ...and the building layer: "Здания" when the geobase has that layer.
std::string buildingLayer(const gismap::CDigitalMap& map);

// The geobase of one scheme window, owned by the window as its child.
class SchemeGeobase : public QObject {
    Q_OBJECT
public:
    SchemeGeobase(gismap::CDigitalMap::Folders folders, QObject* window);
    // The window's geobase, null when it has none.
    static SchemeGeobase* of(QObject* window);
    gismap::CDigitalMap map;
    MapLayers layers{map};
};

} // namespace pelta::app
