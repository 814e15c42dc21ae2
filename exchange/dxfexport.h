#pragma once
// The scheme as a DXF drawing in metres: nodes as circles with their names and
// values, links as lines or broken lines with their value labels.

#include <array>
#include <string>

namespace pelta::model {
class CSchemeModel;
}

namespace pelta::exchange {

class DxfOutput;

// The scheme view's label switches (profile section Settings).
struct DxfLabelSwitches {
    bool nodeValues = false;     // IsPeltaInf
    std::array<bool, 20> info{}; // IsInfo0 .. IsInfo19
};

// Writes the shown graph of `model` to `path`. False, with the reason in
// `error`, when the file cannot be created or written.
bool exportSchemeDxf(const model::CSchemeModel& model, const std::string& path,
                     const DxfLabelSwitches& labels, std::string& error);
// The same into `out` (the whole drawing, up to EOF).
void exportSchemeDxf(const model::CSchemeModel& model, DxfOutput& out, const DxfLabelSwitches& labels);

// The size of the drawing's texts and circles: 1 for the whole network drawn
// to scale, 0.05 otherwise.
double dxfSizeFactor(const model::CSchemeModel& model);

} // namespace pelta::exchange
