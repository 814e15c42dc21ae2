// The indexed hit tests against the plain walks over every node, on random
// networks: same node, same link, same segment count.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "model/networkgraph.h"

namespace pelta::model {
namespace {

struct RandomNetwork {
    explicit RandomNetwork(unsigned seed, int nodeCount, int linkCount) : random(seed) {
        std::uniform_int_distribution<int> coordinate(-500, 500);
        std::uniform_int_distribution<int> pick(0, nodeCount - 1);
        std::uniform_int_distribution<int> percent(0, 99);
        std::vector<ElementRecord*> nodes;
        for (int i = 0; i < nodeCount; ++i) {
            ElementRecord r(
                makeNodeKey(std::to_string(i % 3), "У" + std::to_string(i), i % 7 == 0 ? "П" : " "));
            const int roll = percent(random);
            if (roll < 5) {
                r.position = {0, 0, 0}; // unplaced
            } else if (roll < 10) {
                r.position = {static_cast<double>(coordinate(random)), 0, 0}; // y 0: its links never hit
            } else if (roll < 20 && !nodes.empty()) {
                r.position =
                    nodes[static_cast<std::size_t>(pick(random)) % nodes.size()]->position; // same place
            } else {
                // Half-integer positions: the segment test cuts them.
                r.position = {coordinate(random) + 0.5 * (roll % 2), coordinate(random) + 0.25 * (roll % 3),
                              0};
            }
            nodes.push_back(graph.InsertNode(r));
        }
        for (int i = 0; i < linkCount; ++i) {
            ElementRecord* a = nodes[static_cast<std::size_t>(pick(random))];
            ElementRecord* b = nodes[static_cast<std::size_t>(pick(random))];
            dbaccess::MapShape shape;
            const int bends = percent(random) % 4;
            for (int k = 0; k < bends; ++k)
                shape.AddPoint(coordinate(random) + 0.5, coordinate(random));
            graph.GetOrAddLink(a, b, shape, percent(random) < 30);
        }
    }
    std::mt19937 random;
    CNetworkGraph graph;
};

TEST(SpatialIndex, SameAnswersAsTheScanOnRandomNetworks) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        RandomNetwork net(seed, 400, 600);
        std::uniform_real_distribution<double> coordinate(-520, 520);
        std::uniform_int_distribution<int> grid(-500, 500);
        const double tolerances[] = {0.0, 0.5, 1.9, 2.0, 3.0, 7.5, 25.0, 120.0};
        int nodeHits = 0, linkHits = 0;
        for (int i = 0; i < 3000; ++i) {
            // Grid points meet nodes and segment ends exactly; others fall anywhere.
            const bool onGrid = i % 3 == 0;
            const double x = onGrid ? grid(net.random) : coordinate(net.random);
            const double y = onGrid ? grid(net.random) : coordinate(net.random);
            const double tolerance = tolerances[static_cast<std::size_t>(i) % std::size(tolerances)];
            ElementRecord* indexed = net.graph.NearestNode(x, y, tolerance);
            ASSERT_EQ(indexed, net.graph.NearestNodeByScan(x, y, tolerance))
                << "seed " << seed << " point " << x << " " << y << " tolerance " << tolerance;
            nodeHits += indexed != nullptr;
            const LinkRef link = net.graph.LinkNearPoint(x, y, tolerance);
            const int segment = net.graph.lastSegmentIndex();
            const LinkRef scanned = net.graph.LinkNearPointByScan(x, y, tolerance);
            ASSERT_EQ(link, scanned) << "seed " << seed << " point " << x << " " << y << " tolerance "
                                     << tolerance;
            if (link) {
                ASSERT_EQ(segment, net.graph.lastSegmentIndex());
                ++linkHits;
            }
        }
        // The sample must exercise both answers.
        EXPECT_GT(nodeHits, 100);
        EXPECT_GT(linkHits, 100);
        EXPECT_LT(linkHits, 2900);
    }
}

