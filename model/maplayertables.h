#pragma once
// What the scheme model asks of the digital map before a whole-database
// operation: the map's layer tables closed, so that no cursor of the map
// holds the scheme file. The digital map implements it.

namespace pelta::model {

class MapLayerTables {
public:
    virtual ~MapLayerTables() = default;
    virtual void CloseLayerTables() = 0;
};

} // namespace pelta::model
