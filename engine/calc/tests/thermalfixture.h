/*
 * Answers the thermal code's data queries from maps and plain values that a test fills in, and
 * builds networks whose flows are given instead of solved. A test fills the lookups, adds nodes
 * and branches, calls prepare(), and then hands the network and its flow array to the calculation.
 * Flow indices count from zero in the order branches are added, and head indices continue after
 * the last flow. A branch added after prepare() shifts that boundary, so prepare() has to run
 * again before temperatures are read.
 */
#pragma once
// In-memory lookups and small networks for the thermal tests: nodes numbered
// like the hydraulic solve numbers them (heads after the flows), branches with
// given flows.

#include "engine/calc/characteristics/pipeheatloss.h"
#include "engine/calc/thermal/thermalinputs.h"
#include "engine/input/nodekey.h"

#include <map>
#include <string>
#include <vector>

namespace pelta::engine::testing {

class FakeThermalLookups : public ThermalLookups {
public:
    // Clearing hasSystem imitates a run with no heating system. Otherwise the caller gets a
    // pointer to the member itself, so later edits of system show through it.
    const HeatSystemRecord* heatSystem() const override { return hasSystem ? &system : nullptr; }
    const DesignTempsRecord* findDesignTemps(std::string_view kodtr) const override {
        return find(designs, kodtr);
    }
    const RealConsumerRecord* findRealConsumer(std::string_view key) const override {
        return find(reals, key);
    }
    const GeneralConsumerRecord* findGeneralConsumer(std::string_view key) const override {
        return find(generals, key);
    }
    const ConsumerDesignFlows* findConsumerFlows(std::string_view key) const override {
        return find(flows, key);
    }
    const CalcSchemeRecord* findCalcScheme(std::string_view kod) const override { return find(schemes, kod); }
    std::optional<char32_t> tubularExchangerOrientation(int) const override { return std::nullopt; }
    std::optional<char32_t> tempGraphType(std::string_view kodIst) const override {
        const auto it = graphTypes.find(std::string(kodIst));
        if (it == graphTypes.end())
            return std::nullopt;
        return it->second;
    }
    // Both arguments are ignored, so a test sees the one value it set for whatever source and
    // temperature the calculation asks about.
    double supplyTemperatureAt(std::string_view, double) const override { return supplyTemperature; }
    std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view kodIst, double) const override {
        const auto it = graphs.find(std::string(kodIst));
        if (it == graphs.end())
            return std::nullopt;
        return it->second;
    }
    DhwBalanceCoefs dhwBalanceCoefs() const override { return balanceCoefs; }
    double lookupByCodeAndThreshold(char32_t, double) const override { return beta; }
    std::string sourceCodeAt(std::string_view) const override { return "7"; }
    // Matched by node address, not by key: a test has to register the very node object that the
    // calculation will pass in.
    const NetNode* firstStageNode(const NetNode* supply) const override {
        const auto it = firstStages.find(supply);
        return it == firstStages.end() ? nullptr : it->second;
    }

