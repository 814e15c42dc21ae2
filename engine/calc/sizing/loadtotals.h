#pragma once
// Load totals of a run for reporting and for nesting schemes: ITOG_OUT (per
// calculation scheme, the run's computed consumer flows beside the design
// loads) and ITOG2_OUT (the design loads of one fragment, summed as the load
// fields of the generalised consumer that stands for the scheme elsewhere).
// The functions return the row values; the result writer writes them.
// Consumer rows come with the contractual-load substitution (-is_dop)
// already made by whoever read them.

#include "engine/input/heatnetwork.h"
#include "engine/lookups/lookuprecords.h"
#include "engine/lookups/modellookups.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::engine {

// The 22 sums of an ITOG_OUT row, in the table's column order.
enum class ItogOutColumn {
    q_otz,
    q_otn,
    q_vn,
    q_kn,
    q_txz,
    q_txop,
    q_txoo,
    q_gvop,
    q_gvoo,
    q_rez,
    q_gvz,
    n_otz,
    n_otn,
    n_vn,
    n_kn,
    n_txz,
    n_txop,
    n_txoo,
    n_gvop,
    n_gvoo,
    n_rez,
    n_gvz,
};
constexpr int kItogOutSums = 22;
// Column names of the sums, by ItogOutColumn.
extern const std::array<const char*, kItogOutSums> kItogOutColumnNames;

struct ItogOutRow {
    std::string kodrs; // the group key: the calculation scheme's kod
    std::array<double, kItogOutSums> sums{};
    double& operator[](ItogOutColumn c) { return sums[static_cast<std::size_t>(c)]; }
    double operator[](ItogOutColumn c) const { return sums[static_cast<std::size_t>(c)]; }
};

// The PT_OUT columns the totals read: the row's kod and its flows a4..a13 (t/h).
struct PtOutLoadRow {
    std::string kod;
    double a4 = 0.0, a5 = 0.0, a6 = 0.0, a7 = 0.0, a8 = 0.0, a9 = 0.0, a10 = 0.0, a11 = 0.0, a12 = 0.0,
           a13 = 0.0;
};

// Hands each PT_OUT row to the function given, in the rows' order; the row
// given is valid during the call only.
using PtOutLoadRowWalk = std::function<void(const std::function<void(const PtOutLoadRow&)>&)>;

// ITOG_OUT rows, one per distinct kod, in ascending byte order of the kod.
std::vector<ItogOutRow>
computeItogOut(const PtOutLoadRowWalk& ptOut,
               const std::vector<const lookups::RealConsumerRecord*>& realConsumers,
               const std::vector<const lookups::GeneralConsumerRecord*>& generalConsumers);
std::vector<ItogOutRow> computeItogOut(const std::vector<PtOutLoadRow>& ptOut,
                                       const std::vector<lookups::RealConsumerRecord>& realConsumers,
                                       const std::vector<lookups::GeneralConsumerRecord>& generalConsumers);

// "Узел с заданным напором": kod_m and uzel_m name the generalised consumer
// that stands for this scheme in the enclosing network.
struct FixedHeadNodeRow {
    std::string kod, uzel, kod_p, uzel_p, pr_p;
    double h_p = 0.0, h_o = 0.0;
    std::string kod_m, uzel_m;
};

// One ITOG2_OUT row.
struct Itog2OutRow {
    std::string kod, uzel, pr;
    double kn = 0.0, txz = 0.0, txop = 0.0, txoo = 0.0, ventil_cv = 0.0;
    double otopl_zco = 0.0, otopl_nco = 0.0, otopl_pr = 0.0, otopl_sm = 0.0, otopl_ps = 0.0, otopl_pw = 0.0;
    double gv_op = 0.0, gv_oo = 0.0, gv_sm = 0.0, gv_pr = 0.0, gv_ps = 0.0, gv_pw = 0.0;
    double h = 0.0;
    double rez_op = 0.0, rez_sm = 0.0, rez_pr = 0.0, rez_ps = 0.0, rez_pw = 0.0;
};

struct FragmentTotals {
    Itog2OutRow row;
    FixedHeadNodeRow fixedHeadNode;
    double lossSupply = 0.0; // pipe heat loss of the supply side (Gcal/h)
    double lossReturn = 0.0;
};

// The consumers the fragment totals look up by key (blank pipe character).
class LoadTotalsLookups {
public:
    virtual ~LoadTotalsLookups() = default;
    virtual const lookups::RealConsumerRecord* findRealConsumer(std::string_view key) const = 0;
    virtual const lookups::GeneralConsumerRecord* findGeneralConsumer(std::string_view key) const = 0;
};

// The consumers of the run's model lookups.
class ModelLoadTotalsLookups : public LoadTotalsLookups {
public:
    explicit ModelLoadTotalsLookups(const lookups::ModelLookups& model) : model_(model) {}
    const lookups::RealConsumerRecord* findRealConsumer(std::string_view key) const override {
        return model_.findRealConsumer(key);
    }
    const lookups::GeneralConsumerRecord* findGeneralConsumer(std::string_view key) const override {
        return model_.findGeneralConsumer(key);
    }

private:
    const lookups::ModelLookups& model_;
};

// Design heat loss of a pipe-section branch (Gcal/h).
using PipeHeatLoss = std::function<double(const NetBranch&)>;

// The ITOG2_OUT totals of the current fragment (nodes with fragmentMark not
// -1); nullopt when no fixed-head row names a node of the fragment.
std::optional<FragmentTotals> computeItog2Out(const CHeatNetwork& network,
                                              const std::vector<FixedHeadNodeRow>& fixedHeadNodes,
                                              const LoadTotalsLookups& lookups,
                                              const PipeHeatLoss& pipeHeatLoss);

// What -save_po stores into the enclosing network's generalised consumer.
struct GeneralConsumerStore {
    std::string kod_m, uzel_m;
    Itog2OutRow loads;         // ventil_cv .. rez_pw are stored
    double tpotepi__pod = 0.0; // supply heat loss
    double tpotepi__obr = 0.0; // return heat loss
    double p_min = 0.0;        // the fragment's smallest consumer head difference
    // "Сохраняются данные в потребителе kod_m uzel_m\n".
    std::string announcement() const;
};

// The store of -save_po; nullopt without an enclosing database path or without kod_m and uzel_m.
std::optional<GeneralConsumerStore> savePoStore(const FragmentTotals& totals, double minHeadDifference,
                                                std::string_view enclosingDatabasePath);

} // namespace pelta::engine
