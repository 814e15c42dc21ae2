#pragma once
// "Свойства объекта..." of the main window: the user picks a layer of the
// application map and an object number; a shapefile layer's object opens the
// shapefile record card, a database layer's object the object card of its
// record (OK writes the changed fields in one transaction).

#include <cstdint>
#include <string>

class QWidget;

namespace pelta::gismap {
class CDigitalMap;
}
namespace pelta::results {
struct ObjectCardServices;
}

namespace pelta::app {

void showMapObjectCard(QWidget* parent, gismap::CDigitalMap& map,
                       const results::ObjectCardServices& services);
// The card of the object `id` of `layer`: a shapefile layer's record card, or
// the record card of a database layer, read-only unless `editable`.
void showMapObjectRecord(QWidget* parent, gismap::CDigitalMap& map, const std::string& layer, std::int32_t id,
                         bool editable, const results::ObjectCardServices& services);

} // namespace pelta::app
