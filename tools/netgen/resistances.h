#pragma once
// Hydraulic resistances of the elements a generated network holds, by the
// engine's own laws applied to the values the generator writes: the head
// loss of an element is S·G² (m, G in t/h), S in m per (t/h)²; diameters in
// mm. Degenerate inputs (a zero diameter) are a fault of the generator.

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/calc/characteristics/devicecharacteristics.h"
#include "engine/calc/characteristics/pipesectioncharacteristic.h"
#include "engine/calc/sizing/throttlingformulas.h"

namespace pelta::netgen {

namespace resistanceDetail {
inline double required(std::optional<double> value, const char* what) {
    if (!value)
        throw std::logic_error(std::string("no resistance of ") + what);
    return *value;
}
} // namespace resistanceDetail

// Friction resistance of one metre of pipe of inner diameter `inner`, cut
// to whole millimetres as the engine cuts it.
inline double pipeResistancePerMetre(double inner, double roughness) {
    const auto friction = engine::pipeFriction(std::trunc(inner), roughness, engine::FrictionLaw::RoughPipe);
    return resistanceDetail::required(friction ? std::optional(friction->specificResistance) : std::nullopt,
                                      "a pipe");
}

// A single pipe whose local losses are `localShare` of its friction loss.
inline double sectionResistance(double inner, double roughness, double length, double localShare) {
    return pipeResistancePerMetre(inner, roughness) * (1 + localShare) * length;
}

// An open gate valve of nominal diameter `nominal`.
inline double gateValveResistance(double nominal) {
    return resistanceDetail::required(engine::valveResistance(nominal, " ", 100), "a gate valve");
}

// The bore of an orifice that takes `head` at `flow`.
inline double orificeDiameter(double flow, double head) {
    return resistanceDetail::required(engine::orificeDiameter(flow, head), "an orifice");
}

// A regulator of capacity kv (m³/h at 1 bar) fully open; 10 m of water to the bar.
inline double openRegulatorResistance(double kv) {
    return 10 / (kv * kv);
}

} // namespace pelta::netgen
