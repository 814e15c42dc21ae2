/*
 * Passes the element characteristics' queries on to the model lookups, and the question of a
 * scheme's branch kind to the run's registry instead. The adapter keeps no rows and no cache, so
 * an answer reflects whatever the lookups hold at the moment of the call. Two methods do more than
 * forward: one packs the heat loss norm rows with the clamp report for repeated reading, the other
 * reduces a record to whether it exists. Setting a valve port is the one call that writes, and it
 * writes into the shared lookups.
 */
#include "engine/lookups/adapter/characteristiclookupsadapter.h"

#include "engine/run/runcontext.h"

namespace pelta::engine::lookups {

CharacteristicLookupsAdapter::CharacteristicLookupsAdapter(ModelLookups& lookups, RunContext& run)
    : lookups_(lookups), run_(run) {}

const HeatSystemRecord* CharacteristicLookupsAdapter::getHeatSystem() const {
    return lookups_.getHeatSystem();
}

const CalcSchemeRecord* CharacteristicLookupsAdapter::findCalcScheme(std::string_view kod) const {
    return lookups_.findCalcScheme(kod);
}

std::optional<GraphTemperatures>
CharacteristicLookupsAdapter::graphTemperaturesAt(std::string_view kodIst, double outdoorTemperature) const {
    return lookups_.graphTemperaturesAt(kodIst, outdoorTemperature);
}

const VariationCoefsRecord* CharacteristicLookupsAdapter::findVariationCoefs(std::string_view kodkv) const {
    return lookups_.findVariationCoefs(kodkv);
}

std::optional<InsulationMaterial> CharacteristicLookupsAdapter::findInsulationMaterial(int kodIzol) const {
    return lookups_.findInsulationMaterial(kodIzol);
}

double CharacteristicLookupsAdapter::interpolateReferenceTable(const HeatLossNormQuery& query) const {
    return lookups_.interpolateReferenceTable(query);
}

std::optional<ResolvedHeatLossNorm>
CharacteristicLookupsAdapter::resolveHeatLossNorm(const HeatLossNormQuery& query) const {
    // The result always holds a value. When the band and laying have no rows, the bracket stays as
    // default constructed and only the report is set.
    ResolvedHeatLossNorm resolved;
    if (const auto* rows = lookups_.heatLossNormRows(query.band, query.laying))
        resolved.bracket = HeatLossNormBracket(*rows, query);
    // This is the address of the lookups' own report, not a copy, so a resolved norm must not
    // outlive the lookups.
    resolved.report = &lookups_.clampReport();
    return resolved;
}

double CharacteristicLookupsAdapter::lookupByCodeAndThreshold(char32_t laying, double diameter) const {
    return lookups_.lookupByCodeAndThreshold(laying, diameter);
}

const RealConsumerRecord* CharacteristicLookupsAdapter::findRealConsumer(std::string_view key) const {
    return lookups_.findRealConsumer(key);
}

bool CharacteristicLookupsAdapter::hasGeneralConsumer(std::string_view key) const {
    return lookups_.findGeneralConsumer(key) != nullptr;
}

const ConsumerDesignFlows* CharacteristicLookupsAdapter::findConsumerByNode(std::string_view key) const {
    return lookups_.findConsumerByNode(key);
}

const BuildingRecord* CharacteristicLookupsAdapter::findBuilding(int nomerBuilding) const {
    return lookups_.findBuilding(nomerBuilding);
}

const TubularHeatExchangerRecord* CharacteristicLookupsAdapter::findTubularHeatExchanger(int kodTo) const {
    return lookups_.findTubularHeatExchanger(kodTo);
}

const PlateHeatExchangerRecord* CharacteristicLookupsAdapter::findPlateHeatExchanger(int kodTo) const {
    return lookups_.findPlateHeatExchanger(kodTo);
}

bool CharacteristicLookupsAdapter::hasThreeWayValve(std::string_view key) const {
    return lookups_.hasThreeWayValve(key);
}

// Ports count from 1: port 3 fills ports[2] of the valve's entry.
void CharacteristicLookupsAdapter::setThreeWayValvePort(std::string_view key, int port, NetBranch* branch) {
    lookups_.setThreeWayValvePort(key, port, branch);
}

int CharacteristicLookupsAdapter::branchKindByName(std::string_view schemeNumber, BranchLink link) const {
    return run_.registry.branchKindByName(schemeNumber, link);
}

} // namespace pelta::engine::lookups
