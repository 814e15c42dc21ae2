#pragma once
// The digital map in the scheme's DXF export: its layers and objects through
// the export's map interface.

#include <string_view>
#include <vector>

#include "exchange/dxfexport.h"
#include "exchange/dxfwriter.h"
#include "gis/map/digitalmap.h"

namespace pelta::gismap {

// The polylines of one shape under layer `name`: a break marker ends one
// POLYLINE and starts the next; each point is written as x / divisor,
// −y / divisor. A part without points is left out.
void writeShapePolylines(exchange::DxfOutput& out, std::string_view name, const dbaccess::MapShape& shape,
                         double divisor);

class MapDxfLayers : public exchange::DxfMapLayers {
public:
    explicit MapDxfLayers(CDigitalMap& map) : map_(map) {}
    void addDxfLayers(std::vector<exchange::DxfLayerEntry>& layers) override { map_.WriteDxfLayers(layers); }
    void writeDxfEntities(exchange::DxfOutput& out, double minX, double minY, double maxX,
                          double maxY) override {
        map_.WriteDxfEntities(out, {minX, minY, maxX, maxY});
    }

private:
    CDigitalMap& map_;
};

} // namespace pelta::gismap
