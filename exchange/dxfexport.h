#pragma once
// The scheme as a DXF drawing in metres: nodes as circles with their names and
// values, links as lines or broken lines with their value labels.

#include <array>
#include <string>
#include <vector>

namespace pelta::model {
class CSchemeModel;
}

namespace pelta::exchange {

class DxfOutput;
struct DxfLayerEntry;

// A map shown under the scheme, written with it: its layers join the
// drawing's one LAYER table, its objects the ENTITIES section.
class DxfMapLayers {
public:
    virtual ~DxfMapLayers() = default;
    // Appends the map's layers.
    virtual void addDxfLayers(std::vector<DxfLayerEntry>& layers) = 0;
    // Writes the map objects that meet the rectangle, given in scheme units
    // (centimetres, y down), into the open ENTITIES section.
    virtual void writeDxfEntities(DxfOutput& out, double minX, double minY, double maxX, double maxY) = 0;
};

// The scheme view's label switches (profile section Settings).
struct DxfLabelSwitches {
    bool nodeValues = false;     // IsPeltaInf
    std::array<bool, 20> info{}; // IsInfo0 .. IsInfo19
};

// Writes the shown graph of `model` to `path`. False, with the reason in
// `error`, when the file cannot be created or written.
// With `map`, its layers and the objects within the scheme's extent go with
// the scheme; a map layer whose name the table already holds (any case) is
// not declared twice.
bool exportSchemeDxf(const model::CSchemeModel& model, const std::string& path,
                     const DxfLabelSwitches& labels, std::string& error, DxfMapLayers* map = nullptr);
// The same into `out` (the whole drawing, up to EOF).
void exportSchemeDxf(const model::CSchemeModel& model, DxfOutput& out, const DxfLabelSwitches& labels,
                     DxfMapLayers* map = nullptr);

// The size of the drawing's texts and circles: 1 for the whole network drawn
// to scale, 0.05 otherwise.
double dxfSizeFactor(const model::CSchemeModel& model);

} // namespace pelta::exchange
