#pragma once
// The model lookups as the element characteristics read them
// (CharacteristicLookups). The characteristics read the lookups' own
// records, so every row is handed on as it is.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/lookups/modellookups.h"

namespace pelta::engine {

class RunContext;

namespace lookups {

class CharacteristicLookupsAdapter : public CharacteristicLookups {
public:
    // Both outlive the adapter; structure graphs come from the run's registry.
    CharacteristicLookupsAdapter(ModelLookups& lookups, RunContext& run);

    const HeatSystemRecord* getHeatSystem() const override;
    const CalcSchemeRecord* findCalcScheme(std::string_view kod) const override;
    std::optional<GraphTemperatures> graphTemperaturesAt(std::string_view kodIst,
                                                         double outdoorTemperature) const override;
    const VariationCoefsRecord* findVariationCoefs(std::string_view kodkv) const override;
    std::optional<InsulationMaterial> findInsulationMaterial(int kodIzol) const override;
    double interpolateReferenceTable(const HeatLossNormQuery& query) const override;
    std::optional<ResolvedHeatLossNorm> resolveHeatLossNorm(const HeatLossNormQuery& query) const override;
    double lookupByCodeAndThreshold(char32_t laying, double diameter) const override;

    const RealConsumerRecord* findRealConsumer(std::string_view key) const override;
    bool hasGeneralConsumer(std::string_view key) const override;
    const ConsumerDesignFlows* findConsumerByNode(std::string_view key) const override;
    const BuildingRecord* findBuilding(int nomerBuilding) const override;
    const TubularHeatExchangerRecord* findTubularHeatExchanger(int kodTo) const override;
    const PlateHeatExchangerRecord* findPlateHeatExchanger(int kodTo) const override;

    bool hasThreeWayValve(std::string_view key) const override;
    void setThreeWayValvePort(std::string_view key, int port, NetBranch* branch) override;
    int branchKindByName(std::string_view schemeNumber, BranchLink link) const override;

private:
    ModelLookups& lookups_;
    RunContext& run_;
};

} // namespace lookups
} // namespace pelta::engine
