/*
 * Hands consumer records to the design-flow functions of the calculation, along with the lookups,
 * log, options and registry of the run. The real and general flow methods go through a context
 * built for the call, while design temperatures go straight to the thermal calculation. One state
 * object is handed to each context, and ConsumerLoadServices reads its resistance counters from
 * there.
 */
#include "engine/entry/consumerflowcalculator.h"

#include "engine/calc/consumers/consumerdesignflows.h"
#include "engine/calc/thermal/automatedsubstation.h"
#include "engine/run/runcontext.h"

namespace pelta::engine {

// thermal_ is built from thermalLookups_, which must stay declared before it: members are
// initialised in the order of the class, not of this list.
EngineConsumerFlowCalculator::EngineConsumerFlowCalculator(lookups::ModelLookups& model, RunContext& run)
    : run_(run), flowLookups_(model), thermalLookups_(model), thermal_(run, thermalLookups_), log_(run) {}

// The options are read anew at each call, so a context shows the run's settings of that moment.
// The callback captures this, so a context must not outlive the calculator.
ConsumerFlowContext EngineConsumerFlowCalculator::context() {
    return ConsumerFlowContext{
        flowLookups_,
        log_,
        ConsumerFlowOptions::fromEngineOptions(run_.options),
        state_,
        &run_.registry,
        [this](const RealConsumerRecord& record, ConsumerDesignFlows& flows, double outdoor, double supply) {
            computeAutomatedSubstationFlows(thermal_, record, flows, outdoor, supply);
        }};
}

void EngineConsumerFlowCalculator::computeRealConsumerFlows(const RealConsumerRecord& record,
                                                            ConsumerDesignFlows& flows, int useNodeTemps,
                                                            int recordMixing, double outdoorTemperature) {
    ConsumerFlowContext flowContext = context();
    // A nonzero flag counts as set. Without engine:: the name would find this member instead of
    // the free function.
    engine::computeRealConsumerFlows(flowContext, record, flows, useNodeTemps != 0, recordMixing != 0,
                                     outdoorTemperature);
}

void EngineConsumerFlowCalculator::computeGeneralConsumerFlows(const GeneralConsumerRecord& record,
                                                               ConsumerDesignFlows& flows, int useNodeTemps,
                                                               int recordMixing, double outdoorTemperature) {
    ConsumerFlowContext flowContext = context();
    engine::computeGeneralConsumerFlows(flowContext, record, flows, useNodeTemps != 0, recordMixing != 0,
                                        outdoorTemperature);
}

void EngineConsumerFlowCalculator::computeConsumerDesignTemps(const RealConsumerRecord& record,
                                                              ConsumerDesignFlows& flows,
                                                              double outdoorTemperature,
                                                              double supplyTemperature) {
    computeAutomatedSubstationFlows(thermal_, record, flows, outdoorTemperature, supplyTemperature);
}

} // namespace pelta::engine
