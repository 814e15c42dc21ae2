#pragma once
// The model load's services over the model lookups of the run: reference
// objects, consumers, design and source temperatures, three-way valves, and
// the enclosing network's system, graphs, sources and calculation scheme
// (-mn). Consumer branches are left to a derived class (the regime run's
// ConsumerLoadServices builds them); here they add nothing.

#include "engine/load/loadservices.h"
#include "engine/lookups/adapter/characteristiclookupsadapter.h"
#include "engine/lookups/modellookups.h"

namespace pelta::engine {

class LookupsLoadServices : public ModelLoadServices {
public:
    // Both outlive the services.
    LookupsLoadServices(lookups::ModelLookups& model, RunContext& run);

    CharacteristicLookups& lookups() override { return adapter_; }
    void loadReferenceObjects(dao::Database& db) override { model_.loadReferenceObjects(db); }
    void loadEnclosingReference(dao::Database& enclosing, std::string_view kod,
                                std::string_view kodM) override;
    void loadConsumers(dao::Database& db, double outdoorTemperature, ConsumerTableTaps taps) override {
        model_.loadConsumers(db, outdoorTemperature, nullptr, taps);
    }
    bool hasDesignTemps(std::string_view kodtr) const override {
        return model_.findDesignTemps(kodtr) != nullptr;
    }
    std::optional<double> supplyTemperatureAt(std::string_view kodIst,
                                              double outdoorTemperature) const override {
        return model_.supplyTemperatureAt(kodIst, outdoorTemperature);
    }
    void setThreeWayValveNode(std::string_view valveKey, NetNode* node) override {
        model_.setThreeWayValveNode(valveKey, node);
    }

private:
    lookups::ModelLookups& model_;
    RunContext& run_;
    lookups::CharacteristicLookupsAdapter adapter_;
};

} // namespace pelta::engine
