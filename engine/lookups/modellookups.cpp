#include "engine/lookups/modellookups.h"

#include "engine/run/runcontext.h"

namespace pelta::engine::lookups {

ModelLookups::ModelLookups(RunContext& run) : run_(run) {}

void ModelLookups::loadReferenceData(const std::filesystem::path&) {}
void ModelLookups::loadReferenceData(dao::Database&, dao::Database&) {}
void ModelLookups::loadReferenceObjects(dao::Database&) {}
void ModelLookups::loadHeatSystem(dao::Database&) {}
void ModelLookups::loadTemperatureGraphs(dao::Database&) {}
void ModelLookups::loadHeatSources(dao::Database&) {}
void ModelLookups::loadCalcSchemes(dao::Database&) {}
void ModelLookups::loadConsumers(dao::Database&, double, ConsumerFlowCalculator*) {}
void ModelLookups::useDopLoadsRealConsumer(RealConsumerRecord&) const {}
void ModelLookups::useDopLoadsGeneralConsumer(GeneralConsumerRecord&) const {}
void ModelLookups::updateConsumerFlows(CHeatNetwork&, std::span<const double>, int, double, int,
                                       ConsumerFlowCalculator&) {}
void ModelLookups::updateAutomatedConsumers(CHeatNetwork&, std::span<const double>, int, double,
                                            ConsumerFlowCalculator&) {}
void ModelLookups::setConsumerNodeFlows(CHeatNetwork&, NetNode&, const ConsumerDesignFlows&) {}
const HeatSystemRecord* ModelLookups::getHeatSystem() const {
    return nullptr;
}
const VariationCoefsRecord* ModelLookups::findVariationCoefs(std::string_view) const {
    return nullptr;
}
const SpecificFlowsRecord* ModelLookups::findSpecificFlows(std::string_view) const {
    return nullptr;
}
const DesignTempsRecord* ModelLookups::findDesignTemps(std::string_view) const {
    return nullptr;
}
const HeatSourceRecord* ModelLookups::findHeatSource(std::string_view) const {
    return nullptr;
}
const SourceScheduleRecord* ModelLookups::findSourceSchedule(std::string_view) const {
    return nullptr;
}
const CalcSchemeRecord* ModelLookups::findCalcScheme(std::string_view) const {
    return nullptr;
}
const BuildingRecord* ModelLookups::findBuilding(int) const {
    return nullptr;
}
const PlateHeatExchangerRecord* ModelLookups::findPlateHeatExchanger(int) const {
    return nullptr;
}
const TubularHeatExchangerRecord* ModelLookups::findTubularHeatExchanger(int) const {
    return nullptr;
}
const RealConsumerRecord* ModelLookups::findRealConsumer(std::string_view) const {
    return nullptr;
}
const GeneralConsumerRecord* ModelLookups::findGeneralConsumer(std::string_view) const {
    return nullptr;
}
const ConsumerDesignFlows* ModelLookups::findConsumerByNode(std::string_view) const {
    return nullptr;
}
void ModelLookups::storeConsumerFlows(const std::string&, const ConsumerDesignFlows&) {}
bool ModelLookups::findThreeWayValve(std::string_view, ThreeWayValveEntry&) const {
    return false;
}
void ModelLookups::setThreeWayValveLink(std::string_view, int, int, NetNode*) {}
double ModelLookups::waterPropertyAt(double) const {
    return 0.0;
}
std::optional<InsulationCoefs> ModelLookups::findInsulationMaterial(int) const {
    return std::nullopt;
}
double ModelLookups::lookupByCodeAndThreshold(char32_t, double) const {
    return 0.0;
}
double ModelLookups::interpolateReferenceTable(const HeatLossQuery&) const {
    return 0.0;
}
double ModelLookups::interpolateCurve(double, double) const {
    return 0.0;
}
CHeatNetwork* ModelLookups::findNetworkByName(std::string_view) const {
    return nullptr;
}
const TempGraphRecord* ModelLookups::findTempGraph(std::string_view) const {
    return nullptr;
}
double ModelLookups::supplyTemperatureAt(std::string_view, double) const {
    return 0.0;
}
std::optional<GraphTemperatures3> ModelLookups::graphTemperaturesAt(std::string_view, double) const {
    return std::nullopt;
}
std::optional<GraphTemperatures4> ModelLookups::graphTemperaturesAt4(std::string_view, double) const {
    return std::nullopt;
}

} // namespace pelta::engine::lookups
