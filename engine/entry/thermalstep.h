#pragma once
// The thermal step of a regime run: the input check and the thermal regime of
// each solved fragment over the run's model lookups. The temperatures and
// pipe heat losses go to the solved fragment for the writer.

#include "engine/calc/thermal/fragmentthermal.h"
#include "engine/entry/consumerflowcalculator.h"
#include "engine/entry/fragmentsteps.h"
#include "engine/lookups/adapter/thermallookupsadapter.h"

namespace pelta::engine {

class RunContext;

class FragmentThermalStep : public ThermalStep {
public:
    // All outlive the step; the network is the run's registry network. The
    // load's device results link a two-stage hot-water heater to its first stage.
    FragmentThermalStep(RunContext& run, lookups::ModelLookups& model,
                        const DeviceCharacteristicResults* deviceResults = nullptr);

    // Each fragment's regime starts from its own values, not the last fragment's.
    void beginFragment() override;
    bool checkThermalInputs(double outdoorTemperature) override;
    bool runThermalRegime(SolvedFragment& fragment, double outdoorTemperature, bool noPipeLosses,
                          int lossColumn) override;
    void updateConsumerFlows(SolvedFragment& fragment, double outdoorTemperature) override;
    void updateAutomatedConsumers(SolvedFragment& fragment, double outdoorTemperature) override;
    void printHeatBalance(SolvedFragment& fragment) override;

private:
    RunContext& run_;
    lookups::ModelLookups& model_;
    lookups::ThermalLookupsAdapter lookups_;
    EngineConsumerFlowCalculator flows_;
    ThermalContext context_;
    // Kept between the passes of a fragment: the last temperatures start the
    // next regime.
    FragmentThermal thermal_;
};

} // namespace pelta::engine
