// The scene of the 3-D view on hand-made graphs: extents, the height divisor,
// curtains along routes, head lines, buildings and consumer boxes.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "view/terrain3d/territoryscene.h"

namespace pelta::terrain3d {
namespace {

// Puts one node into the graph and returns a pointer to the graph's own record, which the links
// are then built on. The heads are heights above the ground in metres, not levels: geodz 100 with
// supply 40 gives the supply level 140 that the tests expect. The x given here also decides
// whether the node is placed, since x 0 stands for a node without a place.
model::ElementRecord* addNode(model::CNetworkGraph& graph, const std::string& name, double x, double y,
                              double geodz, double supply, double ret, int nodeClass = 0,
                              char32_t pipe = U' ') {
    model::ElementRecord record(model::makeNodeKey("1", name, pipe));
    record.position = {x, y, 0};
    record.geodz = geodz;
    record.pihSupply = supply;
    record.pihReturn = ret;
    record.nodeClass = nodeClass;
    return graph.InsertNode(record);
}

// The points are the intermediate ones of the route, in order from a to b and without the ends
// themselves. An empty list makes a straight section of one segment.
model::SectionLink* addLink(model::CNetworkGraph& graph, model::ElementRecord* a, model::ElementRecord* b,
                            const std::vector<std::array<double, 2>>& points = {}) {
    dbaccess::MapShape shape;
    for (const auto& p : points)
        shape.AddPoint(p[0], p[1]);
    model::SectionLink* link = graph.GetOrAddLink(a, b, shape, true);
    link->elementIndex = 0;
    return link;
}

// A(1000,1000) ─ route through (1000,4000) and (5000,4000) ─ B(5000,1000);
// D(3000,2000) ─ B with D's own end heads; C unplaced (x 0), linked to A.
struct RouteGraph {
    model::CNetworkGraph graph;
    // These point at records inside the graph above, so they are good only as long as this fixture
    // lives. The constructor goes on using a and b after later inserts, so it relies on the graph
    // leaving its records where they are.
    model::ElementRecord *a, *b, *c, *d;
    RouteGraph() {
        // The levels that follow are, as ground, supply and return: A 100, 140, 120; B 110, 145,
        // 135; C 90, 140, 120; D 105, 135, 125. The top of the placed nodes is therefore B's 145
        // and their lowest ground is A's 100.
        a = addNode(graph, "A", 1000, 1000, 100, 40, 20);
        b = addNode(graph, "B", 5000, 1000, 110, 35, 25);
        c = addNode(graph, "C", 0, 0, 90, 50, 30);
        d = addNode(graph, "D", 3000, 2000, 105, 30, 20);
        addLink(graph, a, b, {{1000, 4000}, {5000, 4000}});
        addLink(graph, a, c);
        model::SectionLink* own = addLink(graph, d, b);
        // The first number of each pair belongs to D, the end the section starts from, and the
        // second to B. The 0 for B makes the curtain fall back on B's node heads 35 and 25, while
        // D's 45 and 15 take the place of its node heads 30 and 20.
        own->endHeadsToWrite().headSupply = {45, 0};
        own->endHeadsToWrite().headReturn = {15, 0};
    }
};

// This comes to 0.3375. Dividing metres by it stretches the 45 m of levels to 133.3 display units,
// one thirtieth of the 4000 units of width. The expected z values below are metres divided by this
// number, so a change of a node's x, ground or head in the fixture must be carried over here.
constexpr double kRouteDivisor = 45.0 * 30.0 / 4000.0; // (145 − 100) · 30 / (5000 − 1000)

// The index counts vertices, while the array is flat with three floats to each. The tolerance of z
// grows with z because the stored values are floats: at 100 m, or 296.3 display units, it is about
// 0.3 units, which is 0.1 m. A failed range check leaves this helper only, and the calling test
// goes on.
void expectVertex(const SceneGroup& group, std::size_t index, double x, double y, double z) {
    ASSERT_LT(index, group.vertexCount());
    EXPECT_NEAR(group.vertices[3 * index], x, 1e-3) << "vertex " << index;
    EXPECT_NEAR(group.vertices[3 * index + 1], y, 1e-3) << "vertex " << index;
    EXPECT_NEAR(group.vertices[3 * index + 2], z, 1e-3 * std::max(1.0, std::abs(z))) << "vertex " << index;
}

TEST(TerritoryScene, ExtentsLeaveOutUnplacedNodesAndTakeTheRoutesOfFirstEnds) {
    RouteGraph f;
    const TerritoryScene scene = TerritoryScene::build(f.graph, nullptr);
    const SceneExtents& e = scene.extents();
    EXPECT_DOUBLE_EQ(e.xmin, 1000);
    EXPECT_DOUBLE_EQ(e.xmax, 5000);
    EXPECT_DOUBLE_EQ(e.ymin, 1000);
    // The highest placed node is D with y 2000, so 4000 can come only from the intermediate points
    // of the section from A to B.
    EXPECT_DOUBLE_EQ(e.ymax, 4000); // the route's points
    EXPECT_DOUBLE_EQ(scene.divisor(), kRouteDivisor);
    EXPECT_NEAR(e.zmin, 100 / kRouteDivisor, 1e-9); // C (geodz 90) is not placed
    // The section from D to B has a supply level of 105 + 45 = 150 at D, yet 145 is expected:
    // heads set on a section's own end do not widen the range of levels.
    EXPECT_NEAR(e.zmax, 145 / kRouteDivisor, 1e-9);
    // The centre is the middle of the extents on each axis, with z already in display units: (100
    // + 145) / 2 = 122.5 m before the division.
    const auto centre = scene.centre();
    EXPECT_DOUBLE_EQ(centre[0], 3000);
    EXPECT_DOUBLE_EQ(centre[1], 2500);
    EXPECT_NEAR(centre[2], 122.5 / kRouteDivisor, 1e-9);
}

TEST(TerritoryScene, CurtainLevelsFollowTheRouteDistanceAndOwnEndHeads) {
    RouteGraph f;
    const TerritoryScene scene = TerritoryScene::build(f.graph, nullptr);
    const double d = kRouteDivisor;
    // Route A → (1000,4000) → (5000,4000) → B: 3000 + 4000 + 3000; the points
    // lie at 0.3 and 0.7 of it. Ground 100 → 110, supply 140 → 145, return 120 → 135.
    const SceneGroup& supply = scene.group(SupplyLines);
    const SceneGroup& ground = scene.group(PipeLines);
    const SceneGroup& ret = scene.group(ReturnLines);
    const std::array<std::array<double, 2>, 4> route{
        {{1000, 1000}, {1000, 4000}, {5000, 4000}, {5000, 1000}}};
    // Each level is spread evenly over the length of the route, not over x or the number of
    // points. The return level at the first point is 120 + 0.3 · 15 = 124.5 and at the second 120
    // + 0.7 · 15 = 130.5.
    const std::array<double, 4> g{100, 103, 107, 110}, s{140, 141.5, 143.5, 145}, r{120, 124.5, 130.5, 135};
    for (std::size_t segment = 0; segment < 3; ++segment)
        for (std::size_t end = 0; end < 2; ++end) {
            // A line group stores a separate pair of vertices for each segment, so inner route
            // points appear twice. Segment 1 with end 0 is route point 1 at vertex 2, the same
            // place as vertex 1, and the three segments fill vertices 0 to 5.
            const std::size_t point = segment + end, vertex = 2 * segment + end;
            expectVertex(supply, vertex, route[point][0], route[point][1], s[point] / d);
            expectVertex(ground, vertex, route[point][0], route[point][1], g[point] / d);
            expectVertex(ret, vertex, route[point][0], route[point][1], r[point] / d);
        }
    // A → C is not drawn (C unplaced); D → B takes D's own heads and B's own.
    ASSERT_EQ(supply.vertexCount(), 8u);
    // The section from D to B comes after the six vertices of the route from A, so its only
    // segment takes vertices 6 and 7.
    expectVertex(supply, 6, 3000, 2000, (105 + 45) / d);
    expectVertex(supply, 7, 5000, 1000, (110 + 35) / d);
    expectVertex(ret, 6, 3000, 2000, (105 + 15) / d);
    expectVertex(ret, 7, 5000, 1000, (110 + 25) / d);
    // The walls: ground down to the lowest level, return band, supply band.
    const SceneGroup& walls = scene.group(GroundWalls);
    // Four drawn segments, three of the route and one from D to B, give a quad of four vertices
    // each.
    ASSERT_EQ(walls.vertexCount(), 16u);
    expectVertex(walls, 0, 1000, 1000, 100 / d);
    expectVertex(walls, 1, 1000, 1000, 100 / d);
    // Vertices 2 and 3 are the far side of the first quad, the ground at 103 and then the lowest
    // level at 100. At A the ground is itself the lowest level, which is why vertices 0 and 1
    // coincide.
    expectVertex(walls, 2, 1000, 4000, 103 / d);
    expectVertex(walls, 3, 1000, 4000, 100 / d);
    // Vertex 1 of a band is its upper edge at the start of the segment, so the two bands are told
    // apart here by A's supply level 140 and return level 120.
    expectVertex(scene.group(SupplyBands), 1, 1000, 1000, 140 / d);
    expectVertex(scene.group(ReturnBands), 1, 1000, 1000, 120 / d);
    // The bottom line stays at the lowest level 100 along the whole route, although the ground at
    // this point has risen to 103.
    expectVertex(scene.group(BottomLines), 1, 1000, 4000, 100 / d);
}

TEST(TerritoryScene, UnplacedNodeKeepsItsHeadLineAndItsLinkEnds) {
    RouteGraph f;
    const TerritoryScene scene = TerritoryScene::build(f.graph, nullptr);
    ASSERT_EQ(scene.nodes().size(), 4u);
    // The result is used as an index below, so a negative value, for a node that was not found,
    // has to end the test first.
    const int c = scene.nodeIndex(f.c->key);
    ASSERT_GE(c, 0);
    EXPECT_FALSE(scene.nodes()[c].placed);
    const SceneGroup& heads = scene.group(NodeHeadLines);
    // Each of the four nodes has two vertices, placed or not, so the pair of node i starts at
    // vertex 2 · i.
    ASSERT_EQ(heads.vertexCount(), 8u);
    // The line starts at 100, the lowest level of the scene, and not at C's own ground of 90,
    // which lies below it. Its top is C's supply level, 90 + 50 = 140.
    expectVertex(heads, 2 * c, 0, 0, 100 / kRouteDivisor);
    expectVertex(heads, 2 * c + 1, 0, 0, 140 / kRouteDivisor);
    // Every link from both ends: A→B, A→C, B→A, B→D, C→A, D→B.
    EXPECT_EQ(scene.linkEnds().size(), 6u);
    // C takes part in one section, the one from A, which must also be found when starting from C.
    int fromC = 0;
    for (const SceneLinkEnd& end : scene.linkEnds())
        fromC += end.from == c ? 1 : 0;
    EXPECT_EQ(fromC, 1);
}

// A link whose far end is a record outside the graph's nodes (not met in a
// sound graph): the curtain reads that record's place and levels, placed or
// not, and the pick's link end from the first node points back at it.
TEST(TerritoryScene, FarEndOutsideTheGraphIsReadFromItsRecord) {
    struct Case {
        const char* name;
        double farX;
        std::size_t supplyVertices;
    };
    for (const Case& c : {Case{"placed", 3000, 2}, Case{"unplaced", 0, 0}}) {
        SCOPED_TRACE(c.name);
        model::CNetworkGraph graph;
        model::ElementRecord* a = addNode(graph, "A", 1000, 1000, 100, 40, 20);
        model::ElementRecord* b = addNode(graph, "B", 5000, 1000, 100, 40, 20);
        // This record is never inserted, so looking up its key in the scene finds no node. It is
        // declared after the graph and is destroyed before it, so the link must not still point
        // here when the graph goes.
        model::ElementRecord outside(model::makeNodeKey("1", "X", U' '));
        outside.position = {c.farX, 1000, 0};
        outside.geodz = 110;
        outside.pihSupply = 50;
        outside.pihReturn = 20;
        model::SectionLink* link = addLink(graph, a, b);
        ASSERT_NE(link, nullptr);
        // The far end is swapped only after the graph has entered the link at both A and B. B
        // therefore still lists a link whose second end is no longer B.
        link->end[1] = &outside;
        const TerritoryScene scene = TerritoryScene::build(graph, nullptr);
        // Only A and B count here. X has a supply level of 110 + 50 = 160, but a far end that is
        // not a node of the graph does not raise the top of 140, even when it is placed.
        const double d = 40.0 * 30.0 / 4000.0; // (140 − 100) · 30 / (5000 − 1000)
        ASSERT_DOUBLE_EQ(scene.divisor(), d);
        const SceneGroup& supply = scene.group(SupplyLines);
        // A placed X gives one segment of two vertices, and an unplaced one leaves the whole
        // curtain out.
        ASSERT_EQ(supply.vertexCount(), c.supplyVertices);
        if (c.supplyVertices > 0) {
            expectVertex(supply, 0, 1000, 1000, 140 / d);
            expectVertex(supply, 1, 3000, 1000, 160 / d);
            expectVertex(scene.group(ReturnLines), 1, 3000, 1000, 130 / d);
            expectVertex(scene.group(GroundLines), 1, 3000, 1000, 110 / d);
        }
        // A's end finds no node at the far end and points at A; B's end finds A.
        ASSERT_EQ(scene.linkEnds().size(), 2u);
        EXPECT_EQ(scene.linkEnds()[0].from, 0);
        EXPECT_EQ(scene.linkEnds()[0].to, 0);
        EXPECT_EQ(scene.linkEnds()[1].from, 1);
        EXPECT_EQ(scene.linkEnds()[1].to, 0);
        link->end[1] = b; // the graph frees its link as it was made
    }
}

// One small network and the scale expected for it. The level range is written in metres and
// divided by the divisor in the test, because the scene keeps its extents in display units.
struct DivisorCase {
    const char* name;
    std::vector<std::array<double, 4>> nodes; // x, y, geodz, supply head
    double divisor, zmin, zmax;               // zmin, zmax in metres
};

TEST(TerritoryScene, DivisorAndLevelRange) {
    // The rule is level range · 30 / width, replaced by 0.01 when the result is too small or
    // cannot be formed. In the third case 0.5 · 30 / 300000 = 0.00005 gives way to 0.01, so the
    // top of 100.5 m lies at 10050. A single node has no width to divide by, and without placed
    // nodes the range itself is 0 to 0.
    const std::vector<DivisorCase> cases = {
        {"every geodz 0: the second pass",
         {{1000, 1000, 0, 40}, {3000, 1000, 0, 60}},
         60 * 30 / 2000.0,
         0,
         60},
        {"zero level range", {{1000, 1000, 0, 0}, {3000, 1000, 0, 0}}, 0.01, 0, 0},
        {"below 0.1", {{1000, 1000, 100, 0}, {301000, 1000, 100, 0.5}}, 0.01, 100, 100.5},
        {"a single node", {{1000, 1000, 100, 40}}, 0.01, 100, 140},
        {"no placed node", {{0, 0, 100, 40}}, 0.01, 0, 0},
    };
    for (const DivisorCase& c : cases) {
        SCOPED_TRACE(c.name);
        model::CNetworkGraph graph;
        int n = 0;
        for (const auto& node : c.nodes)
            addNode(graph, "N" + std::to_string(++n), node[0], node[1], node[2], node[3], 0);
        const TerritoryScene scene = TerritoryScene::build(graph, nullptr);
        EXPECT_DOUBLE_EQ(scene.divisor(), c.divisor);
        EXPECT_NEAR(scene.extents().zmin, c.zmin / c.divisor, 1e-9);
        EXPECT_NEAR(scene.extents().zmax, c.zmax / c.divisor, 1e-9);
        // A scene without width or height is where a division by zero would put infinities or NaN
        // into the frame.
        for (const float v : scene.group(FrameBox).vertices)
            EXPECT_TRUE(std::isfinite(v));
    }
}

// Reads both tables through the fixture's cursor and checks the vertices made from them. The
// outline reaches x 0 and y −1000, beyond the extents of the network, and the divisor still has to
// be that of the route graph alone.
TEST(TerritoryScene, BuildingsAndConsumerBoxesFromTheSchemeDatabase) {
    model::testing::SchemeFixture db;
    // The fixture's table has no outline column, so it must be added before the rows that fill it.
    db.exec("ALTER TABLE [Здание] ADD COLUMN [COORD] TEXT");
    // The outline is a list of x and y pairs separated by spaces: here (0, 0), (1000, 0) and
    // (1000, 1000).
    db.exec("INSERT INTO [Здание] ([h], [geodz], [COORD]) VALUES (0, 100, '0 0 1000 0 1000 1000 ')");
    db.exec("INSERT INTO [Здание] ([h], [geodz], [COORD]) VALUES (20, 100, '0 0 1000 0 ')");
    db.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [h], [geodz]) "
            "VALUES ('1', 'П1', ' ', 2000, 3000, 0, 105)");
    db.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [h], [geodz]) "
            "VALUES ('1', 'П2', ' ', 4000, 1000, 9, 110)");
    RouteGraph f;
    const TerritoryScene scene = TerritoryScene::build(f.graph, &db.cursor());
    const double d = kRouteDivisor;
    // One building of three points (h 0 stands 16 m), its y negated; the two-point outline draws nothing.
    EXPECT_EQ(scene.buildingCount(), 1u);
    const SceneGroup& walls = scene.group(BuildingWalls);
    // The outline is closed by a wall from the last point to the first, so three points give three
    // walls of four vertices.
    ASSERT_EQ(walls.vertexCount(), 12u);
    // Vertices 4 to 7 are the second wall, from the second point to the third, in the order
    // bottom, top, top, bottom. The top is 100 + 16 = 116 m, and the third point's y of 1000 has
    // become −1000.
    expectVertex(walls, 4, 1000, 0, 100 / d);
    expectVertex(walls, 5, 1000, 0, 116 / d);
    expectVertex(walls, 6, 1000, -1000, 116 / d);
    expectVertex(walls, 7, 1000, -1000, 100 / d);
    // Boxes ±200 around x, y as read; h 0 stands 16 m.
    EXPECT_EQ(scene.consumerBoxCount(), 2u);
    const SceneGroup& boxes = scene.group(ConsumerBoxes);
    // Each box has four side walls of four vertices, 16 in all, so the second box starts at vertex
    // 16.
    ASSERT_EQ(boxes.vertexCount(), 32u);
    expectVertex(boxes, 0, 1800, 2800, 105 / d);
    expectVertex(boxes, 1, 1800, 2800, 121 / d);
    expectVertex(boxes, 2, 2200, 2800, 121 / d);
    // Vertex 10 is the third one of the third wall, the upper corner at the far end of the side
    // with y 3200.
    expectVertex(boxes, 10, 1800, 3200, 121 / d);
    // Vertex 17 is the second one of the second box, an upper corner. This consumer has a height
    // of its own, so the top is 110 + 9 = 119 m and the 16 m are not used.
    expectVertex(boxes, 17, 3800, 800, 119 / d);
}

