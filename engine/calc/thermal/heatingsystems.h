#pragma once
// Space-heating systems of a consumer: radiators fed directly, radiators
// behind a mixing device (elevator) and an independent circuit behind a
// counter-flow exchanger. Each gives the return water temperature, the heat
// delivered and the indoor temperature it sustains at a supply temperature,
// a flow and an outdoor temperature.
//
// Units: °C, water flows in kg/h, heat in kcal/h (1 kcal/(kg·K)).

#include "engine/calc/thermal/thermalinputs.h"

namespace pelta::engine {

// (a − b)/ln(a/b); a when a equals b; 0 when a and b differ in sign or one
// is 0 (no mean exists there; callers apply their zero fallbacks).
double logMeanTemperatureDifference(double a, double b);

// Design values of a dependent heating system.
struct HeatingDesign {
    double supplyDesign = 0.0;  // τ1d
    double returnDesign = 0.0;  // τ2d
    double mixedDesign = 0.0;   // τ3d
    double indoorDesign = 0.0;  // tin
    double outdoorDesign = 0.0; // tor
    double meanDifference() const { return (supplyDesign + returnDesign) / 2.0 - indoorDesign; }
};

HeatingDesign heatingDesignFromReal(const RealConsumerRecord& consumer, const DesignTempsRecord& design,
                                    double outdoorDesign);
HeatingDesign heatingDesignFromGeneral(const GeneralConsumerRecord& consumer, const DesignTempsRecord& design,
                                       double outdoorDesign);

struct HeatingResult {
    double returnTemperature = 0.0; // τ2
    double indoorTemperature = 0.0;
    double mixedTemperature = 0.0; // τ3: the water entering the devices
    double heat = 0.0;             // kcal/h
};

// Radiators fed directly with flow G (> 0) and design load Qd.
HeatingResult directHeatingRegime(const HeatingDesign& design, double supply, double outdoor, double flow,
                                  double designLoad);
// Radiators behind a mixing device with mixing coefficient u.
HeatingResult mixedHeatingRegime(const HeatingDesign& design, double supply, double outdoor, double flow,
                                 double designLoad, double mixingCoefficient);

struct IndependentHeatingResult {
    double returnTemperature = 0.0; // network return τ2
    double indoorTemperature = 0.0;
    double secondarySupply = 0.0; // τ1m
    double secondaryReturn = 0.0; // τ2m
    double secondaryMixed = 0.0;  // τ3m
};

// The independent circuit of `consumer` at network flow G and design load Qd.
// `exchangerOrientation` is pr1_ of its tubular exchanger, nullopt without one.
// Nullopt (with a protocol line) when the heat-supply system or the design
// data leave the circuit undefined.
std::optional<IndependentHeatingResult>
independentHeatingRegime(ThermalContext& context, std::optional<char32_t> exchangerOrientation,
                         const RealConsumerRecord& consumer, const DesignTempsRecord& design, double flow,
                         double designLoad, double supply, double outdoor);

struct HeatingRegimeResult {
    double returnTemperature = 0.0;
    double indoorTemperature = 18.0;
    double heat = 0.0; // Gcal/h
};

// The heating part of a real consumer at flow G: the model by its loads.
HeatingRegimeResult heatingRegime(ThermalContext& context, const RealConsumerRecord& consumer,
                                  const DesignTempsRecord& design, double flow, double outdoor, double supply,
                                  bool skip);

} // namespace pelta::engine
