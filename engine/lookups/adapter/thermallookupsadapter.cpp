/*
 * Answers the thermal calculation's questions from tables that are already loaded, keeping no copy
 * of them. Most calls pass straight through to the shared lookups, and the pointers returned by
 * the record finders are null when no row matches. Two calls reduce a found row to the first
 * character of one text column. The first-stage query alone reads the device results instead.
 */
#include "engine/lookups/adapter/thermallookupsadapter.h"

namespace pelta::engine::lookups {

ThermalLookupsAdapter::ThermalLookupsAdapter(const ModelLookups& lookups,
                                             const DeviceCharacteristicResults* deviceResults)
    : lookups_(lookups), deviceResults_(deviceResults) {}

const HeatSystemRecord* ThermalLookupsAdapter::heatSystem() const {
    return lookups_.getHeatSystem();
}

const DesignTempsRecord* ThermalLookupsAdapter::findDesignTemps(std::string_view kodtr) const {
    return lookups_.findDesignTemps(kodtr);
}

const RealConsumerRecord* ThermalLookupsAdapter::findRealConsumer(std::string_view key) const {
    return lookups_.findRealConsumer(key);
}

const GeneralConsumerRecord* ThermalLookupsAdapter::findGeneralConsumer(std::string_view key) const {
    return lookups_.findGeneralConsumer(key);
}

const ConsumerDesignFlows* ThermalLookupsAdapter::findConsumerFlows(std::string_view key) const {
    return lookups_.findConsumerByNode(key);
}

void ThermalLookupsAdapter::prefetchConsumer(std::string_view key, int stage) const {
    lookups_.prefetchConsumer(key, stage);
}

const CalcSchemeRecord* ThermalLookupsAdapter::findCalcScheme(std::string_view kod) const {
    return lookups_.findCalcScheme(kod);
}

// An unknown code gives nullopt, so the row must be checked before its text is read.
std::optional<char32_t> ThermalLookupsAdapter::tubularExchangerOrientation(int exchangerCode) const {
    const TubularHeatExchangerRecord* exchanger = lookups_.findTubularHeatExchanger(exchangerCode);
    if (exchanger == nullptr)
        return std::nullopt;
    return firstCharOf(exchanger->pr1_);
}

std::optional<char32_t> ThermalLookupsAdapter::tempGraphType(std::string_view kodIst) const {
    const TempGraphRecord* graph = lookups_.findTempGraph(kodIst);
    if (graph == nullptr)
        return std::nullopt;
    return firstCharOf(graph->tip);
}

double ThermalLookupsAdapter::supplyTemperatureAt(std::string_view kodIst, double outdoorTemperature) const {
    return lookups_.supplyTemperatureAt(kodIst, outdoorTemperature);
}

std::optional<GraphTemperatures4>
ThermalLookupsAdapter::graphTemperaturesAt4(std::string_view kodIst, double outdoorTemperature) const {
    return lookups_.graphTemperaturesAt4(kodIst, outdoorTemperature);
}

DhwBalanceCoefs ThermalLookupsAdapter::dhwBalanceCoefs() const {
    return lookups_.getDhwBalanceCoefs();
}

// The threshold itself belongs to the first coefficient: with a row of 159, 1.15, 1.2, diameter
// 159 gives 1.15 and 100 gives 1.2.
double ThermalLookupsAdapter::lookupByCodeAndThreshold(char32_t laying, double diameter) const {
    return lookups_.lookupByCodeAndThreshold(laying, diameter);
}

// A key that is not a source's supply node gives an empty string, not an error.
std::string ThermalLookupsAdapter::sourceCodeAt(std::string_view key) const {
    return lookups_.sourceAtSupplyNode(key);
}

// Matches by node address, so the caller must pass the very node object the results were keyed
// with. Null means either no results or no entry for this node.
const NetNode* ThermalLookupsAdapter::firstStageNode(const NetNode* supplyNode) const {
    if (deviceResults_ == nullptr)
        return nullptr;
    // The results are const, so find is used; operator[] would insert missing nodes.
    const auto it = deviceResults_->firstStageNode.find(supplyNode);
    return it == deviceResults_->firstStageNode.end() ? nullptr : it->second;
}

} // namespace pelta::engine::lookups
