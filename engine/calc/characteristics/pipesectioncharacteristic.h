#pragma once
// Characteristic of a pipe section (branch kind 38): hydraulic resistance
// from length, diameter, roughness and local losses, the data the thermal
// calculation reads, the specific heat losses at three outdoor temperatures,
// and the pipes of a consumer's scheme that stand for its open hot water.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/calc/characteristics/elementrecords.h"
#include "engine/calc/characteristics/pipeheatloss.h"

#include <optional>

namespace pelta::engine {

// Friction law of the quadratic (fully rough) zone.
enum class FrictionLaw {
    Shifrinson, // λ = 0.11·(k/d)^0.25 (method "Ш")
    RoughPipe,  // λ = 0.25 / lg²(3.715·d/k)
};

struct PipeFriction {
    double specificResistance = 0.0; // per metre and (t/h)²
    double lambda = 0.0;             // Darcy friction factor
};

// Friction of a pipe of diameter d and roughness k (mm; k 0 counts as 0.5).
// Nullopt where the law has no value (d not above 0, lg(3.715·d/k) 0 or undefined).
std::optional<PipeFriction> pipeFriction(double d, double k, FrictionLaw law);

// Resistance S of one pipe ("П" supply, other the return pipe); nullopt
// when the friction has no value.
std::optional<double> pipeSectionResistance(const CharacteristicLookups& lookups,
                                            const PipeSectionRecord& record, char32_t pipe);

// Why a specific heat loss could not be formed.
enum class HeatLossFault {
    None,
    MissingGraph,     // computed method: no calculation scheme or graph temperatures
    UndefinedFormula, // computed method: the construction gives a zero divisor or logarithm
};

struct PipeHeatLossValue {
    double value = 0.0;
    HeatLossFault fault = HeatLossFault::None;
};

// Specific heat loss of the branch's pipe at outdoor temperature t; `link`
// is the branch's first end (linkEndOf) when the loss is the norm's.
PipeHeatLossValue pipeHeatLossAt(const CharacteristicContext& context, const PipeSectionRecord& record,
                                 double t, const NetBranch& branch, const LinkEnd& link);

// Fills the branch; 1 when it keeps a resistance, 0 when the link drops it.
int pipeSectionCharacteristic(CharacteristicContext& context, NetBranch& branch,
                              const PipeSectionRecord& record, double tOut);

} // namespace pelta::engine
