/*
 * Answers a scheme view's questions about map objects and carries out its edits on one of two
 * digital maps. Most calls take the map from sources_ through own(), map() or mapOf(), find the
 * layer with findLayer(), and only then ask the map for the work, so a missing map, an unloaded
 * one and an unknown layer all end in the same empty or failed result. Object searches on the
 * application's map also set currentLayer_, which currentLayer() reads later. Writes leave their
 * outcome in lastError_, except addBuilding(), which reports through its own argument.
 */
#include "app/gui/map/schememapeditor.h"

#include "dbaccess/dbfile.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapdatabase.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::app {

namespace {

// The classifier keeps its switches as numbers, and nonzero means on. hasLabelCode depends only on
// a label field being set, so a layer can have it while its labels are hidden.
MapLayerInfo infoOf(const gismap::CMapLayer& layer) {
    MapLayerInfo info;
    info.name = layer.name;
    info.kind = layer.kind;
    info.labelsShown = layer.labelOn != 0;
    info.hasLabelCode = !layer.labelField.empty();
    info.visible = layer.visible != 0;
    info.fontFace = layer.font.faceName;
    info.fontHeight = layer.font.height;
    return info;
}

// Accepts a null or unloaded map, so callers may pass the result of own() or map() unchecked. The
// result is the map's live layer, not a copy: setLabelsShown() changes it in place and then saves
// the classifier.
gismap::CMapLayer* findLayer(gismap::CDigitalMap* map, const std::string& name) {
    return map && map->loaded() && map->classifier() ? map->classifier()->FindLayer(name) : nullptr;
}

} // namespace

DigitalMapEditor::DigitalMapEditor(Sources sources) : sources_(std::move(sources)) {}

// A map that exists but is not loaded counts as absent, so callers need only one null test.
gismap::CDigitalMap* DigitalMapEditor::own() const {
    gismap::CDigitalMap* map = sources_.own ? sources_.own() : nullptr;
    return map && map->loaded() ? map : nullptr;
}

gismap::CDigitalMap* DigitalMapEditor::map() const {
    gismap::CDigitalMap* map = sources_.map ? sources_.map() : nullptr;
    return map && map->loaded() ? map : nullptr;
}

// Always returns false, so a bool method can record the reason and leave in one statement.
// addObject() ignores the result and returns its own -1.
bool DigitalMapEditor::fail(const std::string& why) {
    lastError_ = why;
    return false;
}

// Shared by the searches in either map; `own` is only copied into the result, where mapOf() later
// uses it to pick the same map again.
std::optional<MapObjectRef> DigitalMapEditor::found(gismap::CDigitalMap* map, double x, double y,
                                                    double tolerance, int kind, bool own) {
    if (!map)
        return std::nullopt;
    std::string name;
    // The map returns the object's id and writes its layer's name into `name`. An id of 0 is a
    // miss, and the layer is then looked up by that name because the result also needs its kind.
    const std::int32_t id = map->FindObjectAt(x, y, 0.0, tolerance, kind, name);
    const gismap::CMapLayer* layer = id != 0 ? findLayer(map, name) : nullptr;
    if (!layer)
        return std::nullopt;
    return MapObjectRef{layer->name, id, layer->kind, own};
}

std::optional<MapObjectRef> DigitalMapEditor::ownObjectAt(double x, double y, double tolerance, int kind) {
    return found(own(), x, y, tolerance, kind, true);
}

std::optional<MapObjectRef> DigitalMapEditor::objectAt(double x, double y, double tolerance, int kind) {
    std::optional<MapObjectRef> object = found(map(), x, y, tolerance, kind, false);
    // A miss clears the remembered layer, so currentLayer() gives nothing after a click on empty
    // ground. ownObjectAt() leaves it alone.
    currentLayer_ = object ? object->layer : std::string();
    return object;
}

std::string DigitalMapEditor::databasePathOf(const MapObjectRef& object) {
    const gismap::CMapLayer* layer = findLayer(mapOf(object.own), object.layer);
    return layer && layer->database ? layer->database->path : std::string();
}

std::optional<MapObjectRef> DigitalMapEditor::areaOrLineAt(double x, double y, double tolerance) {
    gismap::CDigitalMap* map = this->map();
    if (!map)
        return std::nullopt;
    std::string name;
    const std::int32_t id = map->FindAreaOrLineAt({x, y, 0.0}, tolerance, name);
    const gismap::CMapLayer* layer = id != 0 ? findLayer(map, name) : nullptr;
    if (!layer)
        return std::nullopt;
    // Reached only on a hit: unlike objectAt(), a miss here keeps the layer remembered before.
    currentLayer_ = layer->name;
    return MapObjectRef{layer->name, id, layer->kind, false};
}

