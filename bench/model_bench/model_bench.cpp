// Loading generated networks into the network model and hit-testing them.
//
// For each size (10^4 and 10^5 consumers unless given) a child process of its
// own (so that its peak resident size is its own) generates the network with
// netgen's library, then measures:
//   - a bare scan of the tables the loader reads (every row, every column)
//     through the SQLite C API on a connection of its own;
//   - the model's load of the whole network, and its ratio to the bare scan;
//   - 10^5 random hit tests (nearest node and link under the point) on the
//     spatial index, and a sample of the plain walks for comparison;
//   - the peak resident size of the loading process (the network is
//     generated in a process before it).
// Each timing is the best of three runs.
//
// With --network FILE, the load of that scheme file alone (results included):
// its bare scan, the model's load and their ratio, the best of --loads runs;
// then the results alone read again (as after a run), the best of --loads,
// beside the same with each table read as one read.
//
//   model_bench [--program-dir DIR] [--tolerance UNITS] [--scan-samples N] [CONSUMERS ...]
//   model_bench --network FILE [--loads N]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "dbaccess/dbfile.h"
#include "model/loadprogress.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "tools/netgen/netgen.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

struct Figures {
    int ok = 0;
    long rows = 0;
    std::size_t nodes = 0, links = 0;
    double generate = 0, scan = 0, load = 0, indexBuild = 0;
    double reload = 0;      // the results alone read again, as after a run
    double reloadWhole = 0; // the same with each table one read
    long loadPeakKb = 0; // the peak before the results are read again
    double hitIndexed = 0, hitScan = 0; // seconds per hit test
    double nodesPhase = 0, elementsPhase = 0, resultsPhase = 0; // of the best --network load
    int scanSample = 0, mismatches = 0, nodeHits = 0, linkHits = 0;
    std::size_t messages = 0; // rows the loader passed over
    long peakKb = 0;
};

// The tables the loader reads.
std::vector<std::string> loaderTables() {
    std::vector<std::string> tables{"users",
                                    "Система теплоснабжения",
                                    "Удельные расходы",
                                    "Расчетная схема",
                                    "Район эксплуатации",
                                    "Здание",
                                    "Текст",
                                    "Узел с заданным напором",
                                    "Узел подпитки",
                                    "Водоразборный прибор",
                                    "Объекты с измеряемыми параметрами",
                                    "Прибор учета тепловой энергии",
                                    "Организация"};
    for (const auto& entry : model::nodeTableList())
        tables.emplace_back(entry.table);
    for (const auto& entry : model::elementTableList())
        tables.emplace_back(entry.table);
    return tables;
}

std::string networkPath(const std::string& dir, int consumers) {
    return dir + "/bench_" + std::to_string(consumers) + ".mdb";
}

Figures generate(const std::string& programDir, const std::string& dir, int consumers) {
    Figures f;
    const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
    netgen::Options options;
    options.consumers = consumers;
    options.seed = 42;
    options.sources = 0;
    const auto t0 = Clock::now();
    const netgen::Network network = netgen::generateNetwork(options, reference);
    netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(),
                                networkPath(dir, consumers), network);
    f.generate = secondsSince(t0);
    f.ok = 1;
    return f;
}

// One load into a fresh model, the best kept in `f` with its phases taken
// from the progress: nodes up to 40 %, elements up to 80 %, then the rest.
void timeLoad(std::unique_ptr<model::CSchemeModel>& scheme, dbaccess::CDbFile& cursor, Figures& f) {
    scheme.reset(); // the previous model's memory goes before the next load
    scheme = std::make_unique<model::CSchemeModel>();
    scheme->schemeDb = &cursor;
    Clock::time_point t0;
    double nodesDone = 0, elementsDone = 0;
    const model::LoadProgressScope progress([&](int percent) {
        if (percent == 40)
            nodesDone = secondsSince(t0);
        if (percent == 80)
            elementsDone = secondsSince(t0);
    });
    t0 = Clock::now();
    scheme->LoadNetwork(nullptr);
    const double load = secondsSince(t0);
    if (load < f.load) {
        f.load = load;
        f.nodesPhase = nodesDone;
        f.elementsPhase = elementsDone - nodesDone;
        f.resultsPhase = load - elementsDone;
    }
}

