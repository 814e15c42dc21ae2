/*
 * Exercises the point graph through its public calls: a point is looked up by its exact x and y, a
 * link from either end, and a path by the fewest hops. The path tests share one helper that
 * clears, searches and traces in that order, so one graph can serve several searches in a row.
 */
#include <gtest/gtest.h>

#include "model/pointgraph.h"

namespace pelta::model {
namespace {

// Nothing passes between HopPath and TracePath here but the graph itself, so the marks of an
// earlier search have to go first. The z of the points is dropped from the result.
std::vector<std::pair<double, double>> hopPath(CPointGraph& graph, GraphPoint* start, GraphPoint* target) {
    graph.ClearMarks();
    graph.HopPath(start, target);
    std::vector<dbaccess::MapPoint> path;
    graph.TracePath(start, target, path);
    std::vector<std::pair<double, double>> out;
    for (const auto& p : path)
        out.emplace_back(p.x, p.y);
    return out;
}

TEST(PointGraph, PointsAreKeyedByXAndY) {
    CPointGraph graph;
    GraphPoint* p = graph.GetOrAddPoint(1, 2, 5);
    EXPECT_EQ(graph.GetOrAddPoint(1, 2, 7), p);
    // The second call brought z = 7 for a point that exists, and the first z stays.
    EXPECT_EQ(p->z, 5);
    EXPECT_EQ(graph.pointCount(), 1u);
    EXPECT_EQ(graph.FindPoint(1, 2.0000001), nullptr);
}

TEST(PointGraph, ConnectRefusesLoopsAndReusesLinks) {
    CPointGraph graph;
    GraphPoint* a = graph.GetOrAddPoint(0, 0, 0);
    GraphPoint* b = graph.GetOrAddPoint(1, 0, 0);
    EXPECT_EQ(graph.Connect(a, a, true), nullptr);
    PointLink* ab = graph.Connect(a, b, false);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(graph.Connect(b, a, false), ab);
    PointLink* second = graph.Connect(a, b, true);
    EXPECT_NE(second, ab);
    EXPECT_EQ(CPointGraph::FindLink(a, b).link, second); // newest first
    graph.RemoveLink(CPointGraph::FindLink(a, b));
    // Removing the reference found from a takes the link out at b's end too, so the older link
    // shows from there.
    EXPECT_EQ(CPointGraph::FindLink(b, a).link, ab);
}

TEST(PointGraph, HopPathAlongTheChainAXBY) {
    CPointGraph graph;
    GraphPoint* a = graph.GetOrAddPoint(0, 0, 1);
    GraphPoint* x = graph.GetOrAddPoint(1, 0, 2);
    GraphPoint* b = graph.GetOrAddPoint(2, 0, 3);
    GraphPoint* y = graph.GetOrAddPoint(3, 0, 4);
    graph.Connect(a, x, false);
    graph.Connect(x, b, false);
    graph.Connect(b, y, false);
    using Path = std::vector<std::pair<double, double>>;
    EXPECT_EQ(hopPath(graph, a, y), (Path{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(hopPath(graph, b, a), (Path{{2, 0}, {1, 0}, {0, 0}}));
    EXPECT_EQ(hopPath(graph, x, x), (Path{{1, 0}}));
    GraphPoint* lone = graph.GetOrAddPoint(9, 9, 0);
    // An unreachable target still gives a path of one point, the target, so a path that isn't
    // empty doesn't prove a connection.
    EXPECT_EQ(hopPath(graph, a, lone), (Path{{9, 9}}));
}

TEST(PointGraph, EqualPathsFollowTheNewestLinkBack) {
    // Two ways of two hops from s to t: through p (linked first) and through q.
    CPointGraph graph;
    GraphPoint* s = graph.GetOrAddPoint(0, 0, 0);
    GraphPoint* p = graph.GetOrAddPoint(1, 1, 0);
    GraphPoint* q = graph.GetOrAddPoint(1, -1, 0);
    GraphPoint* t = graph.GetOrAddPoint(2, 0, 0);
    graph.Connect(s, p, false);
    graph.Connect(p, t, false);
    graph.Connect(s, q, false);
    graph.Connect(q, t, false);
    using Path = std::vector<std::pair<double, double>>;
    // Both ways have two hops; q was linked last, so the path runs through (1, -1).
    EXPECT_EQ(hopPath(graph, s, t), (Path{{0, 0}, {1, -1}, {2, 0}}));
}

} // namespace
} // namespace pelta::model
