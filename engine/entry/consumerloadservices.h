#pragma once
// The model load's services of a regime run: the model lookups for the
// reference objects and consumers, and the consumer branches, which enter
// every consumer into the network with the design flows computed from its
// loads (or, in resistance mode, with its resistances).

#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/calc/consumers/consumerflowinputs.h"
#include "engine/load/lookupsloadservices.h"

#include <map>
#include <memory>
#include <string>

namespace pelta::engine {

// The model lookups as the consumer flows read them. The records are
// converted once per looked-up row and kept until the lookups load again.
class ConsumerFlowLookupsAdapter : public ConsumerFlowLookups {
public:
    ConsumerFlowLookupsAdapter(lookups::ModelLookups& model, lookups::CharacteristicLookupsAdapter& records);

    // The characteristics' adapter keeps only the columns the characteristics
    // read of these two; the consumer flows read them all.
    const HeatSystemRecord* getHeatSystem() const override;
    const CalcSchemeRecord* findCalcScheme(std::string_view kod) const override {
        return records_.findCalcScheme(kod);
    }
    const SpecificFlowsRecord* findSpecificFlows(std::string_view kodur) const override;
    const VariationCoefsRecord* findVariationCoefs(std::string_view kodkv) const override;
    const DesignTempsRecord* findDesignTemps(std::string_view kodtr) const override;
    const NormativeGraphRecord* findTempGraph(std::string_view kodIst) const override;
    std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view kodIst,
                                                           double outdoorTemperature) const override;
    // The lookups keep the expanded graph rows to themselves: none here.
    std::span<const ExpandedGraphRow> expandedGraph(std::string_view) const override { return {}; }
    double supplyTemperatureAt(std::string_view kodIst, double outdoorTemperature) const override {
        return model_.supplyTemperatureAt(kodIst, outdoorTemperature);
    }
    DhwBalanceCoefs getDhwBalanceCoefs() const override;
    // The sources' nodes are placed after the consumers: none yet at the load.
    std::string sourceNodeKey(std::string_view) const override { return {}; }
    std::string sourceOfNode(std::string_view) const override { return {}; }

    // The consumer records in the form the flows and branches read.
    const RealConsumerRecord* findRealConsumer(std::string_view key) const;
    const GeneralConsumerRecord* findGeneralConsumer(std::string_view key) const;

private:
    void dropStaleCopies() const;

    lookups::ModelLookups& model_;
    lookups::CharacteristicLookupsAdapter& records_;
    mutable unsigned generation_ = 0;
    mutable std::optional<HeatSystemRecord> heatSystem_;
    mutable std::map<const void*, VariationCoefsRecord> variationCoefs_;
    mutable std::map<const void*, SpecificFlowsRecord> specificFlows_;
    mutable std::map<const void*, DesignTempsRecord> designTemps_;
    mutable std::map<const void*, NormativeGraphRecord> tempGraphs_;
    mutable std::map<const void*, RealConsumerRecord> realConsumers_;
    mutable std::map<const void*, GeneralConsumerRecord> generalConsumers_;
};

class ConsumerLoadServices : public LookupsLoadServices {
public:
    // Both outlive the services.
    ConsumerLoadServices(lookups::ModelLookups& model, RunContext& run);

    void addRealConsumerBranch(const ConsumerRow& row, bool flowMode, double outdoorTemperature) override;
    void addGeneralConsumerBranch(const ConsumerRow& row, bool flowMode, double outdoorTemperature) override;

private:
    ConsumerFlowContext context();

    RunContext& run_;
    lookups::CharacteristicLookupsAdapter records_;
    ConsumerFlowLookupsAdapter flowLookups_;
    RunContextLog log_;
    ConsumerFlowState state_;
};

} // namespace pelta::engine
