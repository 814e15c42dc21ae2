// The network registry over a generated network: the load of its caches and
// the element lookup.
//
// A network of 10^5 consumers (unless given) is generated with netgen's
// library and loaded into the network model; a registry of 10^3 trunk lines
// and 10^4 trunk sections is written into a copy of "PS.mdb", each entry's
// defining nodes taken along a random walk on the network. Then:
//   - the load of the four caches, and its ratio to a bare scan of the four
//     tables through the SQLite C API (best of 3 each);
//   - one breadth-first walk over the whole graph (best of 3), the unit of
//     the lookups;
//   - findTrunkSectionOfElement of 10^3 random drawn nodes: the first round
//     and a second round over the same nodes, each per lookup as a ratio to
//     the walk; then 50 of them again, each after a node selected elsewhere
//     (the lookup then clears the whole graph's marks).
//
//   registry_bench [--program-dir DIR] [--lines N] [--sections N] [CONSUMERS ...]

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/support/benchsupport.h"
#include "bench/support/registrynetwork.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "operation/networkregistry.h"
#include "platform/dao/database.h"
#include "tools/netgen/netgen.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

// Every node reached from the first one, as any whole-graph walk does.
std::size_t breadthFirstWalk(model::CNetworkGraph& graph) {
    std::unordered_set<const model::ElementRecord*> seen;
    std::size_t reached = 0;
    for (auto& [key, start] : graph.nodes()) {
        if (!seen.insert(&start).second)
            continue;
        std::deque<model::ElementRecord*> queue{&start};
        while (!queue.empty()) {
            model::ElementRecord* p = queue.front();
            queue.pop_front();
            ++reached;
            for (model::LinkRef ref : model::linksOf(p))
                if (seen.insert(ref.other()).second)
                    queue.push_back(ref.other());
        }
    }
    return reached;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: registry_bench [--program-dir DIR] [--lines N] [--sections N] [CONSUMERS ...]\n"
    "  the network registry over a generated network (100000 consumers unless given)\n"
    "  --program-dir DIR    the program folder with the shipped databases\n"
    "  --lines N            trunk lines of the registry (1000)\n"
    "  --sections N         trunk sections of the registry (10000)\n";

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const BenchArguments arguments(argc, argv, kUsage, {"--program-dir", "--lines", "--sections"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const int lineCount = arguments.integer("--lines", 1000);
    const int sectionCount = arguments.integer("--sections", 10000);
    const std::vector<int> sizes = arguments.sizes({100000});
    const TemporaryFolder temporary("registry_bench_");
    if (temporary.path().empty()) {
        std::perror("registry_bench");
        return 1;
    }
    std::printf("network registry: cache load and element lookup (%d trunk lines, %d sections)\n", lineCount,
                sectionCount);
    for (int consumers : sizes) {
        const std::string scheme = temporary.path() + "/net_" + std::to_string(consumers) + ".mdb";
        const std::string ps = temporary.path() + "/PS_" + std::to_string(consumers) + ".mdb";
        const std::unique_ptr<GeneratedNetwork> loaded = loadGeneratedNetwork(programDir, scheme, consumers);
        model::CNetworkGraph& graph = loaded->graph();
        const std::vector<model::ElementRecord*>& drawn = loaded->drawn;

        std::mt19937_64 random(11);
        stdfs::copy_file(stdfs::path(programDir) / "PS.mdb", ps);
        {
            dao::Database db;
            db.open(ps, dao::OpenOptions{});
            db.beginTrans();
            writeTrunkEntries(db, "Магистрали", lineCount, 8, 120, lineCount, 1, drawn, random);
            writeTrunkEntries(db, "Участки МС", sectionCount, 3, 12, lineCount, 1, drawn, random);
            db.commitTrans();
        }
        flushToDisk(ps);

        const std::vector<std::string> tables{"Магистрали", "Участки МС", "Участки эксплуатации",
                                              "Участки РС"};
        double scan = 1e30, load = 1e30;
        operation::NetworkRegistry registry(ps);
        for (int run = 0; run < 3; ++run) {
            auto t0 = Clock::now();
            bareScan(ps, tables);
            scan = std::min(scan, secondsSince(t0));
            t0 = Clock::now();
            registry.loadTrunkRegistry();
            registry.loadExploitationSections();
            registry.loadDistributionSections();
            load = std::min(load, secondsSince(t0));
        }

        double walk = 1e30;
        std::size_t reached = 0;
        for (int run = 0; run < 3; ++run) {
            const auto t0 = Clock::now();
            reached = breadthFirstWalk(graph);
            walk = std::min(walk, secondsSince(t0));
        }

        constexpr int kLookups = 1000;
        std::vector<model::ElementRecord*> elements;
        for (int i = 0; i < kLookups; ++i)
            elements.push_back(drawn[random() % drawn.size()]);
        std::vector<const operation::TrunkRegistryEntry*> answers(kLookups);
        auto t0 = Clock::now();
        for (int i = 0; i < kLookups; ++i)
            answers[i] = registry.findTrunkSectionOfElement(elements[i]);
        const double first = secondsSince(t0) / kLookups;
        int found = 0, changed = 0;
        t0 = Clock::now();
        for (int i = 0; i < kLookups; ++i) {
            const operation::TrunkRegistryEntry* again = registry.findTrunkSectionOfElement(elements[i]);
            found += again != nullptr;
            changed += again != answers[i];
        }
        const double second = secondsSince(t0) / kLookups;
        // A third round with a node selected elsewhere before each lookup: the
        // lookup cannot rely on its own marks being the only ones.
        constexpr int kMarkedLookups = 50;
        int markedChanged = 0;
        t0 = Clock::now();
        for (int i = 0; i < kMarkedLookups; ++i) {
            drawn[random() % drawn.size()]->selected = 1;
            markedChanged += registry.findTrunkSectionOfElement(elements[i]) != answers[i];
        }
        const double marked = secondsSince(t0) / kMarkedLookups;

        std::printf("%d consumers: %zu nodes, %zu links, %zu entries\n", consumers, graph.nodes().size(),
                    graph.linkTotal(), registry.trunkLines().size() + registry.trunkSections().size());
        std::printf("  cache load %.4f s, bare scan %.4f s: ratio %.2f (aim <= 2)\n", load, scan,
                    load / scan);
        std::printf("  one breadth-first walk %.4f s (%zu nodes)\n", walk, reached);
        std::printf("  first lookups %.6f s each: %.4f walks (aim <= 8)\n", first, first / walk);
        std::printf("  later lookups %.7f s each: %.6f walks (aim <= 0.01)\n", second, second / walk);
        std::printf("  lookups after a mark set elsewhere %.6f s each: %.4f walks\n", marked, marked / walk);
        std::printf("  %d of %d elements in a section; %d answers differ between rounds\n", found, kLookups,
                    changed + markedChanged);
    }
    return 0;
}
