/*
 * Supplies tests with in-memory lookup tables, a log that keeps what it is told and a small
 * network, all tied together by a ready context. A test fills the public maps and adds branches
 * through the bench, runs the code under test on the context, then reads the recorded queries,
 * texts and error flags. Nothing is reset between calls, so records pile up for as long as one
 * bench lives.
 */
#pragma once
// Lookups, a log and a small network for the characteristic tests.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/input/nodekey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pelta::engine::testing {

// A value given to 7 significant digits.
#define EXPECT_SIGNIFICANT7(expected, actual) EXPECT_NEAR((actual), (expected), 5e-7 * std::fabs(expected))

// A key missing from a map gives null, nullopt, false or 0, so a test sets up only the rows it
// needs. Returned pointers lead into the maps and stay valid until that entry is erased.
class FakeLookups : public CharacteristicLookups {
public:
    std::optional<HeatSystemRecord> heatSystem;
    std::map<std::string, CalcSchemeRecord> schemes;
    std::map<std::string, std::map<double, GraphTemperatures>>
        graphs; // kod_ist -> outdoor temperature -> values
    std::map<std::string, VariationCoefsRecord> variations;
    std::map<int, InsulationMaterial> insulation;
    double normValue = 0.0;
    std::function<double(const HeatLossNormQuery&)> norm; // replaces normValue when set
    // Mutable because the lookup that records its queries is a const method.
    mutable std::vector<HeatLossNormQuery> normQueries;
    std::map<char32_t, double> beta;
    std::map<std::string, RealConsumerRecord> realConsumers;
    std::map<std::string, bool> generalConsumers;
    std::map<std::string, ConsumerDesignFlows> flows;
    std::map<int, BuildingRecord> buildings;
    std::map<int, TubularHeatExchangerRecord> tubular;
    std::map<int, PlateHeatExchangerRecord> plate;
    std::map<std::string, std::map<int, NetBranch*>> threeWayValves;
    // The one answer given for every scheme and branch asked about.
    int schemeBranchKind = -1;
    mutable std::vector<std::string> schemeNumbersAsked;

    const HeatSystemRecord* getHeatSystem() const override { return heatSystem ? &*heatSystem : nullptr; }
    const CalcSchemeRecord* findCalcScheme(std::string_view kod) const override {
        return find(schemes, std::string(kod));
    }
    std::optional<GraphTemperatures> graphTemperaturesAt(std::string_view kodIst, double t) const override {
        const auto graph = graphs.find(std::string(kodIst));
        // The outdoor temperature must match a stored one exactly. Nothing is interpolated, so a
        // graph with entries at -10 and 0 gives nullopt for -5.
        if (graph == graphs.end() || !graph->second.contains(t))
            return std::nullopt;
        return graph->second.at(t);
    }
    const VariationCoefsRecord* findVariationCoefs(std::string_view kodkv) const override {
        return find(variations, std::string(kodkv));
    }
    std::optional<InsulationMaterial> findInsulationMaterial(int kodIzol) const override {
        const auto* material = find(insulation, kodIzol);
        return material ? std::optional(*material) : std::nullopt;
    }
    double interpolateReferenceTable(const HeatLossNormQuery& query) const override {
        // The query is recorded before the answer is chosen, so it is kept whether norm or
        // normValue supplies the result.
        normQueries.push_back(query);
        return norm ? norm(query) : normValue;
    }
    // The threshold argument is ignored: one value per laying character serves all thresholds.
    double lookupByCodeAndThreshold(char32_t laying, double) const override {
        const auto* value = find(beta, laying);
        return value ? *value : 0.0;
    }
    const RealConsumerRecord* findRealConsumer(std::string_view key) const override {
        return find(realConsumers, std::string(key));
    }
    bool hasGeneralConsumer(std::string_view key) const override {
        return generalConsumers.contains(std::string(key));
    }
    const ConsumerDesignFlows* findConsumerByNode(std::string_view key) const override {
        return find(flows, std::string(key));
    }
    const BuildingRecord* findBuilding(int nomer) const override { return find(buildings, nomer); }
    const TubularHeatExchangerRecord* findTubularHeatExchanger(int kod) const override {
        return find(tubular, kod);
    }
    const PlateHeatExchangerRecord* findPlateHeatExchanger(int kod) const override {
        return find(plate, kod);
    }
    bool hasThreeWayValve(std::string_view key) const override {
        return threeWayValves.contains(std::string(key));
    }
    void setThreeWayValvePort(std::string_view key, int port, NetBranch* branch) override {
        const auto valve = threeWayValves.find(std::string(key));
        // A port set for an unknown valve is dropped and creates no entry, so hasThreeWayValve
        // keeps its answer. Setting a known port again replaces the branch.
        if (valve != threeWayValves.end())
            valve->second[port] = branch;
    }
    int branchKindByName(std::string_view schemeNumber, BranchLink) const override {
        schemeNumbersAsked.emplace_back(schemeNumber);
        return schemeBranchKind;
    }

private:
    template <class Map, class Key>
    static const typename Map::mapped_type* find(const Map& map, const Key& key) {
        // Searching with find avoids the empty entry that operator[] would insert, and it works on
        // a const map.
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
};

class RecordingLog : public CharacteristicLog {
public:
    // Texts are joined with no separator, so a test should search within lines and not expect one
    // entry per call.
    void protocol(std::string_view text) override { lines += text; }
    void setThermalError() override { thermalError = true; }
    void setFatalError() override { fatalError = true; }

    std::string lines;
    bool thermalError = false;
    bool fatalError = false;
};

// Lookups, log and a network whose branches join nodes of kod "1".
struct CharacteristicBench {
    FakeLookups lookups;
    RecordingLog log;
    CHeatNetwork network;
    // Must stay below the three members it refers to, since members are initialized in declaration
    // order. It holds the address of this bench's network, so a copied bench would have a context
    // that still points at the first one.
    CharacteristicContext context{lookups, log, {}, &network};

    static std::string key(const std::string& uzel, const char* pipe = "П") {
        return formatNodeName("1", uzel, pipe);
    }

    // A branch between two nodes, each key optionally inside a parent's scheme.
    NetBranch& branch(int kind, const std::string& first, const std::string& second,
                      const std::string& parentKey = "") {
        // Both nodes are made to exist before the branch is added. Asking for a node again finds
        // the existing one, so several branches can share a node.
        network.FindOrAddNode(parentKey + first);
        network.FindOrAddNode(parentKey + second);
        NetBranch* created = network.AddBranch(parentKey + first, parentKey + second, true);
        // The kind is set after the branch has been added, so AddBranch itself does not see it.
        created->kind = kind;
        return *created;
    }
    NetBranch& branch(int kind, const char* pipe = "П") {
        // Repeated calls with the same pipe join the same nodes A and B, which gives parallel
        // branches and not a chain.
        return branch(kind, key("A", pipe), key("B", pipe));
    }
};

} // namespace pelta::engine::testing
