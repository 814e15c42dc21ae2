// Benchmark of the hydraulic solve on synthetic district networks.
//
// For each size (consumers) it builds the benchmark network in memory
// (benchnetwork.h), numbers the fragment, runs the regulator loop around the
// Newton solve, and prints the figures.
//
// Usage: hydraulic_bench [-r repeats] [-t threads] [-x prefix] [-c] [consumers ...]
//        (default 3 repeats; threads as trelk takes them; 1000 10000 100000)
// Times are the fastest of the repeats. With -x, the solution of each size goes
// to <prefix><consumers>.txt, one value a line with 17 digits, for comparing
// the results of two builds. With -c, the solution is compared with one
// converged far tighter from it (outside the timed work): how many unknowns
// differ from that reference beyond 7 significant digits (a change of the
// Newton path should leave no more than today's). Beside EPANET: the peer's
// run_all.sh with this program as its BENCH, then peer_aims.py on its raw
// folder prints the aims.

#include "engine/calc/hydraulics/hydraulicsolver.h"
#include "engine/calc/hydraulics/regulatorcontrol.h"

#include "bench/hydraulic_bench/benchnetwork.h"
#include "bench/support/benchsupport.h"
#include "engine/run/workerpool.h"
#include "platform/process/largepages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace pelta::engine;
using namespace pelta::benchsupport;
using pelta::engine::bench::buildBenchNetwork;
using pelta::engine::bench::BuiltNetwork;

namespace {

struct Figures {
    int consumers = 0;
    int unknowns = 0;
    long nonZeros = 0;
    long factorNonZeros = 0;
    double buildSeconds = 0, orderSeconds = 0, numberSeconds = 0, analysisSeconds = 0;
    double markSeconds = 0, numberingSeconds = 0, patternSeconds = 0, startSeconds = 0;
    double factorSeconds = 0, solveSeconds = 0, assemblySeconds = 0, loopSeconds = 0;
    int factorisations = 0, solves = 0, errorCode = 0, worstErrorCode = 0;
    double residual = 0, pumpFlow = 0, checksum = 0;
    std::vector<double> solution;
    long peakKb = 0;
    long builtPeakKb = 0; // peak before the first solve: the process and the network
    std::size_t factorBytes = 0;
    std::size_t parallelRuns = 0, stepsAboveRuns = 0; // the factorisation's split among the threads
    // Against the tighter reference (-c): unknowns beyond 7 digits, the largest
    // relative difference, and the reference solve's Newton iterations.
    int offReference = -1;
    double worstRelative = 0;
    int referenceIterations = 0;

