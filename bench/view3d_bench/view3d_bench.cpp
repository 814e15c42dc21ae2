// The 3-D territory view on generated networks. For each size (10^4 and 10^5
// consumers unless given) netgen's library writes a scheme, the bench adds
// US_OUT rows with heads set by formula, the model loads the network and its
// heads, and then are measured, each beside a baseline of the same run:
//   - the scene build, the "Здание" and consumer queries included, against
//     the model's load of the network: built again in place (what a reload
//     of the model does; the arrays keep their room) and built into a new
//     scene (every array in fresh memory, as the first build after a load),
//     with the page faults of each and a hash of the scene, which must be
//     the same either way;
//   - one hover pick at random mouse points, and one with the whole scene
//     within a few pixels of the mouse (every node projected, every link end
//     tested), against a bare loop multiplying the same number of points
//     (nodes and link ends) by one 4 × 4 matrix; and the build of the blocks
//     the pick passes over, a part of the scene build;
//   - with a GL context (run it under xvfb-run: llvmpipe), the upload of the
//     scene into buffer objects (once per scene), then one frame of the scene
//     at 1280 × 800 into a framebuffer object, against a bare draw of the same
//     vertices as lines in one colour from client-side arrays;
// and the ratios of the build and the pick between the sizes.
// Each timing is the best of several runs; a build into a new scene leaves
// out the teardown of the scene it replaces.
//
//   view3d_bench [--program-dir DIR] [CONSUMERS ...]

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "tools/netgen/netgen.h"
#include "view/terrain3d/gui/glview.h"
#include "view/terrain3d/territorycamera.h"
#include "view/terrain3d/territoryscene.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Runs of each timed step of the build and the pick, the best taken.
constexpr int kRuns = 3;

struct Figures {
    std::size_t nodes = 0, links = 0, vertices = 0;
    long buildFaults = 0, freshFaults = 0; // minor page faults of one build
    std::uint64_t hash = 0;
    bool sameHash = false; // built in place and into a new scene
    double load = 0, build = 0, freshBuild = 0, graphOnly = 0, trees = 0, pick = 0, crowdedPick = 0, bare = 0,
           upload = -1, frame = -1, bareFrame = -1;
};

template <class Work> double best(int runs, Work&& work) {
    double result = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        work();
        result = std::min(result, secondsSince(start));
    }
    return result;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The best of `runs` builds into a new scene each. The scene of the run
// before is freed before the clock starts: only the build is timed, not the
// teardown. `faults`: those of the last run.
double bestFreshBuild(int runs, terrain3d::TerritoryScene& scene, const model::CNetworkGraph& graph,
                      dbaccess::CDbFile* schemeDb, long& faults) {
    double result = 1e30;
    for (int run = 0; run < runs; ++run) {
        scene = terrain3d::TerritoryScene();
        const long faultsBefore = minorFaults();
        const auto start = Clock::now();
        terrain3d::TerritoryScene built = terrain3d::TerritoryScene::build(graph, schemeDb);
        result = std::min(result, secondsSince(start));
        faults = minorFaults() - faultsBefore;
        scene = std::move(built);
    }
    return result;
}

// The best of `runs` builds of `scene` again in place, as the view does on a reload.
double bestRebuild(int runs, terrain3d::TerritoryScene& scene, const model::CNetworkGraph& graph,
                   dbaccess::CDbFile* schemeDb, long& faults) {
    double result = 1e30;
    for (int run = 0; run < runs; ++run) {
        const long faultsBefore = minorFaults();
        const auto start = Clock::now();
        scene.rebuild(graph, schemeDb);
        result = std::min(result, secondsSince(start));
        faults = minorFaults() - faultsBefore;
    }
    return result;
}

// FNV-1a over what the scene holds: groups, nodes, link ends, the pick's
// blocks' order, extents and divisor.
class SceneHash {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value_ = (value_ ^ p[i]) * 0x100000001B3ull;
    }
    template <class T> void value(const T& v) { bytes(&v, sizeof v); }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

std::uint64_t sceneHash(const terrain3d::TerritoryScene& scene) {
    SceneHash h;
    for (const terrain3d::SceneGroup& group : scene.groups()) {
        h.value(group.vertices.size());
        h.bytes(group.vertices.data(), group.vertices.size() * sizeof(float));
    }
    h.value(scene.nodes().size());
    for (const terrain3d::SceneNode& node : scene.nodes()) {
        h.bytes(node.key.kod.data(), node.key.kod.size());
        h.bytes(node.key.uzel.data(), node.key.uzel.size());
        for (const double v : {node.x, node.y, node.ground})
            h.value(v);
        h.value(node.key.kind);
        h.value(node.nodeClass);
        h.value(node.placed);
    }
    h.value(scene.linkEnds().size());
    for (const terrain3d::SceneLinkEnd& end : scene.linkEnds())
        for (const std::int32_t v : {end.from, end.to, end.elementIndex})
            h.value(v);
    for (const terrain3d::PickTree* tree : {&scene.nodeTree(), &scene.linkTree()}) {
        h.value(tree->blockCount());
        h.bytes(tree->order().data(), tree->order().size() * sizeof(std::int32_t));
    }
    const terrain3d::SceneExtents& e = scene.extents();
    for (const double v : {e.xmin, e.ymin, e.xmax, e.ymax, e.zmin, e.zmax, scene.divisor()})
        h.value(v);
    h.value(scene.buildingCount());
    h.value(scene.consumerBoxCount());
    return h.value();
}

