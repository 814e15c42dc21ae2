/*
 * Mirrors the layers of a digital map as entries for the explorer and the layer dialogs, loads map
 * files, and tells which layer lies under a point. MapLayers keeps two parallel lists, so index i
 * of the entries and of the source layers means the same layer, and the lookups between the two
 * sides go through that index. The entries hold copies: a changed visible flag reaches the map
 * only through save(), and a load or edit of the map shows in them only after the next refresh().
 */
#include "app/gui/map/geobasemap.h"

#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <functional>

#include "gis/map/mapdatabase.h"
#include "gis/map/maplayertree.h"

namespace pelta::app {

// Destroys the old entries, so a pointer to one from before the call is no longer valid. The flags
// are read from the map's layers, which drops a visible flag that was changed in an entry but not
// saved. With no classifier both lists stay empty.
void MapLayers::refresh() {
    entries_.clear();
    sources_.clear();
    if (!map_.classifier())
        return;
    for (const auto& layer : map_.classifier()->layers()) {
        auto entry = std::make_unique<MapLayerEntry>();
        entry->name = layer->name;
        entry->alias = layer->alias;
        // The name of a shapefile layer is taken as a path, so without an alias the file name
        // stands in: "maps/roads.shp" becomes "roads.shp".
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

// The map resolves the name and the index then gives the entry. An unknown name gives a null
// layer, which equals no source, so the result is null; a layer added since the last refresh()
// gives null too.
MapLayerEntry* MapLayers::findLayer(const std::string& name) {
    const gismap::CMapLayer* layer = map_.classifier() ? map_.classifier()->FindLayer(name) : nullptr;
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i] == layer)
            return entries_[i].get();
    return nullptr;
}

MapLayerEntry* MapLayers::entryOf(const gismap::CMapLayer* layer) const {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i] == layer)
            return entries_[i].get();
    return nullptr;
}

gismap::CMapLayer* MapLayers::source(const MapLayerEntry& entry) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].get() == &entry)
            return sources_[i];
    return nullptr;
}

// Only the visible flags go back; other changes to an entry stay in the entry. They must be in the
// layers before SaveClassifier() runs, since the map writes its own layers, not these entries.
void MapLayers::save() {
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

// Returns the number of files loaded. Warnings of a file that did load also go into `failures`, so
// the list can have lines even when every file was loaded.
int loadMapFiles(gismap::CDigitalMap& map, const QStringList& files, QStringList& failures) {
    int loaded = 0;
    for (const QString& file : files) {
        if (map.LoadMap(file.toStdString())) {
            ++loaded;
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
    // The old items go first, before refresh() destroys the entries they were made for.
    page.tree()->clear();
    page.SetClassifier(layers);
    if (!layers)
        return;
    layers->refresh();
    if (!layers->map().classifier())
        return;
    // A std::function rather than `auto`, because the lambda calls itself by name for the children
    // of a node.
    const std::function<void(QTreeWidgetItem*, const gismap::MapTreeItem&)> add =
        [&](QTreeWidgetItem* parent, const gismap::MapTreeItem& node) {
            QTreeWidgetItem* item = nullptr;
            // A node without a layer, or whose layer has no entry, becomes a plain item with a
            // check of its own.
            if (MapLayerEntry* entry = node.layer ? layers->entryOf(node.layer) : nullptr) {
                item = page.addLayerItem(parent, *entry);
                if (node.layer->isShapefile)
                    item->setText(0, QString::fromStdString(node.text));
            } else {
                item = new QTreeWidgetItem(QStringList{QString::fromStdString(node.text)});
                (parent ? parent : page.tree()->invisibleRootItem())->addChild(item);
                setTreeItemCheck(item, node.on);
            }
            for (const gismap::MapTreeItem& child : node.children)
                add(item, child);
            // QTreeWidgetItem ignores setExpanded() until it belongs to a tree, so this comes
            // after the adding.
            item->setExpanded(true);
        };
    for (const gismap::MapTreeItem& root : gismap::buildLayerTree(*layers->map().classifier()))
        add(nullptr, root);
}

// Layers are tried in classifier order and the first hit wins. The extent test spares reading most
// shapes that are far away: with an extent from 100 to 200 and a tolerance of 5, x = 96 goes on to
// the shape and x = 94 does not. `top` is the smaller y here.
std::optional<std::string> layerAt(gismap::CDigitalMap& map, double x, double y, double tolerance, int kind) {
    if (!map.loaded() || !map.classifier())
        return std::nullopt;
    for (const auto& layer : map.classifier()->layers()) {
        if (!layer->visible || layer->kind != kind)
            continue;
        for (std::size_t i = 0; i < layer->objects.size(); ++i) {
            const dbaccess::MapBounds& e = layer->objects[i].extent;
            if (x < e.left - tolerance || x > e.right + tolerance || y < e.top - tolerance ||
                y > e.bottom + tolerance)
                continue;
            dbaccess::MapShape shape;
            // Selection goes by name, so the current layer is compared with the one being walked
            // in case the name led to another. Objects are numbered from 1: index 0 is asked for
            // as 1.
            if (!map.SelectLayer(layer->name) || (map.currentLayer() != layer.get()) ||
                !map.GetObjectShape(static_cast<int>(i + 1), shape))
                continue;
            // An area is hit inside as well as near its outline. A single point is hit only at a
            // distance strictly below the tolerance, so a tolerance of 0 never hits one.
            const bool hit = kind == gismap::KindArea
                                 ? shape.Contains(x, y) || shape.IsNear(x, y, tolerance, kind)
                             : shape.GetPointCount() == 1
                                 ? std::hypot(shape.points[0].x - x, shape.points[0].y - y) < tolerance
                                 : shape.IsNear(x, y, tolerance, kind);
            if (hit)
                return layer->alias.empty() ? layer->name : layer->GetDisplayName();
        }
    }
    return std::nullopt;
}

std::string buildingLayer(const gismap::CDigitalMap& map) {
    const gismap::CMapLayer* layer = map.classifier() ? map.classifier()->FindLayer("Здания") : nullptr;
    return layer ? layer->name : std::string();
}

// `layers` keeps a reference to `map`, so `map` must stay declared before it, to be built first
// and destroyed last. The object name set here is what of() searches by.
SchemeGeobase::SchemeGeobase(gismap::CDigitalMap::Folders folders, QObject* window)
    : QObject(window), map(std::move(folders)) {
    setObjectName(QStringLiteral("SchemeGeobase"));
}

// Looks at direct children only, so a geobase owned by a window nested inside `window` is not
// taken for its own.
SchemeGeobase* SchemeGeobase::of(QObject* window) {
    return window ? window->findChild<SchemeGeobase*>(QStringLiteral("SchemeGeobase"),
                                                      Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace pelta::app