    double totalSeconds() const { return numberSeconds + analysisSeconds + loopSeconds; }
    // Marking, numbering, pattern, start vector, ordering and symbolic analysis.
    double setupSeconds() const { return numberSeconds + analysisSeconds; }
    double peakBytesPerUnknown() const { return unknowns ? peakKb * 1024.0 / unknowns : 0; }
    double builtBytesPerUnknown() const { return unknowns ? builtPeakKb * 1024.0 / unknowns : 0; }
    double perIteration() const {
        return factorisations ? (factorSeconds + solveSeconds + assemblySeconds) / factorisations : 0;
    }
};

bool keepSolution = false;
bool compareWithReference = false;
// The solve's threads, as trelk hands its pool to the solver.
WorkerPool* solveWorkers = nullptr;

// Reference tolerances: far below the run's -eps 0.001 on the sums, and
// enough iterations for the flows the slope rule leaves converging slowly.
constexpr double kReferenceTolerance = 1e-11;
constexpr int kReferenceIterations = 60;

// Two values differ beyond 7 significant digits when they differ by more than
// half a unit in the 7th digit of the larger; below 1e-9 a value counts as 0
// (as the result dumps compare them).
bool beyondSevenDigits(double a, double b) {
    if (std::fabs(a) < 1e-9 && std::fabs(b) < 1e-9)
        return false;
    const double scale = std::max(std::fabs(a), std::fabs(b));
    const double unit = std::pow(10.0, std::floor(std::log10(scale)) - 6.0);
    return std::fabs(a - b) > 0.5 * unit;
}

// One fragment solve on a built network: marking, numbering, analysis, the
// regulator loop and the restored flows.
Figures solveOnce(BuiltNetwork& b) {
    NetNode& atm = *b.atmosphere;
    Figures f;
    auto t = Clock::now();
    markBenchFragment(b);
    f.markSeconds = secondsSince(t);
    auto phase = Clock::now();
    HydraulicSolver solver(b.net, &atm);
    solver.setWorkers(solveWorkers);
    solver.numberUnknowns(b.marked);
    f.numberingSeconds = secondsSince(phase);
    phase = Clock::now();
    solver.sizeSystem(); // pattern, ordering and symbolic factorisation
    f.patternSeconds = secondsSince(phase) - solver.statistics().analysisSeconds;
    phase = Clock::now();
    const int n = solver.unknownCount();
    std::vector<double> x(n);
    solver.initialGuess(n, x.data());
    f.startSeconds = secondsSince(phase);
    // Marking, numbering, pattern and start vector, without the analysis.
    f.numberSeconds = secondsSince(t) - solver.statistics().analysisSeconds;

    HydraulicOptions options; // -eps 0.001, -iter 20, 15 Newton iterations
    RegulatorControl control(solver, options);
    t = Clock::now();
    const RegulatorLoopResult loop = control.solveWithRegulators(x.data());
    f.loopSeconds = secondsSince(t);
    // The figures of the run, before any reference solve adds to them.
    const SparseStepStatistics st = solver.statistics();
    std::vector<double> reference;
    if (compareWithReference) {
        // From the solution, on the same coefficients (no regulator changes).
        reference = x;
        int code = 0;
        const int before = solver.totalNewtonIterations();
        solver.solveNewtonSparseOnSameCoefficients(reference.data(), n, kReferenceTolerance,
                                                   kReferenceTolerance, kReferenceIterations, code);
        f.referenceIterations = solver.totalNewtonIterations() - before;
        solver.addBranchValuesToVector(n, reference.data());
    }
    solver.addBranchValuesToVector(n, x.data());
    if (compareWithReference) {
        f.offReference = 0;
        for (int j = 0; j < n; ++j) {
            if (!beyondSevenDigits(x[j], reference[j]))
                continue;
            ++f.offReference;
            f.worstRelative =
                std::max(f.worstRelative,
                         std::fabs(x[j] - reference[j]) / std::max(std::fabs(x[j]), std::fabs(reference[j])));
        }
    }

    f.unknowns = n;
    f.nonZeros = static_cast<long>(solver.factorisation().inputNonZeros());
    f.factorNonZeros = static_cast<long>(2 * solver.factorisation().factorNonZeros() + n);
    f.analysisSeconds = st.analysisSeconds;
    f.factorSeconds = st.factorSeconds;
    f.solveSeconds = st.solveSeconds;
    f.assemblySeconds = st.assemblySeconds;
    f.factorisations = st.factorisations;
    f.solves = loop.solves;
    f.errorCode = loop.lastErrorCode;
    f.worstErrorCode = loop.worstErrorCode;
    f.residual = solver.residualSum(n, x.data());
    f.pumpFlow = x[b.pump->flowIndex];
    for (double v : x)
        f.checksum += v;
    if (keepSolution) // only then: it would add to the peak memory
        f.solution = std::move(x);
    f.factorBytes = solver.factorisation().memoryBytes();
    f.parallelRuns = solver.factorisation().parallelRuns();
    f.stepsAboveRuns = solver.factorisation().stepsAboveRuns();
    return f;
}

// The network is built once and solved `repeats` times; every time takes the
// fastest of the repeats (the machine may be shared).
Figures run(int consumers, int repeats) {
    BuiltNetwork b;
    auto t = Clock::now();
    buildBenchNetwork(b, consumers);
    const double buildSeconds = secondsSince(t);
    // The nodes in key order: trelk's driver makes the list once, walking it
    // for the fragments' starts, before it solves any fragment.
    t = Clock::now();
    b.net.orderedNodes();
    const double orderSeconds = secondsSince(t);
    const long builtPeakKb = peakMemoryKb();

    Figures best;
    for (int r = 0; r < repeats; ++r) {
        const Figures f = solveOnce(b);
        if (r == 0) {
            best = f;
            continue;
        }
        best.numberSeconds = std::min(best.numberSeconds, f.numberSeconds);
        best.markSeconds = std::min(best.markSeconds, f.markSeconds);
        best.numberingSeconds = std::min(best.numberingSeconds, f.numberingSeconds);
        best.patternSeconds = std::min(best.patternSeconds, f.patternSeconds);
        best.startSeconds = std::min(best.startSeconds, f.startSeconds);
        best.analysisSeconds = std::min(best.analysisSeconds, f.analysisSeconds);
        best.loopSeconds = std::min(best.loopSeconds, f.loopSeconds);
        best.factorSeconds = std::min(best.factorSeconds, f.factorSeconds);
        best.solveSeconds = std::min(best.solveSeconds, f.solveSeconds);
        best.assemblySeconds = std::min(best.assemblySeconds, f.assemblySeconds);
    }
    best.consumers = consumers;
    best.buildSeconds = buildSeconds;
    best.orderSeconds = orderSeconds;
    best.peakKb = peakMemoryKb();
    best.builtPeakKb = builtPeakKb;
    return best;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: hydraulic_bench [-r REPEATS] [-t THREADS] [-x PREFIX] [-c] [CONSUMERS ...]\n"
    "  the hydraulic solve on synthetic networks (1000 10000 100000 consumers unless given)\n"
    "  -r REPEATS    solves of each size, the fastest counts (3)\n"
    "  -t THREADS    threads of the solve, as trelk's -threads (all processors)\n"
    "  -x PREFIX     writes each size's solution to PREFIX<consumers>.txt\n"
    "  -c            compares each solution with one converged far tighter (7 digits;\n"
    "                after the timed work, but it adds to the peak memory)\n";

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, kUsage, {"-r", "-t", "-x"}, {"-c"});
    // As trelk itself starts (PELTA_SMALL_PAGES=1 measures without).
    pelta::process::restartWithLargePages(argv);
    const std::string dumpPrefix = arguments.text("-x", "");
    keepSolution = !dumpPrefix.empty();
    compareWithReference = arguments.flag("-c");
    const int repeats = std::max(1, arguments.integer("-r", 3));
    const std::vector<int> sizes = arguments.sizes({1000, 10000, 100000});
    WorkerPool workers(runThreads(arguments.integer("-t", 0)));
    solveWorkers = &workers;
    std::printf("threads of the solve %d\n", workers.threads());

