#include "substation/view/primitives.h"
#include "substation/view/recordingsink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace pelta::substation;

namespace {

void expectNear(const Vec3& got, const Vec3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

// One body drawn with a radius and a direction; the end point outputs it has.
struct Body {
    const char* name;
    std::function<void(DrawSink&, double r, int dir, double& ex, double& ey)> draw;
    bool onlyHorizontal; // accepts only the directions 0 and 180
    bool takesDirection;
};

const Rgb kCold{0, 0, 255}, kHot{255, 0, 0};

std::vector<Body> bodies() {
    return {
        {"pipe run",
         [](DrawSink& s, double r, int dir, double& ex, double& ey) {
             drawPipeRun(s, 3, 4, ex, ey, r, dir, 10);
         },
         false, true},
        {"pipe run back",
         [](DrawSink& s, double r, int dir, double& ex, double& ey) {
             drawPipeRunBack(s, 3, 4, ex, ey, r, dir, 10);
         },
         false, true},
        {"connector",
         [](DrawSink& s, double r, int dir, double&, double&) { drawConnectorBody(s, 3, 4, r, 10, dir); },
         false, true},
        {"bend",
         [](DrawSink& s, double r, int dir, double& ex, double& ey) {
             int d = dir;
             drawElbow(s, 3, 4, ex, ey, r, d, false, 6);
         },
         false, true},
        {"tee", [](DrawSink& s, double r, int dir, double&, double&) { drawTee(s, 3, 4, r, dir, 5, true); },
         false, true},
        {"valve", [](DrawSink& s, double r, int dir, double&, double&) { drawValveBody(s, 3, 4, r, dir); },
         false, true},
        {"handwheel",
         [](DrawSink& s, double r, int dir, double&, double&) {
             drawHandwheel(s, 3, 4, r, 6, 2, 350, dir, 4);
         },
         false, true},
        {"nut", [](DrawSink& s, double r, int dir, double&, double&) { drawHexNut(s, 3, 4, dir, r, 2); },
         true, true},
        {"pump",
         [](DrawSink& s, double r, int dir, double&, double&) {
             drawPump(s, kCold, kHot, 3, 4, r, dir, 8, true);
         },
         true, true},
        {"radiator", [](DrawSink& s, double r, int, double&, double&) { drawRadiator(s, 3, 4, r, 3, 20, 1); },
         false, false},
        {"nozzle", [](DrawSink& s, double r, int, double&, double&) { drawNozzle(s, kCold, kHot, 3, 4, r); },
         false, false},
        {"air heater", [](DrawSink& s, double r, int, double&, double&) { drawAirHeater(s, 3, 4, r, 4, 20); },
         false, false},
        {"water heater",
         [](DrawSink& s, double r, int, double&, double&) { drawWaterHeater(s, 3, 4, r, 30, 0.5); }, false,
         false},
        {"gauge",
         [](DrawSink& s, double r, int, double&, double&) { drawGaugeBody(s, 3, 4, r, 2 * r, 0.5 * r); },
         false, false},
        {"mark",
         [](DrawSink& s, double r, int dir, double&, double&) {
             s.begin(Primitive::Triangles);
             emitPortArrow(s, 3, 4, r, dir);
             s.end();
         },
         false, true},
    };
}

} // namespace

TEST(Primitives, BadRadiusOrDirectionDrawsNothingAndEveryCallStaysBalanced) {
    for (const Body& body : bodies()) {
        for (double r : {0.0, -1.0}) {
            RecordingSink sink;
            double ex = -7, ey = -8;
            body.draw(sink, r, 0, ex, ey);
            EXPECT_EQ(sink.drawingCalls(), 0) << body.name << " r " << r;
            EXPECT_EQ(sink.imbalance(), "") << body.name << " r " << r;
            EXPECT_EQ(ex, -7) << body.name;
            EXPECT_EQ(ey, -8) << body.name;
        }
        for (int dir : {0, 90, 180, 270, 45, -90, 360}) {
            RecordingSink sink;
            double ex = -7, ey = -8;
            body.draw(sink, 2, dir, ex, ey);
            const bool accepted = !body.takesDirection || (dir == 0 || dir == 180) ||
                                  (!body.onlyHorizontal && (dir == 90 || dir == 270));
            EXPECT_EQ(sink.drawingCalls() > 0, accepted) << body.name << " dir " << dir;
            EXPECT_EQ(sink.imbalance(), "") << body.name << " dir " << dir;
            if (!accepted) {
                EXPECT_EQ(ex, -7) << body.name << " dir " << dir;
                EXPECT_EQ(ey, -8) << body.name << " dir " << dir;
            }
        }
    }
}

TEST(Primitives, HalfTubeEmitsThreeProfileEdgesWithTheirNormals) {
    RecordingSink sink;
    drawHalfTube(sink, 2, 5);
    std::vector<std::vector<double>> vertices, normals;
    for (const auto& c : sink.calls()) {
        if (c.op == RecordingSink::Op::Vertex)
            vertices.push_back(c.args);
        if (c.op == RecordingSink::Op::Normal)
            normals.push_back(c.args);
    }
    const std::vector<std::vector<double>> wantVertices{{-2, 0, 0}, {-2, 0, 5}, {0, 2, 0},
                                                        {0, 2, 5},  {2, 0, 0},  {2, 0, 5}};
    const std::vector<std::vector<double>> wantNormals{{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    EXPECT_EQ(vertices, wantVertices);
    EXPECT_EQ(normals, wantNormals);
    ASSERT_EQ(sink.batches(Primitive::QuadStrip).size(), 1u);
}

TEST(Primitives, PipeRunEndsItsLengthAlongItsDirectionAndLiesInItsPlacement) {
    // Direction: end point; the first vertex (-r, 0, 0) in the world; the ridge (0, r, L).
    struct Case {
        int dir;
        double ex, ey;
        Vec3 first, ridgeEnd;
    };
    const double r = 2, L = 10;
    const Case cases[] = {{0, 13, 4, {3, 2, 0}, {13, 4, 2}},
                          {90, 3, 14, {5, 4, 0}, {3, 14, 2}},
                          {180, -7, 4, {3, 6, 0}, {-7, 4, 2}},
                          {270, 3, -6, {1, 4, 0}, {3, -6, 2}}};
    for (const Case& c : cases) {
        RecordingSink sink;
        double ex = 0, ey = 0;
        drawPipeRun(sink, 3, 4, ex, ey, r, c.dir, L);
        EXPECT_EQ(ex, c.ex) << c.dir;
        EXPECT_EQ(ey, c.ey) << c.dir;
        const auto v = sink.vertices();
        ASSERT_EQ(v.size(), 6u);
        expectNear(v[0], c.first, "first vertex, dir " + std::to_string(c.dir));
        expectNear(v[3], c.ridgeEnd, "ridge end, dir " + std::to_string(c.dir));
        EXPECT_EQ(sink.imbalance(), "");
    }
}

TEST(Primitives, ElbowTurnsLeftOrRightAndEndsOneBendSizeLessRadiusAlongBoth) {
    struct Case {
        int dir;
        bool right;
        int newDir;
        double ex, ey;
    };
    // d = L - r = 6 - 1 = 5 from (10, 20).
    const Case cases[] = {{270, false, 0, 15, 15}, {0, true, 270, 15, 15}, {0, false, 90, 15, 25},
                          {90, false, 180, 5, 25}, {180, true, 90, 5, 25}, {90, true, 0, 15, 25}};
    for (const Case& c : cases) {
        RecordingSink sink;
        double ex = 0, ey = 0;
        int dir = c.dir;
        drawElbow(sink, 10, 20, ex, ey, 1, dir, c.right, 6);
        EXPECT_EQ(dir, c.newDir) << c.dir << (c.right ? " right" : " left");
        EXPECT_EQ(ex, c.ex) << c.dir;
        EXPECT_EQ(ey, c.ey) << c.dir;
        // Two collars and ten segments, joined by nine tilts.
        EXPECT_EQ(sink.batches(Primitive::QuadStrip).size(), 12u);
        EXPECT_EQ(sink.imbalance(), "");
    }
}

TEST(Primitives, ElbowStepsUseTheGivenChordAndTenDegreeValues) {
    RecordingSink sink;
    double ex = 0, ey = 0;
    int dir = 0;
    drawElbow(sink, 0, 0, ex, ey, 1, dir, false, 6);
    const double t = 6 * 0.9233610341643583 * 0.174;
    std::vector<std::vector<double>> translations, tilts;
    for (const auto& c : sink.calls()) {
        if (c.op == RecordingSink::Op::Translate)
            translations.push_back(c.args);
        if (c.op == RecordingSink::Op::MultMatrix)
            tilts.push_back(c.args);
    }
    ASSERT_EQ(translations.size(), 9u);
    EXPECT_NEAR(translations[0][0], -0.015138, 1e-15);
    EXPECT_NEAR(translations[0][2], t - 0.173304, 1e-15);
    ASSERT_EQ(tilts.size(), 10u); // the placement and nine left tilts
    const std::vector<double> left{0.985, 0, -0.174, 0, 0, 1, 0, 0, 0.174, 0, 0.985, 0, 0, 0, 0, 1};
    EXPECT_EQ(tilts[1], left);
    // The first segment starts at the collar and runs t along +x.
    const auto strips = sink.batches(Primitive::QuadStrip);
    expectNear(strips[1][1], {t, -1, 0}, "first segment, left edge end");
}

TEST(Primitives, PortArrowPointsOutAlongItsDirection) {
    // r = 1.5: base 1.5 either side, apex trunc(3) = 3 ahead, z 3.
    struct Case {
        int dir;
        Vec3 a, b, c;
    };
    const Case cases[] = {{0, {4, 6.5, 3}, {7, 5, 3}, {4, 3.5, 3}},
                          {90, {2.5, 5, 3}, {4, 8, 3}, {5.5, 5, 3}},
                          {180, {4, 3.5, 3}, {1, 5, 3}, {4, 6.5, 3}},
                          {270, {5.5, 5, 3}, {4, 2, 3}, {2.5, 5, 3}}};
    for (const Case& c : cases) {
        RecordingSink sink;
        sink.begin(Primitive::Triangles);
        emitPortArrow(sink, 4, 5, 1.5, c.dir);
        sink.end();
        const auto v = sink.vertices();
        ASSERT_EQ(v.size(), 3u);
        expectNear(v[0], c.a, "base " + std::to_string(c.dir));
        expectNear(v[1], c.b, "apex " + std::to_string(c.dir));
        expectNear(v[2], c.c, "base " + std::to_string(c.dir));
    }
}

TEST(Primitives, HexNutFaceUsesTheGivenInverseOfRootThree) {
    RecordingSink sink;
    drawHexNut(sink, 0, 0, 0, 2, 2);
    const auto faces = sink.batches(Primitive::Polygon);
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_EQ(faces[0].size(), 6u);
    // Local (s, -s/1.732, s/k) placed in direction 0: z -> +X, x -> +Y, y -> +Z.
    expectNear(faces[0][0], {1, 2, -2 * 0.5773672055427251}, "first corner");
    expectNear(faces[0][2], {1, 0, 4 * 0.5773672055427251}, "third corner");
    // The sides close on the first corner: seven pairs.
    EXPECT_EQ(sink.batches(Primitive::QuadStrip)[0].size(), 14u);
}

TEST(Primitives, GaugeBodyDrawsOutlineAndScaleInBlackAndTheFaceInTheEntryColour) {
    RecordingSink sink;
    sink.colour(Rgb{100, 150, 200});
    drawGaugeBody(sink, 10, 20, 2, 4, 0.5);
    const auto outline = sink.batches(Primitive::QuadStrip);
    ASSERT_EQ(outline.size(), 1u);
    expectNear(outline[0][0], {8.4, 24, 0}, "top left");
    expectNear(outline[0][13], {10.5, 16, 0}, "bottom right");
    const auto scale = sink.batches(Primitive::Lines);
    ASSERT_EQ(scale[0].size(), 12u);
    expectNear(scale[0][2], {9.2, 19.2, 0.2}, "lowest tick");
    const auto face = sink.batches(Primitive::Quads);
    expectNear(face[0][0], {8.6, 18, 0.1}, "face");
    EXPECT_NEAR(sink.currentColour()[0], 100 / 255.0, 1e-12);
    sink.colour(1, 1, 1);
    EXPECT_EQ(sink.imbalance(), "");
}

TEST(Primitives, SelectionFrameLiesJustOutsideTheBounds) {
    RecordingSink sink;
    drawSelectionFrame(sink, {10, 20, 4, 6});
    const auto strip = sink.batches(Primitive::LineStrip);
    ASSERT_EQ(strip.size(), 1u);
    expectNear(strip[0][0], {9.7, 20.3, 0.3}, "upper left");
    expectNear(strip[0][2], {14.3, 13.7, 0.3}, "lower right");
    EXPECT_EQ(sink.batches(Primitive::Quads)[0].size(), 16u);
}

TEST(Primitives, AirHeaterFinsShareTheLoopWidthWithTheirGaps) {
    RecordingSink sink;
    drawAirHeater(sink, 10, 50, 1, 3,
                  10); // stripes of 10 / 5 = 2 from the loop's left at 7: 7..9, 11..13, 15..17
    const auto quads = sink.batches(Primitive::Quads);
    ASSERT_EQ(quads.size(), 1u);
    ASSERT_EQ(quads[0].size(), 12u);
    const double lefts[] = {7, 11, 15};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(quads[0][4 * i].x, lefts[i], 1e-12);
        EXPECT_NEAR(quads[0][4 * i + 1].x, lefts[i] + 2, 1e-12);
        EXPECT_NEAR(quads[0][4 * i].y, 37, 1e-12); // the square loop from 47 down 10
        EXPECT_NEAR(quads[0][4 * i + 2].y, 47, 1e-12);
    }
    // The outlet stub rises from (x + w - 6r, y - 6r - w) = (14, 34), where the element has its port 1.
    bool outlet = false;
    for (const auto& c : sink.calls())
        if (c.op == RecordingSink::Op::MultMatrix && c.args[12] == 14 && c.args[13] == 34)
            outlet = true;
    EXPECT_TRUE(outlet);
    EXPECT_EQ(sink.imbalance(), "");
}