// Links at and past the ends of the 32-bit integers the index cuts segment
// ends to: each link from x0 to x1 at height y, tested along its length and
// beside it, must get the scan's answers.
TEST(SpatialIndex, AnswersAsTheScanAtTheEndsOfTheIntegerRange) {
    struct Case {
        double x0, x1, y;
    };
    const Case cases[] = {
        {2147483000.0, 2147483647.0, 1000},   // up to the highest integer
        {2147483000.0, 2147483648.5, 2000},   // one past it
        {-2147483648.0, -2147483000.0, 3000}, // from the lowest
        {-2147483649.5, -2147483000.0, 4000}, // from one below it
        {3e9, 3e9 + 100, 5000},               // far beyond
        {-3e9 - 100, -3e9, 6000},
    };
    CNetworkGraph graph;
    int number = 0;
    for (const Case& c : cases) {
        ElementRecord a(makeNodeKey("1", "А" + std::to_string(number), " "));
        ElementRecord b(makeNodeKey("1", "Б" + std::to_string(number++), " "));
        a.position = {c.x0, c.y, 0};
        b.position = {c.x1, c.y, 0};
        graph.GetOrAddLink(graph.InsertNode(a), graph.InsertNode(b), {}, true);
    }
    int hits = 0;
    for (const Case& c : cases)
        for (const double x : {c.x0, c.x1, (c.x0 + c.x1) / 2, 2147483647.4, 2147483647.6, -2147483648.4})
            for (const double dy : {0.0, 0.4, 2.5})
                for (const double tolerance : {0.0, 0.5, 3.0}) {
                    const double y = c.y + dy;
                    const LinkRef link = graph.LinkNearPoint(x, y, tolerance);
                    const int segment = graph.lastSegmentIndex();
                    ASSERT_EQ(link, graph.LinkNearPointByScan(x, y, tolerance))
                        << "at " << x << " " << y << " tolerance " << tolerance;
                    if (link)
                        ASSERT_EQ(segment, graph.lastSegmentIndex());
                    hits += static_cast<bool>(link);
                }
    EXPECT_GT(hits, 30);
}

// Hit tests at random points, indexed and scanned, must agree.
void expectSameHits(RandomNetwork& net, int count, const char* stage) {
    std::uniform_real_distribution<double> coordinate(-520, 520);
    for (int i = 0; i < count; ++i) {
        const double x = coordinate(net.random), y = coordinate(net.random);
        const double tolerance = 1.0 + (i % 5) * 10.0;
        ASSERT_EQ(net.graph.NearestNode(x, y, tolerance), net.graph.NearestNodeByScan(x, y, tolerance))
            << stage;
        ASSERT_EQ(net.graph.LinkNearPoint(x, y, tolerance), net.graph.LinkNearPointByScan(x, y, tolerance))
            << stage;
    }
}

TEST(SpatialIndex, KeptInStepThroughRandomEdits) {
    RandomNetwork net(17, 300, 450);
    std::uniform_int_distribution<int> operation(0, 7);
    std::uniform_int_distribution<int> coordinate(-500, 500);
    auto anyNode = [&]() -> ElementRecord* {
        auto it = net.graph.nodes().begin();
        std::advance(it,
                     std::uniform_int_distribution<std::size_t>(0, net.graph.nodes().size() - 1)(net.random));
        return &it->second;
    };
    auto anyLink = [&]() -> SectionLink* {
        for (int tries = 0; tries < 20; ++tries)
            if (ElementRecord* node = anyNode(); node->links)
                return node->links.link;
        return nullptr;
    };
    expectSameHits(net, 200, "before the edits");
    int added = 0;
    for (int step = 0; step < 600; ++step) {
        switch (operation(net.random)) {
        case 0: {
            ElementRecord r(makeNodeKey("5", "Н" + std::to_string(added++), " "));
            r.position = {static_cast<double>(coordinate(net.random)),
                          static_cast<double>(coordinate(net.random)), 0};
            net.graph.InsertNode(r);
            break;
        }
        case 1:
            net.graph.RemoveNode(anyNode()->key);
            break;
        case 2:
            net.graph.SetNodePosition(anyNode(), coordinate(net.random) + 0.5, coordinate(net.random));
            break;
        case 3:
            if (SectionLink* link = anyLink())
                net.graph.SetLinkPoints(link,
                                        {{coordinate(net.random) + 0.0, coordinate(net.random) + 0.0, 0}});
            break;
        case 4:
            net.graph.GetOrAddLink(anyNode(), anyNode(), {}, true);
            break;
        case 5:
            if (SectionLink* link = anyLink())
                net.graph.unlinkAndFreeLink(LinkRef{link, 0});
            break;
        case 6:
            if (SectionLink* link = anyLink())
                net.graph.ReverseLink(link);
            break;
        default: {
            ElementRecord* node = anyNode();
            net.graph.RekeyNode(node->key, makeNodeKey("6", "К" + std::to_string(added++), " "));
            break;
        }
        }
        if (step % 50 == 0)
            expectSameHits(net, 40, "during the edits");
    }
    expectSameHits(net, 300, "after the edits");
    // A position changed behind the graph's back, then the node removed: the
    // index notices that it is out of step and is built again.
    ElementRecord* moved = anyNode();
    moved->position.x += 37;
    net.graph.RemoveNode(moved->key);
    expectSameHits(net, 300, "after a move the graph was not told of");
}