// A table that cannot be opened must not stop the build: the curtains still have the eight
// vertices that they have without a database.
TEST(TerritoryScene, TablesThatDoNotOpenLeaveTheirPartOut) {
    model::testing::SchemeFixture db;
    db.exec("DROP TABLE [Здание]");
    db.exec("DROP TABLE [Потребитель реальный]");
    RouteGraph f;
    const TerritoryScene scene = TerritoryScene::build(f.graph, &db.cursor());
    EXPECT_EQ(scene.group(BuildingWalls).vertexCount(), 0u);
    EXPECT_EQ(scene.group(ConsumerBoxes).vertexCount(), 0u);
    EXPECT_EQ(scene.group(PipeLines).vertexCount(), 8u);
}

TEST(TerritoryScene, WithoutOutlineColumnNoBuildingIsReadAndTheBoxesStay) {
    model::testing::SchemeFixture db; // its "Здание" has no COORD
    // The row has a height and a ground level, so the lack of an outline is the only reason for it
    // to give no building.
    db.exec("INSERT INTO [Здание] ([h], [geodz]) VALUES (20, 100)");
    db.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [h], [geodz]) "
            "VALUES ('1', 'П1', ' ', 2000, 3000, 0, 105)");
    RouteGraph f;
    const TerritoryScene scene = TerritoryScene::build(f.graph, &db.cursor());
    EXPECT_EQ(scene.buildingCount(), 0u);
    EXPECT_EQ(scene.group(BuildingWalls).vertexCount(), 0u);
    EXPECT_EQ(scene.consumerBoxCount(), 1u);
    EXPECT_EQ(scene.group(ConsumerBoxes).vertexCount(), 16u);
}

