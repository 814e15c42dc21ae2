// The pick through the scene's blocks against a plain loop over every node and
// link end, on generated scenes, many cameras (perspective ones with part of
// the scene behind the eye among them) and many mouse points.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "gis/core/segmentgeometry.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "view/terrain3d/territorycamera.h"

namespace pelta::terrain3d {
namespace {

// Every node projected; the nearest one below 5 pixels (the first of equally
// near ones), else the first link end whose segment passes within 5 pixels.
PickResult pickByFullLoop(const TerritoryScene& scene, const Projector& projector, int mouseX, int mouseY,
                          int clientHeight) {
    PickResult result;
    if (scene.empty())
        return result;
    std::vector<std::array<double, 2>> points;
    for (const auto& p : scene.nodePoints())
        points.push_back(projector.project(p[0], p[1], p[2]));
    const double x = mouseX, y = clientHeight - mouseY;
    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i][0] - x, dy = points[i][1] - y;
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            result.node = static_cast<int>(i);
        }
    }
    if (!(best < 25.0))
        result.node = -1;
    if (result.node >= 0)
        return result;
    const auto& ends = scene.linkEnds();
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const auto& a = points[static_cast<std::size_t>(ends[i].from)];
        const auto& b = points[static_cast<std::size_t>(ends[i].to)];
        if (gis::isPointNearSegment(a[0], a[1], b[0], b[1], x, y, 5.0)) {
            result.linkEnd = static_cast<int>(i);
            break;
        }
    }
    return result;
}

model::ElementRecord* addNode(model::CNetworkGraph& graph, int number, double x, double y, double geodz) {
    model::ElementRecord record(model::makeNodeKey("1", "N" + std::to_string(number), U' '));
    record.position = {x, y, 0};
    record.geodz = geodz;
    record.pihSupply = geodz > 0 ? 30 : 0;
    return graph.InsertNode(record);
}

void addLink(model::CNetworkGraph& graph, model::ElementRecord* a, model::ElementRecord* b, int number) {
    graph.GetOrAddLink(a, b, dbaccess::MapShape{}, true)->elementIndex = number;
}

// Some 3000 nodes in towns of different density over 60 × 40 km, with
// ground marks, unplaced nodes (x 0), nodes sharing a place, links to near
// nodes and a few long ones across the plan.
void buildTowns(model::CNetworkGraph& graph) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<model::ElementRecord*> nodes;
    int number = 0;
    for (int town = 0; town < 12; ++town) {
        const double cx = 5000 + 50000 * unit(random), cy = 5000 + 30000 * unit(random);
        const double radius = 300 + 3000 * unit(random);
        const int count = 50 + static_cast<int>(400 * unit(random));
        for (int i = 0; i < count; ++i) {
            const double x = cx + radius * (2 * unit(random) - 1), y = cy + radius * (2 * unit(random) - 1);
            nodes.push_back(addNode(graph, number++, x, y, 100 + 80 * unit(random)));
            if (i % 3 == 1)
                addLink(graph, nodes[nodes.size() - 2], nodes.back(), number);
            if (i % 7 == 2)
                addLink(graph, nodes[nodes.size() - 1 - static_cast<std::size_t>(i / 2)], nodes.back(),
                        number);
        }
    }
    for (int i = 0; i < 20; ++i) { // unplaced, with links to placed nodes
        model::ElementRecord* unplaced = addNode(graph, number++, 0, 1000.0 * i, 0);
        addLink(graph, unplaced, nodes[static_cast<std::size_t>(i * 97)], number);
    }
    for (int i = 0; i < 40; ++i) { // a second node on the place of another
        const model::ElementRecord* twin = nodes[static_cast<std::size_t>(i * 61)];
        nodes.push_back(addNode(graph, number++, twin->position.x, twin->position.y, twin->geodz));
    }
    for (int i = 0; i < 10; ++i) // long links across the plan
        addLink(graph, nodes[static_cast<std::size_t>(i * 13)],
                nodes[nodes.size() - 1 - static_cast<std::size_t>(i * 17)], number++);
}

