#pragma once
// The consumer design flows the model lookups ask for: at the load (flows of
// a throttling run), after a thermal pass at the node temperatures, and for
// automated heat substations at the supply temperature of their node.

#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/calc/consumers/consumerflowinputs.h"
#include "engine/calc/thermal/thermalinputs.h"
#include "engine/lookups/adapter/consumerflowlookupsadapter.h"
#include "engine/lookups/adapter/thermallookupsadapter.h"
#include "engine/lookups/modellookups.h"

namespace pelta::engine {

class RunContext;

class EngineConsumerFlowCalculator : public lookups::ConsumerFlowCalculator {
public:
    // Both outlive the calculator.
    EngineConsumerFlowCalculator(lookups::ModelLookups& model, RunContext& run);

    void computeRealConsumerFlows(const RealConsumerRecord& record, ConsumerDesignFlows& flows,
                                  int useNodeTemps, int recordMixing, double outdoorTemperature) override;
    void computeGeneralConsumerFlows(const GeneralConsumerRecord& record, ConsumerDesignFlows& flows,
                                     int useNodeTemps, int recordMixing, double outdoorTemperature) override;
    void computeConsumerDesignTemps(const RealConsumerRecord& record, ConsumerDesignFlows& flows,
                                    double outdoorTemperature, double supplyTemperature) override;

    // The context of the consumer branches and flows of the run.
    ConsumerFlowContext context();
    const ConsumerFlowState& state() const { return state_; }

private:
    RunContext& run_;
    lookups::ConsumerFlowLookupsAdapter flowLookups_;
    lookups::ThermalLookupsAdapter thermalLookups_;
    ThermalContext thermal_;
    RunContextLog log_;
    ConsumerFlowState state_;
};

} // namespace pelta::engine
