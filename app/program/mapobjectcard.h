#pragma once
// "Свойства объекта..." of the main window: the user picks a layer of the
// application map and an object number; a shapefile layer's object opens the
// shapefile record card, a database layer's object a card whose record-entry
// form edits the row (OK writes the changed fields in one transaction). It
// stands for the map's own object card until picking objects on the map is
// built.

class QWidget;

namespace pelta::gismap {
class CDigitalMap;
}

namespace pelta::app {

void showMapObjectCard(QWidget* parent, gismap::CDigitalMap& map);

} // namespace pelta::app