std::int32_t DigitalMapEditor::addBuilding(const std::string& layer, const dbaccess::MapShape& outline,
                                           std::string& why) {
    gismap::CDigitalMap* map = own();
    // Looking up the layer before testing the map is harmless, since findLayer() gives null for a
    // null map. The two tests stay separate so that each case gets its own message.
    gismap::CMapLayer* target = findLayer(map, layer);
    if (!map) {
        why = "геобаза схемы не загружена";
        return -1;
    }
    if (!target) {
        why = "в геобазе схемы нет слоя \"" + layer + "\"";
        return -1;
    }
    const int n = map->AddBuilding(layer, outline, "", "", 0, "");
    if (n <= 0) {
        why = map->lastError();
        return -1;
    }
    why.clear();
    // AddBuilding() returns the new object's place in the layer counted from 1, while callers want
    // its id: a return of 5 reads objects[4]. Values of 0 or less were turned away above, so the
    // subtraction cannot wrap.
    return target->objects[static_cast<std::size_t>(n - 1)].objectId;
}

std::optional<MapLayerInfo> DigitalMapEditor::layer(const std::string& name) {
    if (const gismap::CMapLayer* found = findLayer(map(), name))
        return infoOf(*found);
    return std::nullopt;
}

std::optional<MapLayerInfo> DigitalMapEditor::currentLayer() {
    if (currentLayer_.empty())
        return std::nullopt;
    // Looks the layer up again by name instead of keeping a pointer, so a map reloaded or closed
    // since the search gives current data or nothing.
    return layer(currentLayer_);
}

std::optional<dbaccess::MapShape> DigitalMapEditor::readShape(const MapObjectRef& object) {
    gismap::CDigitalMap* map = mapOf(object.own);
    // SelectLayer() must succeed first, because currentLayer() and GetObjectShape() below work on
    // the selected layer. The selection stays changed after the call.
    if (!map || object.id < 0 || !findLayer(map, object.layer) || !map->SelectLayer(object.layer))
        return std::nullopt;
    const int n = map->currentLayer()->IndexOfObject(object.id);
    dbaccess::MapShape shape;
    // IndexOfObject() gives 0 when the layer has no object with this id; other values are passed
    // on as the object's number.
    if (n == 0 || !map->GetObjectShape(n, shape))
        return std::nullopt;
    return shape;
}

bool DigitalMapEditor::writeShapes(const std::string& layer, bool own,
                                   const std::vector<std::pair<std::int32_t, dbaccess::MapShape>>& shapes) {
    gismap::CDigitalMap* map = mapOf(own);
    if (!map || !findLayer(map, layer))
        return fail("Нет слоя " + layer);
    // The whole list goes to the map in one call, and a refusal is reported once for all the
    // shapes.
    if (!map->UpdateObjectGeometries(layer, shapes))
        return fail(map->lastError());
    lastError_.clear();
    return true;
}

bool DigitalMapEditor::deleteObject(const MapObjectRef& object) {
    gismap::CDigitalMap* map = mapOf(object.own);
    // DeleteObject() takes only an id, so the layer has to be selected before it.
    if (!map || !findLayer(map, object.layer) || !map->SelectLayer(object.layer))
        return fail("Нет слоя " + object.layer);
    if (!map->DeleteObject(object.id))
        return fail(map->lastError());
    lastError_.clear();
    return true;
}

std::int32_t DigitalMapEditor::addObject(const std::string& layer, const dbaccess::MapShape& shape) {
    gismap::CDigitalMap* map = this->map();
    gismap::CMapLayer* target = findLayer(map, layer);
    if (!target) {
        fail("Нет слоя " + layer);
        return -1;
    }
    const int n = map->AddObject(layer, shape);
    if (n <= 0) {
        fail(map->lastError());
        return -1;
    }
    lastError_.clear();
    // As in addBuilding(), the returned number counts from 1 and is exchanged for the object's id.
    return target->objects[static_cast<std::size_t>(n - 1)].objectId;
}

