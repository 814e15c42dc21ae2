#pragma once
// The model lookups as the element characteristics read them
// (CharacteristicLookups), and the run's protocol and flags as their log.
// The characteristics' records are the columns they read; the adapter keeps
// one converted copy per looked-up row, dropped when the lookups load again.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/lookups/modellookups.h"

#include <map>
#include <optional>

namespace pelta::engine {

class RunContext;

namespace lookups {

class CharacteristicLookupsAdapter : public CharacteristicLookups {
public:
    // Both outlive the adapter; structure graphs come from the run's registry.
    CharacteristicLookupsAdapter(ModelLookups& lookups, RunContext& run);

    const engine::HeatSystemRecord* getHeatSystem() const override;
    const engine::CalcSchemeRecord* findCalcScheme(std::string_view kod) const override;
    std::optional<GraphTemperatures> graphTemperaturesAt(std::string_view kodIst,
                                                         double outdoorTemperature) const override;
    const engine::VariationCoefsRecord* findVariationCoefs(std::string_view kodkv) const override;
    std::optional<InsulationMaterial> findInsulationMaterial(int kodIzol) const override;
    double interpolateReferenceTable(const HeatLossNormQuery& query) const override;
    double lookupByCodeAndThreshold(char32_t laying, double diameter) const override;

    const engine::RealConsumerRecord* findRealConsumer(std::string_view key) const override;
    bool hasGeneralConsumer(std::string_view key) const override;
    const ConsumerDesignFlows* findConsumerByNode(std::string_view key) const override;
    const engine::BuildingRecord* findBuilding(int nomerBuilding) const override;
    const engine::TubularHeatExchangerRecord* findTubularHeatExchanger(int kodTo) const override;
    const engine::PlateHeatExchangerRecord* findPlateHeatExchanger(int kodTo) const override;

    bool hasThreeWayValve(std::string_view key) const override;
    void setThreeWayValvePort(std::string_view key, int port, NetBranch* branch) override;
    int branchKindByName(std::string_view schemeNumber, BranchLink link) const override;

private:
    // The converted copy of `source`, made on first use after each load.
    template <class To, class From, class Convert>
    const To* converted(std::map<const void*, To>& cache, const From* source, Convert convert) const;
    void dropStaleCopies() const;

    ModelLookups& lookups_;
    RunContext& run_;
    mutable unsigned generation_ = 0;
    mutable std::optional<engine::HeatSystemRecord> heatSystem_;
    mutable std::map<const void*, engine::CalcSchemeRecord> calcSchemes_;
    mutable std::map<const void*, engine::VariationCoefsRecord> variationCoefs_;
    mutable std::map<const void*, engine::RealConsumerRecord> realConsumers_;
    mutable std::map<const void*, engine::BuildingRecord> buildings_;
    mutable std::map<const void*, engine::TubularHeatExchangerRecord> tubularExchangers_;
    mutable std::map<const void*, engine::PlateHeatExchangerRecord> plateExchangers_;
};

// The characteristics' protocol lines and flags on the run.
class RunCharacteristicLog : public CharacteristicLog {
public:
    explicit RunCharacteristicLog(RunContext& run) : run_(run) {}
    void protocol(std::string_view text) override;
    void setThermalError() override;
    void setFatalError() override;

private:
    RunContext& run_;
};

} // namespace lookups
} // namespace pelta::engine
