// Times the thermal regime of one fragment (five balance steps with the
// consumers' heating models) on the hydraulic benchmark's network after its
// hydraulic solve, for 10^3, 10^4 and 10^5 consumers (or the sizes given;
// -r n repeats the thermal part n times, 3 by default, and keeps the shortest
// time), and prints the growth of the thermal part between sizes.

#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/calc/hydraulics/regulatorcontrol.h"
#include "engine/calc/thermal/heatbalance.h"
#include "engine/calc/thermal/thermalregime.h"
#include "engine/input/nodekey.h"
#include "engine/run/runcontext.h"

#include "bench/hydraulic_bench/benchnetwork.h"
#include "bench/support/benchsupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace pelta::engine;
using namespace pelta::benchsupport;

namespace {

// Every consumer heats with radiators fed directly (95/70 design).
class BenchLookups : public ThermalLookups {
public:
    // The constructor sets one design, and the find methods below hand out pointers to members, so
    // this object has to outlive the ThermalContext built on it. runOnce gives each consumer the
    // same code "1" that the design and the scheme carry.
    BenchLookups() {
        design.kodtr = "1";
        design.Tx = 5.0;
        design.Tr_co_1_zco = 95.0;
        design.Tr_co_2_zco = 70.0;
        design.Tr_co_3_zco = 95.0;
        scheme = CalcSchemeRecord{.kod_rs = "1", .kod_ist = "1"};
    }
    const HeatSystemRecord* heatSystem() const override { return &system; }
    const DesignTempsRecord* findDesignTemps(std::string_view) const override { return &design; }
    // Finds only keys that runOnce stored, in the form keyWithBlankPipe returns; another key gives
    // null.
    const RealConsumerRecord* findRealConsumer(std::string_view key) const override {
        const auto it = consumers.find(key);
        return it == consumers.end() ? nullptr : &it->second;
    }
    const GeneralConsumerRecord* findGeneralConsumer(std::string_view) const override { return nullptr; }
    const ConsumerDesignFlows* findConsumerFlows(std::string_view key) const override {
        const auto it = flows.find(key);
        return it == flows.end() ? nullptr : &it->second;
    }
    const CalcSchemeRecord* findCalcScheme(std::string_view) const override { return &scheme; }
    std::optional<char32_t> tubularExchangerOrientation(int) const override { return std::nullopt; }
    std::optional<char32_t> tempGraphType(std::string_view) const override { return U'T'; }
    double supplyTemperatureAt(std::string_view, double) const override { return 95.0; }
    std::optional<GraphTemperatures4> graphTemperaturesAt4(std::string_view, double) const override {
        return GraphTemperatures4{95.0, 70.0, 95.0, 95.0};
    }
    DhwBalanceCoefs dhwBalanceCoefs() const override { return {1.0, 1.0, 1.0, 1.0, 1.0}; }
    double lookupByCodeAndThreshold(char32_t, double) const override { return 1.15; }
    std::string sourceCodeAt(std::string_view) const override { return "1"; }
    const NetNode* firstStageNode(const NetNode*) const override { return nullptr; }

