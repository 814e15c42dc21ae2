/*
 * Carries the thermal calculation of a regime run from one solved fragment to the next and hands
 * its temperatures and pipe losses to the fragment. `runThermalRegime` fills `thermal_`; the
 * balance and the two consumer updates read it afterwards and do nothing while its state is not
 * valid. The network is taken from the run's registry at each call, so it must be set there first.
 */
#include "engine/entry/thermalstep.h"

#include "engine/calc/thermal/heatbalance.h"
#include "engine/run/runcontext.h"

#include <algorithm>

namespace pelta::engine {

// `context_` is built from `lookups_`, so the header must keep declaring it after `lookups_`:
// members are initialized in declaration order.
FragmentThermalStep::FragmentThermalStep(RunContext& run, lookups::ModelLookups& model,
                                         const DeviceCharacteristicResults* deviceResults)
    : run_(run), model_(model), lookups_(model, deviceResults), flows_(model, run), context_(run, lookups_) {}

void FragmentThermalStep::beginFragment() {
    thermal_.temperatures.clear();
}

bool FragmentThermalStep::checkThermalInputs(double outdoorTemperature) {
    return engine::checkThermalInputs(context_, *run_.registry.network, outdoorTemperature);
}

bool FragmentThermalStep::runThermalRegime(SolvedFragment& fragment, double outdoorTemperature,
                                           bool noPipeLosses, int lossColumn) {
    ThermalRegimeParameters parameters;
    parameters.outdoorTemperature = outdoorTemperature;
    parameters.noPipeLosses = noPipeLosses;
    parameters.lossColumn = heatLossColumnOf(lossColumn);
    const FragmentThermalOutcome outcome =
        runFragmentThermal(context_, *run_.registry.network, fragment.x.data(), parameters, thermal_);
    // Both results are emptied so that values from an earlier pass cannot reach the writer as this
    // one's.
    if (outcome != FragmentThermalOutcome::Computed || !thermal_.state.valid) {
        fragment.temperatures.clear();
        fragment.heatLoss.clear();
        return false;
    }
    // The writer reads temperatures by head index, the regime keeps them from its offset on.
    const ThermalRegimeState& state = thermal_.state;
    // With offset 2 and 3 nodes the list gets 5 entries: 0 and 1 stay 0.0, and 2 to 4 take the
    // regime's values.
    fragment.temperatures.assign(static_cast<std::size_t>(state.offset + state.nodeCount), 0.0);
    std::copy_n(
        thermal_.temperatures.begin(),
        std::min<std::size_t>(thermal_.temperatures.size(), static_cast<std::size_t>(state.nodeCount)),
        fragment.temperatures.begin() + state.offset);
    fragment.heatLoss = thermal_.heatLoss;
    // Pads with zeros to at least one loss per flow, and never shortens the list.
    fragment.heatLoss.resize(std::max(fragment.heatLoss.size(), fragment.x.size()), 0.0);
    return true;
}

void FragmentThermalStep::printHeatBalance(SolvedFragment& fragment) {
    if (!thermal_.state.valid)
        return;
    // These temperatures start at the offset, so they go with it; the fragment's copy is already
    // shifted.
    const FragmentField field{fragment.x.data(), thermal_.temperatures.data(), thermal_.state.offset};
    engine::printHeatBalance(context_, *run_.registry.network, field, fragment.totals);
}

void FragmentThermalStep::updateConsumerFlows(SolvedFragment&, double outdoorTemperature) {
    if (!thermal_.state.valid)
        return;
    const int mode = run_.options.noHeatLossStep != 0 ? 0 : 1;
    model_.updateConsumerFlows(*run_.registry.network, thermal_.temperatures, thermal_.state.offset,
                               outdoorTemperature, mode, flows_);
}

void FragmentThermalStep::updateAutomatedConsumers(SolvedFragment&, double outdoorTemperature) {
    if (!thermal_.state.valid)
        return;
    model_.updateAutomatedConsumers(*run_.registry.network, thermal_.temperatures, thermal_.state.offset,
                                    outdoorTemperature, flows_);
}

} // namespace pelta::engine