void writeScheme(const std::string& programDir, const std::string& path, int consumers) {
    const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
    netgen::Options options;
    options.consumers = consumers;
    options.seed = 42;
    const netgen::Network network = netgen::generateNetwork(options, reference);
    netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), path, network);
    dao::Database db;
    db.open(path, dao::OpenOptions{});
    db.execute("CREATE TABLE [US_OUT] ([nomer] COUNTER, [kod] TEXT(6), [uzel] TEXT(26), [pr] TEXT(1), "
               "[pih] DOUBLE, [kod_p] TEXT(6), [uzel_p] TEXT(26))");
    // Heads by formula: the supply falls and the return rises with x.
    for (const auto& entry : model::nodeTableList())
        for (const auto& [pipe, head] : {std::pair{"П", "60 - ([x] % 100000) / 5000.0"},
                                         std::pair{"О", "20 + ([x] % 100000) / 10000.0"}})
            db.execute(
                std::string("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih]) SELECT [kod], [uzel], '") +
                pipe + "', " + head + " FROM [" + std::string(entry.table) + "]");
}

// A context current on an offscreen surface with a framebuffer object bound; null without GL.
struct GlTarget {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    bool make() {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        if (!context->create())
            return false;
        surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(context->format());
        surface->create();
        if (!context->makeCurrent(surface.get()))
            return false;
        target = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight,
                                                            QOpenGLFramebufferObject::CombinedDepthStencil);
        return target->bind();
    }
};

