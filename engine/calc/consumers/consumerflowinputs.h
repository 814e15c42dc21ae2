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

// "Потребитель обобщенный": the columns the design flows and the consumer
// branches read (loads in Gcal/h, temperatures in °C).
struct GeneralConsumerRecord : ParentColumns {
    std::string kod, uzel, pr;
    std::string sost; // "*": disconnected
    std::string kodur, kodtr, kodkv;
    double tpotepi__pod = 0.0, tpotepi__obr = 0.0; // temperature losses of the supply and return inlet
    double otopl_zco = 0.0, otopl_tp_zco = 0.0;    // dependent heating and its internal gains
    double otopl_nco = 0.0, otopl_tp_nco = 0.0;    // independent heating and its internal gains
    double ventil_cv = 0.0, kondiz = 0.0;
    double txz = 0.0, txop = 0.0, txoo = 0.0;
    // Per hot-water scheme pr, sm, ps, pw: heating load, its gains, heating
    // connection text ("Н...": independent) and hot-water load.
    double otopl_pr = 0.0, otopl_tp_pr = 0.0, gv_pr = 0.0;
    double otopl_sm = 0.0, otopl_tp_sm = 0.0, gv_sm = 0.0;
    double otopl_ps = 0.0, otopl_tp_ps = 0.0, gv_ps = 0.0;
    double otopl_pw = 0.0, otopl_tp_pw = 0.0, gv_pw = 0.0;
    std::string cx_co_pr, cx_co_sm, cx_co_ps, cx_co_pw;
    double Tr_gvs_sm = 0.0, Tr_gvs_ps = 0.0; // design hot-water temperatures of the schemes sm and ps
    double gv_op = 0.0, gv_oo = 0.0;         // open hot water from the supply and the return pipe
    double rez_op = 0.0;                     // recirculation, per cent of the open hot water
    double T_pot_rez_op = 0.0, Tr_gvs_oo_op = 0.0;
    double utechp = 0.0, utecho = 0.0;
    std::string pr_avar_TP;
    double geodz = 0.0;
    double gsz = 0.0, gszl = 0.0, gsop = 0.0, gsoo = 0.0;
    double pP = 0.0, pO = 0.0;         // stored heads of the inlet and the outlet (m)
    double G_gvop = 0.0, G_gvoo = 0.0; // stored open hot-water flows (t/h)
    double gvs_max_o = 0.0;            // maximum factor of the open draw-off
};

// A consumer row's state "*": disconnected.
inline bool consumerDisconnected(std::string_view sost) {
    return firstCharOf(sost) == U'*';
}

// "Удельные расходы": t/h per Gcal/h by load.
struct SpecificFlowsRecord {
    double otoplz = 0.0, otopln = 0.0, ventil = 0.0, kondiz = 0.0, txz = 0.0, txo = 0.0, gvo = 0.0, rez = 0.0,
           gvpr = 0.0, gvsm = 0.0, gvps = 0.0, gvpw = 0.0, gvz_leto = 0.0, gvo_leto = 0.0;
};

// "Расчетные температуры".
struct DesignTempsRecord {
    double Tx = 0.0; // cold-water temperature
};

// "TN_График нормативных температур" of a heat source.
struct NormativeGraphRecord {
    std::string tip;         // graph type; "П..." has no sequential hot-water schemes
    double t1_2r = 0.0;      // supply temperature of the lower cut-off; 0 = take the graph at t_vnew
    double dt2_co = 0.0;     // return temperature rise of independent heating
    double t2pod_parl = 0.0; // return temperature of the parallel scheme
    double dt2v_sm_noavm = 0.0;
    double t1pod_sm = 0.0;
    double t1pod_posll = 0.0; // return temperature of the sequential schemes
    double dt2v_posl = 0.0;
    int kod_tg = 0;
};

// The four temperatures of a source's graph at one outdoor temperature.
struct GraphTemperatures4 : GraphTemperatures {
    double tv = 0.0;
};

// One row of a source's expanded graph "TG_Развернутый температурный график".
struct ExpandedGraphRow {
    double tn = 0.0; // outdoor temperature
    double t1 = 0.0, t2 = 0.0, t3 = 0.0, tv = 0.0;
};

// "28_Коэффициенты расчета балансовой нагрузки ГВ", with the defaults of an empty table.
struct DhwBalanceCoefs {
    double pr = 1.15, sm = 1.1, ps = 1.25, pw = 0.0, o = 1.0;
};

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
    virtual const NormativeGraphRecord* findTempGraph(std::string_view kodIst) const = 0;
    // The source's graph at an outdoor temperature (the summer value in every
    // output in summer); nullopt when the graph or a bounding row is missing.
    virtual std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view kodIst,
                                                                   double outdoorTemperature) const = 0;
    // The source's expanded graph in ascending outdoor temperature; empty when none.
    virtual std::span<const ExpandedGraphRow> expandedGraph(std::string_view kodIst) const = 0;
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
