#pragma once
// The model lookups as the consumer design flows read them
// (ConsumerFlowLookups). An expanded graph is handed out as one contiguous
// copy per graph, kept until the lookups load again.

#include "engine/calc/consumers/consumerflowinputs.h"
#include "engine/lookups/modellookups.h"

#include <map>
#include <vector>

namespace pelta::engine::lookups {

class ConsumerFlowLookupsAdapter : public ConsumerFlowLookups {
public:
    // The lookups outlive the adapter.
    explicit ConsumerFlowLookupsAdapter(const ModelLookups& lookups);

    const HeatSystemRecord* getHeatSystem() const override;
    const CalcSchemeRecord* findCalcScheme(std::string_view kod) const override;
    const SpecificFlowsRecord* findSpecificFlows(std::string_view kodur) const override;
    const VariationCoefsRecord* findVariationCoefs(std::string_view kodkv) const override;
    const DesignTempsRecord* findDesignTemps(std::string_view kodtr) const override;
    const TempGraphRecord* findTempGraph(std::string_view kodIst) const override;
    std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view kodIst,
                                                           double outdoorTemperature) const override;
    std::span<const GraphRowRecord> expandedGraph(std::string_view kodIst) const override;
    double supplyTemperatureAt(std::string_view kodIst, double outdoorTemperature) const override;
    DhwBalanceCoefs getDhwBalanceCoefs() const override;
    std::string sourceNodeKey(std::string_view kodIst) const override;
    std::string sourceOfNode(std::string_view nodeKey) const override;

private:
    const ModelLookups& lookups_;
    mutable unsigned generation_ = 0;
    mutable std::map<int, std::vector<GraphRowRecord>> expandedGraphs_; // by kod_tg
};

} // namespace pelta::engine::lookups
