/*
 * Puts the layers of a digital map before the user and takes their visibility back into the map.
 * MapLayers copies each layer of the classifier into an entry and keeps the layer's pointer at the
 * same index of a second list, which is how an entry finds its layer again. Refresh must run
 * before the entries are used, and again when the layers of the map change. The rest loads map
 * files, sums up the map and finds the geobase object attached to a window.
 */
#include "app/gui/geobasemap.h"

#include <QTreeWidget>

#include <filesystem>

#include "gis/map/mapdatabase.h"

namespace pelta::app {

// Destroys the entries handed out before, so pointers from layers() or findLayer() must not be
// kept across it. A map without a classifier leaves both lists empty.
void MapLayers::refresh() {
    entries_.clear();
    sources_.clear();
    if (!map_.classifier())
        return;
    for (const auto& layer : map_.classifier()->layers()) {
        auto entry = std::make_unique<MapLayerEntry>();
        entry->name = layer->name;
        entry->alias = layer->alias;
        // The name of a shapefile layer is handled as a path: "/maps/roads.shp" without an alias
        // is shown as "roads.shp".
        if (layer->isShapefile && entry->alias.empty())
            entry->alias = std::filesystem::path(layer->name).filename().string();
        entry->visible = layer->visible != 0;
        entry->kind = layer->kind;
        entry->databasePath = layer->database ? layer->database->path : std::string();
        entry->table = layer->isShapefile ? std::string() : layer->name;
        entries_.push_back(std::move(entry));
        sources_.push_back(layer.get());
    }
}

std::vector<MapLayerEntry*> MapLayers::layers() {
    std::vector<MapLayerEntry*> all;
    for (const auto& entry : entries_)
        all.push_back(entry.get());
    return all;
}

MapLayerEntry* MapLayers::findLayer(const std::string& name) {
    // An unknown name gives a null layer, which matches nothing below, since `sources_` holds
    // pointers of existing layers.
    const gismap::CMapLayer* layer = map_.classifier() ? map_.classifier()->FindLayer(name) : nullptr;
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i] == layer)
            return entries_[i].get();
    return nullptr;
}

gismap::CMapLayer* MapLayers::source(const MapLayerEntry& entry) const {
    // Entries are compared by address, so a copy of an entry has no source.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].get() == &entry)
            return sources_[i];
    return nullptr;
}

void MapLayers::save() {
    // Visibility is the one field written back; a changed name or alias in an entry does not reach
    // the map.
    for (const auto& entry : entries_)
        if (gismap::CMapLayer* layer = source(*entry))
            layer->visible = entry->visible ? 1 : 0;
    map_.SaveClassifier();
}

dao::Database* MapLayers::layerDatabase(MapLayerEntry& entry) {
    const gismap::CMapLayer* layer = source(entry);
    return layer && layer->database ? layer->database->database : nullptr;
}

QString mapSummary(const gismap::CDigitalMap& map) {
    std::size_t layers = 0, objects = 0;
    if (map.classifier())
        for (const auto& layer : map.classifier()->layers()) {
            ++layers;
            objects += layer->objects.size();
        }
    return QStringLiteral("слоёв: %1, объектов: %2").arg(layers).arg(objects);
}

int loadMapFiles(gismap::CDigitalMap& map, const QStringList& files, QStringList& failures) {
    int loaded = 0;
    for (const QString& file : files) {
        if (map.LoadMap(file.toStdString())) {
            ++loaded;
            // Warnings of a file that did load join the same list. With one file loaded with three
            // warnings and one refused, the result is 1 and `failures` grows by four texts.
            for (const std::string& warning : map.warnings())
                failures << QString::fromStdString(warning);
        } else {
            failures << QStringLiteral("Не могу открыть файл %1 !\n%2")
                            .arg(file, QString::fromStdString(map.lastError()));
        }
    }
    return loaded;
}

void showMapLayers(GeobaseLayersPage& page, MapLayers* layers) {
    // The old items go first, because refresh() destroys the entries they were made from.
    page.tree()->clear();
    page.SetClassifier(layers);
    if (!layers)
        return;
    layers->refresh();
    for (MapLayerEntry* entry : layers->layers())
        page.addLayerItem(nullptr, *entry);
}

SchemeGeobase::SchemeGeobase(gismap::CDigitalMap::Folders folders, QObject* window)
    : QObject(window), map(std::move(folders)) {
    // The window owns this object as its child, and this name is the key by which of() finds it.
    setObjectName(QStringLiteral("SchemeGeobase"));
}

SchemeGeobase* SchemeGeobase::of(QObject* window) {
    // Just direct children count, so the geobase of a window nested deeper is not taken for this
    // one's.
    return window ? window->findChild<SchemeGeobase*>(QStringLiteral("SchemeGeobase"),
                                                      Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace pelta::app
