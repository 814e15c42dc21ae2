#pragma once
// The model load's services of a regime run: the model lookups for the
// reference objects and consumers, and the consumer branches, which enter
// every consumer into the network with the design flows computed from its
// loads (or, in resistance mode, with its resistances).

#include "engine/entry/consumerflowcalculator.h"
#include "engine/load/lookupsloadservices.h"

namespace pelta::engine {

class ConsumerLoadServices : public LookupsLoadServices {
public:
    // Both outlive the services.
    ConsumerLoadServices(lookups::ModelLookups& model, RunContext& run);

    void addRealConsumerBranch(const ConsumerRow& row, bool resistanceMode,
                               double outdoorTemperature) override;
    void addGeneralConsumerBranch(const ConsumerRow& row, bool resistanceMode,
                                  double outdoorTemperature) override;
    // The consumers' records, with their design flows computed in a throttling run.
    void loadConsumers(dao::Database& db, double outdoorTemperature, ConsumerTableTaps taps) override;
    // The result writer takes the element and consumer rows from the load.
    bool keepsResultRows() const override { return true; }
    // How many consumers entered by their resistances had none, and whether that was every one of them.
    int consumersWithoutResistance() const { return flows_.state().consumersWithoutResistance; }
    bool noConsumerResistance() const {
        return flows_.state().consumersWithoutResistance > 0 &&
               flows_.state().consumersWithoutResistance == flows_.state().consumersByResistance;
    }

private:
    lookups::ModelLookups& model_;
    EngineConsumerFlowCalculator flows_;
};

} // namespace pelta::engine
