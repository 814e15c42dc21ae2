#pragma once
// Hydraulic resistances of the elements a generated network holds, by the
// laws the engine applies to the values the generator writes: the head loss
// of an element is S·G² (m, G in t/h), S in m per (t/h)²; diameters in mm.

#include <cmath>

namespace pelta::netgen {

// Friction resistance of one metre of pipe of inner diameter `inner` and
// roughness `roughness`: λ·6949880 / d⁵ with the rough-pipe friction
// λ = 0.25 / lg²(3.715·d / k), d cut to whole millimetres.
inline double pipeResistancePerMetre(double inner, double roughness) {
    const double d = std::floor(inner);
    const double lambda = 0.25 / std::pow(std::log10(3.715 * d / roughness), 2);
    return lambda * 6949880.0 / std::pow(d, 5);
}

// A section whose local losses are `localShare` of its friction loss.
inline double sectionResistance(double inner, double roughness, double length, double localShare) {
    return pipeResistancePerMetre(inner, roughness) * (1 + localShare) * length;
}

// An open gate valve of nominal diameter `nominal`.
inline double gateValveResistance(double nominal) {
    const double area = nominal * nominal * 0.01 * 0.7461282552275759;
    const double kv = area * 5.04 / std::sqrt(0.35);
    return 10 / kv / kv;
}

// A throttling orifice, and the diameter that takes `head` at `flow`.
inline double orificeResistance(double diameter) {
    return 10000 / std::pow(diameter, 4);
}
inline double orificeDiameter(double flow, double head) {
    return 10 * std::pow(flow * flow / head, 0.25);
}

// An elevator nozzle, and the diameter that takes `head` at `flow`.
inline double nozzleResistance(double diameter) {
    return std::pow(9.6 / diameter, 4);
}
inline double nozzleDiameter(double flow, double head) {
    return 9.6 * std::pow(flow * flow / head, 0.25);
}

// A regulator of capacity kv (m³/h at 1 bar) fully open; 10 m of water to the bar.
inline double openRegulatorResistance(double kv) {
    return 10 / (kv * kv);
}

} // namespace pelta::netgen
