#include "engine/entry/consumerloadservices.h"

#include "engine/calc/consumers/consumerbranches.h"
#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

namespace pelta::engine {

namespace {

// The converted copy of `source` in `cache`, made on first use.
template <class To, class From, class Convert>
const To* converted(std::map<const void*, To>& cache, const From* source, Convert convert) {
    if (source == nullptr)
        return nullptr;
    auto it = cache.find(source);
    if (it == cache.end())
        it = cache.emplace(source, convert(*source)).first;
    return &it->second;
}

// clang-format off
#define PELTA_REAL_CONSUMER_FLOW_COLUMNS(X) \
    X(kod_p) X(uzel_p) X(pr_p) X(kod) X(uzel) X(pr) X(sost) X(kodur) X(kodtr) X(kodkv) X(cxema) \
    X(otoplz) X(otopln) X(ventil) X(gvpr) X(gvsm) X(gvps) X(gvpw) X(uf) X(nomer_building) X(Tr_tv_co) \
    X(a17) X(a7) X(a8) X(a10) X(a11) X(a22) X(a23) X(otn_fs) X(otopl_tp) X(dolja_vent) X(kondiz) \
    X(txz) X(txop) X(txoo) X(gvop) X(gvoo) X(rez) X(T_pot_rez) X(utechp) X(utecho) X(pr_avar_TP) \
    X(Tr_gvs) X(pr_avtomat) X(geodz) X(gsz) X(gszl) X(gsop) X(gsoo) X(gvs_max)

#define PELTA_GENERAL_CONSUMER_FLOW_COLUMNS(X) \
    X(kod_p) X(uzel_p) X(pr_p) X(kod) X(uzel) X(pr) X(sost) X(kodur) X(kodtr) X(kodkv) \
    X(tpotepi__pod) X(tpotepi__obr) X(otopl_zco) X(otopl_tp_zco) X(otopl_nco) X(otopl_tp_nco) \
    X(ventil_cv) X(kondiz) X(txz) X(txop) X(txoo) X(otopl_pr) X(otopl_tp_pr) X(gv_pr) \
    X(otopl_sm) X(otopl_tp_sm) X(gv_sm) X(otopl_ps) X(otopl_tp_ps) X(gv_ps) X(otopl_pw) X(otopl_tp_pw) \
    X(gv_pw) X(cx_co_pr) X(cx_co_sm) X(cx_co_ps) X(cx_co_pw) X(Tr_gvs_sm) X(Tr_gvs_ps) X(gv_op) X(gv_oo) \
    X(rez_op) X(T_pot_rez_op) X(Tr_gvs_oo_op) X(utechp) X(utecho) X(pr_avar_TP) X(geodz) X(gsz) X(gszl) \
    X(gsop) X(gsoo) X(pP) X(pO) X(G_gvop) X(G_gvoo) X(gvs_max_o)

#define PELTA_SPECIFIC_FLOW_COLUMNS(X) \
    X(otoplz) X(otopln) X(ventil) X(kondiz) X(txz) X(txo) X(gvo) X(rez) X(gvpr) X(gvsm) X(gvps) X(gvpw) \
    X(gvz_leto) X(gvo_leto)

#define PELTA_HEAT_SYSTEM_FLOW_COLUMNS(X) X(t_or) X(tn_god) X(tg_god) X(t_vr) X(t_vnew) X(tx) X(tip_Qgvs)

#define PELTA_VARIATION_COEF_COLUMNS(X) \
    X(cher) X(kvpot) X(otoplz) X(otopln) X(ventil) X(kondiz) X(txz) X(txop) X(txoo) X(gvz) X(gvop) X(gvoo) X(ut)

#define PELTA_NORMATIVE_GRAPH_COLUMNS(X) \
    X(tip) X(t1_2r) X(dt2_co) X(t2pod_parl) X(dt2v_sm_noavm) X(t1pod_sm) X(t1pod_posll) X(dt2v_posl) X(kod_tg)
// clang-format on

#define PELTA_COPY_COLUMN(name) copy.name = row.name;

} // namespace

ConsumerFlowLookupsAdapter::ConsumerFlowLookupsAdapter(lookups::ModelLookups& model,
                                                       lookups::CharacteristicLookupsAdapter& records)
    : model_(model), records_(records) {}

void ConsumerFlowLookupsAdapter::dropStaleCopies() const {
    if (generation_ == model_.loadGeneration())
        return;
    generation_ = model_.loadGeneration();
    heatSystem_.reset();
    variationCoefs_.clear();
    specificFlows_.clear();
    designTemps_.clear();
    tempGraphs_.clear();
    realConsumers_.clear();
    generalConsumers_.clear();
}

const HeatSystemRecord* ConsumerFlowLookupsAdapter::getHeatSystem() const {
    dropStaleCopies();
    const auto* system = model_.getHeatSystem();
    if (system == nullptr)
        return nullptr;
    if (!heatSystem_) {
        const auto& row = *system;
        HeatSystemRecord copy;
        PELTA_HEAT_SYSTEM_FLOW_COLUMNS(PELTA_COPY_COLUMN)
        heatSystem_ = copy;
    }
    return &*heatSystem_;
}

const VariationCoefsRecord* ConsumerFlowLookupsAdapter::findVariationCoefs(std::string_view kodkv) const {
    dropStaleCopies();
    return converted(variationCoefs_, model_.findVariationCoefs(kodkv), [](const auto& row) {
        VariationCoefsRecord copy;
        PELTA_VARIATION_COEF_COLUMNS(PELTA_COPY_COLUMN)
        return copy;
    });
}

const SpecificFlowsRecord* ConsumerFlowLookupsAdapter::findSpecificFlows(std::string_view kodur) const {
    dropStaleCopies();
    return converted(specificFlows_, model_.findSpecificFlows(kodur), [](const auto& row) {
        SpecificFlowsRecord copy;
        PELTA_SPECIFIC_FLOW_COLUMNS(PELTA_COPY_COLUMN)
        return copy;
    });
}

const DesignTempsRecord* ConsumerFlowLookupsAdapter::findDesignTemps(std::string_view kodtr) const {
    dropStaleCopies();
    return converted(designTemps_, model_.findDesignTemps(kodtr),
                     [](const auto& row) { return DesignTempsRecord{row.Tx}; });
}

const NormativeGraphRecord* ConsumerFlowLookupsAdapter::findTempGraph(std::string_view kodIst) const {
    dropStaleCopies();
    return converted(tempGraphs_, model_.findTempGraph(kodIst), [](const auto& row) {
        NormativeGraphRecord copy;
        PELTA_NORMATIVE_GRAPH_COLUMNS(PELTA_COPY_COLUMN)
        return copy;
    });
}

std::optional<GraphTemperatures4>
ConsumerFlowLookupsAdapter::graphTemperaturesAt4(std::string_view kodIst, double outdoorTemperature) const {
    const auto graph = model_.graphTemperaturesAt4(kodIst, outdoorTemperature);
    if (!graph)
        return std::nullopt;
    GraphTemperatures4 temperatures;
    temperatures.t1 = graph->t1;
    temperatures.t2 = graph->t2;
    temperatures.t3 = graph->t3;
    temperatures.tv = graph->tv;
    return temperatures;
}

DhwBalanceCoefs ConsumerFlowLookupsAdapter::getDhwBalanceCoefs() const {
    const lookups::DhwBalanceCoefs& c = model_.getDhwBalanceCoefs();
    return {c.pr, c.sm, c.ps, c.pw, c.o};
}

const RealConsumerRecord* ConsumerFlowLookupsAdapter::findRealConsumer(std::string_view key) const {
    dropStaleCopies();
    return converted(realConsumers_, model_.findRealConsumer(key), [](const auto& row) {
        RealConsumerRecord copy;
        PELTA_REAL_CONSUMER_FLOW_COLUMNS(PELTA_COPY_COLUMN)
        return copy;
    });
}

const GeneralConsumerRecord* ConsumerFlowLookupsAdapter::findGeneralConsumer(std::string_view key) const {
    dropStaleCopies();
    return converted(generalConsumers_, model_.findGeneralConsumer(key), [](const auto& row) {
        GeneralConsumerRecord copy;
        PELTA_GENERAL_CONSUMER_FLOW_COLUMNS(PELTA_COPY_COLUMN)
        return copy;
    });
}

ConsumerLoadServices::ConsumerLoadServices(lookups::ModelLookups& model, RunContext& run)
    : LookupsLoadServices(model, run), run_(run), records_(model, run), flowLookups_(model, records_),
      log_(run) {}

ConsumerFlowContext ConsumerLoadServices::context() {
    return ConsumerFlowContext{
        flowLookups_, log_, ConsumerFlowOptions::fromEngineOptions(run_.options), state_, &run_.registry, {}};
}

void ConsumerLoadServices::addRealConsumerBranch(const ConsumerRow& row, bool flowMode,
                                                 double outdoorTemperature) {
    const RealConsumerRecord* record = flowLookups_.findRealConsumer(formatNodeName(row.kod, row.uzel, U' '));
    if (record == nullptr)
        return;
    ConsumerFlowContext flowContext = context();
    engine::addRealConsumerBranch(flowContext, *record,
                                  flowMode ? ConsumerLinkMode::Flows : ConsumerLinkMode::Resistances, false,
                                  outdoorTemperature);
}

void ConsumerLoadServices::addGeneralConsumerBranch(const ConsumerRow& row, bool flowMode,
                                                    double outdoorTemperature) {
    const GeneralConsumerRecord* record =
        flowLookups_.findGeneralConsumer(formatNodeName(row.kod, row.uzel, U' '));
    if (record == nullptr)
        return;
    ConsumerFlowContext flowContext = context();
    engine::addGeneralConsumerBranch(flowContext, *record,
                                     flowMode ? ConsumerLinkMode::Flows : ConsumerLinkMode::Resistances,
                                     false, outdoorTemperature);
}

} // namespace pelta::engine
