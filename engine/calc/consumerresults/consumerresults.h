#pragma once
// The PT_OUT row of a real or generalised consumer after a fragment's solve,
// and the regime analysis around it (head diagnostics with their remedies,
// required head, heat supply percentages, cooling time, fragment totals).
// Everything the row needs comes in explicitly; the consumer regimes are
// called back with the flow the path chooses, so the caller binds them to
// the run's thermal context.

#include "engine/calc/consumerresults/consumerresultrows.h"
#include "engine/calc/thermal/consumerregimes.h"
#include "engine/calc/thermal/heatbalance.h"
#include "engine/lookups/lookuprecords.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pelta::engine {

class RunContext;

// The consumer-record columns the row reads ("Потребитель реальный" or
// "Потребитель обобщенный"; loads in Gcal/h).
struct ConsumerResultRecord {
    std::string kod, uzel, sost;
    std::string name_building;
    std::optional<std::string> buildingName; // the "Здание" row's name found by nomer_building
    double otoplz = 0.0, otopln = 0.0, gvop = 0.0, gvoo = 0.0, gvpr = 0.0, gvsm = 0.0, gvps = 0.0, gvpw = 0.0;
    double uf = 0.0;             // elevator mixing coefficient (uf_zco of a generalised consumer)
    double a7 = 0.0;             // loss of the heating system
    double a22 = 0.0, a23 = 0.0; // losses of the hot-water heater stages
    std::string pr_avtomat;      // "А": automated heat substation
    double Tr_tv_co = 0.0;       // design indoor temperature
    double Tr_tv_co_zco = 0.0;   // the same of a generalised consumer's dependent heating
};

// A consumer node in the solved fragment.
struct ConsumerNodeState {
    double head = 0.0; // full head x[node], m
    double elevation = 0.0;
    double temperature = 0.0; // T[node]
    bool hasHeadUnknown = true;
    bool inFragment = true;
};

// The requirement columns of the row (written by the heat-requirement step).
struct ConsumerHeatRequirements {
    double Qras_gv_z = 0.0, Qotz_treb = 0.0, Qotn_treb = 0.0, Qvent_treb = 0.0, Qgvz_treb = 0.0;
    double Qgvop_treb = 0.0, Qgvoo_treb = 0.0, Qrez_treb = 0.0, Qtreb = 0.0;
};

enum class ConsumerKind { Real, General };

struct ConsumerResultInputs {
    ConsumerKind kind = ConsumerKind::Real;
    ConsumerResultRecord consumer;
    ConsumerDesignFlows flows;
    std::optional<ConsumerNodeState> supply, ret; // S and R; none when the network lacks them
    // Solved flows (t/h) of the circulation branch and the two draw-off branches.
    std::optional<double> circulationFlow, supplyDrawOffFlow, returnDrawOffFlow;
    // Generalised consumer without branches: extFlow2 − extFlow of the return node, t/h.
    double returnNodeFlow = 0.0;
    // The circulation the network takes at the supply node (extFlow − extFlow2), t/h;
    // none when the node is missing.
    std::optional<double> nodeCirculation;
    bool linked = false; // the network carries the consumer through its own branches
    bool heatingSeason = true;
    bool thermalResultsValid = true;
    bool designTempsFound = true; // a "Расчетные температуры" row for kodtr
    double outdoorTemperature = 0.0;
    std::optional<double> coolingRate; // interpolateCurve(k_akkuml, −Tn)
    std::optional<ConsumerHeatRequirements> requirements;
    // The row a heat-substation scheme network filled (real consumers); none without one.
    std::optional<PtOutRow> schemeRow;
    bool computeResistances = false; // -dross_yes
    bool saveMixing = false;         // -save_uf_new
    double mixingCoefficient = 0.0;  // found by the thermal regime
    // Consumer regimes for a flow in kg/h at T[S] and Tn (the 1e-12 hot-water
    // adjustment of the generalised regime is the caller's).
    std::function<RealConsumerRegimeResult(double flow)> realRegime;
    std::function<GeneralConsumerRegimeResult(double flow)> generalRegime;
};

// Values the write-back stores into the consumer row.
struct ConsumerWriteBackValues {
    double gsz = 0.0, gszl = 0.0, gsop = 0.0, gsoo = 0.0, pP = 0.0, pO = 0.0;
    std::optional<double> uf; // real `uf`, or the six uf_ fields of a generalised consumer
};

// Why a throttling run could not size a consumer in service: its resistances
// would come out as zero, so they are not written back.
enum class UnsizedReason {
    None,
    NegativeHead, // the head of its supply node lies below that of its return node
    NoSupply,     // its supply or return node lies outside the solved fragment
};

struct ConsumerResult {
    PtOutRow row;
    ConsumerWriteBackValues writeBack;
    bool switchedOff = false;                    // not added to the totals
    UnsizedReason unsized = UnsizedReason::None; // only under -dross_yes
};

// Kept for the whole run: the head-message counter, the remedies flag and the
// rows by supply-node key (the last write wins).
struct ConsumerAnalysisState {
    int messageCount = 0;
    bool remediesPending = true;
    std::map<std::string, PtOutRow> results;
    const PtOutRow* find(const std::string& supplyNodeKey) const;
};

// Head the consumer needs (m).
double requiredConsumerHead(const ConsumerResultRecord& consumer);

// The consumer's row; none when S or R is missing or both lie outside the
// fragment. Prints the diagnostics on the run's protocol, adds to `totals`
// and keeps the row in `state` under `supplyNodeKey`.
std::optional<ConsumerResult> consumerResultRow(const ConsumerResultInputs& inputs,
                                                const std::string& supplyNodeKey,
                                                ConsumerAnalysisState& state, HeatBalanceTotals& totals,
                                                RunContext& run);

// The RPP_OUT row of a consumer with a differential-pressure regulator (or an
// automated real consumer); none for other consumers.
std::optional<RppOutRow> diffPressureRegulatorRow(const ConsumerResultInputs& inputs,
                                                  std::string_view pr_avar_TP, double p_per_PD,
                                                  RunContext& run);

} // namespace pelta::engine
