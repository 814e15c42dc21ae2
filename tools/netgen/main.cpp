// netgen: writes a generated heat network into a new scheme database, or
// checks the referential integrity of a scheme database.
//
//   netgen --consumers N --seed S --out PATH [--sources K (0: by the load)] [--per-quarter M]
//          [--rings SHARE] [--generalised SHARE] [--regulated SHARE]
//          [--booster-distance METRES] [--design-outdoor T] [--program-dir DIR] [--measured] [--force]
//          [--map] [--classifier PATH] [--dxf PATH] [--raster-plan PATH] [--registry PATH]
//          [--registry-template PS]
//
// With --map the town's geobase layers go into the scheme database;
// --classifier writes their "geo.kls", --dxf and --raster-plan the town's
// plan as a DXF drawing and a block raster file (its folder's "filelist.lst"
// beside it), --registry a PS database with the network's registry (made
// from the program folder's "PS.mdb", or from --registry-template).
// The output never lies in the program folder (its template and shipped
// files stay as built); an existing scheme database is replaced only with
// --force, and nothing else ever is.
//   netgen --check PATH [--registry PS] [--program-dir DIR]
//   netgen --summary PATH
//   netgen --symbol-font SOURCE OUT

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

namespace {

using namespace pelta;

int usage() {
    std::cerr << "usage: netgen --consumers N --seed S --out PATH [--sources K] [--per-quarter M]\n"
                 "              [--rings SHARE] [--generalised SHARE] [--regulated SHARE]\n"
                 "              [--booster-distance METRES] [--design-outdoor T] [--program-dir DIR]\n"
                 "              [--measured] [--force] [--map] [--classifier PATH] [--dxf PATH]\n"
                 "              [--raster-plan PATH] [--registry PATH] [--registry-template PS]\n"
                 "       netgen --check PATH [--registry PS] [--program-dir DIR]\n"
                 "       netgen --summary PATH\n"
                 "       netgen --symbol-font SOURCE OUT\n";
    return 2;
}

std::string ownFolder(const char* argv0) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return self.parent_path().string();
    return std::filesystem::absolute(argv0).parent_path().string();
}

bool parseCount(const std::string& text, long long lo, long long hi, long long& out) {
    const std::optional<long> v = text::parseWholeLong(text);
    if (!v || *v < lo || *v > hi)
        return false;
    out = *v;
    return true;
}

bool parseShare(const std::string& text, double lo, double hi, double& out) {
    const std::optional<double> v = text::parseWholeDouble(text);
    if (!v || !(*v >= lo && *v <= hi))
        return false;
    out = *v;
    return true;
}

// The same file or folder (device and inode), whatever the spelling of the paths.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// Refuses an output in the program folder, and an existing file without `force`.
void checkOutput(const std::string& out, const std::string& programDir, bool force) {
    const std::filesystem::path path(out);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (sameFile(folder, programDir))
        throw std::runtime_error("refusing to write " + out + ": it lies in the program folder " +
                                 programDir);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !force)
        throw std::runtime_error("refusing to overwrite " + out +
                                 ": it exists (--force replaces a scheme database)");
}

} // namespace

