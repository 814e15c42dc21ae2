#pragma once
// What the element characteristics read besides the element's own row: the
// records of the model lookups, the run's options, the reference lookups
// behind one interface, and the sink their protocol lines and error flags go
// to. The characteristics own none of it; the model load provides it.

#include "engine/calc/characteristics/elementrecords.h"
#include "engine/input/heatnetwork.h"
#include "engine/lookups/interpolation.h"
#include "engine/lookups/lookuprecords.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelta::engine {

// First character of a state or code column; a blank for an empty text.
char32_t firstCharOf(std::string_view text);

// The rows of the model lookups the calculations read: one record per table,
// every column under its own name (lookuprecords.h).
using HeatSystemRecord = lookups::HeatSystemRecord;           // "Система теплоснабжения"
using CalcSchemeRecord = lookups::CalcSchemeRecord;           // "Расчетная схема"
using RealConsumerRecord = lookups::RealConsumerRecord;       // "Потребитель реальный"
using GeneralConsumerRecord = lookups::GeneralConsumerRecord; // "Потребитель обобщенный"
using BuildingRecord = lookups::BuildingRecord;               // "Здание"
using TubularHeatExchangerRecord = lookups::TubularHeatExchangerRecord; // "Теплообменник трубчатый"
using PlateHeatExchangerRecord = lookups::PlateHeatExchangerRecord; // "Теплообменник пластинчатый"
using VariationCoefsRecord = lookups::VariationCoefsRecord; // "Коэффициенты вариации"
using SpecificFlowsRecord = lookups::SpecificFlowsRecord;   // "Удельные расходы"
using DesignTempsRecord = lookups::DesignTempsRecord;       // "Расчетные температуры"
using TempGraphRecord = lookups::TempGraphRecord; // "TN_График нормативных температур"
using GraphRowRecord = lookups::GraphRowRecord; // "TG_Развернутый температурный график"

// A consumer row's state "*": disconnected.
inline bool consumerDisconnected(std::string_view sost) {
    return firstCharOf(sost) == U'*';
}

// The norm rows of one pipe resolved once, and the report their clamps go to.
struct ResolvedHeatLossNorm {
    lookups::HeatLossNormBracket bracket;
    const lookups::ClampReport* report = nullptr;
};

// The model lookups and reference data the characteristics need. A missing
// key gives null, nullopt, false or 0 as said per function.
class CharacteristicLookups {
public:
    virtual ~CharacteristicLookups() = default;

    virtual const HeatSystemRecord* getHeatSystem() const = 0;
    virtual const CalcSchemeRecord* findCalcScheme(std::string_view kod) const = 0;
    virtual std::optional<GraphTemperatures> graphTemperaturesAt(std::string_view kodIst,
                                                                 double outdoorTemperature) const = 0;
    virtual const VariationCoefsRecord* findVariationCoefs(std::string_view kodkv) const = 0;
    virtual std::optional<InsulationMaterial> findInsulationMaterial(int kodIzol) const = 0;
    // Norm of "39_Нормы тепловых потерь"; 0 when the table has no rows for the band and laying.
    virtual double interpolateReferenceTable(const HeatLossNormQuery& query) const = 0;
    // The norm rows of the query's band, laying, diameters and operation
    // resolved once, to read at many temperatures as interpolateReferenceTable
    // reads them; nullopt: none resolved, interpolateReferenceTable answers
    // each query.
    virtual std::optional<ResolvedHeatLossNorm> resolveHeatLossNorm(const HeatLossNormQuery&) const {
        return std::nullopt;
    }
    // β of "30_Коэффициенты местных тепловых потерь"; 0 for an unknown code.
    virtual double lookupByCodeAndThreshold(char32_t laying, double diameter) const = 0;

    virtual const RealConsumerRecord* findRealConsumer(std::string_view key) const = 0;
    virtual bool hasGeneralConsumer(std::string_view key) const = 0;
    virtual const ConsumerDesignFlows* findConsumerByNode(std::string_view key) const = 0;
    virtual const BuildingRecord* findBuilding(int nomerBuilding) const = 0;
    virtual const TubularHeatExchangerRecord* findTubularHeatExchanger(int kodTo) const = 0;
    virtual const PlateHeatExchangerRecord* findPlateHeatExchanger(int kodTo) const = 0;

    virtual bool hasThreeWayValve(std::string_view key) const = 0;
    // Registers the branch as port 1, 2 or 3 of the valve at that key; nothing when there is none.
    virtual void setThreeWayValvePort(std::string_view key, int port, NetBranch* branch) = 0;
    // Kind code of the branch joining the same two nodes in the structure graph
    // of that scheme number, -1 when none.
    virtual int branchKindByName(std::string_view schemeNumber, BranchLink link) const = 0;
};

// Where the characteristics' protocol lines and error flags go.
class CharacteristicLog {
public:
    virtual ~CharacteristicLog() = default;
    // A protocol text, written as given (line ends included).
    virtual void protocol(std::string_view text) = 0;
    // The run's thermal-error flag: the heat losses or the thermal data are incomplete.
    virtual void setThermalError() = 0;
    // The run's fatal-error flag: a coefficient could not be formed.
    virtual void setFatalError() = 0;
};

// How the heat loss of a pipe section is formed (option -tp_metod).
enum class HeatLossMethod : int {
    ByRecord = 0,   // from the insulation when name_calctpr is "И", else the norm
    Norm = 1,       // the normative value
    Insulation = 2, // from the insulation
};

// Options of the run the characteristics read.
struct CharacteristicOptions {
    bool throttlingRun = false; // -dross
    HeatLossMethod heatLossMethod = HeatLossMethod::ByRecord;
    int heatLoss4Column = 0; // -trtp: 0 design heating, 1 mean annual, other the run's outdoor temperature
};

// Everything a characteristic reads or reports through, besides its branch and row.
struct CharacteristicContext {
    CharacteristicLookups& lookups;
    CharacteristicLog& log;
    CharacteristicOptions options;
    CHeatNetwork* network = nullptr; // the run's network: impulse nodes, consumer supply nodes
};

} // namespace pelta::engine
