#pragma once
// Regimes of consumers: from the supply temperature and flow that reach a
// heat substation, the return temperature, the heat taken and its parts
// (heating, ventilation, hot water, open draw-off) of a real consumer (one
// building) and of a generalised consumer (load groups of several buildings).
//
// Units: °C, flows in kg/h, Q in kcal/h; the heats by kind in Gcal/h.

#include "engine/calc/thermal/thermalinputs.h"

namespace pelta::engine {

struct RealConsumerRegimeResult {
    double returnTemperature = 0.0;
    double heat = 0.0;                // Q, kcal/h
    double hotWaterTemperature = 0.0; // after the last heater stage
    double indoorTemperature = 0.0;
    double airTemperature = 0.0; // after the air heater
    double heatingHeat = 0.0, ventilationHeat = 0.0, hotWaterHeat = 0.0;
    double supplyDrawOffHeat = 0.0, returnDrawOffHeat = 0.0;
};

// `fixedFlow` takes Q over the substation's own flows instead of G.
RealConsumerRegimeResult realConsumerRegime(ThermalContext& context, const RealConsumerRecord& consumer,
                                            const ConsumerDesignFlows& flows, double flow, double supply,
                                            double outdoor, bool fixedFlow);

struct GeneralConsumerRegimeResult {
    double returnTemperature = 0.0;
    double dependentHeatingHeat = 0.0, independentHeatingHeat = 0.0;
    double ventilationHeat = 0.0, conditioningHeat = 0.0, hotWaterHeat = 0.0;
    double supplyDrawOffHeat = 0.0, returnDrawOffHeat = 0.0;
};

GeneralConsumerRegimeResult generalConsumerRegime(ThermalContext& context,
                                                  const GeneralConsumerRecord& consumer,
                                                  const ConsumerDesignFlows& flows, double flow,
                                                  double supply, double outdoor);
// The thermal regime's call: groups with heating but no hot water get the
// hot-water load 1e-12, so their stages run without taking heat.
GeneralConsumerRegimeResult generalConsumerRegimeEntry(ThermalContext& context,
                                                       const GeneralConsumerRecord& consumer,
                                                       const ConsumerDesignFlows& flows, double flow,
                                                       double supply, double outdoor);

// Groups of a generalised consumer as real-consumer views.
enum GeneralGroup : int {
    kGroupParallel = 0,
    kGroupSequential = 1,
    kGroupMixed = 2,
    kGroupPreHeating = 3,
    kGroupDependentHeating = 6,
    kGroupIndependentHeating = 7,
    kGroupVentilation = 8,
    kGroupConditioning = 9,
};

void virtualConsumerFromGroup(const GeneralConsumerRecord& consumer, const ConsumerDesignFlows& consumerFlows,
                              int group, RealConsumerRecord& view, ConsumerDesignFlows& viewFlows);

// The records of the consumer with a node key (pipe character blank): the real
// consumer, else the generalised one, and its design flows.
struct ConsumerRecords {
    const RealConsumerRecord* real = nullptr;
    const GeneralConsumerRecord* general = nullptr;
    const ConsumerDesignFlows* flows = nullptr;
    bool found() const { return real != nullptr || general != nullptr; }
};
ConsumerRecords findConsumerRecords(const ThermalLookups& lookups, std::string_view key);

// Return temperature of that consumer at flow G (kg/h) and supply temperature
// Tsup; nullopt when there is no consumer.
std::optional<double> consumerReturnTemperature(ThermalContext& context, const ConsumerRecords& consumer,
                                                double flow, double supply, double outdoor);

} // namespace pelta::engine
