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

#include "engine/load/modelload.h"
#include "engine/run/runcontext.h"
#include "platform/dao/database.h"
#include "tools/netgen/netgen.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pelta;
using namespace pelta::engine;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

long peakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every column of every row of `tables`, read as its stored type.
long bareScan(const std::string& path, const std::vector<std::string>& tables) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return -1;
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    long rows = 0;
    double sink = 0.0;
    for (const std::string& table : tables) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT * FROM \"" + table + "\"";
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            continue;
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> guard(statement, &sqlite3_finalize);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    sink += sqlite3_column_double(statement, c);
                    break;
                case SQLITE_TEXT:
                    sink += sqlite3_column_bytes(statement, c) +
                            static_cast<unsigned char>(*sqlite3_column_text(statement, c));
                    break;
                default:
                    break;
                }
            }
        }
    }
    return sink == -1.0 ? -2 : rows;
}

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

// Runs `work` in a child process and returns what it wrote to the pipe.
template <class Result, class Work> Result inChild(Work work) {
    int fds[2];
    Result result{};
    if (::pipe(fds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const Result value = work();
        const ssize_t written = ::write(fds[1], &value, sizeof value);
        ::_exit(written == static_cast<ssize_t>(sizeof value) ? 0 : 1);
    }
    ::close(fds[1]);
    if (::read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result))
        result = Result{};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    std::string programDir = PELTA_PROGRAM_DIR;
    int repeats = 3;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--program-dir" && i + 1 < argc)
            programDir = argv[++i];
        else if (arg == "--repeats" && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::atoi(arg.c_str()));
    }
    if (sizes.empty())
        sizes = {1000, 10000, 100000};

    char pattern[] = "/tmp/trelk-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    std::printf("model load against a bare SQLite scan of the same tables (fastest of %d)\n", repeats);
    std::printf("%9s %9s %9s %9s %8s %10s %10s %7s %10s\n", "consumers", "rows", "nodes", "branches",
                "dropped", "scan s", "load s", "ratio", "peak MB");
    int status = 0;
    for (const int consumers : sizes) {
        const std::string path = folder + "/net_" + std::to_string(consumers) + ".mdb";
        const int written = inChild<int>([&] {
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
        const Figures f = inChild<Figures>([&] {
            Figures figures;
            figures.scanSeconds = figures.loadSeconds = 1e300;
            try {
                // A first load names the tables the scan reads.
                const std::vector<std::string> tables = loadOnce(path).tables;
                for (int r = 0; r < repeats; ++r) {
                    Clock::time_point t = Clock::now();
                    figures.scannedRows = bareScan(path, tables);
                    figures.scanSeconds = std::min(figures.scanSeconds, since(t));
                    t = Clock::now();
                    const LoadCounts counts = loadOnce(path);
                    figures.loadSeconds = std::min(figures.loadSeconds, since(t));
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
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
