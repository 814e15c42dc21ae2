#pragma once
// What the scheme model asks of the digital map before a whole-database
// operation: the map's layer tables closed, so that no cursor of the map
// holds the scheme file. A stand-in until the map offers it itself.

namespace pelta::model {

class MapLayerTables {
public:
    virtual ~MapLayerTables() = default;
    virtual void CloseLayerTables() = 0;
};

} // namespace pelta::model
