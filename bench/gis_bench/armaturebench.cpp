// gis_bench's second part: the geobase's fittings tied to generated networks.
//
// For each size (10^4 and 10^5 consumers unless given) the network is
// generated with netgen's library into a scheme database, and a map database
// is written beside it with one shut-off valve on every pipe run (at the
// middle of its first segment). The scheme is loaded as the view's own scheme
// and again as an additional scheme; the hit test searches the additional
// scheme only, so every valve takes the whole path: flow order, branches,
// consumers, the nearest node with a row and the layer's write. Printed: the
// network load, the linking, their ratio (aim ≤ 2 at 10^5), and the ratio of
// the linking times of the two sizes (aim ≤ 12).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/gis_bench/armaturebench.h"
#include "bench/support/benchsupport.h"
#include "dbaccess/dbfile.h"
#include "gis/map/digitalmap.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "operation/armaturelinking.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"
#include "view/tools/hittest.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

constexpr const char* kLayer = "Запорная_арматура";

struct Figures {
    bool ok = false;
    std::size_t nodes = 0, links = 0;
    int valves = 0;
    long written = 0;
    double generate = 0, load = 0, link = 0;
    double branches = 0, shapes = 0, hits = 0; // parts measured alone
};

// One valve per link with placed ends, at the middle of its first segment.
int writeValveMap(const std::string& folder, model::CNetworkGraph& graph) {
    const std::string path = folder + "/map.mdb";
    dao::Database::createDatabase(path);
    dao::Database db;
    db.open(path);
    dao::TableDef table(kLayer);
    table.addField(dao::FieldDef::counter("ID"));
    table.addField(dao::FieldDef::memo("COORD"));
    for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
        table.addField(c, dao::DataType::Long);
    for (const char* c : {"kod1", "uzel1", "kod2", "uzel2", "kod_UT", "uzel_UT", "kod_PT", "uzel_PT"})
        table.addField(dao::FieldDef::text(c, 20));
    table.addField(dao::FieldDef::text("name_building", 50));
    table.addIndex(dao::IndexDef::primaryKey("ID"));
    db.createTable(table);
    int count = 0;
    dao::DatabaseTransaction transaction(db);
    for (auto& [key, node] : graph.nodes())
        for (model::LinkRef ref : model::linksOf(&node)) {
            if (ref.end != 0)
                continue;
            const model::SectionLink& link = *ref.link;
            // The shape's points run from end A to end B.
            const bool drawn = link.shape.points.size() >= 2;
            const dbaccess::MapPoint a = drawn ? link.shape.points[0] : link.end[0]->position;
            const dbaccess::MapPoint b = drawn ? link.shape.points[1] : link.end[1]->position;
            if (a.x == 0.0 || b.x == 0.0 || link.end[0]->position.x == 0.0 || link.end[1]->position.x == 0.0)
                continue;
            const double x = std::round((a.x + b.x) / 2), y = std::round((a.y + b.y) / 2);
            db.execute("INSERT INTO [" + std::string(kLayer) +
                           "] (COORD, EMinX, EMinY, EMaxX, EMaxY) VALUES (?, ?, ?, ?, ?)",
                       {dao::Variant(text::formatC("%.0f %.0f ", x, -y)), static_cast<int>(x),
                        static_cast<int>(-y), static_cast<int>(x), static_cast<int>(-y)});
            ++count;
        }
    transaction.commit();
    db.close();
    std::ofstream(folder + "/map.ki2", std::ios::binary)
        << text::fromUtf8(text::CodePage::Cp1251,
                          "WIN32\n*,1,0,0,16777215,0,0,0,\"" + std::string(kLayer) + "\",\"\",\"\",1\n");
    return count;
}