    HeatSystemRecord system{.t_or = -25.0, .t_vr = -15.0, .t_vnew = 8.0};
    DesignTempsRecord design;
    CalcSchemeRecord scheme;
    // std::less<> lets find take a string_view without building a string. Map nodes stay put when
    // more consumers are inserted, so a pointer returned earlier remains valid.
    std::map<std::string, RealConsumerRecord, std::less<>> consumers;
    std::map<std::string, ConsumerDesignFlows, std::less<>> flows;
};

// Result of one size. The checksum shows whether two runs computed the same temperatures, not just
// how fast they were.
struct Figures {
    int consumers = 0;
    double hydraulicSeconds = 0.0, thermalSeconds = 0.0, checksum = 0.0;
    bool converged = false;
};

// Builds the network outside the clock, solves the hydraulics once, then runs the thermal part
// repeatedly on that one solution in x. The hydraulic time includes marking the fragment and
// numbering the unknowns.
Figures runOnce(int consumers, int repeats) {
    Figures f;
    f.consumers = consumers;
    bench::BuiltNetwork b;
    bench::buildBenchNetwork(b, consumers);
    auto t = Clock::now();
    b.net.ResetMarks();
    b.atmosphere->fragmentMark = -2;
    markFragment(b.start, nullptr);
    HydraulicSolver solver(b.net, b.atmosphere);
    solver.numberUnknowns();
    solver.sizeSystem();
    // Read after the numbering and sizing above, because n sets the length of x here and of
    // heatLoss later.
    const int n = solver.unknownCount();
    std::vector<double> x(n);
    solver.initialGuess(n, x.data());
    HydraulicOptions options;
    RegulatorControl control(solver, options);
    control.solveWithRegulators(x.data());
    solver.addBranchValuesToVector(n, x.data());
    f.hydraulicSeconds = secondsSince(t);

    // Pipes lose 30 kcal/(h·m) over 100 m; each consumer's design load
    // matches its solved flow at 25 K.
    BenchLookups lookups;
    for (NetNode* node : b.net.orderedNodes()) {
        for (BranchLink link = node->incident; link; link = link.next()) {
            NetBranch& branch = *link.branch();
            // A branch hangs on both of its end nodes, so taking it only from the first end
            // handles it once. A negative flowIndex has no place in x and must not reach the
            // indexing below.
            if (link.atSecondEnd() || branch.flowIndex < 0)
                continue;
            if (branch.kind == kBranchPipeSection) {
                branch.figures().data1 = 100.0;
                branch.figures().data2 = 150.0;
                branch.figures().data5 = 1.0;
                branch.figures().heatLoss1 = 30.0;
            } else if (branch.kind == kBranchRealConsumer) {
                // The sign of a solved flow only tells its direction; the load and the design flow
                // need its size.
                const double flow = std::fabs(x[branch.flowIndex]);
                // The 25 is the 95 to 70 drop of the design in BenchLookups. A flow of 2000 gives
                // 2000 * 25 * 1e-3 = 50.
                b.net.setHeatLoad(*branch.end1, flow * 25.0 * 1e-3);
                const std::string key = keyWithBlankPipe(branch.end2->Key());
                RealConsumerRecord consumer;
                consumer.kodtr = "1";
                consumer.gvs_max = 1.0;
                consumer.Tr_gvs = 60.0;
                consumer.Tr_tv_co = 18.0;
                // Reads back the load set above, so the consumer's record and the network agree;
                // keep this after setHeatLoad.
                consumer.otoplz = b.net.heatLoad(*branch.end1);
                lookups.consumers[key] = consumer;
                ConsumerDesignFlows design;
                design.G_otoplz = flow;
                lookups.flows[key] = design;
            }
        }
    }
    // The thermal part from cold start values, timed `repeats` times; the
    // shortest time counts (the machine is shared).
    std::vector<double> temperatures;
    // Lives outside the loop because convergence is read from it after the last repeat.
    ThermalRegimeState state;
    for (int r = 0; r < repeats; ++r) {
        CapturedRun run;
        ThermalContext context(run, lookups);
        // Emptied for each repeat, so the checksum covers the last repeat alone.
        temperatures.clear();
        std::vector<double> heatLoss(static_cast<std::size_t>(n), 0.0);
        ThermalRegimeParameters parameters;
        parameters.outdoorTemperature = -10.0;
        t = Clock::now();
        // If the check refuses the input, the regime is not run: the time then covers the check
        // only, and the empty temperatures give a checksum of 0.
        if (checkThermalInputs(context, b.net, parameters.outdoorTemperature))
            runThermalRegime(context, b.net, x.data(), temperatures, heatLoss, parameters, state);
        const double seconds = secondsSince(t);
        // thermalSeconds starts at 0, which no measured time could beat, so the first repeat is
        // taken unconditionally.
        if (r == 0 || seconds < f.thermalSeconds)
            f.thermalSeconds = seconds;
    }
    f.converged = state.valid && state.converged;
    for (const double v : temperatures)
        f.checksum += v;
    return f;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: thermal_bench [-r REPEATS] [CONSUMERS ...]\n"
    "  the thermal regime of one fragment (1000 10000 100000 consumers unless given)\n"
    "  -r REPEATS    thermal parts of each size, the shortest counts (3)\n";

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, kUsage, {"-r"});
    // With -r 0 or a negative count one repeat still runs, so there is a time to report.
    const int repeats = std::max(1, arguments.integer("-r", 3));
    const std::vector<int> sizes = arguments.sizes({1000, 10000, 100000});
    std::vector<Figures> all;
    std::printf("%10s %12s %12s %12s %10s %16s\n", "consumers", "hydraulic s", "thermal s", "total s",
                "settled", "checksum");
    for (const int consumers : sizes) {
        const Figures f = runOnce(consumers, repeats);
        all.push_back(f);
        std::printf("%10d %12.3f %12.3f %12.3f %10s %16.6f\n", f.consumers, f.hydraulicSeconds,
                    f.thermalSeconds, f.hydraulicSeconds + f.thermalSeconds, f.converged ? "yes" : "no",
                    f.checksum);
    }
    // Compares each size with the one given before it; a single size prints no growth line.
    for (std::size_t i = 1; i < all.size(); ++i) {
        // A zero earlier time gives a ratio of 0 instead of a division by zero. For example, 0.02
        // s at 1000 and 0.25 s at 10000 consumers print 12.50 for 10.0x, somewhat worse than
        // linear.
        const double ratio =
            all[i - 1].thermalSeconds > 0.0 ? all[i].thermalSeconds / all[i - 1].thermalSeconds : 0.0;
        std::printf("thermal time(%d)/time(%d) = %.2f for %.1fx the consumers\n", all[i].consumers,
                    all[i - 1].consumers, ratio, double(all[i].consumers) / all[i - 1].consumers);
    }
    return 0;
}
