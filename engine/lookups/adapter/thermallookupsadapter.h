#pragma once
// The model lookups as the thermal calculation reads them (ThermalLookups),
// with the first-stage heater inlets the heat-exchanger characteristics
// found for the consumers' supply nodes.

#include "engine/calc/characteristics/devicecharacteristics.h"
#include "engine/calc/thermal/thermalinputs.h"
#include "engine/lookups/modellookups.h"

namespace pelta::engine::lookups {

class ThermalLookupsAdapter : public ThermalLookups {
public:
    // Both outlive the adapter; without device results no consumer has a first stage.
    explicit ThermalLookupsAdapter(const ModelLookups& lookups,
                                   const DeviceCharacteristicResults* deviceResults = nullptr);

    const HeatSystemRecord* heatSystem() const override;
    const DesignTempsRecord* findDesignTemps(std::string_view kodtr) const override;
    const RealConsumerRecord* findRealConsumer(std::string_view key) const override;
    const GeneralConsumerRecord* findGeneralConsumer(std::string_view key) const override;
    const ConsumerDesignFlows* findConsumerFlows(std::string_view key) const override;
    void prefetchConsumer(std::string_view key, int stage) const override;
    const CalcSchemeRecord* findCalcScheme(std::string_view kod) const override;
    std::optional<char32_t> tubularExchangerOrientation(int exchangerCode) const override;
    std::optional<char32_t> tempGraphType(std::string_view kodIst) const override;
    double supplyTemperatureAt(std::string_view kodIst, double outdoorTemperature) const override;
    std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view kodIst,
                                                           double outdoorTemperature) const override;
    DhwBalanceCoefs dhwBalanceCoefs() const override;
    double lookupByCodeAndThreshold(char32_t laying, double diameter) const override;
    std::string sourceCodeAt(std::string_view key) const override;
    const NetNode* firstStageNode(const NetNode* supplyNode) const override;

private:
    const ModelLookups& lookups_;
    const DeviceCharacteristicResults* deviceResults_;
};

} // namespace pelta::engine::lookups
