// Time and peak memory to generate and write networks of 10^3, 10^4 and 10^5
// consumers, each size in a child process of its own so that its peak
// resident size (ru_maxrss) is its own: after writing, and after the check. Times are also given as ratios to
// the 10^3 run of the same mode. The table-cursor path is measured up to 10^4.
//
//   netgen_bench [--program-dir DIR] [--max N]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/benchsupport.h"
#include "tools/netgen/netgen.h"

namespace fs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

struct Figures {
    double generate = 0, write = 0, check = 0; // s
    long peakWriteKb = 0;                      // after generating and writing
    long peakKb = 0;                           // after the check as well
    int ok = 0;
};

Figures measure(const std::string& programDir, const std::string& dir, int consumers,
                netgen::WriteMode mode) {
    Figures f;
    const netgen::ReferenceData ref = netgen::loadReferenceData(programDir);
    netgen::Options o;
    o.consumers = consumers;
    o.seed = 42;
    o.sources = 0; // by the load
    const auto t0 = Clock::now();
    const netgen::Network net = netgen::generateNetwork(o, ref);
    const auto t1 = Clock::now();
    const std::string out = dir + "/bench_" + std::to_string(consumers) + ".mdb";
    netgen::writeSchemeDatabase((fs::path(programDir) / "Основная.mdb").string(), out, net, mode);
    const auto t2 = Clock::now();
    f.peakWriteKb = peakMemoryKb();
    const auto problems = netgen::checkSchemeDatabase(out);
    const auto t3 = Clock::now();
    f.generate = secondsBetween(t0, t1);
    f.write = secondsBetween(t1, t2);
    f.check = secondsBetween(t2, t3);
    f.peakKb = peakMemoryKb();
    f.ok = problems.empty() ? 1 : -1;
    fs::remove(out);
    return f;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: netgen_bench [--program-dir DIR] [--max N]\n"
    "  generating and writing networks of 1000 consumers and ten times more up to N\n"
    "  --program-dir DIR    the program folder with the shipped databases\n"
    "  --max N              the largest network (100000)\n";

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, kUsage, {"--program-dir", "--max"}, {},
                                   BenchArguments::Sizes::None);
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const int max = arguments.integer("--max", 100000);
    const TemporaryFolder temporary("netgen_bench_");
    const std::string& dir = temporary.path();
    if (dir.empty())
        return 1;
    std::printf("%-9s %9s %10s %9s %9s %9s %10s %9s %9s %s\n", "mode", "consumers", "generate", "write",
                "total", "ratio", "check", "peak MB", "+check", "check result");
    int status = 0;
    for (auto mode : {netgen::WriteMode::Prepared, netgen::WriteMode::Cursor}) {
        double baseline = 0;
        for (int n = 1000; n <= max; n *= 10) {
            if (mode == netgen::WriteMode::Cursor && n > 10000)
                break;
            const Figures f =
                runInChild<Figures>("netgen_bench", [&] { return measure(programDir, dir, n, mode); });
            if (f.ok == 0) {
                std::printf("%-9s %9d failed\n", mode == netgen::WriteMode::Cursor ? "cursor" : "prepared",
                            n);
                status = 1;
                continue;
            }
            const double total = f.generate + f.write;
            if (baseline == 0)
                baseline = total;
            std::printf("%-9s %9d %9.3fs %8.3fs %8.3fs %8.1fx %9.3fs %9.1f %9.1f %s\n",
                        mode == netgen::WriteMode::Cursor ? "cursor" : "prepared", n, f.generate, f.write,
                        total, total / baseline, f.check, f.peakWriteKb / 1024.0, f.peakKb / 1024.0,
                        f.ok > 0 ? "no problems" : "PROBLEMS");
            std::fflush(stdout);
            if (f.ok < 0)
                status = 1;
        }
    }
    return status;
}
