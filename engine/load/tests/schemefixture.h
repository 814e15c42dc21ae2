#pragma once
// Fixture scheme databases for the model-load tests: a copy of the shipped
// template "Основная.mdb" (its element tables are empty) with the rows a test
// adds, and a run that loads it with recorded services.

#include "engine/calc/tests/characteristicfixture.h"
#include "engine/load/modelload.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace pelta::engine::testing {

// One column value of a fixture row.
using Cell = std::pair<const char*, dao::Variant>;

class SchemeFixture {
public:
    SchemeFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "load-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        path_ = file("scheme.mdb");
        std::filesystem::copy_file(std::string(PELTA_PROGRAM_DIR) + "/Основная.mdb", path_);
        dao::OpenOptions options;
        db_.open(path_, options);
    }
    ~SchemeFixture() {
        db_.close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    SchemeFixture(const SchemeFixture&) = delete;
    SchemeFixture& operator=(const SchemeFixture&) = delete;

    std::string file(const std::string& name) const {
        return (std::filesystem::path(folder_) / name).string();
    }
    const std::string& path() const { return path_; }
    dao::Database& db() { return db_; }

    // Adds a row with the given columns; the others keep their defaults.
    SchemeFixture& row(const std::string& table, const std::vector<Cell>& cells) {
        std::string names, marks;
        dao::Params values;
        for (const auto& [column, value] : cells) {
            names += (names.empty() ? "[" : ", [") + std::string(column) + "]";
            marks += marks.empty() ? "?" : ", ?";
            values.push_back(value);
        }
        db_.execute("INSERT INTO [" + table + "] (" + names + ") VALUES (" + marks + ")", values);
        return *this;
    }

    // A network-level node "Узел" (pr " " by default).
    SchemeFixture& node(const std::string& uzel, double geodz, const std::string& pr = " ") {
        return row("Узел", {{"kod", "1"}, {"uzel", uzel}, {"pr", pr}, {"geodz", geodz}});
    }
    // A two-node element of `table` between network-level nodes, with its own columns.
    SchemeFixture& link(const std::string& table, const std::string& from, const std::string& to,
                        const std::string& pipe, std::vector<Cell> cells) {
        cells.insert(cells.begin(), {{"kod1", "1"},
                                     {"uzel1", from},
                                     {"pr1", pipe},
                                     {"kod2", "1"},
                                     {"uzel2", to},
                                     {"pr2", pipe}});
        return row(table, cells);
    }
    // A pipe section on both pipes (pr1, pr2 blank by default).
    SchemeFixture& section(const std::string& from, const std::string& to, const std::string& pipe = " ",
                           double diameter = 200.0) {
        return link("Участок теплопровода", from, to, pipe,
                    {{"diametr", diameter}, {"dlina", 100.0}, {"scher", 0.5}});
    }
    SchemeFixture& source(const std::string& uzel, double geodz, const std::string& kodIst = "1") {
        return row("Источник тепла",
                   {{"kod", "1"}, {"uzel", uzel}, {"pr", " "}, {"geodz", geodz}, {"kod_ist", kodIst}});
    }
    SchemeFixture& fixedHead(const std::string& uzel, double supplyHead, double returnHead) {
        return row("Узел с заданным напором",
                   {{"kod", "1"}, {"uzel", uzel}, {"h_p", supplyHead}, {"h_o", returnHead}});
    }

    // The file's bytes (for "nothing written").
    std::string bytes() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string folder_;
    std::string path_;
    dao::Database db_;
};

// Services that record what the load asks and give a heat system, so pipe
// sections get their characteristic.
class RecordingServices : public ModelLoadServices {
public:
    RecordingServices() {
        lookupsFake.heatSystem = HeatSystemRecord{.t_or = -25.0, .tn_god = 3.0, .tg_god = 5.0};
    }

    CharacteristicLookups& lookups() override { return lookupsFake; }
    void loadReferenceObjects(dao::Database&) override {
        if (referenceObjects)
            referenceObjects();
    }
    void loadEnclosingReference(dao::Database&, std::string_view kod, std::string_view kodM) override {
        enclosingCalls.push_back(std::string(kod) + "/" + std::string(kodM));
    }
    bool hasDesignTemps(std::string_view kodtr) const override { return kodtr != "нет"; }
    void addRealConsumerBranch(const ConsumerRow& row, bool resistanceMode, double) override {
        consumerBranches.push_back(row.uzel + (resistanceMode ? ":resistance" : ":flow"));
    }
    void addGeneralConsumerBranch(const ConsumerRow& row, bool resistanceMode, double) override {
        consumerBranches.push_back(row.uzel + (resistanceMode ? ":resistance" : ":flow"));
    }
    void setThreeWayValveNode(std::string_view valveKey, NetNode* node) override {
        valveNodes.emplace_back(std::string(valveKey), node);
    }
    bool keepsResultRows() const override { return keepResultRows; }

    FakeLookups lookupsFake;
    bool keepResultRows = false;
    std::function<void()> referenceObjects;
    std::vector<std::string> enclosingCalls;
    std::vector<std::string> consumerBranches;
    std::vector<std::pair<std::string, NetNode*>> valveNodes;
};

// One load of a fixture with captured protocol.
struct LoadRun {
    CapturedRun run;
    CHeatNetwork network;
    RecordingServices services;
    ModelLoadResult result;

    LoadRun() { run.registry.network = &network; }

    void load(dao::Database& db) { result = loadNetworkModel(run, db, services); }

    NetNode* node(const std::string& kod, const std::string& uzel, const char* pipe) {
        return network.FindNode(formatNodeName(kod, uzel, pipe));
    }
    // Keys of the branches at `node`, newest first, as "first - second".
    std::vector<std::string> incident(const NetNode* at) const {
        std::vector<std::string> names;
        for (BranchLink link = at->incident; link; link = link.next())
            names.push_back(nodeKeyInnerText(link.branch()->end1->Key()) + " - " +
                            nodeKeyInnerText(link.branch()->end2->Key()));
        return names;
    }
    // Every branch as kind and the display names of its ends, in the order of the node walk.
    std::vector<NetBranch*> branches() {
        std::vector<NetBranch*> all;
        for (auto& [key, node] : network.nodes())
            for (BranchLink link = node.incident; link; link = link.next())
                if (!link.atSecondEnd())
                    all.push_back(link.branch());
        return all;
    }
};

} // namespace pelta::engine::testing
