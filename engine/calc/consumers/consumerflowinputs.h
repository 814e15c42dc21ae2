#pragma once
// What the consumer design flows and the consumer branches read besides the
// consumer's row: the reference rows behind one lookup interface, the run's
// options, the run state they keep (one-time warnings, mixing coefficients)
// and the network they write into. The model load provides all of it.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/calc/characteristics/elementrecords.h"
#include "engine/input/runregistry.h"
#include "platform/text/codepage.h"

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelta::engine {

struct EngineOptions;

// The model lookups and reference data the consumer flows read. A missing key
// gives null or nullopt.
class ConsumerFlowLookups {
public:
    virtual ~ConsumerFlowLookups() = default;

    // Null when no system was read.
    virtual const HeatSystemRecord* getHeatSystem() const = 0;
    virtual const CalcSchemeRecord* findCalcScheme(std::string_view kod) const = 0;
    virtual const SpecificFlowsRecord* findSpecificFlows(std::string_view kodur) const = 0;
    virtual const VariationCoefsRecord* findVariationCoefs(std::string_view kodkv) const = 0;
    virtual const DesignTempsRecord* findDesignTemps(std::string_view kodtr) const = 0;
    virtual const TempGraphRecord* findTempGraph(std::string_view kodIst) const = 0;
    // The source's graph at an outdoor temperature (the summer value in every
    // output in summer); nullopt when the graph or a bounding row is missing.
    virtual std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view kodIst,
                                                                   double outdoorTemperature) const = 0;
    // The source's expanded graph in ascending outdoor temperature; empty when none.
    virtual std::span<const GraphRowRecord> expandedGraph(std::string_view kodIst) const = 0;
    // Supply temperature of the source at an outdoor temperature; 0 without a graph.
    virtual double supplyTemperatureAt(std::string_view kodIst, double outdoorTemperature) const = 0;
    virtual DhwBalanceCoefs getDhwBalanceCoefs() const = 0;
    // Key of a source's network node, and the source of a node key; empty when none.
    virtual std::string sourceNodeKey(std::string_view kodIst) const = 0;
    virtual std::string sourceOfNode(std::string_view nodeKey) const = 0;
};

// How the open draw-off of consumers in resistance mode is taken (option -GWS2).
enum class DhwShareMode : int {
    AsStored = 0,      // the stored draw-off resistances
    AtMaximumLoad = 1, // resistances divided by the square of the maximum factor
    NoDrawOff = 2,     // no draw-off branches
};

// The options of the run the consumer flows and branches read.
struct ConsumerFlowOptions {
    bool temperatureGraphs = false;   // -tg: flows from the temperature graphs
    bool throttlingRun = false;       // -dross
    bool summer = false;              // -leto or a nonzero -sezon
    bool noInternalHeatGains = false; // -no_teplovyd
    DhwShareMode dhwShare = DhwShareMode::AsStored;

    static ConsumerFlowOptions fromEngineOptions(const EngineOptions& options);
};

// What the flow calculation keeps between consumers of one run.
struct ConsumerFlowState {
    bool inletHeatLossWarned = false;
    bool inletTempLossWarned = false;
    bool realLowerCutOffNoted = false;
    bool generalLowerCutOffNoted = false;
    // Consumers entered by their resistances, and how many of them had none.
    int consumersByResistance = 0;
    int consumersWithoutResistance = 0;
    // Consumer node key -> mixing coefficient of its heating system; a later
    // entry for a key replaces the value.
    std::map<std::string, double, text::Cp1251Less> consumerMixingCoefs;
};

// The design flows of an automated heat substation (computed elsewhere):
// record, flows to fill, outdoor temperature, supply temperature of its source.
using AutomatedSubstationFlows =
    std::function<void(const RealConsumerRecord&, ConsumerDesignFlows&, double, double)>;

// Everything the consumer flows and branches read or report through,
// besides the consumer's row.
struct ConsumerFlowContext {
    ConsumerFlowLookups& lookups;
    CharacteristicLog& log;
    ConsumerFlowOptions options;
    ConsumerFlowState& state;
    // The run's network and atmosphere node: node temperatures, consumer nodes
    // and branches. May be null for a flow calculation without node temperatures.
    RunRegistry* registry = nullptr;
    // Automated heat substations under -tg; without it they take the
    // temperature-graph method.
    AutomatedSubstationFlows automatedSubstationFlows;
};

} // namespace pelta::engine