// A grid of columns × rows nodes named "<prefix><number>", each linked to its
// right neighbour through a route point and to the one above directly; the
// first node unplaced. Ground and heads vary with the place.
struct GridGraph {
    model::CNetworkGraph graph;
    // The prefix and the head shift make grids differ in name length and levels as well as in
    // size, so a value left over from another grid shows up in a comparison.
    GridGraph(int columns, int rows, const std::string& prefix, double headShift) {
        std::vector<model::ElementRecord*> nodes;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                const int n = row * columns + column;
                // Nodes are numbered row by row, and the same number is the index in the vector
                // used for linking. Number 0 gets x 0, which makes it the unplaced node.
                const double x = n == 0 ? 0 : 1000 + 700 * column, y = 1000 + 500 * row;
                nodes.push_back(addNode(graph, prefix + std::to_string(n), x, y, 100 + (n % 7),
                                        40 + headShift + (n % 5), 20 + (n % 3), n % 4));
            }
        // Linking needs a second pass, because the neighbour in the next row does not exist yet
        // while its own row is being filled. The route point of the first link, (1350, 1200), lies
        // halfway between x 1000 and 1700 and 200 above the row, so the section really bends.
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                model::ElementRecord* node = nodes[static_cast<std::size_t>(row * columns + column)];
                if (column + 1 < columns)
                    addLink(graph, node, nodes[static_cast<std::size_t>(row * columns + column + 1)],
                            {{1350.0 + 700 * column, 1200.0 + 500 * row}});
                if (row + 1 < rows)
                    addLink(graph, node, nodes[static_cast<std::size_t>((row + 1) * columns + column)]);
            }
    }
};

