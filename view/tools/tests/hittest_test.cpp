#include <gtest/gtest.h>

#include <random>

#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "view/tools/hittest.h"

namespace pelta::view {
namespace {

// A random network on a coarse lattice, so that many nodes tie on distance,
// with some nodes and links hidden and a few nodes unplaced.
void fillRandom(model::CNetworkGraph& graph, unsigned seed, int count) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> cell(1, 60);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<model::ElementRecord*> nodes;
    for (int i = 0; i < count; ++i) {
        model::ElementRecord record(model::makeNodeKey("1", "N" + std::to_string(i), model::kCommonPipe));
        record.position = {cell(random) * 10.0, cell(random) * 10.0, 0.0};
        if (percent(random) < 3)
            record.position = {};
        record.hidden = percent(random) < 15 ? 1 : 0;
        nodes.push_back(graph.InsertNode(record));
    }
    std::uniform_int_distribution<std::size_t> pick(0, nodes.size() - 1);
    for (int i = 0; i < count; ++i) {
        dbaccess::MapShape shape;
        if (percent(random) < 40)
            shape.AddPoint(cell(random) * 10.0, cell(random) * 10.0);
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
                const ObjectHit indexed = findObjectAt(&shown, behindList, x, y, tolerance);
                const ObjectHit scanned = findObjectAtByScan(&shown, behindList, x, y, tolerance);
                ASSERT_EQ(indexed.node, scanned.node) << x << " " << y << " " << tolerance;
                ASSERT_EQ(indexed.link, scanned.link) << x << " " << y << " " << tolerance;
                ASSERT_EQ(indexed.graph, scanned.graph);
                if (indexed.node)
                    ASSERT_FALSE(indexed.node->hidden);
                if (indexed.link)
                    ASSERT_FALSE(indexed.link.link->hidden);
                found += indexed.any();
                foundBehind += indexed.graph == &behind;
            }
        }
        EXPECT_GT(found, 1000);
        EXPECT_GT(foundBehind, 50);
    }
}

TEST(HitTest, FarAwayClicksFindNothingAndSnapLeavesHugeValues) {
    model::CNetworkGraph shown;
    fillRandom(shown, 5, 50);
    EXPECT_FALSE(findObjectAt(&shown, {}, 1e9, 1e9, 8.0).any());
    EXPECT_FALSE(findObjectAt(&shown, {}, -1e9, 1e9, 8.0).any());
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