Figures measure(const std::string& dir, int consumers, double tolerance, int scanSamples) {
    Figures f;
    const std::string path = networkPath(dir, consumers);
    const std::vector<std::string> tables = loaderTables();

    dao::Database database;
    dao::OpenOptions openOptions;
    database.open(path, openOptions);
    dbaccess::CDbFile cursor(database, dbaccess::BuildPolicy{});
    std::unique_ptr<model::CSchemeModel> scheme;
    f.scan = f.load = 1e30;
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        f.rows = bareScan(path, tables);
        f.scan = std::min(f.scan, secondsSince(t0));
        timeLoad(scheme, cursor, f);
    }
    model::CNetworkGraph& graph = *scheme->graph;
    f.nodes = graph.nodes().size();
    f.links = graph.linkTotal();
    f.messages = scheme->loadMessages.size();
    for (std::size_t i = 0; i < std::min<std::size_t>(f.messages, 3); ++i)
        std::fprintf(stderr, "  %s\n", scheme->loadMessages[i].c_str());

    const model::DRect bounds = scheme->bounds;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> xs(bounds.left, bounds.right), ys(bounds.top, bounds.bottom);
    // Half the points near a node, so that hits are common; half anywhere.
    std::vector<const model::ElementRecord*> placed;
    for (const auto& [key, node] : graph.nodes())
        if (node.position.x != 0.0)
            placed.push_back(&node);
    std::uniform_int_distribution<std::size_t> pick(0, placed.empty() ? 0 : placed.size() - 1);
    std::normal_distribution<double> jitter(0.0, tolerance);
    constexpr int kHits = 100000;
    std::vector<std::pair<double, double>> points;
    points.reserve(kHits);
    for (int i = 0; i < kHits; ++i) {
        if (i % 2 == 0 && !placed.empty()) {
            const model::ElementRecord* near = placed[pick(random)];
            points.emplace_back(near->position.x + jitter(random), near->position.y + jitter(random));
        } else {
            points.emplace_back(xs(random), ys(random));
        }
    }
    auto t0 = Clock::now();
    graph.InvalidateSpatialIndex();
    graph.NearestNode(points[0].first, points[0].second, tolerance); // builds the index
    f.indexBuild = secondsSince(t0);
    std::vector<const void*> answers(kHits * 2);
    f.hitIndexed = 1e30;
    for (int run = 0; run < 3; ++run) {
        t0 = Clock::now();
        for (int i = 0; i < kHits; ++i) {
            answers[2 * i] = graph.NearestNode(points[i].first, points[i].second, tolerance);
            answers[2 * i + 1] = graph.LinkNearPoint(points[i].first, points[i].second, tolerance).link;
        }
        f.hitIndexed = std::min(f.hitIndexed, secondsSince(t0) / kHits);
    }
    for (int i = 0; i < kHits; ++i) {
        f.nodeHits += answers[2 * i] != nullptr;
        f.linkHits += answers[2 * i + 1] != nullptr;
    }
    // The plain walks on a sample: their time, and the same answers.
    f.scanSample = scanSamples >= 0 ? std::min(scanSamples, kHits) : consumers >= 100000 ? 100 : 1000;
    t0 = Clock::now();
    for (int i = 0; i < f.scanSample; ++i) {
        const void* node = graph.NearestNodeByScan(points[i].first, points[i].second, tolerance);
        const void* link = graph.LinkNearPointByScan(points[i].first, points[i].second, tolerance).link;
        f.mismatches += (node != answers[2 * i]) + (link != answers[2 * i + 1]);
    }
    f.hitScan = f.scanSample > 0 ? secondsSince(t0) / f.scanSample : 0.0;

    f.peakKb = peakMemoryKb();
    f.ok = f.rows > 0 ? 1 : 0;
    return f;
}

// The tables a load of a network with results reads.
std::vector<std::string> loaderAndResultTables() {
    std::vector<std::string> tables = loaderTables();
    for (const char* table : {"US_OUT", "PT_OUT", "NST_OUT"})
        tables.emplace_back(table);
    for (const auto& entry : model::resultLinkList())
        tables.emplace_back(entry.resultTable);
    std::sort(tables.begin(), tables.end());
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    return tables;
}