// Everything a scene holds, compared exactly.
void expectSameScene(const TerritoryScene& actual, const TerritoryScene& expected) {
    EXPECT_EQ(actual.empty(), expected.empty());
    for (int index = 0; index < GroupCount; ++index) {
        SCOPED_TRACE(testing::Message() << "group " << index);
        const SceneGroup& a = actual.group(static_cast<GroupIndex>(index));
        const SceneGroup& e = expected.group(static_cast<GroupIndex>(index));
        // The floats are compared without a tolerance, because both scenes come from the same
        // input and must agree to the last bit.
        EXPECT_EQ(a.vertices, e.vertices);
        EXPECT_EQ(a.primitive, e.primitive);
        EXPECT_EQ(a.shownBy, e.shownBy);
        EXPECT_EQ(a.colour, e.colour);
        EXPECT_EQ(a.fill, e.fill);
        EXPECT_EQ(a.outlineColour, e.outlineColour);
    }
    // The sizes must agree before the loop indexes both lists with one counter. A mismatch leaves
    // this helper, and the comparisons after it are skipped.
    ASSERT_EQ(actual.nodes().size(), expected.nodes().size());
    for (std::size_t i = 0; i < actual.nodes().size(); ++i) {
        const SceneNode& a = actual.nodes()[i];
        const SceneNode& e = expected.nodes()[i];
        EXPECT_EQ(a.key, e.key) << "node " << i << ": " << a.key.uzel << " against " << e.key.uzel;
        EXPECT_EQ(a.nodeClass, e.nodeClass) << "node " << i;
        EXPECT_EQ(a.x, e.x) << "node " << i;
        EXPECT_EQ(a.y, e.y) << "node " << i;
        EXPECT_EQ(a.ground, e.ground) << "node " << i;
        EXPECT_EQ(a.placed, e.placed) << "node " << i;
        EXPECT_EQ(actual.nodeText(static_cast<int>(i)), expected.nodeText(static_cast<int>(i)));
    }
    EXPECT_EQ(actual.nodePoints(), expected.nodePoints());
    ASSERT_EQ(actual.linkEnds().size(), expected.linkEnds().size());
    for (std::size_t i = 0; i < actual.linkEnds().size(); ++i) {
        const SceneLinkEnd& a = actual.linkEnds()[i];
        const SceneLinkEnd& e = expected.linkEnds()[i];
        EXPECT_EQ(a.from, e.from) << "link end " << i;
        EXPECT_EQ(a.to, e.to) << "link end " << i;
        EXPECT_EQ(a.elementIndex, e.elementIndex) << "link end " << i;
    }
    EXPECT_EQ(actual.nodeTree().order(), expected.nodeTree().order());
    EXPECT_EQ(actual.nodeTree().blockCount(), expected.nodeTree().blockCount());
    EXPECT_EQ(actual.linkTree().order(), expected.linkTree().order());
    EXPECT_EQ(actual.linkTree().blockCount(), expected.linkTree().blockCount());
    const SceneExtents& a = actual.extents();
    const SceneExtents& e = expected.extents();
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas of the list would otherwise split the macro's arguments.
    EXPECT_EQ((std::array{a.xmin, a.ymin, a.xmax, a.ymax, a.zmin, a.zmax}),
              (std::array{e.xmin, e.ymin, e.xmax, e.ymax, e.zmin, e.zmax}));
    EXPECT_EQ(actual.divisor(), expected.divisor());
    EXPECT_EQ(actual.buildingCount(), expected.buildingCount());
    EXPECT_EQ(actual.consumerBoxCount(), expected.consumerBoxCount());
}

