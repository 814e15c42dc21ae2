#pragma once
// Design flows of automated heat substations: the controllers hold the
// indoor air, the supply air and the hot water at their design values, so
// each system's flow is the one at which the consumer's regime reaches its
// design temperature. Each search bisects [0, 2000] t/h down to 0.001 t/h
// (21 trials).

#include "engine/calc/thermal/thermalinputs.h"

#include <functional>

namespace pelta::engine {

// Interval and width of every search (t/h).
inline constexpr double kAutomatedFlowLimit = 2000.0;
inline constexpr double kAutomatedFlowTolerance = 0.001;

// Bisection on *field: a trial whose temperature is at most `target` (and
// that `tooHigh` does not reject) raises the lower end. Returns the last trial,
// which stays in *field; `trials` counts them.
double bisectFlow(double* field, double target, const std::function<double()>& evaluate,
                  const std::function<bool()>& tooHigh, int* trials = nullptr);

double searchHeatingFlow(ThermalContext& context, const RealConsumerRecord& record,
                         ConsumerDesignFlows& flows, double outdoor, double supply);
double searchVentilationFlow(ThermalContext& context, const RealConsumerRecord& record,
                             ConsumerDesignFlows& flows, double outdoor, double supply);
double searchHotWaterFlow(ThermalContext& context, const RealConsumerRecord& record,
                          ConsumerDesignFlows& flows, double outdoor, double supply);

// Fills `flows` (cleared first) for the automated consumer `record` at the
// run's outdoor temperature and the source's supply temperature.
void computeAutomatedSubstationFlows(ThermalContext& context, const RealConsumerRecord& record,
                                     ConsumerDesignFlows& flows, double outdoor, double supply);

} // namespace pelta::engine
