#pragma once
// The geobase object of a registry node on the digital map: the object of
// layer "Здания" at the node's point (within 100 units) when the map has that
// layer, else the object of the layer of the node's kind, with the street,
// house number and organisation of the building.

#include "operation/noderegistry.h"

namespace pelta::gismap {
class CDigitalMap;
}

namespace pelta::operation {

GeobaseObject geobaseObjectOfNode(gismap::CDigitalMap& map, const model::ElementRecord& node, int kind);

// The lookup over `map`; an empty lookup when there is no map.
GeobaseLookup geobaseLookupOn(gismap::CDigitalMap* map);

} // namespace pelta::operation
