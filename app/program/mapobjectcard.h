#pragma once
// "Свойства объекта..." of the main window: the user picks a layer of the
// application map and an object number; a shapefile layer's object opens the
// shapefile record card, a database layer's object the object card of its
// record (OK writes the changed fields in one transaction).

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

} // namespace pelta::app
