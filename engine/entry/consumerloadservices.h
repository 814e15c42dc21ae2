#pragma once
// The model load's services of a regime run: the model lookups for the
// reference objects and consumers, and the consumer branches, which enter
// every consumer into the network with the design flows computed from its
// loads (or, in resistance mode, with its resistances).

#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/calc/consumers/consumerflowinputs.h"
#include "engine/load/lookupsloadservices.h"
#include "engine/lookups/adapter/consumerflowlookupsadapter.h"

namespace pelta::engine {

class ConsumerLoadServices : public LookupsLoadServices {
public:
    // Both outlive the services.
    ConsumerLoadServices(lookups::ModelLookups& model, RunContext& run);

    void addRealConsumerBranch(const ConsumerRow& row, bool flowMode, double outdoorTemperature) override;
    void addGeneralConsumerBranch(const ConsumerRow& row, bool flowMode, double outdoorTemperature) override;

private:
    ConsumerFlowContext context();

    RunContext& run_;
    lookups::ModelLookups& model_;
    lookups::ConsumerFlowLookupsAdapter flowLookups_;
    RunContextLog log_;
    ConsumerFlowState state_;
};

} // namespace pelta::engine