    std::vector<Figures> all;
    for (int consumers : sizes) {
        Figures f = run(consumers, repeats);
        if (!dumpPrefix.empty()) {
            std::string path = dumpPrefix;
            path += std::to_string(consumers);
            path += ".txt";
            if (FILE* out = std::fopen(path.c_str(), "w")) {
                for (double v : f.solution)
                    std::fprintf(out, "%.17g\n", v);
                std::fclose(out);
            } else {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
            }
        }
        std::vector<double>().swap(f.solution);
        all.push_back(f);
        std::printf("consumers %d\n", f.consumers);
        std::printf("  unknowns                 %d\n", f.unknowns);
        std::printf("  non-zeros of J           %ld\n", f.nonZeros);
        std::printf("  non-zeros of L+D+U       %ld (fill %.2f x J)\n", f.factorNonZeros,
                    double(f.factorNonZeros) / double(f.nonZeros));
        std::printf("  build network            %.3f s (not part of the solve)\n", f.buildSeconds);
        std::printf("  nodes in key order       %.3f s (not part of the solve: trelk makes them before its "
                    "first fragment)\n",
                    f.orderSeconds);
        std::printf("  marking, numbering, pattern, start vector %.4f s\n", f.numberSeconds);
        std::printf("    of which marking %.4f, numbering %.4f, pattern %.4f, start vector %.4f s\n",
                    f.markSeconds, f.numberingSeconds, f.patternSeconds, f.startSeconds);
        std::printf("  analysis (order+symbolic) %.4f s, once\n", f.analysisSeconds);
        std::printf("  numeric factorisation    %.5f s each\n",
                    f.factorSeconds / std::max(1, f.factorisations));
        std::printf("  forward/back solve       %.5f s each\n",
                    f.solveSeconds / std::max(1, f.factorisations));
        std::printf("  assembly                 %.5f s each\n",
                    f.assemblySeconds / std::max(1, f.factorisations));
        std::printf("  one Newton iteration     %.5f s\n", f.perIteration());
        std::printf("  factorisation on threads %zu runs of subtrees, then %zu steps on one thread\n",
                    f.parallelRuns, f.stepsAboveRuns);
        std::printf("  regulator loop           %.4f s (Newton steps %.4f s)\n", f.loopSeconds,
                    f.perIteration() * f.factorisations);
        std::printf("  Newton iterations        %d in %d solves (last error code %d, worst %d)\n",
                    f.factorisations, f.solves, f.errorCode, f.worstErrorCode);
        std::printf("  final residual sum       %.3g, pump flow %.1f t/h\n", f.residual, f.pumpFlow);
        std::printf("  sum of the solution      %.17g\n", f.checksum);
        if (f.offReference >= 0)
            std::printf("  against a reference      %d unknowns beyond 7 digits (largest relative difference "
                        "%.2g; reference %d further Newton iterations)\n",
                        f.offReference, f.worstRelative, f.referenceIterations);
        std::printf("  total solve time         %.4f s\n", f.totalSeconds());
        std::printf("  factor memory            %.1f MB; peak RSS %.1f MB\n", f.factorBytes / 1048576.0,
                    f.peakKb / 1024.0);
        std::printf("  aim: setup / regulator loop %.2f (at most 0.50)\n", f.setupSeconds() / f.loopSeconds);
        std::printf("  aim: peak memory per unknown %.0f bytes (at most 330)\n", f.peakBytesPerUnknown());
        std::printf("    of which before the solve (the network as built) %.0f bytes\n",
                    f.builtBytesPerUnknown());
    }
    for (std::size_t i = 1; i < all.size(); ++i) {
        const Figures& a = all[i - 1];
        const Figures& b = all[i];
        std::printf("ratio %d/%d consumers: total %.2f, per iteration %.2f, analysis %.2f (size %.2f)\n",
                    b.consumers, a.consumers, b.totalSeconds() / a.totalSeconds(),
                    b.perIteration() / a.perIteration(), b.analysisSeconds / a.analysisSeconds,
                    double(b.unknowns) / a.unknowns);
        std::printf("  aim: total solve time growth %.2f (at most 12 for ten times the size)\n",
                    b.totalSeconds() / a.totalSeconds());
    }
    return 0;
}
