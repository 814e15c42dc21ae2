/*
 * Compares the indexed lookup of the object under a point with a plain scan over the same graphs,
 * and expects the same node, link and graph from both. The networks are either random ones on a
 * lattice, made to produce ties, or generated ones written to a database and loaded through the
 * model. Some nodes and links are hidden first, so that the comparison also shows hidden objects
 * being passed over. Counters of hits run beside the comparisons, because two lookups that both
 * find nothing would agree as well. The last test covers points far outside the network and the
 * snapping of coordinates to the grid.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/database.h"
#include "tools/netgen/netgen.h"
#include "view/tools/hittest.h"

namespace pelta::view {
namespace {

// The index's hit at (x, y) into `hit`, asserted to be the scan's, nothing hidden.
void hitAsTheScanFinds(model::CNetworkGraph* shown, std::span<model::CNetworkGraph* const> behind, double x,
                       double y, double tolerance, ObjectHit& hit) {
    // The hit goes out through a parameter because the ASSERT macros return from the function and
    // so need it to be void. A failure here ends only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    hit = findObjectAt(shown, behind, x, y, tolerance);
    const ObjectHit scanned = findObjectAtByScan(shown, behind, x, y, tolerance);
    ASSERT_EQ(hit.node, scanned.node) << x << " " << y << " " << tolerance;
    ASSERT_EQ(hit.link, scanned.link) << x << " " << y << " " << tolerance;
    ASSERT_EQ(hit.graph, scanned.graph);
    if (hit.node)
        ASSERT_FALSE(hit.node->hidden);
    if (hit.link)
        ASSERT_FALSE(hit.link.link->hidden);
}

// A random network on a coarse lattice, so that many nodes tie on distance,
// with some nodes and links hidden and a few nodes unplaced.
void fillRandom(model::CNetworkGraph& graph, unsigned seed, int count) {
    std::mt19937 random(seed);
    // Cells run from 1 to 60, so placed nodes lie between 10 and 600 and never at 0, which stands
    // for an unplaced node.
    std::uniform_int_distribution<int> cell(1, 60);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<model::ElementRecord*> nodes;
    for (int i = 0; i < count; ++i) {
        model::ElementRecord record(model::makeNodeKey("1", "N" + std::to_string(i), model::kCommonPipe));
        record.position = {cell(random) * 10.0, cell(random) * 10.0, 0.0};
        if (percent(random) < 3)
            record.position = {};
        record.hidden = percent(random) < 15 ? 1 : 0;
        // The returned pointers are used for the links below, so they have to stay valid while
        // further nodes are inserted.
        nodes.push_back(graph.InsertNode(record));
    }
    // Needs at least one node: with an empty vector, size() - 1 would wrap round to a huge index.
    std::uniform_int_distribution<std::size_t> pick(0, nodes.size() - 1);
    for (int i = 0; i < count; ++i) {
        dbaccess::MapShape shape;
        if (percent(random) < 40)
            shape.AddPoint(cell(random) * 10.0, cell(random) * 10.0);
        // Both ends are drawn independently, so one node can come up twice and a pair can repeat.
        // A null result is skipped, and the network may end with fewer than `count` links.
        model::SectionLink* link = graph.GetOrAddLink(nodes[pick(random)], nodes[pick(random)], shape, true);
        if (link)
            link->hidden = percent(random) < 15 ? 1 : 0;
    }
}

TEST(HitTest, TheIndexFindsWhatTheScanFindsAcrossTheShownAndTheSchemesBehind) {
    for (unsigned seed : {1u, 2u, 3u}) {
        model::CNetworkGraph shown, behind;
        fillRandom(shown, seed, 300);
        fillRandom(behind, seed + 100, 300);
        model::CNetworkGraph* behindList[] = {&behind};
        std::mt19937 random(seed);
        // The lattice spans 10 to 600, so points reach 30 before it and 40 past it. Both exceed
        // the largest tolerance, 25, so some queries have nothing to find.
        std::uniform_real_distribution<double> coordinate(-20.0, 640.0);
        int found = 0, foundBehind = 0;
        for (int i = 0; i < 3000; ++i) {
            // Every third point exactly on the lattice, where distances tie.
            double x = coordinate(random), y = coordinate(random);
            if (i % 3 == 0) {
                x = std::round(x / 10) * 10;
                y = std::round(y / 10) * 10;
            }
            for (double tolerance : {4.0, 8.0, 25.0}) {
                ObjectHit indexed;
                ASSERT_NO_FATAL_FAILURE(hitAsTheScanFinds(&shown, behindList, x, y, tolerance, indexed));
                found += indexed.any();
                foundBehind += indexed.graph == &behind;
            }
        }
        // Of the 9000 queries per seed, enough must hit something, and enough must fall through to
        // the scheme behind, for the agreement to mean anything.
        EXPECT_GT(found, 1000);
        EXPECT_GT(foundBehind, 50);
    }
}

// A small generated network loaded through the model as the program loads one.
struct GeneratedScheme {
    // The file name comes from the seed alone, so two schemes in one folder need different seeds.
    GeneratedScheme(const std::string& folder, std::uint64_t seed, int consumers) {
        const std::string path = folder + "/net" + std::to_string(seed) + ".mdb";
        const netgen::ReferenceData reference = netgen::loadReferenceData(PELTA_PROGRAM_DIR);
        netgen::Options options;
        options.consumers = consumers;
        options.seed = seed;
        netgen::writeSchemeDatabase((std::filesystem::path(PELTA_PROGRAM_DIR) / "Основная.mdb").string(),
                                    path, netgen::generateNetwork(options, reference));
        database.open(path);
        cursor = std::make_unique<dbaccess::CDbFile>(database, dbaccess::BuildPolicy{});
        scheme.prompter = &prompter;
        scheme.schemeDb = cursor.get();
        // An ASSERT cannot be used in a constructor, so the outcome is kept for the test to
        // assert.
        loaded = scheme.LoadNetwork(nullptr);
    }
    // The order of the members matters: they are destroyed from last to first, so the scheme goes
    // before the prompter and cursor it points to, and the cursor before its database.
    dao::Database database;
    std::unique_ptr<dbaccess::CDbFile> cursor;
    model::testing::RecordingPrompter prompter;
    model::CSchemeModel scheme;
    bool loaded = false;
};

// Hides about one node and one link in seven, as menu mode 4 hides them.
void hideSome(model::CNetworkGraph& graph, unsigned seed) {
    std::mt19937 random(seed);
    // Both flags are assigned either way, so earlier hiding is overwritten. A link is reached from
    // each of its ends, and taking it at end 0 only draws its flag once.
    for (auto& [key, node] : graph.nodes()) {
        node.hidden = random() % 7 == 0 ? 1 : 0;
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0)
                ref.link->hidden = random() % 7 == 0 ? 1 : 0;
    }
}

TEST(HitTest, TheIndexFindsWhatTheScanFindsOnGeneratedNetworks) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    GeneratedScheme shown(folder.path().toStdString(), 3, 150);
    GeneratedScheme behind(folder.path().toStdString(), 4, 100);
    ASSERT_TRUE(shown.loaded && behind.loaded);
    model::CNetworkGraph& graph = *shown.scheme.graph;
    hideSome(graph, 5);
    hideSome(*behind.scheme.graph, 6);
    model::CNetworkGraph* behindList[] = {behind.scheme.graph};

    // Placed nodes, and the median link length as the scale of the tolerances.
    std::vector<const model::ElementRecord*> placed;
    std::vector<double> lengths;
    for (const auto& [key, node] : graph.nodes()) {
        if (node.position.x == 0)
            continue;
        placed.push_back(&node);
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0)
                lengths.push_back(std::hypot(ref.other()->position.x - node.position.x,
                                             ref.other()->position.y - node.position.y));
    }
    ASSERT_GT(placed.size(), 200u);
    // nth_element puts just the middle length in its sorted place, which is all the median needs.
    // A few very long links hardly move it, unlike a mean.
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    const double span = lengths[lengths.size() / 2];
    ASSERT_GT(span, 0.0);
    // The tolerances scale with the network, from zero to four typical link lengths, so the test
    // does not depend on the units of the generated coordinates.
    const double tolerances[] = {0.0, 0.05 * span, 0.3 * span, span, 4 * span};

    const model::DRect bounds = graph.Bounds();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> xs(bounds.left - span, bounds.right + span),
        ys(bounds.top - span, bounds.bottom + span);
    std::uniform_int_distribution<std::size_t> pick(0, placed.size() - 1);
    std::normal_distribution<double> jitter(0.0, 0.2 * span);
    int nodeHits = 0, linkHits = 0, behindHits = 0;
    for (int i = 0; i < 6000; ++i) {
        // A third exactly on a node (supply and return nodes share places: ties),
        // a third near one, a third anywhere.
        double x = xs(random), y = ys(random);
        if (i % 3 != 2) {
            const model::ElementRecord* node = placed[pick(random)];
            x = node->position.x + (i % 3 == 1 ? jitter(random) : 0.0);
            y = node->position.y + (i % 3 == 1 ? jitter(random) : 0.0);
        }
        // The place of the point repeats every 3 steps and the tolerance every 5, so each of the
        // 15 pairings comes up 400 times in 6000 queries.
        const double tolerance = tolerances[static_cast<std::size_t>(i) % std::size(tolerances)];
        model::ElementRecord* nearest = graph.NearestNode(x, y, tolerance);
        ASSERT_EQ(nearest, graph.NearestNodeByScan(x, y, tolerance)) << x << " " << y << " " << tolerance;
        const model::LinkRef link = graph.LinkNearPoint(x, y, tolerance);
        // Read before the scan runs, since the scan sets the same field. Without a link found, the
        // two values are not compared.
        const int segment = graph.lastSegmentIndex();
        ASSERT_EQ(link, graph.LinkNearPointByScan(x, y, tolerance)) << x << " " << y << " " << tolerance;
        if (link)
            ASSERT_EQ(segment, graph.lastSegmentIndex());
        nodeHits += nearest != nullptr;
        linkHits += static_cast<bool>(link);

        ObjectHit indexed;
        ASSERT_NO_FATAL_FAILURE(hitAsTheScanFinds(&graph, behindList, x, y, tolerance, indexed));
        behindHits += indexed.graph == behindList[0];
    }
    // The sample exercises both answers, hidden objects and the scheme behind.
    EXPECT_GT(nodeHits, 1000);
    EXPECT_GT(linkHits, 1000);
    // The upper bound demands more than 100 misses, so the index is also checked where there is no
    // link to find.
    EXPECT_LT(linkHits, 5900);
    EXPECT_GT(behindHits, 20);
}

TEST(HitTest, FarAwayClicksFindNothingAndSnapLeavesHugeValues) {
    model::CNetworkGraph shown;
    fillRandom(shown, 5, 50);
    EXPECT_FALSE(findObjectAt(&shown, {}, 1e9, 1e9, 8.0).any());
    EXPECT_FALSE(findObjectAt(&shown, {}, -1e9, 1e9, 8.0).any());
    // Halves go up: 15 becomes 20 and 25 becomes 30. A step of 0 leaves the point alone. The value
    // -1e12 divided by 10 does not fit a 32-bit integer, so it would come out wrong if the
    // snapping went through one.
    struct Case {
        double x, y;
        int step;
        double snappedX, snappedY;
    } cases[] = {
        {14.0, 16.0, 10, 10.0, 20.0}, {15.0, 25.0, 10, 20.0, 30.0},   {14.4, 16.6, 0, 14.4, 16.6},
        {1e9 + 3, 2.0, 10, 1e9, 0.0}, {-1e12, 1e12, 10, -1e12, 1e12},
    };
    for (const Case& c : cases) {
        const dbaccess::MapPoint p = snapToGrid(c.x, c.y, c.step);
        EXPECT_DOUBLE_EQ(p.x, c.snappedX) << c.x;
        EXPECT_DOUBLE_EQ(p.y, c.snappedY) << c.y;
        EXPECT_EQ(p.z, 0.0);
    }
}

} // namespace
} // namespace pelta::view
