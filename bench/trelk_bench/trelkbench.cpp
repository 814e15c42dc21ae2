// Benchmark of the engine's model load on networks from netgen.
//
// For each size (consumers) a child process writes the network with netgen,
// and a second child times, in the same run, a bare scan of the tables the
// load reads (as a first load names them) through the SQLite C API, every
// column of every row, and the model load of the same file, and reports its
// peak resident size. Times are
// the fastest of the repeats; the ratio is load / scan.
//
//   trelk_bench [--program-dir DIR] [--repeats R] [consumers ...]   (default 1000 10000 100000)

#include "bench/support/benchsupport.h"
#include "engine/load/modelload.h"
#include "engine/run/runcontext.h"
#include "platform/dao/database.h"
#include "tools/netgen/netgen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pelta;
using namespace pelta::engine;
using namespace pelta::benchsupport;

namespace {

// Lookups of a load without reference data: a heat-supply system, nothing else.
class HeatSystemOnly : public CharacteristicLookups {
public:
    const HeatSystemRecord* getHeatSystem() const override { return &system_; }
    const CalcSchemeRecord* findCalcScheme(std::string_view) const override { return nullptr; }
    std::optional<GraphTemperatures> graphTemperaturesAt(std::string_view, double) const override {
        return std::nullopt;
    }
    const VariationCoefsRecord* findVariationCoefs(std::string_view) const override { return nullptr; }
    std::optional<InsulationMaterial> findInsulationMaterial(int) const override { return std::nullopt; }
    double interpolateReferenceTable(const HeatLossNormQuery&) const override { return 0.0; }
    double lookupByCodeAndThreshold(char32_t, double) const override { return 0.0; }
    const RealConsumerRecord* findRealConsumer(std::string_view) const override { return nullptr; }
    bool hasGeneralConsumer(std::string_view) const override { return false; }
    const ConsumerDesignFlows* findConsumerByNode(std::string_view) const override { return nullptr; }
    const BuildingRecord* findBuilding(int) const override { return nullptr; }
    const TubularHeatExchangerRecord* findTubularHeatExchanger(int) const override { return nullptr; }
    const PlateHeatExchangerRecord* findPlateHeatExchanger(int) const override { return nullptr; }
    bool hasThreeWayValve(std::string_view) const override { return false; }
    void setThreeWayValvePort(std::string_view, int, NetBranch*) override {}
    int branchKindByName(std::string_view, BranchLink) const override { return -1; }

private:
    HeatSystemRecord system_{.t_or = -25.0, .tn_god = 3.0, .tg_god = 5.0};
};

class BenchServices : public ModelLoadServices {
public:
    CharacteristicLookups& lookups() override { return lookups_; }

private:
    HeatSystemOnly lookups_;
};

struct Figures {
    long scannedRows = 0;
    double scanSeconds = 0.0;
    double loadSeconds = 0.0;
    long nodes = 0, branches = 0, dropped = 0;
    long peakKb = 0;
    int ok = 0;
};

struct LoadCounts {
    long nodes = 0, branches = 0, dropped = 0;
    std::vector<std::string> tables; // the tables the load read
};

LoadCounts loadOnce(const std::string& path) {
    CapturedRun run;
    CHeatNetwork network;
    run.registry.network = &network;
    BenchServices services;
    dao::Database db;
    dao::OpenOptions options;
    options.readOnly = true;
    db.open(path, options);
    const ModelLoadResult result = loadNetworkModel(run, db, services);
    LoadCounts counts{static_cast<long>(network.nodes().size()),
                      static_cast<long>(network.branchCount()),
                      result.droppedElements,
                      {}};
    for (const auto& [table, rows] : result.rowsRead)
        counts.tables.push_back(table);
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, {"--program-dir", "--repeats"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const int repeats = std::max(1, arguments.integer("--repeats", 3));
    const std::vector<int> sizes = arguments.sizes({1000, 10000, 100000});

    const TemporaryFolder temporary("trelk-bench-");
    if (temporary.path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string& folder = temporary.path();
    std::printf("model load against a bare SQLite scan of the same tables (fastest of %d)\n", repeats);
    std::printf("%9s %9s %9s %9s %8s %10s %10s %7s %10s\n", "consumers", "rows", "nodes", "branches",
                "dropped", "scan s", "load s", "ratio", "peak MB");
    int status = 0;
    for (const int consumers : sizes) {
        const std::string path = folder + "/net_" + std::to_string(consumers) + ".mdb";
        const int written = runInChild<int>("trelk_bench", [&] {
            try {
                netgen::Options options;
                options.consumers = consumers;
                options.seed = 42;
                const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
                netgen::writeSchemeDatabase((fs::path(programDir) / "Основная.mdb").string(), path,
                                            netgen::generateNetwork(options, reference));
                return 1;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "netgen: %s\n", e.what());
                return 0;
            }
        });
        if (written != 1) {
            status = 1;
            continue;
        }
        const Figures f = runInChild<Figures>("trelk_bench", [&] {
            Figures figures;
            figures.scanSeconds = figures.loadSeconds = 1e300;
            try {
                // A first load names the tables the scan reads.
                const std::vector<std::string> tables = loadOnce(path).tables;
                for (int r = 0; r < repeats; ++r) {
                    Clock::time_point t = Clock::now();
                    figures.scannedRows = bareScan(path, tables);
                    figures.scanSeconds = std::min(figures.scanSeconds, secondsSince(t));
                    t = Clock::now();
                    const LoadCounts counts = loadOnce(path);
                    figures.loadSeconds = std::min(figures.loadSeconds, secondsSince(t));
                    figures.nodes = counts.nodes;
                    figures.branches = counts.branches;
                    figures.dropped = counts.dropped;
                }
                figures.peakKb = peakMemoryKb();
                figures.ok = 1;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "load: %s\n", e.what());
            }
            return figures;
        });
        if (f.ok != 1) {
            status = 1;
            continue;
        }
        std::printf("%9d %9ld %9ld %9ld %8ld %10.3f %10.3f %7.2f %10.1f\n", consumers, f.scannedRows, f.nodes,
                    f.branches, f.dropped, f.scanSeconds, f.loadSeconds, f.loadSeconds / f.scanSeconds,
                    f.peakKb / 1024.0);
        std::fflush(stdout);
        fs::remove(path);
    }
    return status;
}
