// Benchmark of trelk's regime run on networks from netgen.
//
// For each size (consumers) a child process writes the network with netgen and
// a second one makes the throttling run an engineer makes first on a new
// network (it stores the consumers' resistances). Then a child per run copies
// it and runs trelk's entry on the copy with the options of the main job
// (-Tn -25), timing its phases (load, hydraulic solve, thermal part, writing)
// and reporting its Newton iterations and its peak resident size; in the same
// child the rows the run wrote are inserted again through the SQLite C API
// into fresh result tables, and through the database layer as the result
// writer inserts them; the layer is measured against the C API (the same rows
// with their stored nomer, as a plain C program inserts them: see
// bench/support/resulttablerows.h), and the run's writing phase, which also
// computes what it writes, is shown beside them. Times are wall-clock, the
// fastest of the repeats (the processor time of the run beside them: the
// machine may be shared). The aims follow the table, each as a ratio of
// figures of this run. The thermal part's growth is read from each size's
// fastest thermal part.
//
// Beside each run the floor of its database work, in the same child: a bare
// C-API scan of every table its model load read (the load's floor) and a
// batched C-API insert of the rows it wrote into plain tables, one prepared
// multi-row statement per table and one transaction (the writing's floor);
// the run against the sum of the two. A second writing floor batches the same
// rows into result tables made as the run makes them (the unique index on
// nomer kept up; checks and triggers off, as the layer turns them off for
// rows it has checked itself): the insert a run cannot do without, shown and
// judged beside the first. The throttling run is measured the same
// way on copies of the new network (the fastest of the repeats); the last
// copy it stored the resistances into is the network the regimes run on.
//
// The regime runs on one worker thread (-threads 1) and on --threads
// (default 4), in turn in each repeat; the throttling run on one thread.
// A third run in each repeat takes a copy of the network encrypted with a
// password (one thread, the password given as trelk's pipe gives it): the
// cost of encryption at rest, beside the plain run of the same repeat.
//
// With --mode load the model load alone is timed beside a bare scan of the
// tables it reads (as a first load names them) through the SQLite C API,
// every column of every row; the ratio is load / scan.
//
//   trelk_bench [--mode regime|load] [--program-dir DIR] [--repeats R] [--threads T] [consumers ...]
//   (default: regime, 1 repeat, 1000 10000 100000; --help tells more)

#include "bench/support/benchsupport.h"
#include "bench/support/resulttablerows.h"
#include "engine/entry/engineentry.h"
#include "engine/entry/trelkpolicy.h"
#include "engine/load/modelload.h"
#include "engine/run/runcontext.h"
#include "platform/dao/database.h"
#include "platform/process/largepages.h"
#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pelta;
using namespace pelta::engine;
using namespace pelta::benchsupport;

namespace {

// The options the main job runs trelk with on the demo network.
const std::vector<std::string> kMainJobOptions = {"-Tn", "-25"};

// The rows a run wrote are inserted through the C API this many times; the fastest counts.
constexpr int kDirectRounds = 3;

// The password of the encrypted copies.
const std::string kBenchPassword = "trelk_bench пароль";

// Aims of a whole regime run.
constexpr double kAimLargestSeconds = 10.0;
constexpr double kAimLargestWithThermalSeconds = 15.0;
constexpr double kAimGrowthPerTenfold = 11.0;
constexpr double kAimWriterOverDirect = 1.3;
constexpr double kAimPeakMegabytes = 350.0;
constexpr double kAimRegimeOverFloor = 2.0;
constexpr double kAimThreadedRegimeOverFloor = 1.4;
// Aims of the regime's phases against their floors, on one thread and on --threads.
constexpr double kAimLoadOverScan = 1.5;
constexpr double kAimWriteOverInsert = 1.5;
constexpr double kAimThrottlingOverRegime = 1.3;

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

// What a child brings back from one regime run.
struct RegimeFigures {
    int ok = 0;
    int exitCode = 0;
    int thermalSkipped = 0;
    int newtonIterations = 0;
    double phaseSeconds[kRunPhaseCount] = {};
    double totalSeconds = 0.0;
    double processorSeconds = 0.0; // of the whole run
    double directSeconds = 0.0;    // the rows written, through the C API (fastest of three)
    double layerSeconds = 0.0;     // the same rows through the database layer (fastest of three)
    double scanSeconds = 0.0;      // bare scan of the tables the load read (fastest of three)
    double batchedSeconds = 0.0;   // the rows written, batched into plain tables (fastest of three)
    double tablesSeconds = 0.0;    // the same batched into result tables as the run's (fastest of three)
    double fastestThermal = 0.0;   // the thermal part, fastest of the repeats
    long rowsWritten = 0;
    long protocolLines = 0;
    long peakKb = 0;

