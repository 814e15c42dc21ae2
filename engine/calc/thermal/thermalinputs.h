#pragma once
// What the thermal calculation reads besides the network: the consumer and
// design-temperature rows with the columns the models use, the reference
// values behind one lookup interface, and the run it reports to. The model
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

// "Система теплоснабжения": the temperatures the thermal models read.
struct ThermalSystemRecord {
    double t_or = 0.0;   // design outdoor temperature of heating
    double t_vr = 0.0;   // design outdoor temperature of ventilation
    double t_vnew = 0.0; // outdoor temperature at which heating is switched off
};

// "Расчетные температуры".
struct DesignTemperatureRecord {
    std::string kodtr;
    double Tx = 0.0;           // cold water
    double T1_isl_2stup = 0.0; // supply water at the break point of the graph
    double tn_isl = 0.0;       // outdoor temperature at the break point
    // Water after the hot-water heaters at the break point, by scheme.
    double T2_isl_2stup_pr = 0.0, T2_isl_2stup_sm = 0.0, T2_isl_2stup_ps = 0.0, T2_isl_2stup_pw = 0.0;
    double delta_tg_sm = 0.0, delta_tg_ps = 0.0; // warm-end difference of the first stage
    double Tr_to_1_ps = 0.0, Tr_to_2_ps = 0.0, Tr_to_1_pw = 0.0, Tr_to_2_pw = 0.0;
    double Tr_to_1_nco = 0.0, Tr_to_2_nco = 0.0;                    // network side of independent heating
    double Tr_co_1m_nco = 0.0, Tr_co_2m_nco = 0.0;                  // secondary side of independent heating
    double Tr_co_1_zco = 0.0, Tr_co_2_zco = 0.0, Tr_co_3_zco = 0.0; // dependent heating
    double Tr_1_cv = 0.0, Tr_2_cv = 0.0;                            // ventilation water
};

// "Потребитель реальный": the columns the thermal models read.
struct RealConsumerLoads {
    std::string kod, uzel;
    std::string sost;
    std::string kodtr;                                             // design-temperature record
    std::string pr_avtomat;                                        // "А": automated heat substation
    double otoplz = 0.0, otopln = 0.0, ventil = 0.0, kondiz = 0.0; // Gcal/h
    double gvop = 0.0, gvoo = 0.0;                                 // open hot water
    double gvpr = 0.0, gvsm = 0.0, gvps = 0.0, gvpw = 0.0;         // closed hot water by scheme
    double gvs_max = 1.0;                                          // maximum hourly to average hot-water load
    double Tr_gvs = 60.0;                                          // hot water
    double uf = 0.0;                                               // mixing coefficient
    double Tr_tv_co = 0.0;                                         // design indoor temperature of heating
    double Tr_tv_cv = 0.0; // design supply-air temperature of ventilation
};

// Load groups of a generalised consumer with hot-water heaters.
enum class LoadGroup : int { Parallel = 0, Sequential = 1, Mixed = 2, PreHeating = 3 };

// One hot-water group of "Потребитель обобщенный" (fields gv_X, otopl_X, ... of suffix pr, ps, sm, pw).
struct GeneralLoadGroup {
    double gv = 0.0;    // hot-water load
    double otopl = 0.0; // heating load
    double gvs_max = 1.0;
    double Tr_gvs = 60.0;
    double Tr_tv_co = 0.0;
    std::string cx_co; // heating scheme: "Н" independent, "У" with a mixing device
    double uf_zco = 0.0;
};

// "Потребитель обобщенный": the columns the thermal models read.
struct GeneralConsumerLoads {
    std::string kod, uzel, sost, kodtr;
    double otopl_zco = 0.0, otopl_nco = 0.0, ventil_cv = 0.0, kondiz = 0.0;
    double gv_op = 0.0, gv_oo = 0.0;
    double Tr_tv_co_zco = 0.0, Tr_tv_co_nco = 0.0, Tr_tv_cv = 0.0;
    std::string cx_zco;
    double uf_zco = 0.0;
    // Groups in the order pr, ps, sm, pw (LoadGroup).
    std::array<GeneralLoadGroup, 4> groups;
};

// "28_Коэффициенты расчета балансовой нагрузки ГВ".
struct HotWaterBalanceCoefs {
    double kpr = 1.0, ksm = 1.0, kps = 1.0, kpw = 1.0;
};

// The four temperatures of a source's graph at one outdoor temperature.
struct SourceGraphTemperatures {
    double t1 = 0.0, t2 = 0.0, t3 = 0.0, tv = 0.0;
};

// The model lookups and reference values the thermal calculation needs. A
// missing key gives null or nullopt.
class ThermalLookups {
public:
    virtual ~ThermalLookups() = default;

    virtual const ThermalSystemRecord* heatSystem() const = 0;
    virtual const DesignTemperatureRecord* findDesignTemps(std::string_view kodtr) const = 0;
    virtual const RealConsumerLoads* findRealConsumer(std::string_view key) const = 0;
    virtual const GeneralConsumerLoads* findGeneralConsumer(std::string_view key) const = 0;
    virtual const ConsumerDesignFlows* findConsumerFlows(std::string_view key) const = 0;
    virtual const CalcSchemeRecord* findCalcScheme(std::string_view kod) const = 0;
    // First character of pr1_ of "Теплообменник трубчатый" with that code; nullopt without a record.
    virtual std::optional<char32_t> tubularExchangerOrientation(int exchangerCode) const = 0;
    // Type character of the source's temperature graph; nullopt without a graph.
    virtual std::optional<char32_t> tempGraphType(std::string_view kodIst) const = 0;
    virtual double supplyTemperatureAt(std::string_view kodIst, double outdoorTemperature) const = 0;
    // Nullopt when the graph gives no temperatures at tn.
    virtual std::optional<SourceGraphTemperatures> graphTemperaturesAt4(std::string_view kodIst,
                                                                        double outdoorTemperature) const = 0;
    virtual HotWaterBalanceCoefs dhwBalanceCoefs() const = 0;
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