int main(int argc, char** argv) {
    text::pinNumericLocale();
    netgen::Options options;
    std::string out, check, summary, programDir;
    std::string classifier, dxf, rasterPlan, registry, registryTemplate, fontSource, fontOut;
    bool haveConsumers = false;
    bool force = false;
    bool map = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--force") {
            force = true;
            continue;
        }
        if (arg == "--measured") {
            options.measured = true;
            continue;
        }
        if (arg == "--map") {
            map = true;
            continue;
        }
        if (arg == "--symbol-font" && i + 2 < argc) {
            fontSource = argv[++i];
            fontOut = argv[++i];
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        long long n = 0;
        double share = 0;
        if (arg == "--consumers" && parseCount(value, 1, 2000000, n)) {
            options.consumers = static_cast<int>(n);
            haveConsumers = true;
        } else if (arg == "--seed" && parseCount(value, 0, 9223372036854775807LL, n)) {
            options.seed = static_cast<std::uint64_t>(n);
        } else if (arg == "--sources" && parseCount(value, 0, 99, n)) {
            options.sources = static_cast<int>(n);
        } else if (arg == "--per-quarter" && parseCount(value, 2, 200, n)) {
            options.perQuarter = static_cast<int>(n);
        } else if (arg == "--rings" && parseShare(value, 0, 1, share)) {
            options.ringShare = share;
        } else if (arg == "--generalised" && parseShare(value, 0, 1, share)) {
            options.generalisedShare = share;
        } else if (arg == "--regulated" && parseShare(value, 0, 1, share)) {
            options.regulatedShare = share;
        } else if (arg == "--booster-distance" && parseShare(value, 0, 1e6, share)) {
            options.boosterDistance = share;
        } else if (arg == "--design-outdoor" && parseShare(value, -70, 10, share)) {
            options.designOutdoor = share;
        } else if (arg == "--classifier") {
            classifier = value;
        } else if (arg == "--dxf") {
            dxf = value;
        } else if (arg == "--raster-plan") {
            rasterPlan = value;
        } else if (arg == "--registry") {
            registry = value;
        } else if (arg == "--registry-template") {
            registryTemplate = value;
        } else if (arg == "--out") {
            out = value;
        } else if (arg == "--check") {
            check = value;
        } else if (arg == "--summary") {
            summary = value;
        } else if (arg == "--program-dir") {
            programDir = value;
        } else {
            std::cerr << "netgen: bad argument " << arg << " " << value << "\n";
            return usage();
        }
    }
    try {
        if (!summary.empty()) {
            std::cout << netgen::summariseSchemeDatabase(summary);
            return 0;
        }
        if (!fontOut.empty()) {
            netgen::writeSymbolFont(fontSource, fontOut);
            std::cout << fontOut << ": written from " << fontSource << "\n";
            return 0;
        }
        if (!check.empty()) {
            netgen::CheckSources sources;
            sources.registry = registry;
            sources.programDir = programDir;
            const auto problems = netgen::checkSchemeDatabase(check, sources);
            for (const auto& p : problems)
                std::cout << netgen::formatProblem(p) << "\n";
            if (!problems.empty()) {
                std::cout << problems.size() << " problem(s) in " << check << "\n";
                return 1;
            }
            std::cout << check << ": no problems\n";
            return 0;
        }
        if (out.empty() || !haveConsumers)
            return usage();
        if (programDir.empty())
            programDir = ownFolder(argv[0]);
        checkOutput(out, programDir, force);
        for (const std::string* extra : {&classifier, &dxf, &rasterPlan, &registry})
            if (!extra->empty())
                checkOutput(*extra, programDir, true);
        const auto t0 = std::chrono::steady_clock::now();
        const netgen::ReferenceData ref = netgen::loadReferenceData(programDir);
        netgen::Network net = netgen::generateNetwork(options, ref);
        net.map = map;
        const std::filesystem::path folder(programDir);
        netgen::writeSchemeDatabase((folder / "Основная.mdb").string(), out, net);
        if (!classifier.empty())
            netgen::writeGeobaseClassifier(classifier);
        if (!dxf.empty())
            netgen::writeTownDxf(dxf, net.town);
        if (!rasterPlan.empty())
            netgen::writeTownRasterFolder(rasterPlan, net.town);
        if (!registry.empty())
            netgen::writeRegistry(registryTemplate.empty() ? (folder / "PS.mdb").string() : registryTemplate,
                                  registry, net.town, options.kod);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::cout << text::formatC("%s: %d real and %d generalised consumers, %d nodes, %d pipe sections, "
                                   "%.1f Gcal/h, %.1f km of mains; design regime: available head at a "
                                   "source up to %.1f m, supply pressure up to %.1f m (%.2f s)\n",
                                   out.c_str(), net.realConsumers, net.generalConsumers, net.nodes,
                                   net.sections, net.totalLoad, net.mainsLength / 1000, net.highestSourceHead,
                                   net.highestSupplyPressure, seconds);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "netgen: " << e.what() << "\n";
        return 1;
    }
}
