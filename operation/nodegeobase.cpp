/*
 * Finds the map object lying at a node's point and wraps that search as the callback the registry
 * writer accepts. When the buildings layer exists the hit is also read for its address; otherwise
 * the number alone comes back.
 */
#include "operation/nodegeobase.h"

#include <algorithm>

#include "gis/map/digitalmap.h"
#include "gis/map/mapclassifier.h"
#include "model/networkgraph.h"
#include "model/networktables.h"

namespace pelta::operation {

namespace {

constexpr std::string_view kBuildings = "Здания";
constexpr double kTolerance = 100.0;

} // namespace

GeobaseObject geobaseObjectOfNode(gismap::CDigitalMap& map, const model::ElementRecord& node, int kind) {
    GeobaseObject object;
    const gismap::CMapClassifier* classifier = map.classifier();
    if (!classifier)
        return object;
    const bool buildings = classifier->FindLayer(kBuildings) != nullptr;
    const std::string_view layer = buildings ? kBuildings : model::geobaseTableForKind(kind);
    if (layer.empty())
        return object;
    object.number =
        map.FindObjectInLayer(node.position.x, node.position.y, 0, kTolerance, gismap::KindArea, layer);
    // Address fields are read from the buildings layer alone; a result of zero or below leaves as
    // 0, the mark for no object.
    if (object.number <= 0 || !buildings) {
        object.number = std::max(object.number, 0);
        return object;
    }
    if (map.OpenLayer(kBuildings) && map.GotoObjectOfRecord(object.number)) {
        object.street = map.currentFieldText("NAME_STREE");
        object.house = map.currentFieldText("NUMBER_1");
        object.organisation = map.currentFieldText("OWNER");
    }
    return object;
}

GeobaseLookup geobaseLookupOn(gismap::CDigitalMap* map) {
    if (!map)
        return {};
    // The lambda keeps the raw pointer, so the map must outlive every copy of the lookup.
    return
        [map](const model::ElementRecord& node, int kind) { return geobaseObjectOfNode(*map, node, kind); };
}

} // namespace pelta::operation