TEST(SpatialIndex, FollowsTheGraphsOwnChanges) {
    RandomNetwork net(99, 50, 60);
    ElementRecord r(makeNodeKey("9", "Новый", " "));
    r.position = {1000, 1000, 0};
    ElementRecord* added = net.graph.InsertNode(r);
    EXPECT_EQ(net.graph.NearestNode(1000.5, 1000, 1), added);
    ElementRecord s(makeNodeKey("9", "Второй", " "));
    s.position = {1000, 1100, 0};
    ElementRecord* second = net.graph.InsertNode(s);
    EXPECT_FALSE(net.graph.LinkNearPoint(1000, 1050, 2));
    SectionLink* link = net.graph.GetOrAddLink(added, second, {}, true);
    EXPECT_EQ(net.graph.LinkNearPoint(1000, 1050, 2).link, link);
    net.graph.unlinkAndFreeLink(CNetworkGraph::findLink(added, second));
    EXPECT_FALSE(net.graph.LinkNearPoint(1000, 1050, 2));
    net.graph.RemoveNode(added->key);
    EXPECT_EQ(net.graph.NearestNode(1000.5, 1000, 1), nullptr);
    // A position changed directly is seen after the index is dropped.
    second->position = {2000, 2000, 0};
    net.graph.InvalidateSpatialIndex();
    EXPECT_EQ(net.graph.NearestNode(2000, 2001, 3), second);
}

// Two links on one line, each found first in turn as their ends A are renamed
// across each other's key: the choice follows the renamed keys, and the index
// answers as the scan does while the renamed nodes' old records are gone.
TEST(SpatialIndex, ChoiceFollowsRenamedEnds) {
    CNetworkGraph graph;
    auto node = [&](const char* uzel, double x) {
        ElementRecord r(makeNodeKey("1", uzel, " "));
        r.position = {x, 100, 0};
        return graph.InsertNode(r);
    };
    ElementRecord* b = node("B", 10);
    ElementRecord* d = node("D", 20);
    SectionLink* fromB = graph.GetOrAddLink(b, node("BB", 90), {}, true);
    SectionLink* fromD = graph.GetOrAddLink(d, node("DD", 80), {}, true);
    EXPECT_EQ(graph.LinkNearPoint(50, 100, 1).link, fromB); // index built: "B" before "D"
    // "B" to "E": "D" comes first; "D" to "A": still first; "E" to "0": before "A".
    const struct {
        const char* from;
        const char* to;
        SectionLink* expected;
        const char* expectedEnd;
    } steps[] = {{"B", "E", fromD, "D"}, {"D", "A", fromD, "A"}, {"E", "0", fromB, "0"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.to);
        ASSERT_TRUE(graph.RekeyNode(makeNodeKey("1", step.from, " "), makeNodeKey("1", step.to, " ")));
        const LinkRef hit = graph.LinkNearPoint(50, 100, 1);
        EXPECT_EQ(hit.link, step.expected);
        EXPECT_EQ(hit, graph.LinkNearPointByScan(50, 100, 1));
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit.link->end[0]->key.uzel, step.expectedEnd);
    }
}

