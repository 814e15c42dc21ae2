/*
 * Feeds the consumer-flow calculation from plain containers that a test may edit before it asks
 * for flows. ConsumerFlowBench fills them and both consumers in its constructor, and its context
 * works on the bench's own lookups, log, state and registry, so a later edit takes effect at the
 * next realFlows or generalFlows call. Those two return a new flow record each time, while the log
 * text and the marks in state carry over from call to call. expectFlows then checks a record
 * against named values, walking the member pointers that flowFields lists.
 */
#pragma once
// Reference rows, a log and a network for the consumer-flow tests, with one
// real and one generalised consumer whose every load differs, and the graph
// of their source "S1".

#include "engine/calc/consumers/consumerdesignflows.h"
#include "engine/calc/tests/characteristicfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pelta::engine::testing {

// Answers every query from its public containers, so a test produces a "row missing" case by
// erasing or renaming a key. A missing row comes back as nullptr, nullopt, an empty span, an empty
// string or, for supplyTemperatureAt, 0.0. The returned pointers lead into the maps themselves and
// hold only until that entry is erased.
class FakeConsumerLookups : public ConsumerFlowLookups {
public:
    std::optional<HeatSystemRecord> heatSystem;
    std::map<std::string, CalcSchemeRecord> schemes;
    std::map<std::string, SpecificFlowsRecord> specificFlows;
    std::map<std::string, VariationCoefsRecord> variations;
    std::map<std::string, DesignTempsRecord> designTemps;
    std::map<std::string, TempGraphRecord> normativeGraphs;
    std::map<std::string, std::vector<GraphRowRecord>> graphs; // ascending tn
    std::optional<double> summerSupply;                        // every graph value in summer
    DhwBalanceCoefs balance;
    // ConsumerFlowBench leaves this map empty, so both sourceNodeKey and sourceOfNode give an
    // empty string until a test adds an entry.
    std::map<std::string, std::string> sourceNodes; // kod_ist -> node key

    const HeatSystemRecord* getHeatSystem() const override { return heatSystem ? &*heatSystem : nullptr; }
    const CalcSchemeRecord* findCalcScheme(std::string_view kod) const override { return find(schemes, kod); }
    const SpecificFlowsRecord* findSpecificFlows(std::string_view kodur) const override {
        return find(specificFlows, kodur);
    }
    const VariationCoefsRecord* findVariationCoefs(std::string_view kodkv) const override {
        return find(variations, kodkv);
    }
    const DesignTempsRecord* findDesignTemps(std::string_view kodtr) const override {
        return find(designTemps, kodtr);
    }
    const TempGraphRecord* findTempGraph(std::string_view kodIst) const override {
        return find(normativeGraphs, kodIst);
    }
    // Rows at exact outdoor temperatures only: the tests ask at row temperatures.
    std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view kodIst, double t) const override {
        const auto* rows = find(graphs, kodIst);
        if (rows == nullptr)
            return std::nullopt;
        // With the bench's rows, -26 finds the first one, while -30 matches none and yields
        // nullopt; it is not interpolated or clamped to the nearest row.
        for (const GraphRowRecord& row : *rows) {
            if (row.tn == t) {
                GraphTemperatures4 values;
                // The summer value replaces the temperatures only after a row has matched, so a
                // temperature without a row gives nullopt in summer too.
                if (summerSupply)
                    values.t1 = values.t2 = values.t3 = values.tv = *summerSupply;
                else
                    values = {row.t1, row.t2, row.t3, row.tv};
                return values;
            }
        }
        return std::nullopt;
    }
    // Returns the rows as stored, without applying summerSupply. The span views the vector in the
    // map, so adding or removing rows can leave it dangling.
    std::span<const GraphRowRecord> expandedGraph(std::string_view kodIst) const override {
        const auto* rows = find(graphs, kodIst);
        return rows ? std::span<const GraphRowRecord>(*rows) : std::span<const GraphRowRecord>();
    }
    // Goes through graphTemperaturesAt4, so summerSupply applies here as well. A result of 0.0 may
    // mean that no row matched.
    double supplyTemperatureAt(std::string_view kodIst, double t) const override {
        const auto values = graphTemperaturesAt4(kodIst, t);
        return values ? values->t1 : 0.0;
    }
    DhwBalanceCoefs getDhwBalanceCoefs() const override { return balance; }
    std::string sourceNodeKey(std::string_view kodIst) const override {
        const auto* key = find(sourceNodes, kodIst);
        return key ? *key : std::string();
    }
    // Reverse search through the map in key order: if two sources share a node key, the one with
    // the smaller kod_ist is returned. No match gives an empty string.
    std::string sourceOfNode(std::string_view nodeKey) const override {
        for (const auto& [source, key] : sourceNodes) {
            if (key == nodeKey)
                return source;
        }
        return {};
    }

