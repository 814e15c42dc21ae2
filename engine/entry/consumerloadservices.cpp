#include "engine/entry/consumerloadservices.h"

#include "engine/calc/consumers/consumerbranches.h"
#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

namespace pelta::engine {

ConsumerLoadServices::ConsumerLoadServices(lookups::ModelLookups& model, RunContext& run)
    : LookupsLoadServices(model, run), run_(run), model_(model), flowLookups_(model), log_(run) {}

ConsumerFlowContext ConsumerLoadServices::context() {
    return ConsumerFlowContext{
        flowLookups_, log_, ConsumerFlowOptions::fromEngineOptions(run_.options), state_, &run_.registry, {}};
}

void ConsumerLoadServices::addRealConsumerBranch(const ConsumerRow& row, bool flowMode,
                                                 double outdoorTemperature) {
    const RealConsumerRecord* record = model_.findRealConsumer(formatNodeName(row.kod, row.uzel, U' '));
    if (record == nullptr)
        return;
    ConsumerFlowContext flowContext = context();
    engine::addRealConsumerBranch(flowContext, *record,
                                  flowMode ? ConsumerLinkMode::Flows : ConsumerLinkMode::Resistances, false,
                                  outdoorTemperature);
}

void ConsumerLoadServices::addGeneralConsumerBranch(const ConsumerRow& row, bool flowMode,
                                                    double outdoorTemperature) {
    const GeneralConsumerRecord* record = model_.findGeneralConsumer(formatNodeName(row.kod, row.uzel, U' '));
    if (record == nullptr)
        return;
    ConsumerFlowContext flowContext = context();
    engine::addGeneralConsumerBranch(flowContext, *record,
                                     flowMode ? ConsumerLinkMode::Flows : ConsumerLinkMode::Resistances,
                                     false, outdoorTemperature);
}

} // namespace pelta::engine