// A scene built again in place keeps its arrays' room from the build before:
// after a larger network, after one with buildings and boxes, after longer
// node names, after a far end outside the graph, nothing of the build
// before may stay. Each step is compared with a new scene built from the
// same input.
TEST(TerritoryScene, BuiltAgainInPlaceItHoldsWhatANewSceneHolds) {
    model::testing::SchemeFixture withBuildings;
    withBuildings.exec("ALTER TABLE [Здание] ADD COLUMN [COORD] TEXT");
    withBuildings.exec(
        "INSERT INTO [Здание] ([h], [geodz], [COORD]) VALUES (0, 100, '0 0 1000 0 1000 1000 0 1000 ')");
    withBuildings.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [h], [geodz]) "
                       "VALUES ('1', 'П1', ' ', 2000, 3000, 0, 105)");
    withBuildings.exec("INSERT INTO [Потребитель реальный] ([kod], [uzel], [pr], [x], [y], [h], [geodz]) "
                       "VALUES ('1', 'П2', ' ', 4000, 1000, 9, 110)");
    model::testing::SchemeFixture withoutTables;
    withoutTables.exec("DROP TABLE [Здание]");
    withoutTables.exec("DROP TABLE [Потребитель реальный]");

    // Large enough that a build after either walks the map in runs split at its nodes.
    GridGraph large(30, 20, "Узел с длинным именем ", 0);
    // Six nodes against the 600 of the large grid, with supply heads 5 m higher.
    GridGraph small(3, 2, "N", 5);
    GridGraph medium(24, 24, "Узел ", 2);
    RouteGraph route;
    // A and B linked, B's link ending at a record outside the graph.
    model::CNetworkGraph outsideGraph;
    model::ElementRecord* a = addNode(outsideGraph, "A", 1000, 1000, 100, 40, 20);
    model::ElementRecord* b = addNode(outsideGraph, "B", 5000, 1000, 100, 40, 20);
    model::ElementRecord outside(model::makeNodeKey("1", "X", U' '));
    outside.position = {3000, 1000, 0};
    outside.geodz = 110;
    outside.pihSupply = 50;
    outside.pihReturn = 20;
    model::SectionLink* link = addLink(outsideGraph, a, b);
    // The link stays redirected through all the steps, since the graph is read twice in its step,
    // once for each of the two scenes. It is put back at the end of the test.
    link->end[1] = &outside;
    model::CNetworkGraph empty;

    struct Step {
        const char* name;
        const model::CNetworkGraph* graph;
        dbaccess::CDbFile* schemeDb;
    };
    // The order matters, as each step starts from what the one before left in the arrays. It
    // shrinks and grows the network, repeats the same input, and goes from a scene with buildings
    // to one without and back.
    const std::vector<Step> steps = {
        {"large with buildings and boxes", &large.graph, &withBuildings.cursor()},
        {"small, no scheme database", &small.graph, nullptr},
        {"medium, tables that do not open", &medium.graph, &withoutTables.cursor()},
        {"large again", &large.graph, &withBuildings.cursor()},
        {"large once more", &large.graph, &withBuildings.cursor()},
        {"medium after large", &medium.graph, nullptr},
        {"large after medium", &large.graph, nullptr},
        {"far end outside the graph", &outsideGraph, nullptr},
        {"route graph with buildings", &route.graph, &withBuildings.cursor()},
        {"an empty graph", &empty, &withBuildings.cursor()},
        {"small after the empty one", &small.graph, nullptr},
    };
    // One object goes through all the steps; creating it inside the loop would leave no earlier
    // contents to test.
    TerritoryScene reused;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        reused.rebuild(*step.graph, step.schemeDb);
        expectSameScene(reused, TerritoryScene::build(*step.graph, step.schemeDb));
    }
    // A copy builds in its own arrays: the scene it was copied from stays.
    reused.rebuild(large.graph, &withBuildings.cursor());
    // The copy is taken from a large scene and rebuilt as a small one, so if the two shared any
    // array, the comparison of the source below would fail.
    TerritoryScene copy = reused;
    copy.rebuild(small.graph, nullptr);
    expectSameScene(copy, TerritoryScene::build(small.graph, nullptr));
    expectSameScene(reused, TerritoryScene::build(large.graph, &withBuildings.cursor()));
    link->end[1] = b; // the graph frees its link as it was made
}