// Many edits on a larger network, enough to split and condense the trees'
// nodes many times over. After each edit the places it touched, and every 40
// edits points at random, get the scan's answers; far, infinite and undefined
// points of links among them.
TEST(SpatialIndex, AnswersAsTheScanThroughManyEdits) {
    RandomNetwork net(23, 1500, 2200);
    std::uniform_int_distribution<int> operation(0, 9);
    std::uniform_int_distribution<int> coordinate(-500, 500);
    std::uniform_real_distribution<double> anywhere(-520, 520);
    const double tolerances[] = {0.5, 2.0, 7.5, 40.0};
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<ElementRecord*> nodes;
    auto refreshNodes = [&] {
        nodes.clear();
        for (auto& [key, node] : net.graph.nodes())
            nodes.push_back(&node);
    };
    auto anyNode = [&] {
        return nodes[std::uniform_int_distribution<std::size_t>(0, nodes.size() - 1)(net.random)];
    };
    std::vector<std::pair<double, double>> edited;
    int checked = 0, nodeHits = 0, linkHits = 0, added = 0;
    auto check = [&](double x, double y, int step) {
        for (double tolerance : tolerances) {
            ElementRecord* node = net.graph.NearestNode(x, y, tolerance);
            ASSERT_EQ(node, net.graph.NearestNodeByScan(x, y, tolerance))
                << "step " << step << " at " << x << " " << y << " tolerance " << tolerance;
            const LinkRef link = net.graph.LinkNearPoint(x, y, tolerance);
            const int segment = net.graph.lastSegmentIndex();
            ASSERT_EQ(link, net.graph.LinkNearPointByScan(x, y, tolerance))
                << "step " << step << " at " << x << " " << y << " tolerance " << tolerance;
            if (link)
                ASSERT_EQ(segment, net.graph.lastSegmentIndex()) << "step " << step;
            ++checked;
            nodeHits += node != nullptr;
            linkHits += static_cast<bool>(link);
        }
    };
    refreshNodes();
    for (int step = 0; step < 2400; ++step) {
        switch (operation(net.random)) {
        case 0:
        case 1: {
            ElementRecord r(makeNodeKey("5", "Н" + std::to_string(added++), " "));
            r.position = {coordinate(net.random) + 0.5, static_cast<double>(coordinate(net.random)), 0};
            ElementRecord* node = net.graph.InsertNode(r);
            net.graph.GetOrAddLink(node, anyNode(), {}, true);
            edited.emplace_back(r.position.x, r.position.y);
            refreshNodes();
            break;
        }
        case 2:
        case 3: {
            ElementRecord* node = anyNode();
            edited.emplace_back(node->position.x, node->position.y);
            net.graph.RemoveNode(node->key);
            refreshNodes();
            break;
        }
        case 4:
        case 5:
        case 6: {
            ElementRecord* node = anyNode();
            edited.emplace_back(node->position.x, node->position.y);
            net.graph.SetNodePosition(node, coordinate(net.random), coordinate(net.random) + 0.25);
            edited.emplace_back(node->position.x, node->position.y);
            break;
        }
        case 7:
        case 8:
            if (ElementRecord* node = anyNode(); node->links) {
                const double x = coordinate(net.random), y = coordinate(net.random);
                net.graph.SetLinkPoints(node->links.link, {{x, y, 0}, {x + 30.5, y - 12, 0}});
                edited.emplace_back(x + 15, y - 6);
            }
            break;
        default:
            // Damaged points: far away, infinite, not a number.
            if (ElementRecord* node = anyNode(); node->links) {
                const double far[] = {1e12, inf, std::nan("")};
                const double x = coordinate(net.random), y = coordinate(net.random);
                net.graph.SetLinkPoints(node->links.link, {{x, y, 0}, {far[step % 3], y, 0}});
                edited.emplace_back(x + 1, y);
            }
            break;
        }
        for (const auto& [x, y] : edited)
            check(x, y, step);
        edited.clear();
        if (step % 40 == 39)
            for (int i = 0; i < 20; ++i)
                check(anywhere(net.random), anywhere(net.random), step);
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(nodeHits, checked / 10);
    EXPECT_GT(linkHits, checked / 10);
}

// Nodes in clusters tighter than a float can tell apart, at scales from
// below the float range's smallest steps to beyond its end: at each node and
// at points a few steps of the cluster around it, before and after nodes
// are moved within, out of and back into the float range and removed, the
// index must give the scan's node and link.
TEST(SpatialIndex, AnswersAsTheScanWhereFloatsCannotHoldThePositions) {
    struct Scale {
        double origin;
        double step; // between neighbours of a cluster
    };
    const Scale scales[] = {
        {0.0, 1e-45},         // below the smallest float steps
        {7.3e6, 0.01},        // survey coordinates: a float's step there is 0.5
        {-7.3e6, 0.3},        //
        {4.1e12, 3e4},        // a float's step there is 5e5
        {3.4028234e38, 1e30}, // at the end of the float range
        {3.5e38, 1e31},       // past it
        {1e300, 1e285},       //
        {-1e300, 1e285},      //
    };
    CNetworkGraph graph;
    std::vector<ElementRecord*> nodes;
    int number = 0;
    for (const Scale& scale : scales) {
        ElementRecord* previous = nullptr;
        for (int i = 0; i < 9; ++i) {
            ElementRecord r(makeNodeKey("1", "Т" + std::to_string(number++), " "));
            r.position = {scale.origin + (i % 3) * scale.step, scale.origin - (i / 3) * scale.step, 0};
            ElementRecord* node = graph.InsertNode(r);
            if (previous)
                graph.GetOrAddLink(previous, node, {}, true);
            previous = node;
            nodes.push_back(node);
        }
    }
    int checked = 0, nodeHits = 0;
    auto checkAround = [&](const Scale& scale, const char* stage) {
        for (int dx = -4; dx <= 6; ++dx)
            for (int dy = -6; dy <= 4; ++dy) {
                const double x = scale.origin + dx * scale.step * 0.5;
                const double y = scale.origin + dy * scale.step * 0.5;
                for (const double tolerance : {0.0, scale.step * 0.5, scale.step, scale.step * 2.5}) {
                    ElementRecord* node = graph.NearestNode(x, y, tolerance);
                    ASSERT_EQ(node, graph.NearestNodeByScan(x, y, tolerance))
                        << stage << " at " << x << " " << y << " tolerance " << tolerance;
                    ASSERT_EQ(graph.LinkNearPoint(x, y, tolerance),
                              graph.LinkNearPointByScan(x, y, tolerance))
                        << stage << " at " << x << " " << y << " tolerance " << tolerance;
                    ++checked;
                    nodeHits += node != nullptr;
                }
            }
    };
    for (const Scale& scale : scales)
        checkAround(scale, "as built");
    // Moves within a cluster, out of the float range and back, and removals.
    for (std::size_t i = 0; i < nodes.size(); i += 4) {
        const Scale& scale = scales[i / 9];
        ElementRecord* node = nodes[i];
        graph.SetNodePosition(node, node->position.x + scale.step * 0.5, node->position.y);
        if (i % 8 == 0)
            graph.SetNodePosition(nodes[i + 1], 1e39, -1e39);
        if (i % 12 == 0)
            graph.SetNodePosition(nodes[i + 2], scale.origin + scale.step, scale.origin);
    }
    graph.SetNodePosition(nodes[1], scales[0].origin, scales[0].origin);
    graph.RemoveNode(nodes[12]->key);
    graph.RemoveNode(nodes[9 * 5 + 3]->key);
    for (const Scale& scale : scales)
        checkAround(scale, "after the edits");
    EXPECT_GT(nodeHits, checked / 4);
}

} // namespace
} // namespace pelta::model