    double phase(RunPhase p) const { return phaseSeconds[static_cast<int>(p)]; }
    double floor() const { return scanSeconds + batchedSeconds; }
    // The floor whose insert goes into tables defined as the run's.
    double tablesFloor() const { return scanSeconds + tablesSeconds; }
};

struct LoadFigures {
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

bool writeNetwork(const std::string& programDir, int consumers, const std::string& path) {
    return runInChild<int>("trelk_bench", [&] {
               netgen::Options options;
               options.consumers = consumers;
               options.seed = 42;
               const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
               netgen::writeSchemeDatabase((fs::path(programDir) / "Основная.mdb").string(), path,
                                           netgen::generateNetwork(options, reference));
               return 1;
           }) == 1;
}

// trelk on the file at `path` as the program runs: its table policy, its
// entry, the main job's options and `extra`; the protocol is counted, not
// printed. Then the floor of its database work and the rows it wrote inserted
// again through the C API and through the layer (`folder` holds the copies).
// An encrypted file (a `password`) gets its run timed only: the floor reads
// the file through the C API without its key.
RegimeFigures measureRun(const std::string& path, const std::vector<std::string>& extra,
                         const std::string& folder, const std::string& password = {}) {
    const std::string direct = folder + "/direct.mdb";
    RegimeFigures figures;
    text::pinNumericLocale();
    dbaccess::installProgramPolicy(trelkTablePolicy());
    std::vector<std::string> tablesRead;
    {
        long lines = 0;
        const auto count = [&lines](std::string_view t) { lines += std::count(t.begin(), t.end(), '\n'); };
        RunContext run(count, count);
        if (!password.empty())
            run.options.schemePassword = password; // as -password_stdin reads it
        PhaseTimes times;
        run.phaseTimes = &times;
        run.processEndsWithRun = true; // as trelk runs: the child ends with the run
        std::vector<std::string> args = {"trelk", path};
        args.insert(args.end(), kMainJobOptions.begin(), kMainJobOptions.end());
        args.insert(args.end(), extra.begin(), extra.end());
        const double processorAtStart = processorSeconds();
        const Clock::time_point start = Clock::now();
        figures.exitCode = engineMain(args, run);
        run.schemeDatabase().close();
        figures.totalSeconds = secondsSince(start);
        figures.processorSeconds = processorSeconds() - processorAtStart;
        figures.peakKb = peakMemoryKb();
        for (int p = 0; p < kRunPhaseCount; ++p)
            figures.phaseSeconds[p] = times.seconds[static_cast<std::size_t>(p)];
        figures.newtonIterations = times.newtonIterations;
        figures.thermalSkipped = run.flags.thermalSkippedFlag != 0;
        figures.protocolLines = lines;
        tablesRead = times.tablesRead;
    }
    if (!password.empty()) {
        figures.ok = 1;
        return figures;
    }
    std::vector<TableRows> tables = storedResultRows(path);
    // DR_OUT keeps the throttling run's rows: a regime run does not write it.
    const bool throttling = std::find(extra.begin(), extra.end(), "-dross") != extra.end();
    if (!throttling)
        std::erase_if(tables, [](const TableRows& t) { return t.name == "DR_OUT"; });
    for (const TableRows& t : tables)
        figures.rowsWritten += static_cast<long>(t.rows.size());
    figures.directSeconds = figures.layerSeconds = figures.scanSeconds = figures.batchedSeconds =
        figures.tablesSeconds = 1e300;
    for (int round = 0; round < kDirectRounds; ++round) {
        Clock::time_point t = Clock::now();
        if (bareScan(path, tablesRead) < 0)
            throw std::runtime_error(path + ": the scan did not open the file");
        figures.scanSeconds = std::min(figures.scanSeconds, secondsSince(t));
        figures.batchedSeconds = std::min(figures.batchedSeconds, insertTableRowsBatched(direct, tables));
        fs::remove(direct);
        figures.tablesSeconds = std::min(figures.tablesSeconds, insertResultRowsBatched(direct, tables));
        fs::remove(direct);
        figures.directSeconds = std::min(figures.directSeconds, insertResultRowsDirect(direct, tables));
        fs::remove(direct);
        figures.layerSeconds = std::min(figures.layerSeconds, insertResultRowsLayer(direct, tables));
        fs::remove(direct);
    }
    figures.ok = 1;
    return figures;
}

// A copy of `network` at `path`, with nothing of the bench's own writing
// left to flush, as an engineer's run starts.
void copyForRun(const std::string& network, const std::string& path) {
    flushToDisk(network);
    fs::copy_file(network, path, fs::copy_options::overwrite_existing);
    flushToDisk(path);
}

// The throttling run an engineer makes first on a new network (-dross
// -dross_yes), which stores the consumers' resistances the regime needs,
// measured on a copy that then replaces `network`.
RegimeFigures throttle(const std::string& network, const std::string& folder) {
    const std::string path = folder + "/throttled.mdb";
    copyForRun(network, path);
    const RegimeFigures f = runInChild<RegimeFigures>("trelk_bench", [&] {
        return measureRun(path, {"-dross", "-dross_yes", "-threads", "1"}, folder);
    });
    return f;
}

// A regime run on a copy of the (throttled) network on `threads` threads;
// `password` opens an encrypted network.
RegimeFigures runRegime(const std::string& network, const std::string& folder, int threads,
                        const std::string& password = {}) {
    const std::string path = folder + "/run.mdb";
    copyForRun(network, path);
    RegimeFigures figures = measureRun(path, {"-threads", std::to_string(threads)}, folder, password);
    fs::remove(path);
    return figures;
}

// A copy of `network` encrypted with kBenchPassword, as a user protects it.
void writeEncryptedCopy(const std::string& network, const std::string& path) {
    fs::copy_file(network, path, fs::copy_options::overwrite_existing);
    dao::Database db;
    db.open(path, dao::OpenOptions{true, false, ""});
    db.newPassword("", kBenchPassword);
}

// The fastest of the runs by their total, with the fastest of each side
// measurement.
RegimeFigures fastestAmong(const std::vector<RegimeFigures>& runs) {
    RegimeFigures best;
    double fastestDirect = 1e300, fastestLayer = 1e300, fastestThermal = 1e300, fastestScan = 1e300,
           fastestBatched = 1e300;
    for (const RegimeFigures& f : runs) {
        if (f.ok != 1)
            continue;
        fastestDirect = std::min(fastestDirect, f.directSeconds);
        fastestLayer = std::min(fastestLayer, f.layerSeconds);
        fastestThermal = std::min(fastestThermal, f.phase(RunPhase::Thermal));
        fastestScan = std::min(fastestScan, f.scanSeconds);
        fastestBatched = std::min(fastestBatched, f.batchedSeconds);
        if (best.ok != 1 || f.totalSeconds < best.totalSeconds)
            best = f;
    }
    best.directSeconds = fastestDirect;
    best.layerSeconds = fastestLayer;
    best.fastestThermal = fastestThermal;
    best.scanSeconds = fastestScan;
    best.batchedSeconds = fastestBatched;
    return best;
}

// The fastest of `repeats` runs.
template <class Run> RegimeFigures fastestOf(int repeats, Run&& run) {
    std::vector<RegimeFigures> runs;
    for (int r = 0; r < repeats; ++r)
        runs.push_back(run());
    return fastestAmong(runs);
}

// One line of the phases table.
void printPhases(const char* run, int consumers, const RegimeFigures& f) {
    double phases = 0.0;
    for (const double s : f.phaseSeconds)
        phases += s;
    char thermal[16];
    if (f.thermalSkipped)
        std::snprintf(thermal, sizeof thermal, "%s", "skipped");
    else
        std::snprintf(thermal, sizeof thermal, "%.3f", f.phase(RunPhase::Thermal));
    std::printf("%9d %-6s %8.3f %8.3f %8s %8.3f %8.3f %8.3f %8.3f %7d %8.1f %9ld %5d\n", consumers, run,
                f.phase(RunPhase::Load), f.phase(RunPhase::HydraulicSolve), thermal, f.phase(RunPhase::Write),
                f.totalSeconds - phases, f.totalSeconds, f.processorSeconds, f.newtonIterations,
                f.peakKb / 1024.0, f.rowsWritten, f.exitCode);
}

// One line of the floor table: each phase beside its floor.
void printFloor(const char* run, int consumers, const RegimeFigures& f) {
    std::printf("%9d %-6s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f\n", consumers, run,
                f.phase(RunPhase::Load), f.scanSeconds, f.phase(RunPhase::Load) / f.scanSeconds,
                f.phase(RunPhase::Write), f.batchedSeconds, f.phase(RunPhase::Write) / f.batchedSeconds,
                f.totalSeconds, f.floor(), f.totalSeconds / f.floor());
}

void printTablesFloor(const char* run, int consumers, const RegimeFigures& f) {
    std::printf("%9d %-6s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f\n", consumers, run, f.phase(RunPhase::Write),
                f.tablesSeconds, f.phase(RunPhase::Write) / f.tablesSeconds, f.totalSeconds, f.tablesFloor(),
                f.totalSeconds / f.tablesFloor());
}

void printRatio(const char* what, double value, const char* aim, bool met) {
    std::printf("%-58s %10.2f   aim: %s   %s\n", what, value, aim, met ? "met" : "MISSED");
}

int regimeMode(const std::string& programDir, int repeats, int threads, const std::vector<int>& sizes,
               const std::string& folder) {
    std::printf(
        "trelk's regime run (%s %s) on netgen networks after its throttling run (-dross -dross_yes),\n"
        "fastest of %d; one thread (regime, dross) and %d threads (thr%d); times in s\n",
        kMainJobOptions[0].c_str(), kMainJobOptions[1].c_str(), repeats, threads, threads);
    std::printf("%9s %-6s %8s %8s %8s %8s %8s %8s %8s %7s %8s %9s %5s\n", "consumers", "run", "load", "solve",
                "thermal", "write", "other", "total", "cpu", "newton", "peak MB", "rows", "exit");
    int status = 0;
    struct Done {
        int consumers;
        RegimeFigures regime, throttling, threaded, encrypted;
    };
    std::vector<Done> done;
    for (const int consumers : sizes) {
        const std::string network = folder + "/net_" + std::to_string(consumers) + ".mdb";
        if (!writeNetwork(programDir, consumers, network)) {
            status = 1;
            continue;
        }
        const std::string throttled = folder + "/throttled.mdb";
        const RegimeFigures throttling = fastestOf(repeats, [&] { return throttle(network, folder); });
        if (throttling.ok != 1 || (throttling.exitCode & 1) != 0) {
            std::printf("%9d the throttling run failed (exit %d)\n", consumers, throttling.exitCode);
            fs::remove(network);
            status = 1;
            continue;
        }
        // The regimes run on the network with the resistances stored.
        fs::rename(throttled, network);
        printPhases("dross", consumers, throttling);
        const std::string encryptedNetwork = folder + "/net_encrypted.mdb";
        writeEncryptedCopy(network, encryptedNetwork);
        // One thread, `threads` threads and the encrypted copy in turn, so
        // that no side gets the machine's quieter or busier stretch.
        std::vector<RegimeFigures> oneThread, manyThreads, encryptedRuns;
        for (int r = 0; r < repeats; ++r)
            for (std::vector<RegimeFigures>* side : {&oneThread, &manyThreads, &encryptedRuns}) {
                const int t = side == &manyThreads ? threads : 1;
                const bool encrypted = side == &encryptedRuns;
                side->push_back(runInChild<RegimeFigures>("trelk_bench", [&] {
                    return encrypted ? runRegime(encryptedNetwork, folder, t, kBenchPassword)
                                     : runRegime(network, folder, t);
                }));
            }
        const RegimeFigures best = fastestAmong(oneThread);
        const RegimeFigures threaded = fastestAmong(manyThreads);
        const RegimeFigures encrypted = fastestAmong(encryptedRuns);
        fs::remove(network);
        fs::remove(encryptedNetwork);
        if (best.ok != 1 || threaded.ok != 1 || encrypted.ok != 1) {
            status = 1;
            continue;
        }
        char threadedRun[16];
        std::snprintf(threadedRun, sizeof threadedRun, "thr%d", threads);
        printPhases("regime", consumers, best);
        printPhases(threadedRun, consumers, threaded);
        printPhases("crypt", consumers, encrypted);
        std::fflush(stdout);
        done.push_back({consumers, best, throttling, threaded, encrypted});
    }
    if (done.empty())
        return 1;

    std::printf("\nthe floor: a bare C-API scan of every table the model load read, and a batched C-API\n"
                "insert of the rows the run wrote into plain tables (%s); each phase beside its floor\n",
                "one prepared multi-row statement per table, one transaction");
    std::printf("%9s %-6s %8s %8s %6s %8s %8s %6s %8s %8s %6s\n", "consumers", "run", "load", "scan", "ratio",
                "write", "insert", "ratio", "total", "floor", "ratio");
    char threadedRun[16];
    std::snprintf(threadedRun, sizeof threadedRun, "thr%d", threads);
    for (const Done& d : done) {
        printFloor("dross", d.consumers, d.throttling);
        printFloor("regime", d.consumers, d.regime);
        printFloor(threadedRun, d.consumers, d.threaded);
    }
    std::printf("\nthe same floor with the insert into result tables as the run makes them (each with its\n"
                "unique index on nomer; checks and triggers off, as the layer turns them off for the rows\n"
                "it has checked itself): the same rows into tables of the same definition\n");
    std::printf("%9s %-6s %8s %8s %6s %8s %8s %6s\n", "consumers", "run", "write", "insert", "ratio", "total",
                "floor", "ratio");
    for (const Done& d : done) {
        printTablesFloor("dross", d.consumers, d.throttling);
        printTablesFloor("regime", d.consumers, d.regime);
        printTablesFloor(threadedRun, d.consumers, d.threaded);
    }
    for (const Done& d : done)
        std::printf("%9d: throttling run / regime %.2f (%.3f s / %.3f s)\n", d.consumers,
                    d.throttling.totalSeconds / d.regime.totalSeconds, d.throttling.totalSeconds,
                    d.regime.totalSeconds);

    std::printf("\nencryption at rest: the regime (one thread) on the copy encrypted with a password\n"
                "against the plain network, fastest of each\n");
    for (const Done& d : done)
        std::printf("%9d: whole run %.3f s / %.3f s = %.2f; load %.2f; writing %.2f; peak %.1f / %.1f MB\n",
                    d.consumers, d.encrypted.totalSeconds, d.regime.totalSeconds,
                    d.encrypted.totalSeconds / d.regime.totalSeconds,
                    d.encrypted.phase(RunPhase::Load) / d.regime.phase(RunPhase::Load),
                    d.encrypted.phase(RunPhase::Write) / d.regime.phase(RunPhase::Write),
                    d.encrypted.peakKb / 1024.0, d.regime.peakKb / 1024.0);

    std::printf("\nwriting the result tables: the rows the run wrote inserted again through the database\n"
                "layer and through the C API; the run's writing phase also computes what it writes\n"
                "(cooling times of the sections, the sums of the network-wide tables)\n");
    for (const Done& d : done) {
        const int consumers = d.consumers;
        const RegimeFigures& f = d.regime;
        std::printf("%9d: layer %.3f s, C API %.3f s, ratio %.2f (aim <= %.1f); writing phase %.3f s, "
                    "%.2f of the C API\n",
                    consumers, f.layerSeconds, f.directSeconds, f.layerSeconds / f.directSeconds,
                    kAimWriterOverDirect, f.phase(RunPhase::Write),
                    f.phase(RunPhase::Write) / f.directSeconds);
    }

    const int largest = done.back().consumers;
    const RegimeFigures& top = done.back().regime;
    const RegimeFigures& topThrottling = done.back().throttling;
    char what[96];
    std::printf("\naims at %d consumers\n", largest);
    std::snprintf(what, sizeof what, "whole regime run at %d consumers, s", largest);
    printRatio(what, top.totalSeconds, "< 10 s", top.totalSeconds < kAimLargestSeconds);
    std::printf("%-58s %10.2f   (processor time: the machine may be shared)\n", "the same run, processor s",
                top.processorSeconds);
    if (top.thermalSkipped)
        std::printf("%-58s %10s   aim: < 15 s   not measured\n", "with the thermal part, s", "skipped");
    else
        printRatio("with the thermal part, s", top.totalSeconds, "< 15 s",
                   top.totalSeconds < kAimLargestWithThermalSeconds);
    if (done.size() >= 2) {
        const int smaller = done[done.size() - 2].consumers;
        const RegimeFigures& below = done[done.size() - 2].regime;
        std::snprintf(what, sizeof what, "time(%d) / time(%d)", largest, smaller);
        const double growth = top.totalSeconds / below.totalSeconds;
        printRatio(what, growth, "<= 11", growth <= kAimGrowthPerTenfold);
        if (!top.thermalSkipped && below.fastestThermal > 0.0) {
            // Each size's fastest thermal part: a part of 0.04 s at the smaller
            // size moves with the machine's load more than the whole run does.
            std::snprintf(what, sizeof what, "thermal part: time(%d) / time(%d), fastest", largest, smaller);
            const double thermalGrowth = top.fastestThermal / below.fastestThermal;
            printRatio(what, thermalGrowth, "<= 11", thermalGrowth <= kAimGrowthPerTenfold);
        }
    }
    const double writer = top.layerSeconds / top.directSeconds;
    printRatio("writing through the database layer / SQLite C API", writer, "<= 1.3",
               writer <= kAimWriterOverDirect);
    std::printf("%-58s %10.2f   (computing included)\n", "the run's writing phase / SQLite C API",
                top.phase(RunPhase::Write) / top.directSeconds);
    const double overFloor = top.totalSeconds / top.floor();
    printRatio("regime run / its floor (one thread)", overFloor, "<= 2.0", overFloor <= kAimRegimeOverFloor);
    const RegimeFigures& topThreaded = done.back().threaded;
    std::snprintf(what, sizeof what, "regime run / its floor (%d threads)", threads);
    const double threadedOverFloor = topThreaded.totalSeconds / topThreaded.floor();
    printRatio(what, threadedOverFloor, "<= 1.4", threadedOverFloor <= kAimThreadedRegimeOverFloor);
    for (const RegimeFigures* run : {&top, &topThreaded}) {
        const int runThreads = run == &top ? 1 : threads;
        const double load = run->phase(RunPhase::Load) / run->scanSeconds;
        std::snprintf(what, sizeof what, "  its load / its scan (%d thread%s)", runThreads,
                      runThreads == 1 ? "" : "s");
        printRatio(what, load, "<= 1.5", load <= kAimLoadOverScan);
        const double write = run->phase(RunPhase::Write) / run->batchedSeconds;
        std::snprintf(what, sizeof what, "  its writing / its insert (%d thread%s)", runThreads,
                      runThreads == 1 ? "" : "s");
        printRatio(what, write, "<= 1.5", write <= kAimWriteOverInsert);
    }
    // The same aims against the floor whose insert goes into tables as the run's.
    for (const RegimeFigures* run : {&top, &topThreaded}) {
        const int runThreads = run == &top ? 1 : threads;
        const double aim = run == &top ? kAimRegimeOverFloor : kAimThreadedRegimeOverFloor;
        const double overTables = run->totalSeconds / run->tablesFloor();
        std::snprintf(what, sizeof what, "regime run / its floor in the run's tables (%d thread%s)", runThreads,
                      runThreads == 1 ? "" : "s");
        printRatio(what, overTables, run == &top ? "<= 2.0" : "<= 1.4", overTables <= aim);
        const double write = run->phase(RunPhase::Write) / run->tablesSeconds;
        std::snprintf(what, sizeof what, "  its writing / its insert in the run's tables (%d thread%s)",
                      runThreads, runThreads == 1 ? "" : "s");
        printRatio(what, write, "<= 1.5", write <= kAimWriteOverInsert);
    }
    std::snprintf(what, sizeof what, "regime run, one thread / %d threads", threads);
    std::printf("%-58s %10.2f\n", what, top.totalSeconds / topThreaded.totalSeconds);
    std::printf("%-58s %10.2f\n", "throttling run / its floor",
                topThrottling.totalSeconds / topThrottling.floor());
    const double throttlingOverRegime = topThrottling.totalSeconds / top.totalSeconds;
    printRatio("throttling run / regime run", throttlingOverRegime, "<= 1.3",
               throttlingOverRegime <= kAimThrottlingOverRegime);
    std::snprintf(what, sizeof what, "peak memory of the regime at %d consumers, MB", largest);
    printRatio(what, top.peakKb / 1024.0, "<= 350 MB", top.peakKb / 1024.0 <= kAimPeakMegabytes);
    std::snprintf(what, sizeof what, "peak memory of the throttling run, MB");
    std::printf("%-58s %10.1f\n", what, topThrottling.peakKb / 1024.0);
    return status;
}

int loadMode(const std::string& programDir, int repeats, const std::vector<int>& sizes,
             const std::string& folder) {
    std::printf("model load against a bare SQLite scan of the same tables (fastest of %d)\n", repeats);
    std::printf("%9s %9s %9s %9s %8s %10s %10s %7s %10s\n", "consumers", "rows", "nodes", "branches",
                "dropped", "scan s", "load s", "ratio", "peak MB");
    int status = 0;
    for (const int consumers : sizes) {
        const std::string path = folder + "/net_" + std::to_string(consumers) + ".mdb";
        if (!writeNetwork(programDir, consumers, path)) {
            status = 1;
            continue;
        }
        const LoadFigures f = runInChild<LoadFigures>("trelk_bench", [&] {
            LoadFigures figures;
            figures.scanSeconds = figures.loadSeconds = 1e300;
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
            return figures;
        });
        fs::remove(path);
        if (f.ok != 1) {
            status = 1;
            continue;
        }
        std::printf("%9d %9ld %9ld %9ld %8ld %10.3f %10.3f %7.2f %10.1f\n", consumers, f.scannedRows, f.nodes,
                    f.branches, f.dropped, f.scanSeconds, f.loadSeconds, f.loadSeconds / f.scanSeconds,
                    f.peakKb / 1024.0);
        std::fflush(stdout);
    }
    return status;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: trelk_bench [--mode regime|load] [--program-dir DIR] [--repeats R] [--threads T] [CONSUMERS "
    "...]\n"
    "  trelk's throttling run and regime on netgen networks (1000 10000 100000 consumers unless\n"
    "  given), each phase beside its floor, and the aims met or missed\n"
    "  --mode load          the model load alone beside a bare scan of its tables\n"
    "  --program-dir DIR    the program folder with the shipped databases\n"
    "  --repeats R          runs of each kind, the fastest counts (1; 3 with --mode load)\n"
    "  --threads T          the threads of the regime's second run (4)\n";

int main(int argc, char** argv) {
    // Before the restart: a refused argument ends the program at once.
    const BenchArguments arguments(argc, argv, kUsage, {"--mode", "--program-dir", "--repeats", "--threads"});
    // As trelk itself starts.
    process::restartWithLargePages(argv);
    const std::string mode = arguments.text("--mode", "regime");
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    // The engine run in this process reads its data there.
    useProgramFolder(programDir);
    const bool loadOnly = mode == "load";
    const int repeats = std::max(1, arguments.integer("--repeats", loadOnly ? 3 : 1));
    const int threads = std::max(1, arguments.integer("--threads", 4));
    const std::vector<int> sizes = arguments.sizes({1000, 10000, 100000});
    if (!loadOnly && mode != "regime")
        arguments.refuse("--mode is regime or load, not " + mode);
    const TemporaryFolder temporary("trelk-bench-");
    if (temporary.path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    return loadOnly ? loadMode(programDir, repeats, sizes, temporary.path())
                    : regimeMode(programDir, repeats, threads, sizes, temporary.path());
}
