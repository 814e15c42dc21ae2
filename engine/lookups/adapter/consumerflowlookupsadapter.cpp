/*
 * Gives the consumer design flows their view of the model lookups, forwarding the queries except
 * for the expanded temperature graph. The lookups hold a graph's rows in a map, while the callers
 * want one contiguous span, so the rows are copied into a cache on first use. The cache is tied to
 * the load generation of the lookups and is emptied on the first request for a known graph after a
 * new load.
 */
#include "engine/lookups/adapter/consumerflowlookupsadapter.h"

namespace pelta::engine::lookups {

// Starting from the current generation makes the empty cache count as up to date.
ConsumerFlowLookupsAdapter::ConsumerFlowLookupsAdapter(const ModelLookups& lookups)
    : lookups_(lookups), generation_(lookups.loadGeneration()) {}

const HeatSystemRecord* ConsumerFlowLookupsAdapter::getHeatSystem() const {
    return lookups_.getHeatSystem();
}

const CalcSchemeRecord* ConsumerFlowLookupsAdapter::findCalcScheme(std::string_view kod) const {
    return lookups_.findCalcScheme(kod);
}

const SpecificFlowsRecord* ConsumerFlowLookupsAdapter::findSpecificFlows(std::string_view kodur) const {
    return lookups_.findSpecificFlows(kodur);
}

const VariationCoefsRecord* ConsumerFlowLookupsAdapter::findVariationCoefs(std::string_view kodkv) const {
    return lookups_.findVariationCoefs(kodkv);
}

const DesignTempsRecord* ConsumerFlowLookupsAdapter::findDesignTemps(std::string_view kodtr) const {
    return lookups_.findDesignTemps(kodtr);
}

const TempGraphRecord* ConsumerFlowLookupsAdapter::findTempGraph(std::string_view kodIst) const {
    return lookups_.findTempGraph(kodIst);
}

std::optional<GraphTemperatures4>
ConsumerFlowLookupsAdapter::graphTemperaturesAt4(std::string_view kodIst, double outdoorTemperature) const {
    return lookups_.graphTemperaturesAt4(kodIst, outdoorTemperature);
}

std::span<const GraphRowRecord> ConsumerFlowLookupsAdapter::expandedGraph(std::string_view kodIst) const {
    const TempGraphRecord* graph = lookups_.findTempGraph(kodIst);
    if (graph == nullptr)
        return {};
    // Spans handed out before a load end here: clearing frees the vectors they point into, so
    // callers must ask again after loading.
    if (generation_ != lookups_.loadGeneration()) {
        generation_ = lookups_.loadGeneration();
        expandedGraphs_.clear();
    }
    // The key is the graph's kod_tg, not the source, so sources with the same graph share one
    // copy.
    auto it = expandedGraphs_.find(graph->kod_tg);
    if (it == expandedGraphs_.end()) {
        std::vector<GraphRowRecord> rows;
        if (const std::map<double, GraphRowRecord>* byOutdoor = lookups_.findGraphRows(graph->kod_tg)) {
            rows.reserve(byOutdoor->size());
            // The map is ordered by outdoor temperature, so the copied rows ascend from the
            // coldest.
            for (const auto& [outdoor, row] : *byOutdoor)
                rows.push_back(row);
        }
        // A graph with no rows is stored as an empty vector and is not looked up again. Adding a
        // graph leaves earlier spans valid, since std::map does not move its elements.
        it = expandedGraphs_.emplace(graph->kod_tg, std::move(rows)).first;
    }
    return it->second;
}

double ConsumerFlowLookupsAdapter::supplyTemperatureAt(std::string_view kodIst,
                                                       double outdoorTemperature) const {
    return lookups_.supplyTemperatureAt(kodIst, outdoorTemperature);
}

DhwBalanceCoefs ConsumerFlowLookupsAdapter::getDhwBalanceCoefs() const {
    return lookups_.getDhwBalanceCoefs();
}

std::string ConsumerFlowLookupsAdapter::sourceNodeKey(std::string_view kodIst) const {
    return lookups_.sourceSupplyNodeKey(kodIst);
}

std::string ConsumerFlowLookupsAdapter::sourceOfNode(std::string_view nodeKey) const {
    return lookups_.sourceAtSupplyNode(nodeKey);
}

} // namespace pelta::engine::lookups
