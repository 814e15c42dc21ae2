// The camera of the 3-D view: keys, drags, zoom, the projection worked out by
// hand, and picking nodes and sections by their projections.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "view/terrain3d/territorycamera.h"

namespace pelta::terrain3d {
namespace {

model::ElementRecord* addNode(model::CNetworkGraph& graph, const std::string& name, double x, double y,
                              int nodeClass = 0, char32_t pipe = U' ') {
    model::ElementRecord record(model::makeNodeKey("1", name, pipe));
    record.position = {x, y, 0};
    record.nodeClass = nodeClass;
    return graph.InsertNode(record);
}

// A camera that looks straight down without turning: the projection is then
// the orthographic box alone, easy to work out by hand.
TerritoryCamera flatCamera() {
    TerritoryCamera camera;
    camera.turn = 0;
    camera.tilt = 0;
    camera.scale = 1;
    return camera;
}

TEST(TerritoryCamera, HomeRestoresTheStartAfterAnyMoves) {
    TerritoryCamera camera;
    for (const CameraKey key :
         {CameraKey::Left, CameraKey::Up, CameraKey::A, CameraKey::W, CameraKey::PageUp})
        applyKey(camera, key, 37.5);
    dragTurn(camera, 10, 10, 73, -4);
    dragPan(camera, 0, 31);
    camera.zoomIn();
    camera.zoomIn();
    ASSERT_NE(camera, TerritoryCamera{});
    applyKey(camera, CameraKey::Home, 37.5);
    EXPECT_EQ(camera.turn, -20.0);
    EXPECT_EQ(camera.tilt, 110.0);
    EXPECT_EQ(camera.scale, 0.5);
    EXPECT_EQ(camera.panX, 0.0);
    EXPECT_EQ(camera.panY, 0.0);
    EXPECT_EQ(camera.panZ, 0.0);
    EXPECT_EQ(camera.text(), "0 0 0, -20 110");
}

TEST(TerritoryCamera, ZoomInThenOutReturnsTheScale) {
    TerritoryCamera camera;
    camera.zoomIn();
    EXPECT_DOUBLE_EQ(camera.scale, 0.6);
    camera.zoomOut();
    EXPECT_NEAR(camera.scale, 0.5, 1e-15);
}

TEST(TerritoryCamera, KeysMoveByTheSceneStep) {
    model::CNetworkGraph graph;
    addNode(graph, "A", 1000, 1000);
    addNode(graph, "B", 5000, 2000);
    const TerritoryScene scene = TerritoryScene::build(graph, nullptr);
    const double step = panStep(scene);
    EXPECT_DOUBLE_EQ(step, 100.0); // (5000 − 1000) · 0.025
    struct Case {
        CameraKey key;
        const char* text;
    };
    const std::vector<Case> cases = {
        {CameraKey::PageUp, "0 0 -100, -20 110"}, {CameraKey::PageDown, "0 0 100, -20 110"},
        {CameraKey::Left, "0 0 0, -25 110"},      {CameraKey::Right, "0 0 0, -15 110"},
        {CameraKey::Up, "0 0 0, -20 115"},        {CameraKey::Down, "0 0 0, -20 105"},
        {CameraKey::A, "-100 0 0, -20 110"},      {CameraKey::D, "100 0 0, -20 110"},
        {CameraKey::S, "0 -100 0, -20 110"},      {CameraKey::W, "0 100 0, -20 110"},
    };
    for (const Case& c : cases) {
        TerritoryCamera camera;
        applyKey(camera, c.key, step);
        EXPECT_EQ(camera.text(), c.text);
    }
}

TEST(TerritoryCamera, DragsTurnTiltAndPan) {
    TerritoryCamera camera;
    dragTurn(camera, 100, 100, 90, 130); // turn += 10, tilt −= −30
    EXPECT_EQ(camera.text(), "0 0 0, -10 140");
    dragPan(camera, 100, 93); // (100 − 93) / 2 = 3
    EXPECT_EQ(camera.text(), "0 0 3, -10 140");
    dragPan(camera, 100, 107); // −7 / 2 truncates to −3
    EXPECT_EQ(camera.text(), "0 0 0, -10 140");
}

// x 1024 … 5120, y 1024 … 3072: with a client of 1024 × 512 one pixel is 4
// scheme units both ways and every matrix entry is exact in binary.
struct FlatScene {
    model::CNetworkGraph graph;
    FlatScene() {
        addNode(graph, "W", 1024, 1024);
        addNode(graph, "E", 5120, 3072);
    }
};

TEST(TerritoryCamera, ProjectionWorkedOutByHand) {
    FlatScene f;
    const TerritoryScene scene = TerritoryScene::build(f.graph, nullptr);
    const OrthoBox box = projectionBox(scene, 1024, 512);
    EXPECT_DOUBLE_EQ(box.left, 1024);
    EXPECT_DOUBLE_EQ(box.right, 5120);
    EXPECT_DOUBLE_EQ(box.bottom, 2048 - 1024); // half = 4096 · 512 / 1024 · 0.5
    EXPECT_DOUBLE_EQ(box.top, 2048 + 1024);
    EXPECT_DOUBLE_EQ(box.farPlane, 4096);
    EXPECT_DOUBLE_EQ(box.nearPlane, -4096);
    const double cz = scene.centre()[2];
    struct Case {
        const char* name;
        TerritoryCamera camera;
        std::array<double, 3> point;
        std::array<double, 2> pixel;
    };
    TerritoryCamera turned = flatCamera(), tilted = flatCamera(), scaled = flatCamera(),
                    panned = flatCamera();
    turned.turn = 90; // (dx, dz) → (dz, −dx)
    tilted.tilt = 90; // about −x: (dy, dz) → (dz, −dy)
    scaled.scale = 2; // about the centre
    panned.scale = 2; // pan inside the scale
    panned.panX = 50;
    const std::vector<Case> cases = {
        {"corner", flatCamera(), {1024, 1024, cz}, {0, 0}},
        {"centre", flatCamera(), {3072, 2048, cz}, {512, 256}},
        {"other corner", flatCamera(), {5120, 3072, cz}, {1024, 512}},
        {"turn 90", turned, {3072, 2048, cz + 100}, {512 + 25, 256}},
        {"tilt 90", tilted, {3072, 2048, cz + 100}, {512, 256 + 25}},
        {"scale 2", scaled, {3072 + 100, 2048, cz}, {512 + 50, 256}},
        {"pan in the scale", panned, {3072, 2048, cz}, {512 + 25, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Projector projector(scene, c.camera, 1024, 512);
        const auto pixel = projector.project(c.point[0], c.point[1], c.point[2]);
        EXPECT_NEAR(pixel[0], c.pixel[0], 1e-6);
        EXPECT_NEAR(pixel[1], c.pixel[1], 1e-6);
    }
}

TEST(TerritoryCamera, OneNodeGetsAUnitHalfWidth) {
    model::CNetworkGraph graph;
    model::ElementRecord* only = addNode(graph, "A", 1000, 2000);
    only->geodz = 100;
    const TerritoryScene scene = TerritoryScene::build(graph, nullptr);
    const OrthoBox box = projectionBox(scene, 800, 600);
    EXPECT_DOUBLE_EQ(box.left, 999);
    EXPECT_DOUBLE_EQ(box.right, 1001);
    EXPECT_DOUBLE_EQ(box.bottom, 2000 - 0.75);
    EXPECT_DOUBLE_EQ(box.top, 2000 + 0.75);
    // The top level (100 m / 0.01) divided again by 0.01 is the larger depth.
    EXPECT_DOUBLE_EQ(box.farPlane, 1e6);
    const Projector projector(scene, TerritoryCamera{}, 800, 600);
    const auto pixel = projector.project(1000, 2000, 100 / 0.01);
    EXPECT_NEAR(pixel[0], 400, 1e-6);
    EXPECT_NEAR(pixel[1], 300, 1e-6);
    EXPECT_FALSE(projectionBox(scene, 0, 600).valid);
}

TEST(TerritoryCamera, DepthCoversTheTopLevelOfASceneHigherThanWide) {
    // Width 100, levels 1000 … 1010 m: divisor 10 · 30 / 100 = 3, top 1010 / 3
    // display units; divided once more (112.2) the box would end below the
    // scene, which lies about z = 335: the depth takes the top plus the width.
    model::CNetworkGraph graph;
    addNode(graph, "A", 1000, 1000)->geodz = 1000;
    model::ElementRecord* b = addNode(graph, "B", 1100, 1000);
    b->geodz = 1000;
    b->pihSupply = 10;
    const TerritoryScene scene = TerritoryScene::build(graph, nullptr);
    EXPECT_DOUBLE_EQ(scene.divisor(), 3.0);
    EXPECT_NEAR(projectionBox(scene, 800, 600).farPlane, 1010.0 / 3.0 + 100.0, 1e-9);
}

// Nodes placed so that their projections lie 4.9 and exactly 5 pixels from a mouse point.
TEST(TerritoryPick, NodesWithinFivePixels) {
    FlatScene f;
    addNode(f.graph, "П1", 3072 + 19.6, 2048, 1, U'П'); // pixel (516.9, 256)
    addNode(f.graph, "Y", 3072, 3072);                  // pixel (512, 512)
    const TerritoryScene scene = TerritoryScene::build(f.graph, nullptr);
    const Projector projector(scene, flatCamera(), 1024, 512);
    struct Case {
        int x, y; // client pixels, y down
        std::string text;
    };
    const std::vector<Case> cases = {
        {512, 256, "Потребитель реальный П1 П"}, // 4.9 pixels
        {512, 5, ""},                            // 5.0 pixels below Y
        {512, 4, "Узел Y  "},                    // 4 pixels below Y
        {1021, 3, "Узел E  "},
        {300, 300, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(hoverText(scene, pick(scene, projector, c.x, c.y, 512)), c.text);
    }
    EXPECT_EQ(pickNode(scene, projector, 512, 256, 512),
              scene.nodeIndex(model::makeNodeKey("1", "П1", U'П')));
}

TEST(TerritoryPick, SectionsByTheirEndToEndSegment) {
    model::CNetworkGraph graph;
    model::ElementRecord* a = addNode(graph, "S1", 1024, 1024);
    model::ElementRecord* b = addNode(graph, "S2", 5120, 1024);
    addNode(graph, "T", 5120, 3072);
    dbaccess::MapShape shape;
    shape.AddPoint(3072, 3072); // pixel (512, 512): plays no part
    graph.GetOrAddLink(a, b, shape, true)->elementIndex = 0;
    const TerritoryScene scene = TerritoryScene::build(graph, nullptr);
    const Projector projector(scene, flatCamera(), 1024, 512);
    struct Case {
        int x, y;
        std::string text;
    };
    const std::vector<Case> cases = {
        {512, 508, "Участок S1   - S2  "}, // 4 pixels above the segment
        {512, 507, ""},                    // 5 pixels
        {512, 0, ""},                      // on the intermediate point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(hoverText(scene, pick(scene, projector, c.x, c.y, 512)), c.text);
    }
}

TEST(TerritoryPick, AnEmptySceneHasNothingToPick) {
    const TerritoryScene scene;
    const Projector projector(scene, TerritoryCamera{}, 100, 100);
    EXPECT_EQ(pick(scene, projector, 50, 50, 100), PickResult{});
}

} // namespace
} // namespace pelta::terrain3d