bool DigitalMapEditor::copyRecord(const std::string& layer, std::int32_t source, std::int32_t target) {
    gismap::CDigitalMap* map = this->map();
    const gismap::CMapLayer* found = findLayer(map, layer);
    dao::Database* db = found && found->database ? found->database->database : nullptr;
    // The target's shape is read before the copy, since CopyRecord() may overwrite it. A missing
    // target therefore stops the method before anything is written.
    const std::optional<dbaccess::MapShape> place =
        db ? readShape({layer, target, found->kind, false}) : std::nullopt;
    if (!db || !place)
        return fail("Слой " + layer + " без базы данных или без объекта");
    try {
        // A geometry kept as text is a field like the others: the target keeps its own place.
        dbaccess::CDbFile cursor(*db);
        // The record copy and the restored geometry belong to one transaction. Leaving by the
        // failed update or by an exception skips commit(), so the copy is not committed without
        // the target's own place.
        dao::DatabaseTransaction transaction(*db);
        cursor.CopyRecord(found->name, source, target);
        if (!map->UpdateObjectGeometries(layer, {{target, *place}}))
            return fail(map->lastError());
        transaction.commit();
    } catch (const dao::DaoException& e) {
        return fail("Слой " + layer + ": " + e.description());
    }
    lastError_.clear();
    return true;
}

bool DigitalMapEditor::setLabelsShown(const std::string& layer, bool on) {
    gismap::CDigitalMap* map = this->map();
    gismap::CMapLayer* found = findLayer(map, layer);
    if (!found)
        return fail("Нет слоя " + layer);
    // Kept so that a failed save can put the flag back; otherwise the layer in memory would differ
    // from the saved classifier.
    const std::uint8_t before = found->labelOn;
    found->labelOn = on ? 1 : 0;
    if (!map->SaveClassifier()) {
        found->labelOn = before;
        return fail(map->lastError());
    }
    lastError_.clear();
    return true;
}

// A missing map or layer gives an empty list, the same as a layer without objects.
std::vector<std::int32_t> DigitalMapEditor::objectIds(const std::string& layer) {
    std::vector<std::int32_t> ids;
    if (const gismap::CMapLayer* found = findLayer(map(), layer))
        for (const gismap::MapObject& object : found->objects)
            ids.push_back(object.objectId);
    return ids;
}

std::optional<dbaccess::MapPoint> DigitalMapEditor::pointOnObjectAt(double x, double y, double) {
    gismap::CDigitalMap* map = this->map();
    if (!map)
        return std::nullopt;
    const dbaccess::MapPoint point = map->PointOnObjectAt(x, y, 0.0);
    // A point with all three coordinates zero is the map's answer for nothing found, so a real hit
    // at exactly (0, 0, 0) also counts as none.
    if (point.x == 0 && point.y == 0 && point.z == 0)
        return std::nullopt;
    return point;
}

std::optional<MapObjectLabel> DigitalMapEditor::objectLabel(const MapObjectRef& object) {
    gismap::CDigitalMap* map = mapOf(object.own);
    // The order matters: opening the layer and moving to the object's record set the position from
    // which GetObjectLabel() reads, as that call is given no id.
    if (!map || !findLayer(map, object.layer) || !map->OpenLayer(object.layer) ||
        !map->GotoObjectOfRecord(object.id))
        return std::nullopt;
    gismap::MapLabel label;
    if (!map->GetObjectLabel(label))
        return std::nullopt;
    return MapObjectLabel{label.text, label.x, label.y, label.angle, label.scale};
}

bool DigitalMapEditor::setObjectLabel(const MapObjectRef& object, const MapObjectLabel& label) {
    gismap::CDigitalMap* map = mapOf(object.own);
    if (!map || !findLayer(map, object.layer))
        return fail("Нет слоя " + object.layer);
    // Only the position, angle and scale are filled in. The label's text is not passed on, so a
    // changed text in `label` has no effect here.
    gismap::MapLabel placement;
    placement.x = label.dx;
    placement.y = label.dy;
    placement.angle = label.angle;
    placement.scale = label.size;
    if (!map->SetLabelPlacement(object.layer, object.id, placement))
        return fail(map->lastError());
    lastError_.clear();
    return true;
}

std::vector<dbaccess::MapPoint> DigitalMapEditor::routeAlongMap(const dbaccess::MapPoint& from,
                                                                const dbaccess::MapPoint& to,
                                                                const dbaccess::MapShape& near) {
    std::vector<dbaccess::MapPoint> path;
    // Without a loaded map the path stays empty, so callers must be ready for a route with no
    // points.
    if (gismap::CDigitalMap* map = this->map())
        map->RouteAlongMapLines(from, to, near, path);
    return path;
}

} // namespace pelta::app