// The scene's vertices as lines in one colour, through the same matrices.
void drawBare(const terrain3d::TerritoryScene& scene, const terrain3d::TerritoryCamera& camera) {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(1, 1, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(terrain3d::projectionMatrix(scene, kWidth, kHeight).data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(terrain3d::cameraMatrix(scene, camera).data());
    glColor3f(0, 0, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (const terrain3d::SceneGroup& group : scene.groups()) {
        glVertexPointer(3, GL_FLOAT, 0, group.vertices.data());
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(group.vertexCount()));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

Figures measure(const std::string& programDir, const std::string& dir, int consumers, GlTarget* gl) {
    Figures f;
    const std::string path = dir + "/view3d_" + std::to_string(consumers) + ".mdb";
    writeScheme(programDir, path, consumers);
    dao::Database database;
    database.open(path, dao::OpenOptions{});
    dbaccess::CDbFile cursor(database, dbaccess::BuildPolicy{});
    auto scheme = std::make_unique<model::CSchemeModel>();
    scheme->schemeDb = &cursor;
    auto start = Clock::now();
    scheme->LoadNetwork(nullptr);
    f.load = secondsSince(start);
    scheme->LoadResults(nullptr);
    const model::CNetworkGraph& graph = *scheme->graph;
    f.nodes = graph.nodes().size();
    f.links = graph.linkTotal();

    terrain3d::TerritoryScene scene;
    f.freshBuild = bestFreshBuild(kRuns, scene, graph, &cursor, f.freshFaults);
    const std::uint64_t freshHash = sceneHash(scene);
    f.build = bestRebuild(kRuns, scene, graph, &cursor, f.buildFaults);
    f.hash = sceneHash(scene);
    f.sameHash = f.hash == freshHash;
    for (const terrain3d::SceneGroup& group : scene.groups())
        f.vertices += group.vertexCount();
    long graphOnlyFaults = 0;
    f.graphOnly = bestRebuild(kRuns, scene, graph, nullptr, graphOnlyFaults);
    scene.rebuild(graph, &cursor);
    // The pick's blocks alone, a part of the build.
    f.trees = best(kRuns, [&] { scene.buildPickTrees(); });

    const terrain3d::TerritoryCamera camera;
    const terrain3d::Projector projector(scene, camera, kWidth, kHeight);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> xs(0, kWidth - 1), ys(0, kHeight - 1);
    constexpr int kPicks = 50;
    std::vector<std::pair<int, int>> mice;
    for (int i = 0; i < kPicks; ++i)
        mice.emplace_back(xs(random), ys(random));
    volatile int found = 0;
    f.pick = best(kRuns,
                  [&] {
                      for (const auto& [x, y] : mice)
                          found = found + terrain3d::pick(scene, projector, x, y, kHeight).node;
                  }) /
             kPicks;
    // The whole scene drawn within a few pixels of the window's centre: every block near the mouse.
    terrain3d::TerritoryCamera far;
    far.scale = 1e-6;
    const terrain3d::Projector crowded(scene, far, kWidth, kHeight);
    f.crowdedPick =
        best(3,
             [&] {
                 for (int i = 0; i < 5; ++i)
                     found =
                         found + terrain3d::pick(scene, crowded, kWidth / 2 + i, kHeight / 2, kHeight).node;
             }) /
        5;
    // The bare loop: the same points (nodes, then both ends of every link end) by one matrix.
    std::vector<std::array<float, 3>> points;
    for (const terrain3d::SceneNode& node : scene.nodes())
        points.push_back(
            {static_cast<float>(node.x), static_cast<float>(node.y), static_cast<float>(node.ground)});
    for (const terrain3d::SceneLinkEnd& end : scene.linkEnds())
        for (const int n : {end.from, end.to}) {
            const terrain3d::SceneNode& node = scene.nodes()[static_cast<std::size_t>(n)];
            points.push_back(
                {static_cast<float>(node.x), static_cast<float>(node.y), static_cast<float>(node.ground)});
        }
    const terrain3d::Matrix4 m = terrain3d::multiply(terrain3d::projectionMatrix(scene, kWidth, kHeight),
                                                     terrain3d::cameraMatrix(scene, camera));
    volatile double sink = 0;
    f.bare = best(3,
                  [&] {
                      for (int i = 0; i < kPicks; ++i) {
                          double sum = 0;
                          for (const auto& p : points) {
                              const double w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
                              sum += (m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12]) / w +
                                     (m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13]) / w;
                          }
                          sink = sink + sum;
                      }
                  }) /
             kPicks;

    if (gl) {
        std::unique_ptr<terrain3d::SceneBuffers> buffers;
        f.upload = best(3, [&] {
            buffers.reset();
            buffers = std::make_unique<terrain3d::SceneBuffers>(scene);
            glFinish();
        });
        f.frame = best(5, [&] {
            terrain3d::drawTerritoryScene(scene, *buffers, camera, {}, kWidth, kHeight);
            glFinish();
        });
        f.bareFrame = best(5, [&] {
            drawBare(scene, camera);
            glFinish();
        });
    }
    return f;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: view3d_bench [--program-dir DIR] [CONSUMERS ...]\n"
    "  the 3-D territory view on generated networks (10000 100000 consumers unless given)\n"
    "  --program-dir DIR    the program folder with the shipped databases\n";

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, kUsage, {"--program-dir"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const std::vector<int> sizes = arguments.sizes({10000, 100000});
    QGuiApplication application(argc, argv);
    GlTarget gl;
    const bool haveGl = gl.make();
    if (haveGl)
        std::printf("GL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    else
        std::printf("no GL context (run under xvfb-run): frames not measured\n");
    TemporaryFolder folder("view3d_bench");
    std::vector<Figures> all;
    for (const int consumers : sizes) {
        const Figures f = measure(programDir, folder.path(), consumers, haveGl ? &gl : nullptr);
        all.push_back(f);
        std::printf("%d consumers: %zu nodes, %zu links, %zu scene vertices\n", consumers, f.nodes, f.links,
                    f.vertices);
        std::printf("  scene build %.3f s (model load %.3f s, ratio %.2f; without the two queries %.3f s)\n",
                    f.build, f.load, f.build / f.load, f.graphOnly);
        std::printf("  into a new scene %.3f s (ratio %.2f to the build in place); page faults %ld in place, "
                    "%ld new\n",
                    f.freshBuild, f.freshBuild / f.build, f.buildFaults, f.freshFaults);
        std::printf("  scene hash %016llx (%s)\n", static_cast<unsigned long long>(f.hash),
                    f.sameHash ? "the same built in place and into a new scene"
                               : "DIFFERS between in place and a new scene");
        std::printf("  pick blocks built in %.3f s (part of the scene build)\n", f.trees);
        std::printf("  hover pick %.3f ms (bare projection loop %.3f ms, ratio %.2f)\n", f.pick * 1e3,
                    f.bare * 1e3, f.pick / f.bare);
        std::printf(
            "  hover pick with the whole scene under the mouse %.3f ms (ratio %.2f to the bare loop)\n",
            f.crowdedPick * 1e3, f.crowdedPick / f.bare);
        if (f.upload >= 0)
            std::printf("  upload into buffer objects %.1f ms (once per scene)\n", f.upload * 1e3);
        if (f.frame >= 0)
            std::printf("  frame %dx%d %.1f ms (bare line draw %.1f ms, ratio %.2f)\n", kWidth, kHeight,
                        f.frame * 1e3, f.bareFrame * 1e3, f.frame / f.bareFrame);
    }
    for (std::size_t i = 1; i < all.size(); ++i)
        std::printf(
            "%d → %d consumers: build ×%.2f (into a new scene ×%.2f), pick ×%.2f (each the best of %d "
            "runs at either size)\n",
            sizes[i - 1], sizes[i], all[i].build / all[i - 1].build,
            all[i].freshBuild / all[i - 1].freshBuild, all[i].pick / all[i - 1].pick, kRuns);
    for (const Figures& f : all)
        if (!f.sameHash)
            return 1;
    return 0;
}
