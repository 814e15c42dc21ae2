// The network reports over a generated network.
//
// A network of 10^5 consumers (unless given) is generated with netgen's
// library and loaded into the network model; a registry of 10^3 trunk lines
// and 10^4 trunk sections (under exploitation sections of kind "м") and 10^4
// distribution sections (kind "р") is written into a copy of "PS.mdb", each
// trunk entry's defining nodes taken along a random walk. Each figure is
// printed with its ratio to a bare selection of the same section paths
// (definingNodeChain and the tracked selectElementChain of every trunk
// section, each clearing only the marks of the one before) on the same
// graph, measured in the same run (best of 3 each):
//   - the volume, length and loss totals;
//   - the two HTML length reports (the distribution one finds no additional
//     scheme in a generated network, so it measures the registry pass only);
//   - the passport of a distribution network of 10^3 links.
//
//   report_bench [--program-dir DIR] [--lines N] [--sections N] [CONSUMERS ...]

#include <algorithm>
#include <cstdio>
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
#include "reports/distributionpassport.h"
#include "reports/lengthreports.h"
#include "reports/networktotals.h"
#include "tools/netgen/netgen.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

template <typename Work> double bestOf3(Work&& work) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        work();
        best = std::min(best, secondsSince(t0));
    }
    return best;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: report_bench [--program-dir DIR] [--lines N] [--sections N] [CONSUMERS ...]\n"
    "  the network reports over a generated network (100000 consumers unless given)\n"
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
    const TemporaryFolder temporary("report_bench_");
    if (temporary.path().empty()) {
        std::perror("report_bench");
        return 1;
    }
    constexpr int kHeads = 20;
    std::printf("network reports (%d trunk lines, %d sections of each kind, %d heads)\n", lineCount,
                sectionCount, kHeads);
    for (int consumers : sizes) {
        const std::string scheme = temporary.path() + "/net_" + std::to_string(consumers) + ".mdb";
        const std::string ps = temporary.path() + "/PS_" + std::to_string(consumers) + ".mdb";
        const std::unique_ptr<GeneratedNetwork> loaded = loadGeneratedNetwork(programDir, scheme, consumers);
        dbaccess::CDbFile& cursor = *loaded->cursor;
        model::CNetworkGraph& graph = loaded->graph();
        const std::vector<model::ElementRecord*>& drawn = loaded->drawn;

        std::mt19937_64 random(11);
        stdfs::copy_file(stdfs::path(programDir) / "PS.mdb", ps);
        {
            dao::Database db;
            db.open(ps, dao::OpenOptions{});
            db.beginTrans();
            db.execute("INSERT INTO [Район эксплуатации] (Код, Наименование) VALUES (1, 'Район')");
            for (int head = 1; head <= 2 * kHeads; ++head) {
                db.execute("INSERT INTO [Начальники участков] (Код, [Начальник участка]) VALUES (?, ?)",
                           {head, "Начальник " + std::to_string(head)});
                db.execute(
                    "INSERT INTO [Участки эксплуатации] (Код, [Район эксплуатации], [Начальник участка], "
                    "[Номер участка], [Вид сети]) VALUES (?, 1, ?, ?, ?)",
                    {head, head, std::to_string(head), head <= kHeads ? "м" : "р"});
            }
            writeTrunkEntries(db, "Магистрали", lineCount, 8, 120, lineCount, kHeads, drawn, random);
            writeTrunkEntries(db, "Участки МС", sectionCount, 3, 12, lineCount, kHeads, drawn, random);
            for (int key = 1; key <= sectionCount; ++key) {
                const model::ElementRecord* at = drawn[random() % drawn.size()];
                db.execute(
                    "INSERT INTO [Участки РС] (Код, [Наименование участка РС], [Узел подключения], kod2, "
                    "uzel2, [Номер участка]) VALUES (?, ?, ?, ?, ?, ?)",
                    {key, "РС " + std::to_string(key), at->key.uzel, at->key.kod, at->key.uzel,
                     kHeads + 1 + key % kHeads});
            }
            db.commitTrans();
        }
        flushToDisk(ps);

        operation::NetworkRegistry registry(ps);
        registry.loadTrunkRegistry();
        // Each section clears only what the one before it marked.
        const double bare = bestOf3([&] {
            graph.ClearMarksAll();
            model::MarkTrail trail;
            for (const auto& [key, section] : registry.trunkSections())
                operation::selectElementChain(graph, operation::definingNodeChain(graph, section), trail);
            graph.ClearMarksAll();
        });
        const double volume =
            bestOf3([&] { reports::resultTotal(cursor, graph, reports::ResultTotal::Volume); });
        const double losses =
            bestOf3([&] { reports::resultTotal(cursor, graph, reports::ResultTotal::HeatLosses); });
        const double length = bestOf3([&] { reports::pipeLengthTotal(cursor, graph); });
        std::size_t trunkRows = 0, pageBytes = 0;
        const double trunkPage = bestOf3([&] {
            const std::string page = reports::trunkSectionLengthPage(registry, graph);
            pageBytes = page.size();
            trunkRows = static_cast<std::size_t>(std::count(page.begin(), page.end(), '\n'));
        });
        const double distributionPage = bestOf3([&] { reports::distributionLengthPage(registry, graph); });

        // A distribution network of 10^3 links: a breadth-first tree from one node.
        graph.ClearMarksAll();
        std::size_t selectedLinks = 0;
        {
            std::vector<model::ElementRecord*> queue{drawn.front()};
            drawn.front()->selected = 1;
            for (std::size_t i = 0; i < queue.size() && selectedLinks < 1000; ++i)
                for (model::LinkRef ref : model::linksOf(queue[i]))
                    if (!ref.other()->selected && selectedLinks < 1000) {
                        ref.other()->selected = 1;
                        ref.link->selected = 1;
                        ++selectedLinks;
                        queue.push_back(ref.other());
                    }
        }
        const double passport = bestOf3([&] { reports::distributionNetworkPassport(graph, nullptr); });

        std::printf("%d consumers: %zu nodes, %zu links, %zu trunk sections\n", consumers,
                    graph.nodes().size(), graph.linkTotal(), registry.trunkSections().size());
        std::printf("  bare selection of the section paths %.4f s\n", bare);
        std::printf("  volume total %.4f s: ratio %.3f (aim <= 2)\n", volume, volume / bare);
        std::printf("  length total %.4f s: ratio %.3f (aim <= 2)\n", length, length / bare);
        std::printf("  loss total %.4f s: ratio %.3f (aim <= 2)\n", losses, losses / bare);
        std::printf(
            "  trunk section length page %.4f s (%zu lines, %zu bytes): ratio %.3f (aim <= 3, < 5 s)\n",
            trunkPage, trunkRows, pageBytes, trunkPage / bare);
        std::printf("  distribution length page %.4f s: ratio %.3f (aim <= 3)\n", distributionPage,
                    distributionPage / bare);
        std::printf("  passport of %zu links %.4f s: ratio %.3f (aim <= 3)\n", selectedLinks, passport,
                    passport / bare);
    }
    return 0;
}