// The load of an existing scheme file, read-only: the best of `loads` runs.
Figures measureFile(const std::string& path, int loads) {
    Figures f;
    dao::Database database;
    dao::OpenOptions openOptions;
    openOptions.readOnly = true;
    database.open(path, openOptions);
    dbaccess::CDbFile cursor(database, dbaccess::BuildPolicy{});
    const std::vector<std::string> tables = loaderAndResultTables();
    std::unique_ptr<model::CSchemeModel> scheme;
    f.scan = f.load = 1e30;
    for (int run = 0; run < loads; ++run) {
        auto t0 = Clock::now();
        f.rows = bareScan(path, tables);
        f.scan = std::min(f.scan, secondsSince(t0));
        timeLoad(scheme, cursor, f);
    }
    f.loadPeakKb = peakMemoryKb();
    // Interleaved: the large tables read in row-id ranges, and each table as one read.
    f.reload = f.reloadWhole = 1e30;
    const std::int64_t rowsPerRead = model::CSchemeModel::resultRowsPerRead;
    for (int run = 0; run < loads; ++run) {
        for (const bool whole : {false, true}) {
            model::CSchemeModel::resultRowsPerRead = whole ? std::numeric_limits<std::int64_t>::max() : rowsPerRead;
            const auto t0 = Clock::now();
            scheme->ReloadResults();
            double& best = whole ? f.reloadWhole : f.reload;
            best = std::min(best, secondsSince(t0));
        }
    }
    model::CSchemeModel::resultRowsPerRead = rowsPerRead;
    f.nodes = scheme->graph->nodes().size();
    f.links = scheme->graph->linkTotal();
    f.messages = scheme->loadMessages.size();
    f.peakKb = peakMemoryKb();
    f.ok = f.rows > 0 ? 1 : 0;
    return f;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: model_bench [--program-dir DIR] [--tolerance UNITS] [--scan-samples N] [CONSUMERS ...]\n"
    "       model_bench --network FILE [--loads N]\n"
    "  the network model's load and hit tests (10000 100000 consumers unless given)\n"
    "  --network FILE         only the load of that scheme file (opened read-only), results included\n"
    "  --loads N              loads of --network's file, the best one printed (3)\n"
    "  --program-dir DIR      the program folder with the shipped databases\n"
    "  --tolerance UNITS      the hit tests' pick tolerance in scheme units (200)\n"
    "  --scan-samples N       points of the plain walks compared (1000, 100 from 10^5 consumers)\n";

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, kUsage,
                                   {"--program-dir", "--tolerance", "--scan-samples", "--network", "--loads"});
    if (const std::string network = arguments.text("--network", ""); !network.empty()) {
        const int loads = std::max(1, arguments.integer("--loads", 3));
        const Figures f = runInChild<Figures>("model_bench", [&] { return measureFile(network, loads); });
        if (!f.ok) {
            std::printf("%s: failed\n", network.c_str());
            return 1;
        }
        std::printf("%s: %zu nodes, %zu links, %ld table rows, %zu rows passed over (best of %d)\n",
                    network.c_str(), f.nodes, f.links, f.rows, f.messages, loads);
        std::printf("  bare SQLite scan of the tables  %8.3f s\n", f.scan);
        std::printf("  model load                      %8.3f s   %.2f x the bare scan\n", f.load, f.load / f.scan);
        std::printf("    up to the nodes' end          %8.3f s\n", f.nodesPhase);
        std::printf("    the elements                  %8.3f s\n", f.elementsPhase);
        std::printf("    the rest (results)            %8.3f s\n", f.resultsPhase);
        std::printf("  results read again              %8.3f s   %.2f x each table as one read (%.3f s)\n",
                    f.reload, f.reload / f.reloadWhole, f.reloadWhole);
        std::printf("  peak resident size              %8.1f MB (%.1f MB before the results were read again)\n",
                    f.peakKb / 1024.0, f.loadPeakKb / 1024.0);
        return 0;
    }
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const double tolerance = arguments.number("--tolerance", 200.0); // 2 m in scheme units of a centimetre
    const int scanSamples = arguments.integer("--scan-samples", -1); // 1000, and 100 from 10^5 consumers
    const std::vector<int> sizes = arguments.sizes({10000, 100000});
    const TemporaryFolder temporary("model_bench_");
    const std::string& dir = temporary.path();
    if (dir.empty()) {
        std::perror("model_bench");
        return 1;
    }
    std::printf("network model: load and hit tests (best of 3; pick tolerance %.0f units)\n", tolerance);
    int failures = 0;
    for (int consumers : sizes) {
        const Figures generated =
            runInChild<Figures>("model_bench", [&] { return generate(programDir, dir, consumers); });
        Figures f;
        if (generated.ok)
            f = runInChild<Figures>("model_bench",
                                    [&] { return measure(dir, consumers, tolerance, scanSamples); });
        f.generate = generated.generate;
        if (!f.ok) {
            std::printf("%d consumers: failed\n", consumers);
            ++failures;
            continue;
        }
        std::printf("%d consumers: %zu nodes, %zu links, %ld table rows, %zu rows passed over (generated in "
                    "%.2f s)\n",
                    consumers, f.nodes, f.links, f.rows, f.messages, f.generate);
        std::printf("  bare SQLite scan of the tables  %8.3f s\n", f.scan);
        std::printf("  model load                      %8.3f s   %.2f x the bare scan\n", f.load,
                    f.load / f.scan);
        std::printf("  spatial index build             %8.3f s\n", f.indexBuild);
        std::printf("  hit test (node + link), index   %8.2f us   (%d node and %d link hits in 100000)\n",
                    f.hitIndexed * 1e6, f.nodeHits, f.linkHits);
        std::printf("  hit test (node + link), scan    %8.2f us   (%d samples, %d different answers)\n",
                    f.hitScan * 1e6, f.scanSample, f.mismatches);
        std::printf("  peak resident size              %8.1f MB\n", f.peakKb / 1024.0);
        failures += f.mismatches != 0;
    }
    return failures == 0 ? 0 : 1;
}