    bool hasSystem = true;
    // The thermal input check accepts outdoor temperatures from t_or to t_vnew, both ends
    // included, so these defaults allow −25 to 8.
    HeatSystemRecord system{.t_or = -25.0, .t_vr = -15.0, .t_vnew = 8.0};
    // The transparent comparator lets find() take a string_view directly; the maps keyed with the
    // default comparator need a std::string built first.
    std::map<std::string, DesignTempsRecord, std::less<>> designs;
    std::map<std::string, RealConsumerRecord, std::less<>> reals;
    std::map<std::string, GeneralConsumerRecord, std::less<>> generals;
    std::map<std::string, ConsumerDesignFlows, std::less<>> flows;
    std::map<std::string, CalcSchemeRecord, std::less<>> schemes;
    std::map<std::string, char32_t> graphTypes;
    std::map<std::string, GraphTemperatures4> graphs;
    double supplyTemperature = 95.0;
    DhwBalanceCoefs balanceCoefs{1.0, 1.0, 1.0, 1.0, 1.0};
    double beta = 1.0;
    std::map<const NetNode*, const NetNode*> firstStages; // a consumer's supply node -> its first stage

private:
    // The pointer leads into the map. It survives later insertions, but not the erasing or
    // clearing of its entry.
    template <class Map> static const typename Map::mapped_type* find(const Map& map, std::string_view key) {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
};

// Design temperatures of a 95/70 dependent heating system (plus hot-water and ventilation data).
inline DesignTempsRecord designTemperatures9570() {
    DesignTempsRecord d;
    d.kodtr = "1";
    d.Tx = 5.0;
    d.T1_isl_2stup = 70.0;
    d.tn_isl = -2.0;
    d.T2_isl_2stup_pr = 30.0;
    // With the indoor 18 °C of realConsumer and the t_or of −25 these three values equal the 95/70
    // design used for the direct heating tests, so consumer tests can expect the same hand-worked
    // temperatures.
    d.Tr_co_1_zco = 95.0;
    d.Tr_co_2_zco = 70.0;
    d.Tr_co_3_zco = 95.0;
    d.Tr_1_cv = 130.0;
    d.Tr_2_cv = 70.0;
    return d;
}

// Consumers of scheme "1" on the design record "1"; a real one heats directly with `load` (Gcal/h).
inline RealConsumerRecord realConsumer(const char* uzel, double load = 0.0) {
    RealConsumerRecord c;
    c.kod = "1";
    c.uzel = lookups::CompactText::fromTerminated(uzel);
    c.kodtr = "1";
    // A factor of 1 makes the maximum hot-water load equal to the average one until a test raises
    // it.
    c.gvs_max = 1.0;
    c.Tr_gvs = 60.0;
    c.Tr_tv_co = 18.0;
    c.otoplz = load;
    return c;
}
inline GeneralConsumerRecord generalConsumer(const char* uzel) {
    GeneralConsumerRecord c;
    c.kod = "1";
    c.uzel = lookups::CompactText::fromTerminated(uzel);
    c.kodtr = "1";
    c.gvs_max_pr = c.gvs_max_ps = c.gvs_max_sm = c.gvs_max_pw = 1.0;
    c.Tr_gvs_pr = c.Tr_gvs_ps = c.Tr_gvs_sm = c.Tr_gvs_pw = 60.0;
    return c;
}

// Nodes keyed "1" + name + pipe, branches with fixed flows (t/h).
class ThermalTestNetwork {
public:
    static std::string key(const std::string& name, char32_t pipe) { return formatNodeName("1", name, pipe); }

    // Asking again for an existing name returns the same node but overwrites its kind, with
    // kNodePlain when the argument is left out.
    NetNode& node(const std::string& name, char32_t pipe = U'П', int kind = kNodePlain) {
        NetNode& n = net.FindOrAddNode(key(name, pipe));
        n.kind = kind;
        return n;
    }
    NetBranch& branch(int kind, NetNode& from, NetNode& to, double flow) {
        NetBranch* b = net.AddBranch(from.Key(), to.Key(), true);
        b->kind = kind;
        // Taken before the push, so the index is the position the flow is about to get: 0 for the
        // first branch, 1 for the second.
        b->flowIndex = static_cast<int>(flows.size());
        flows.push_back(flow);
        return *b;
    }
    // A pipe section of length L (m), inner diameter d (mm) and specific heat loss c (kcal/(h·m)).
    NetBranch& pipe(NetNode& from, NetNode& to, double flow, double length, double diameter,
                    double specificLoss) {
        NetBranch& b = branch(kBranchPipeSection, from, to, flow);
        b.figures().data1 = length;
        b.figures().data2 = diameter;
        b.figures().data5 = 1.0;
        // Equal values in the three columns make the loss independent of which outdoor temperature
        // column a run selects.
        b.figures().heatLoss1 = b.figures().heatLoss2 = b.figures().heatLoss3 = specificLoss;
        setLayingCode(b, U'К');
        return b;
    }
    // Every node in the fragment, heads numbered after the flows in key order.
    void prepare() {
        // With 8 branches the nodes get heads 8, 9, 10 and so on, and temperature() reads head 10
        // from t[2]. Since all nodes are marked as belonging to the fragment, a test that needs an
        // outside node must change its mark afterwards.
        int next = static_cast<int>(flows.size());
        for (NetNode* n : net.orderedNodes()) {
            n->fragmentMark = 0;
            n->headIndex = next++;
        }
    }
    double temperature(const NetNode& n, const std::vector<double>& t) const {
        return t[n.headIndex - static_cast<int>(flows.size())];
    }

    CHeatNetwork net;
    // Tests pass data() of this vector on, and adding a branch may move the storage, so take the
    // pointer after the last branch.
    std::vector<double> flows;
};

} // namespace pelta::engine::testing
