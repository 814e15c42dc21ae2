// The web map under a generated network in a 1920 x 1080 scheme view,
// offscreen, with tiles served from a loopback server (20 ms a reply). Side by
// side in this run:
//   - the frame with every visible tile cached against the frame without a web
//     map (aim 1.3);
//   - the repaint after a quarter-screen pan, every tile cached, against the
//     first cached frame (aim 0.6);
//   - the longest stall of the GUI thread (events and repaints) while 1000 tiles
//     download, against the scheme-only frame (aim 1);
//   - the decoded tiles' memory with their cache full, against its bound, and
//     the process's peak resident size.
//
//   tile_bench [--program-dir DIR] [--tiles N] [CONSUMERS]

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/shell/userrights.h"
#include "bench/support/benchsupport.h"
#include "gis/tiles/tilefetcher.h"
#include "gis/tiles/tileservice.h"
#include "model/networkgraph.h"
#include "platform/profile/profile.h"
#include "platform/prompt/scriptedprompter.h"
#include "testsupport/loopbackhttp.h"
#include "tools/netgen/netgen.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

QByteArray tilePicture(int z, int x, int y) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(40 + z * 10, (x * 67) % 256, (y * 101) % 256));
    QPainter painter(&image);
    painter.drawText(20, 40, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

testing::LoopbackHttpServer::Reply serveTile(const QByteArray& target) {
    const QList<QByteArray> parts = target.split('/');
    if (parts.size() != 4)
        return {404, "text/plain", "no"};
    return {200, "image/png",
            tilePicture(parts[1].toInt(), parts[2].toInt(), parts[3].left(parts[3].indexOf('.')).toInt()),
            20};
}

// Waits, handling events, until `done` or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// One whole frame composed afresh (every layer drawn again), best of 3.
double frameTime(app::CPeltaView& view, QImage& image) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        view.Redraw(true);
        QPainter painter(&image);
        const auto t0 = Clock::now();
        view.composeLayers(painter, image.width(), image.height());
        best = std::min(best, secondsSince(t0));
    }
    return best;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: tile_bench [--program-dir DIR] [--tiles N] [CONSUMERS]\n"
    "  the web map under a generated network (100000 consumers unless given)\n"
    "  --program-dir DIR    the program folder with the shipped databases\n"
    "  --tiles N            tiles downloaded while the stalls are measured (1000)\n";

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const BenchArguments arguments(argc, argv, kUsage, {"--program-dir", "--tiles"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const int downloads = arguments.integer("--tiles", 1000);
    const int consumers = arguments.sizes({100000}).front();
    TemporaryFolder folder("tile_bench");
    const std::string path = folder.path() + "/tiles.mdb";
    {
        const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
        netgen::Options options;
        options.consumers = consumers;
        options.seed = 42;
        options.sources = 0;
        netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), path,
                                    netgen::generateNetwork(options, reference));
    }
    testing::LoopbackHttpServer server(serveTile, 1000000, 3600000);
    tiles::TileService::Settings settings;
    settings.cacheRoot = QString::fromStdString(folder.path() + "/maps");
    settings.hosts = tiles::TileHosts::parse(QStringLiteral("OPENSTREETMAP=") + server.base());
    tiles::TileService service(settings);
    service.setNetworkAllowed(false); // as the program starts: the view asks

    prompt::ScriptedPrompter prompter(
        [](const std::string& problem) { std::fprintf(stderr, "  prompt: %s\n", problem.c_str()); });
    profile::Profile profile = profile::Profile::atFile(folder.path() + "/pelta.ini");
    app::UserSession session;
    session.logIn("bench", 0);
    app::CPeltaView::Environment environment;
    environment.profile = &profile;
    environment.session = &session;
    environment.prompter = &prompter;
    environment.dataFolder = folder.path();
    environment.tiles = &service;
    app::SchemeDocument::Setup setup;
    setup.prompter = &prompter;
    setup.profile = &profile;
    setup.user.administrator = true;
    setup.templatePath = (stdfs::path(programDir) / "Основная.mdb").string();
    auto document = std::make_unique<app::SchemeDocument>(std::move(setup));
    if (!document->open(path)) {
        std::printf("tile_bench: the generated scheme does not open\n");
        return 1;
    }
    app::CPeltaView view(std::move(document));
    view.resize(1920, 1080);
    view.OnInitialUpdate(environment);
    view.show();
    QApplication::processEvents();
    // The viewport's own size, so that its paints and these frames share the layer images.
    const int width = view.viewport()->width(), height = view.viewport()->height();
    // The whole town in the window at a zoom of 15.5: tiles of about 277 pixels.
    const model::DRect bounds = view.graph()->Bounds();
    const double factor = view.transform().resolutionFactor();
    const int ppc = tiles::pixelsPerCm(view.viewport()->logicalDpiX());
    view.SetScale(ppc * 360.0 / 196.0 / std::exp2(15.5) / factor * 1e7, 0, 0);
    view.centreOn((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    QImage image(width, height, QImage::Format_RGB32);

    const double schemeOnly = frameTime(view, image);

    prompter.expectMessageBox(prompt::Answer::Yes, "Использовать подключение");
    view.OnMapSource(tiles::kOpenStreetMap);
    {
        QPainter painter(&image);
        view.composeLayers(painter, width, height); // queues the visible tiles
    }
    const std::size_t visible = service.queueLength();
    const bool filled = waitFor([&] { return service.queueLength() == 0; }, 60000);
    waitFor([] { return false; }, 300);
    const double cached = frameTime(view, image);

    // A quarter of the screen to the east: the pan's repaint, every tile of it cached.
    view.centreOn((bounds.left + bounds.right) / 2 - width * view.scale() / 4,
                  (bounds.top + bounds.bottom) / 2);
    {
        QPainter painter(&image);
        view.composeLayers(painter, width, height);
    }
    waitFor([&] { return service.queueLength() == 0; }, 60000);
    waitFor([] { return false; }, 300);
    view.centreOn((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    {
        QPainter painter(&image);
        view.composeLayers(painter, width, height);
    }
    double pan = 1e30;
    for (int run = 0; run < 3; ++run) {
        view.centreOn((bounds.left + bounds.right) / 2 - width * view.scale() / 4,
                      (bounds.top + bounds.bottom) / 2);
        QPainter painter(&image);
        const auto t0 = Clock::now();
        view.composeLayers(painter, width, height);
        pan = std::min(pan, secondsSince(t0));
        painter.end();
        view.centreOn((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
        QPainter back(&image);
        view.composeLayers(back, width, height);
    }

    // Many tiles at the view's zoom (beside it, so that each arrival repaints the map).
    const tiles::TileService::Frame frame{0,
                                          0,
                                          view.scale(),
                                          width,
                                          height,
                                          view.transform().resolutionFactor(),
                                          tiles::pixelsPerCm(view.viewport()->logicalDpiX())};
    const int zoom = tiles::clampTileZoom(tiles::TileService::frameZoom(frame, tiles::kOpenStreetMap),
                                          tiles::kOpenStreetMap);
    const int before = server.requestCount();
    for (int i = 0; i < downloads; ++i) {
        const int x = 1000 + i % 40, y = 2000 + i / 40;
        service.queueTile({{tiles::kOpenStreetMap, zoom, x, y},
                           false,
                           tiles::tileCachePath(tiles::kOpenStreetMap, zoom, x, y)});
    }
    view.tileFetcher()->wake(zoom + 0.5);
    double stall = 0;
    QElapsedTimer timer;
    timer.start();
    while (server.requestCount() - before < downloads && timer.elapsed() < 600000) {
        const auto t0 = Clock::now();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QPainter painter(&image);
        view.composeLayers(painter, width, height);
        painter.end();
        stall = std::max(stall, secondsSince(t0));
        QThread::msleep(1);
    }
    const int fetched = server.requestCount() - before;

    // The decoded tiles with their cache full.
    QImage tile(256, 256, QImage::Format_RGB32);
    for (std::size_t i = 0; i < service.decodedBound() + 50; ++i) {
        tile.fill(QColor(static_cast<int>(i % 256), 0, 0));
        service.keepDecodedTile({tiles::kOpenStreetMap, 19, static_cast<std::int64_t>(i), 0}, tile.copy());
    }

    std::printf("web map tiles under %d consumers (%zu nodes), %d x %d view, 20 ms a reply\n", consumers,
                view.graph()->nodes().size(), width, height);
    std::printf("  world %.0f..%.0f x %.0f..%.0f, %.3f units a pixel, zoom %d\n", bounds.left, bounds.right,
                bounds.top, bounds.bottom, view.scale(), zoom);
    std::printf("  visible tiles fetched           %8zu   %s\n", visible, filled ? "all" : "NOT ALL");
    std::printf("  frame without a web map         %8.2f ms\n", schemeOnly * 1e3);
    std::printf("  frame with cached tiles         %8.2f ms   %.2f x without (aim 1.3)\n", cached * 1e3,
                cached / schemeOnly);
    std::printf("  repaint after a quarter pan     %8.2f ms   %.2f x the cached frame (aim 0.6)\n", pan * 1e3,
                pan / cached);
    std::printf("  longest GUI stall, %4d tiles   %8.2f ms   %.2f x the scheme-only frame (aim 1)\n", fetched,
                stall * 1e3, stall / schemeOnly);
    std::printf("  decoded tiles                   %8zu of %zu, %.1f MiB (bound %.1f MiB)\n",
                service.decodedCount(), service.decodedBound(), service.decodedBytes() / 1048576.0,
                service.decodedBound() * 256.0 * 256 * 4 / 1048576.0);
    std::printf("  peak resident size              %8.1f MiB\n", peakMemoryKb() / 1024.0);
    return filled && fetched >= downloads ? 0 : 1;
}