// Nodes three pixels apart on the flat camera's 1024 × 512 client (four
// scheme units a pixel), a few doubled, each linked to its right and upper
// neighbour: distances of exactly 3, 4 and 5 pixels and exact ties.
void buildGrid(model::CNetworkGraph& graph) {
    int number = 0;
    addNode(graph, number++, 1024, 1024, 0);
    addNode(graph, number++, 5120, 3072, 0);
    std::vector<std::vector<model::ElementRecord*>> grid(20);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            grid[i].push_back(addNode(graph, number++, 3072 + 12.0 * (i - 10), 2048 + 12.0 * (j - 10), 0));
            if ((i * 7 + j) % 11 == 0)
                addNode(graph, number++, 3072 + 12.0 * (i - 10), 2048 + 12.0 * (j - 10), 0);
        }
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            if (i + 1 < 20 && (i + j) % 2 == 0)
                addLink(graph, grid[i][j], grid[i + 1][j], number++);
            if (j + 1 < 20 && (i + j) % 3 == 0)
                addLink(graph, grid[i][j], grid[i][j + 1], number++);
        }
    // A long row far from the grid, for links alone.
    model::ElementRecord* rowStart = addNode(graph, number++, 1100, 1100, 0);
    model::ElementRecord* rowFinish = addNode(graph, number++, 5000, 1140, 0);
    addLink(graph, rowStart, rowFinish, number);
}

// As glFrustum: a perspective box of half-width `half` at `near`.
Matrix4 frustum(double half, double aspect, double near, double far) {
    Matrix4 m{};
    m[0] = near / half;
    m[5] = near / (half / aspect);
    m[10] = -(far + near) / (far - near);
    m[11] = -1;
    m[14] = -2 * far * near / (far - near);
    return m;
}