private:
    // The map is searched with a std::string because its default comparator takes no string_view.
    // Unlike operator[], this never inserts a row, so a failed lookup leaves the fixture as it
    // was.
    template <class Map> static const typename Map::mapped_type* find(const Map& map, std::string_view key) {
        const auto it = map.find(std::string(key));
        return it == map.end() ? nullptr : &it->second;
    }
};

// The fields of a flow record by name, in the record's order.
inline const std::array<std::pair<const char*, double ConsumerDesignFlows::*>, 21>& flowFields() {
    using F = ConsumerDesignFlows;
    // The size is written out, so a shorter list would still compile and end in entries with null
    // names. A field added to ConsumerDesignFlows but not here escapes every check made through
    // this table.
    static const std::array<std::pair<const char*, double F::*>, 21> fields{{
        {"G_otoplz", &F::G_otoplz}, {"G_otopln", &F::G_otopln}, {"G_ventil", &F::G_ventil},
        {"G_kondiz", &F::G_kondiz}, {"G_txz", &F::G_txz},       {"G_txop", &F::G_txop},
        {"G_txoo", &F::G_txoo},     {"G_gvop", &F::G_gvop},     {"G_gvoo", &F::G_gvoo},
        {"G_rez", &F::G_rez},       {"G_gvpr", &F::G_gvpr},     {"G_gvsm", &F::G_gvsm},
        {"G_gvps", &F::G_gvps},     {"G_gvpw", &F::G_gvpw},     {"G_heatPr", &F::G_heatPr},
        {"G_heatSm", &F::G_heatSm}, {"G_heatPs", &F::G_heatPs}, {"G_heatPw", &F::G_heatPw},
        {"G_utechp", &F::G_utechp}, {"G_utecho", &F::G_utecho}, {"mixingCoef", &F::mixingCoef},
    }};
    return fields;
}

// Every field finite and, where `expected` names it, equal to 7 significant
// digits; fields it does not name must be 0. `expected` names fields only.
inline void expectFlows(const ConsumerDesignFlows& actual, const std::map<std::string, double>& expected) {
    // The second loop looks up only names from the table, so without this check a misspelt key in
    // `expected` would be passed over silently.
    for (const auto& [name, value] : expected)
        EXPECT_TRUE(std::any_of(flowFields().begin(), flowFields().end(),
                                [&](const auto& field) { return name == field.first; }))
            << "no flow field " << name;
    for (const auto& [name, member] : flowFields()) {
        const double value = actual.*member;
        EXPECT_TRUE(std::isfinite(value)) << name;
        const auto it = expected.find(name);
        const double want = it == expected.end() ? 0.0 : it->second;
        // The relative part is half a unit of the seventh digit: for 6.6 it allows 3.3e-6. The
        // 1e-12 leaves room for rounding when the expected value is 0.
        EXPECT_NEAR(value, want, 5e-7 * std::fabs(want) + 1e-12) << name;
    }
}

// A row of an expanded graph at the outdoor temperature tn.
inline GraphRowRecord graphRow(double tn, double t1, double t2, double t3, double tv) {
    GraphRowRecord row;
    // Equals the kod_tg of the normative graph that ConsumerFlowBench stores for "S1".
    row.kod_tg = 1;
    row.tn = tn;
    row.t1 = t1;
    row.t2 = t2;
    row.t3 = t3;
    row.tv = tv;
    return row;
}

// The shared reference rows, and the two consumers at the node "1 Дом1" / "1 Квартал".
struct ConsumerFlowBench {
    FakeConsumerLookups lookups;
    RecordingLog log;
    ConsumerFlowState state;
    CHeatNetwork network;
    RunRegistry registry;
    // Must stay declared after lookups, log, state and registry, since members are initialised in
    // declaration order. A copied bench would still hold a pointer to the registry of the
    // original.
    ConsumerFlowContext context{lookups, log, {}, state, &registry, {}};
    RealConsumerRecord real;
    GeneralConsumerRecord general;

