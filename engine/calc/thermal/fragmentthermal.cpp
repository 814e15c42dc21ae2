/*
 * Clears the regime state, lets the input check decide whether the regime runs, and maps the
 * regime's return code to an outcome.
 */
#include "engine/calc/thermal/fragmentthermal.h"

#include "engine/calc/thermal/heatbalance.h"
#include "engine/run/runcontext.h"

namespace pelta::engine {

FragmentThermalOutcome runFragmentThermal(ThermalContext& context, CHeatNetwork& network, const double* flows,
                                          const ThermalRegimeParameters& parameters,
                                          FragmentThermal& result) {
    // Reset before the check, so a refusal does not leave the previous pass's state behind.
    result.state = ThermalRegimeState{};
    if (!checkThermalInputs(context, network, parameters.outdoorTemperature)) {
        context.run.setThermalSkipped();
        return FragmentThermalOutcome::InputsRefused;
    }
    const int computed = runThermalRegime(context, network, flows, result.temperatures, result.heatLoss,
                                          parameters, result.state);
    // Only a return code of 1 makes the results usable.
    return computed == 1 ? FragmentThermalOutcome::Computed : FragmentThermalOutcome::NotComputed;
}

} // namespace pelta::engine
