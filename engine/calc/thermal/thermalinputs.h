#pragma once
// What the thermal calculation reads besides the network: the consumer and
// design-temperature rows of the model lookups, the reference values behind
// one lookup interface, and the run it reports to. The model
// load provides the lookups; the thermal code owns none of it.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/input/heatnetwork.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pelta::engine {

class RunContext;

// Load groups of a generalised consumer with hot-water heaters.
enum class LoadGroup : int { Parallel = 0, Sequential = 1, Mixed = 2, PreHeating = 3 };

// One hot-water group of "Потребитель обобщенный": its columns gv_X, otopl_X, ...
// of suffix pr, ps, sm, pw.
struct GeneralLoadGroup {
    double gv = 0.0;    // hot-water load
    double otopl = 0.0; // heating load
    double gvs_max = 0.0;
    double Tr_gvs = 0.0;
    double Tr_tv_co = 0.0;
    std::string_view cx_co; // heating scheme: "Н" independent, "У" with a mixing device
    double uf_zco = 0.0;
};

// The columns of one load group (group 0 to 3 in LoadGroup order).
GeneralLoadGroup generalLoadGroup(const GeneralConsumerRecord& consumer, int group);

// The model lookups and reference values the thermal calculation needs. A
// missing key gives null or nullopt.
class ThermalLookups {
public:
    virtual ~ThermalLookups() = default;

    virtual const HeatSystemRecord* heatSystem() const = 0;
    virtual const DesignTempsRecord* findDesignTemps(std::string_view kodtr) const = 0;
    virtual const RealConsumerRecord* findRealConsumer(std::string_view key) const = 0;
    virtual const GeneralConsumerRecord* findGeneralConsumer(std::string_view key) const = 0;
    virtual const ConsumerDesignFlows* findConsumerFlows(std::string_view key) const = 0;
    // For a batch of findRealConsumer and findConsumerFlows look-ups: stage 0
    // for every key, then stage 1, then the look-ups. A hint only.
    virtual void prefetchConsumer(std::string_view, int) const {}
    virtual const CalcSchemeRecord* findCalcScheme(std::string_view kod) const = 0;
    // First character of pr1_ of "Теплообменник трубчатый" with that code; nullopt without a record.
    virtual std::optional<char32_t> tubularExchangerOrientation(int exchangerCode) const = 0;
    // Type character of the source's temperature graph; nullopt without a graph.
    virtual std::optional<char32_t> tempGraphType(std::string_view kodIst) const = 0;
    virtual double supplyTemperatureAt(std::string_view kodIst, double outdoorTemperature) const = 0;
    // Nullopt when the graph gives no temperatures at tn.
    virtual std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view kodIst,
                                                                   double outdoorTemperature) const = 0;
    virtual DhwBalanceCoefs dhwBalanceCoefs() const = 0;
    // β of "30_Коэффициенты местных тепловых потерь"; 0 for an unknown code.
    virtual double lookupByCodeAndThreshold(char32_t laying, double diameter) const = 0;
    // Code of the heat source registered for a source node's key; empty when none.
    virtual std::string sourceCodeAt(std::string_view key) const = 0;
    // Inlet node of the first-stage exchanger of the consumer whose supply node is given; null when none.
    virtual const NetNode* firstStageNode(const NetNode* supplyNode) const = 0;
};

// The hot-water load modes by their words (the stored codes of the run's options).
enum class DhwMode : int {
    NotCounted = 0,
    WeeklyAverage = 1,
    Maximum = 2,
    Balance = 3,
    Design = 4,
};

// The flows and temperatures of a fragment as the element models read them:
// branch flows (t/h) by flowIndex, node temperatures by headIndex − offset.
struct FragmentField {
    const double* flows = nullptr;
    const double* temperatures = nullptr;
    int offset = 0;

    double flowOf(const NetBranch& branch) const { return flows[branch.flowIndex]; }
    double temperatureOf(const NetNode& node) const { return temperatures[node.headIndex - offset]; }
};

// One thermal calculation: the run, its lookups and the working values the
// models share within it.
class ThermalContext {
public:
    ThermalContext(RunContext& run, const ThermalLookups& lookups) : run(run), lookups(lookups) {}

    RunContext& run;
    const ThermalLookups& lookups;
    // Set when an exchanger's effectiveness came out above 1 and was limited
    // to 1; cleared at the start of each independent-heating solve.
    bool effectivenessCapped = false;

    bool summer() const;
    DhwMode dhwMode() const;
    bool useWind() const;

    // Prints `text` once per subject and text in this context (the models run
    // in every step); whether it was printed now.
    bool reportOnce(std::string_view subject, const std::string& text);
    // reportOnce, then the thermal-error flag.
    void reportDataError(std::string_view subject, const std::string& text);
    // Prints `text` and sets the fatal-error flag.
    void reportFatal(const std::string& text);

private:
    std::set<std::string> reported_;
};

} // namespace pelta::engine