TEST(TerritoryScene, QuadOutlinesAreTheEdgesInTheQuadsOwnOrder) {
    SceneGroup quads;
    quads.primitive = ScenePrimitive::Quads;
    // The two quads lie in different planes and share no point, so an edge joining one quad to the
    // next would be seen in the result.
    for (const auto& [x, y, z] : std::vector<std::array<double, 3>>{
             {0, 0, 1}, {0, 0, 2}, {5, 0, 2}, {5, 0, 1}, {7, 7, 0}, {7, 7, 3}, {7, 9, 3}, {7, 9, 0}})
        quads.add(x, y, z);
    // Each quad of four vertices becomes four separate lines of two vertices, 24 floats, so 48 are
    // expected for the two.
    const std::vector<float> lines = quadOutlines(quads);
    // v0 v1, v1 v2, v2 v3, v3 v0 of each quad.
    const std::vector<float> expected{0, 0, 1, 0, 0, 2, 0, 0, 2, 5, 0, 2, 5, 0, 2, 5, 0, 1, 5, 0, 1, 0, 0, 1,
                                      7, 7, 0, 7, 7, 3, 7, 7, 3, 7, 9, 3, 7, 9, 3, 7, 9, 0, 7, 9, 0, 7, 7, 0};
    EXPECT_EQ(lines, expected);
    // The primitive is left at its default, which is not quads, and such a group must give no
    // outline at all.
    SceneGroup notQuads;
    notQuads.add(1, 2, 3);
    notQuads.add(4, 5, 6);
    EXPECT_TRUE(quadOutlines(notQuads).empty());
}

} // namespace
} // namespace pelta::terrain3d