// Eye at `eye` looking along −z after turning `degrees` about x.
Matrix4 eyeAt(const std::array<double, 3>& eye, double degrees) {
    const double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    const Matrix4 turn{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    const Matrix4 shift{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye[0], -eye[1], -eye[2], 1};
    return multiply(turn, shift);
}

struct CameraCase {
    std::string name;
    Projector projector;
    bool behindEye = false; // some nodes have w < 0, some w > 0
};

std::vector<CameraCase> camerasFor(const TerritoryScene& scene, int width, int height) {
    std::vector<CameraCase> cases;
    const auto with = [&](const char* name, auto change) {
        TerritoryCamera camera;
        change(camera);
        cases.push_back({name, Projector(scene, camera, width, height)});
    };
    with("home", [](TerritoryCamera&) {});
    with("flat", [](TerritoryCamera& c) { c.turn = 0, c.tilt = 0, c.scale = 1; });
    with("turned and panned", [&](TerritoryCamera& c) {
        c.turn = 37, c.tilt = 62, c.scale = 2.4, c.panX = panStep(scene) * 3, c.panZ = -panStep(scene) * 5;
    });
    with("close up", [](TerritoryCamera& c) { c.scale = 40, c.tilt = 95; });
    with("whole scene in a few pixels", [](TerritoryCamera& c) { c.scale = 1e-3; });
    with("seen edge on", [](TerritoryCamera& c) { c.tilt = 90, c.turn = 0; });
    std::mt19937 random(5);
    std::uniform_real_distribution<double> angle(-180, 180), scale(0.2, 8);
    for (int i = 0; i < 4; ++i) {
        TerritoryCamera camera;
        camera.turn = angle(random);
        camera.tilt = angle(random);
        camera.scale = scale(random);
        camera.panY = panStep(scene) * angle(random) / 30;
        cases.push_back({"random " + std::to_string(i), Projector(scene, camera, width, height)});
    }
    // Eyes inside the network: nodes behind the eye, links crossing its plane.
    const SceneExtents& e = scene.extents();
    const double span = e.xmax - e.xmin;
    const auto centre = scene.centre();
    const double aspect = static_cast<double>(width) / height;
    for (const auto& [name, eye, degrees, behind] :
         {std::tuple{"eye over the centre", std::array{centre[0], centre[1], e.zmax + span * 0.05}, 0.0,
                     false},
          std::tuple{"eye in the plan looking along it", std::array{centre[0], centre[1], centre[2]}, -90.0,
                     true},
          std::tuple{"eye low and tilted", std::array{e.xmin + span * 0.3, centre[1], e.zmin + 1}, -60.0,
                     true}}) {
        cases.push_back({name,
                         Projector(frustum(span * 0.01, aspect, span * 0.02, span * 10), eyeAt(eye, degrees),
                                   width, height),
                         behind});
    }
    return cases;
}

// Mouse points (client pixels, y down): random ones, and ones at and about the
// projections of nodes and of link midpoints, so that hits are many.
std::vector<std::array<int, 2>> mousePoints(const TerritoryScene& scene, const Projector& projector,
                                            std::mt19937& random) {
    const int width = projector.width(), height = projector.height();
    std::vector<std::array<int, 2>> mice;
    std::uniform_int_distribution<int> xs(-10, width + 10), ys(-10, height + 10), offset(-6, 6);
    for (int i = 0; i < 150; ++i)
        mice.push_back({xs(random), ys(random)});
    std::uniform_int_distribution<std::size_t> nodes(0, scene.nodePoints().size() - 1),
        ends(0, scene.linkEnds().size() - 1);
    const auto near = [&](double x, double y) {
        if (std::abs(x) < 1e6 && std::abs(y) < 1e6)
            mice.push_back({static_cast<int>(std::lround(x)) + offset(random),
                            height - static_cast<int>(std::lround(y)) + offset(random)});
    };
    for (int i = 0; i < 150; ++i) {
        const auto& p = scene.nodePoints()[nodes(random)];
        const auto pixel = projector.project(p[0], p[1], p[2]);
        near(pixel[0], pixel[1]);
    }
    for (int i = 0; i < 150; ++i) {
        const SceneLinkEnd& end = scene.linkEnds()[ends(random)];
        const auto& a = scene.nodePoints()[static_cast<std::size_t>(end.from)];
        const auto& b = scene.nodePoints()[static_cast<std::size_t>(end.to)];
        const auto pa = projector.project(a[0], a[1], a[2]), pb = projector.project(b[0], b[1], b[2]);
        near((pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2);
    }
    return mice;
}

TEST(TerritoryPickBlocks, AnswersAsTheFullLoop) {
    struct SceneCase {
        const char* name;
        void (*make)(model::CNetworkGraph&);
        int width, height;
    };
    const std::vector<SceneCase> scenes = {{"towns", buildTowns, 1280, 800}, {"grid", buildGrid, 1024, 512}};
    std::mt19937 random(3);
    for (const SceneCase& sceneCase : scenes) {
        model::CNetworkGraph graph;
        sceneCase.make(graph);
        const TerritoryScene scene = TerritoryScene::build(graph, nullptr);
        ASSERT_GT(scene.nodeTree().blockCount(), 10u);
        int nodeHits = 0, linkHits = 0;
        for (const CameraCase& camera : camerasFor(scene, sceneCase.width, sceneCase.height)) {
            SCOPED_TRACE(std::string(sceneCase.name) + ", " + camera.name);
            if (camera.behindEye) {
                int behind = 0, before = 0;
                const Matrix4& m = camera.projector.matrix();
                for (const auto& p : scene.nodePoints())
                    (m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15] < 0 ? behind : before) += 1;
                EXPECT_GT(behind, 0);
                EXPECT_GT(before, 0);
            }
            for (const auto& [x, y] : mousePoints(scene, camera.projector, random)) {
                const PickResult expected = pickByFullLoop(scene, camera.projector, x, y, sceneCase.height);
                const PickResult actual = pick(scene, camera.projector, x, y, sceneCase.height);
                ASSERT_EQ(actual, expected)
                    << "mouse " << x << "," << y << ": node " << actual.node << " vs " << expected.node
                    << ", link end " << actual.linkEnd << " vs " << expected.linkEnd;
                ASSERT_EQ(pickNode(scene, camera.projector, x, y, sceneCase.height), expected.node);
                nodeHits += expected.node >= 0;
                linkHits += expected.linkEnd >= 0;
            }
        }
        // The comparison is worth something only where there is something to pick.
        EXPECT_GT(nodeHits, 500) << sceneCase.name;
        EXPECT_GT(linkHits, 200) << sceneCase.name;
    }
}

// On the flat camera of the grid every distance is exact: grid node (i, j)
// lies at window pixel (512 + 3(i − 10), 256 + 3(j − 10)), y up; (0, 0) is
// doubled; the long row runs from pixel (19, 19) to (994, 29).
TEST(TerritoryPickBlocks, TiesAndBoundsWorkedOutByHand) {
    model::CNetworkGraph graph;
    buildGrid(graph);
    const TerritoryScene scene = TerritoryScene::build(graph, nullptr);
    TerritoryCamera flat;
    flat.turn = 0, flat.tilt = 0, flat.scale = 1;
    const Projector projector(scene, flat, 1024, 512);
    // Every node at a scheme point, in scene order.
    const auto nodesAt = [&](double x, double y) {
        std::vector<int> found;
        for (std::size_t i = 0; i < scene.nodes().size(); ++i)
            if (scene.nodes()[i].x == x && scene.nodes()[i].y == y)
                found.push_back(static_cast<int>(i));
        return found;
    };
    const std::vector<int> doubled = nodesAt(3072 - 120, 2048 - 120);
    ASSERT_EQ(doubled.size(), 2u);
    const int corner = nodesAt(3072 + 108, 2048 + 108).at(0); // (19, 19) at pixel (539, 283)
    const int rowStart = nodesAt(1100, 1100).at(0), rowFinish = nodesAt(5000, 1140).at(0);
    int rowEnd = -1; // the long row seen from whichever end comes first
    for (std::size_t i = 0; i < scene.linkEnds().size() && rowEnd < 0; ++i)
        if (scene.linkEnds()[i].from == rowStart || scene.linkEnds()[i].from == rowFinish)
            rowEnd = static_cast<int>(i);
    struct Case {
        const char* name;
        int x, y; // window pixels, y up
        PickResult expected;
    };
    const std::vector<Case> cases = {
        {"two nodes on one place: the first", 482, 226, {doubled[0], -1}},
        {"3, 3 from the corner node", 542, 286, {corner, -1}},
        {"3, 4 from the corner node: 5.0", 542, 287, {}},
        // The row at x 500 lies at 19 + 481 · 10 / 975 = 23.93.
        {"4.07 above the row", 500, 28, {-1, rowEnd}},
        {"5.07 above the row", 500, 29, {}},
        {"4.93 below the row", 500, 19, {-1, rowEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pick(scene, projector, c.x, 512 - c.y, 512), c.expected);
    }
}

// A probe reaching everywhere visits every item once, whatever order the
// blocks were asked to follow; an order that is no permutation is not followed.
TEST(TerritoryPickBlocks, EveryItemOnceWhateverTheOrder) {
    std::vector<WorldBox> boxes;
    for (int i = 0; i < 100; ++i)
        boxes.push_back({{i * 10.0, (i % 7) * 10.0, 0}, {i * 10.0 + 5, (i % 7) * 10.0 + 5, 1}});
    std::vector<std::int32_t> reversed(100);
    for (int i = 0; i < 100; ++i)
        reversed[static_cast<std::size_t>(i)] = 99 - i;
    std::vector<std::int32_t> doubled = reversed, outside = reversed, shorter = reversed;
    doubled[5] = doubled[6];
    outside[7] = 100;
    shorter.pop_back();
    struct Case {
        const char* name;
        std::vector<std::int32_t> order;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"reversed", reversed, true},
        {"an item twice", doubled, false},
        {"a number past the end", outside, false},
        {"one short", shorter, false},
    };
    ScreenProbe everywhere;
    everywhere.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    everywhere.width = everywhere.height = 100;
    everywhere.radius = 1e9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PickTree tree = PickTree::build(boxes, c.order);
        EXPECT_EQ(tree.order() == c.order, c.followed);
        std::vector<int> visits(100, 0);
        tree.forEachNear(everywhere, [&](std::int32_t item) { ++visits[static_cast<std::size_t>(item)]; });
        EXPECT_EQ(visits, std::vector<int>(100, 1));
    }
}

} // namespace
} // namespace pelta::terrain3d