Figures measure(const std::string& programDir, const std::string& dir, int consumers) {
    Figures f;
    const std::string folder = dir + "/" + std::to_string(consumers);
    stdfs::create_directories(folder);
    const std::string scheme = folder + "/network.mdb";
    auto t0 = Clock::now();
    {
        netgen::Options options;
        options.consumers = consumers;
        options.seed = 42;
        const netgen::Network network =
            netgen::generateNetwork(options, netgen::loadReferenceData(programDir));
        netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), scheme, network);
    }
    f.generate = secondsSince(t0);

    dao::Database database;
    database.open(scheme, dao::OpenOptions{});
    dbaccess::CDbFile cursor(database, dbaccess::BuildPolicy{});
    model::CSchemeModel own;
    own.schemeDb = &cursor;
    if (!own.LoadNetwork(nullptr))
        return f;
    auto extra = std::make_unique<model::CSchemeModel>();
    f.load = 1e30;
    for (int run = 0; run < 2; ++run) {
        extra = std::make_unique<model::CSchemeModel>();
        extra->schemeDb = &cursor;
        t0 = Clock::now();
        if (!extra->LoadNetwork(nullptr))
            return f;
        f.load = std::min(f.load, secondsSince(t0));
    }
    model::CNetworkGraph& graph = *extra->graph;
    f.nodes = graph.nodes().size();
    f.links = graph.linkTotal();
    f.valves = writeValveMap(folder, graph);

    gismap::CDigitalMap map;
    if (!map.LoadMap(folder + "/map.mdb")) {
        std::fprintf(stderr, "  %s\n", map.lastError().c_str());
        return f;
    }
    operation::ArmatureSource source;
    source.map = &map;
    source.model = &own;
    source.additionalSchemes = {extra.get()};
    source.hitAt = [&graph](double x, double y) {
        model::CNetworkGraph* behind[] = {&graph};
        const view::ObjectHit hit = view::findObjectAt(nullptr, behind, x, y, 8.0);
        return operation::ArmatureHit{hit.node, hit.link};
    };
    t0 = Clock::now();
    const operation::ArmatureReport report = operation::linkArmature(source);
    f.link = secondsSince(t0);
    // Then the parts alone (the spatial index and the shapes now made): the flow order and branches, the
    // valves' shapes, the hit tests.
    t0 = Clock::now();
    {
        operation::FlowBranches branches;
        branches.numberBranches(graph);
        operation::nearestNodesWithRow(graph);
    }
    f.branches = secondsSince(t0);
    std::vector<dbaccess::MapPoint> points;
    t0 = Clock::now();
    if (map.OpenLayer(kLayer))
        for (int i = 1; i <= map.GetObjectCount(); ++i) {
            dbaccess::MapShape shape;
            if (map.GetObjectShape(i, shape) && !shape.points.empty())
                points.push_back(shape.points.front());
        }
    f.shapes = secondsSince(t0);
    t0 = Clock::now();
    for (const dbaccess::MapPoint& p : points)
        source.hitAt(p.x, p.y);
    f.hits = secondsSince(t0);
    for (const operation::ArmatureLayerOutcome& layer : report.layers)
        f.written += layer.written;
    f.ok = report.applies && f.written > 0;
    return f;
}

} // namespace

int runArmatureBench(const std::string& programDir, const std::vector<int>& sizes) {
    const TemporaryFolder temporary("gis_bench_");
    if (temporary.path().empty()) {
        std::perror("gis_bench");
        return 1;
    }
    std::printf("fittings tied to generated networks (one valve per pipe run)\n");
    int failures = 0;
    std::vector<double> linkTimes;
    for (int consumers : sizes) {
        const Figures f = measure(programDir, temporary.path(), consumers);
        if (!f.ok) {
            std::printf("%d consumers: failed\n", consumers);
            ++failures;
            continue;
        }
        std::printf("%d consumers: %zu nodes, %zu links, %d valves, %ld written (generated in %.2f s)\n",
                    consumers, f.nodes, f.links, f.valves, f.written, f.generate);
        std::printf("  network load                    %8.3f s\n", f.load);
        std::printf("  fitting link                    %8.3f s   %.2f x the load\n", f.link, f.link / f.load);
        std::printf("    again alone: flow order, branches and anchors %.3f s, cached valve shapes %.3f s, "
                    "hit tests %.3f s\n",
                    f.branches, f.shapes, f.hits);
        linkTimes.push_back(f.link);
    }
    if (linkTimes.size() >= 2)
        std::printf("ratio of the last size's linking to the first's: %.2f\n",
                    linkTimes.back() / linkTimes.front());
    return failures == 0 ? 0 : 1;
}