    ConsumerFlowBench() {
        // The context is given the network only through this pointer, so nodes a test adds to
        // `network` become visible to the calculation.
        registry.network = &network;
        // t_or, t_vr and t_vnew each equal the tn of a graph row below, because the fake finds
        // exact temperatures only. Changing one without adding a row turns its lookup into a
        // failure.
        lookups.heatSystem = HeatSystemRecord{.t_or = -26.0, .t_vr = -15.0, .t_vnew = 8.0, .tx = 5.0};
        lookups.schemes["1"] = {.kod_rs = "1", .kod_ist = "S1"};
        // The fourteen values all differ, so a flow taken from the wrong column shows up as a
        // wrong number.
        lookups.specificFlows["U1"] = {"U1", "", 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5};
        // Per-load factors (kvpot 0).
        VariationCoefsRecord variation;
        variation.otoplz = 1.1, variation.otopln = 1.2, variation.ventil = 1.3, variation.kondiz = 1.4;
        variation.txz = 1.5, variation.txop = 1.6, variation.txoo = 1.7, variation.gvz = 0.9;
        variation.gvop = 0.8, variation.gvoo = 0.7, variation.ut = 0.5;
        lookups.variations["V1"] = variation;
        lookups.designTemps["T1"] = {.kodtr = "T1", .Tx = 5.0};
        // The cut-off t1_2r of 75 lies between the graph's supply of 80 at tn 2 and 70 at tn 8.
        // Designated initialisers have to follow the declaration order of the record.
        lookups.normativeGraphs["S1"] = {.kod_ist = "S1",
                                         .tip = "",
                                         .t1_2r = 75.0,
                                         .kod_tg = 1,
                                         .dt2_co = 5.0,
                                         .t2pod_parl = 30.0,
                                         .dt2v_sm_noavm = 10.0,
                                         .t1pod_sm = 40.0,
                                         .t1pod_posll = 25.0,
                                         .dt2v_posl = 5.0};
        // Tests replace rows by index: [0] is the row at t_or (-26) and [1] the row at t_vr (-15),
        // so the order matters beyond being ascending.
        lookups.graphs["S1"] = {graphRow(-26, 150, 70, 95, 150), graphRow(-15, 130, 62, 85, 130),
                                graphRow(-5, 105, 55, 75, 105),  graphRow(0, 90, 50, 68, 90),
                                graphRow(2, 80, 46, 62, 80),     graphRow(8, 70, 42, 55, 70)};
        lookups.balance = {1.15, 1.1, 1.25, 1.2, 1.0};

        real.kod = "1", real.uzel = "Дом1", real.sost = " ";
        real.kodur = "U1", real.kodtr = "T1", real.kodkv = "V1";
        real.otoplz = 0.5, real.otopln = 0.3, real.otn_fs = 0.6, real.otopl_tp = 0.02;
        real.ventil = 0.2, real.dolja_vent = 0.4, real.kondiz = 0.1;
        real.txz = 0.15, real.txop = 0.05, real.txoo = 0.04;
        real.gvop = 0.12, real.gvoo = 0.08;
        real.gvpr = 0.06, real.gvsm = 0.07, real.gvps = 0.09, real.gvpw = 0.11;
        // With cold water at 5 the recirculation difference is 60 - 5 - 5 = 50; a T_pot_rez of 55
        // would bring it to 0.
        real.rez = 10.0, real.T_pot_rez = 5.0, real.utechp = 0.3, real.utecho = 0.2, real.Tr_gvs = 60.0;
        real.geodz = 12.5;

        general.kod = "1", general.uzel = "Квартал", general.sost = " ";
        // The same reference rows as the real consumer's, so editing "U1", "T1" or "V1" affects
        // both.
        general.kodur = "U1", general.kodtr = "T1", general.kodkv = "V1";
        general.otopl_zco = 0.4, general.otopl_tp_zco = 0.01;
        general.otopl_nco = 0.2, general.otopl_tp_nco = 0.02;
        general.otopl_pr = 0.1, general.otopl_tp_pr = 0.005, general.cx_co_pr = "Н", general.gv_pr = 0.05;
        general.otopl_sm = 0.15, general.cx_co_sm = "З", general.gv_sm = 0.06;
        general.otopl_pw = 0.05, general.gv_pw = 0.03;
        general.ventil_cv = 0.1, general.txz = 0.02, general.txoo = 0.01;
        general.gv_op = 0.04, general.gv_oo = 0.02, general.rez_op = 20.0, general.T_pot_rez_op = 4.0;
        general.Tr_gvs_oo_op = 55.0, general.Tr_gvs_sm = 58.0;
        general.utechp = 0.1, general.utecho = 0.05;
        general.geodz = 7.0;
    }

    // The last argument stays at -26.0 even when a test changes heatSystem->t_or. With
    // useNodeTemps the supply temperature comes from the network node, which the bench does not
    // create.
    ConsumerDesignFlows realFlows(bool useNodeTemps = false, bool recordMixing = false) {
        ConsumerDesignFlows flows;
        computeRealConsumerFlows(context, real, flows, useNodeTemps, recordMixing, -26.0);
        return flows;
    }
    ConsumerDesignFlows generalFlows(bool useNodeTemps = false, bool recordMixing = false) {
        ConsumerDesignFlows flows;
        computeGeneralConsumerFlows(context, general, flows, useNodeTemps, recordMixing, -26.0);
        return flows;
    }
};

} // namespace pelta::engine::testing
