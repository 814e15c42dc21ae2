#pragma once
// The thermal pass of one fragment as the stage driver runs it after the
// hydraulic solve: the input check, then the thermal regime. A refused check
// sets the run's thermal-skip flag (exit-code part 2) and leaves the fragment
// to its hydraulic results. Callers that treat a refusal as fatal call
// checkThermalInputs themselves.

#include "engine/calc/thermal/thermalregime.h"

#include <vector>

namespace pelta::engine {

enum class FragmentThermalOutcome {
    Computed,      // temperatures and heat losses are valid
    NotComputed,   // the regime ran but its results are not to be used
    InputsRefused, // the thermal inputs are incomplete; the regime did not run
};

// What a thermal pass leaves for the writers and the balance report. The
// temperatures are kept between passes as the next pass's start values.
struct FragmentThermal {
    std::vector<double> temperatures; // by headIndex − state.offset
    std::vector<double> heatLoss;     // Gcal/h by flowIndex
    ThermalRegimeState state;

    FragmentField field(const double* flows) const { return {flows, temperatures.data(), state.offset}; }
};

FragmentThermalOutcome runFragmentThermal(ThermalContext& context, CHeatNetwork& network, const double* flows,
                                          const ThermalRegimeParameters& parameters, FragmentThermal& result);

} // namespace pelta::engine
