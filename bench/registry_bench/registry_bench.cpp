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
//     the walk.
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

// The nodes of a random walk of `hops` steps from `start` that never goes back
// to a node it has passed.
std::vector<model::ElementRecord*> walkFrom(model::ElementRecord* start, int hops, std::mt19937_64& random) {
    std::vector<model::ElementRecord*> path{start};
    std::unordered_set<model::ElementRecord*> passed{start};
    for (int i = 0; i < hops; ++i) {
        std::vector<model::ElementRecord*> next;
        for (model::LinkRef ref : model::linksOf(path.back()))
            if (!passed.count(ref.other()))
                next.push_back(ref.other());
        if (next.empty())
            break;
        path.push_back(next[random() % next.size()]);
        passed.insert(path.back());
    }
    return path;
}

// Writes `count` rows into `table`, each with up to `pairs` defining nodes
// spread along a walk of `hops` steps.
void writeEntries(dao::Database& db, const std::string& table, int count, int pairs, int hops, int lines,
                  const std::vector<model::ElementRecord*>& drawn, std::mt19937_64& random) {
    const bool sections = table == "Участки МС";
    std::string columns =
        sections ? "nomer, Магистраль, [Номер участка], [Описание участка МС]" : "ID, Описание";
    std::string marks = sections ? "?, ?, ?, ?" : "?, ?";
    for (int i = 1; i <= pairs; ++i) {
        columns += ", kod" + std::to_string(i) + ", uzel" + std::to_string(i);
        marks += ", ?, ?";
    }
    const std::string sql = "INSERT INTO [" + table + "] (" + columns + ") VALUES (" + marks + ")";
    for (int key = 1; key <= count; ++key) {
        const std::vector<model::ElementRecord*> path =
            walkFrom(drawn[random() % drawn.size()], hops, random);
        dao::Params values{key};
        if (sections)
            values.insert(values.end(), {1 + key % lines, 1, std::to_string(key) + " участок"});
        else
            values.emplace_back(std::to_string(key) + " магистраль");
        for (int i = 0; i < pairs; ++i) {
            const std::size_t at = std::min(path.size() - 1, i * path.size() / std::max(1, pairs - 1));
            values.emplace_back(path[at]->key.kod);
            values.emplace_back(path[at]->key.uzel);
        }
        db.execute(sql, values);
    }
}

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

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const BenchArguments arguments(argc, argv, {"--program-dir", "--lines", "--sections"});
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
        netgen::Options options;
        options.consumers = consumers;
        options.seed = 42;
        const netgen::Network network =
            netgen::generateNetwork(options, netgen::loadReferenceData(programDir));
        netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), scheme, network);

        dao::Database schemeDb;
        schemeDb.open(scheme, dao::OpenOptions{});
        dbaccess::CDbFile cursor(schemeDb, dbaccess::BuildPolicy{});
        model::CSchemeModel model;
        model.schemeDb = &cursor;
        model.LoadNetwork(nullptr);
        model::CNetworkGraph& graph = *model.graph;
        std::vector<model::ElementRecord*> drawn;
        for (auto& [key, node] : graph.nodes())
            if (node.position.x != 0 && node.links)
                drawn.push_back(&node);

        std::mt19937_64 random(11);
        stdfs::copy_file(stdfs::path(programDir) / "PS.mdb", ps);
        {
            dao::Database db;
            db.open(ps, dao::OpenOptions{});
            db.beginTrans();
            writeEntries(db, "Магистрали", lineCount, 8, 120, lineCount, drawn, random);
            writeEntries(db, "Участки МС", sectionCount, 3, 12, lineCount, drawn, random);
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

        std::printf("%d consumers: %zu nodes, %zu links, %zu entries\n", consumers, graph.nodes().size(),
                    graph.linkTotal(), registry.trunkLines().size() + registry.trunkSections().size());
        std::printf("  cache load %.4f s, bare scan %.4f s: ratio %.2f (aim <= 2)\n", load, scan,
                    load / scan);
        std::printf("  one breadth-first walk %.4f s (%zu nodes)\n", walk, reached);
        std::printf("  first lookups %.6f s each: %.2f walks (aim <= 8)\n", first, first / walk);
        std::printf("  later lookups %.6f s each: %.4f walks (aim <= 0.01)\n", second, second / walk);
        std::printf("  %d of %d elements in a section; %d answers differ between rounds\n", found, kLookups,
                    changed);
    }
    return 0;
}
