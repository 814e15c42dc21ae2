// The web map under a scheme window on a real X server: tiles of solid colours
// from a loopback server, fetched by the view's fetcher and drawn under the
// scheme; the grabbed picture shows, at the screen point of a longitude and
// latitude, the colour of the tile PROJ says holds it.

#include <gtest/gtest.h>
#include <proj.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QStatusBar>
#include <QThread>
#include <cmath>

#include "app/gui/map/internetmaps.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "gis/core/mercator.h"
#include "gis/tiles/tilefetcher.h"
#include "gis/tiles/tilemath.h"
#include "guifixture.h"
#include "testsupport/loopbackhttp.h"

namespace pelta::app {
namespace {

// Neighbouring tiles differ plainly; (z, x, y) within a few tiles is told by its colour.
QColor tileColour(int z, int x, int y) {
    return QColor(40 + z * 10, (x * 67) % 256, (y * 101) % 256);
}

// "/z/x/y.png": a solid tile of the colour of (z, x, y).
pelta::testing::LoopbackHttpServer::Reply tile(const QByteArray& target) {
    const QList<QByteArray> parts = target.split('/');
    if (parts.size() != 4)
        return {404, "text/plain", "no"};
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(tileColour(parts[1].toInt(), parts[2].toInt(), parts[3].left(parts[3].indexOf('.')).toInt()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {200, "image/png", bytes, 5};
}

// The tile of a longitude and latitude at zoom z by PROJ's EPSG:3857.
struct ProjTile {
    long long x, y;
};
ProjTile projTile(double longitude, double latitude, int z) {
    PJ_CONTEXT* context = proj_context_create();
    PJ* raw = proj_create_crs_to_crs(context, "EPSG:4326", "EPSG:3857", nullptr);
    PJ* transform = proj_normalize_for_visualization(context, raw);
    const PJ_XY metres = proj_trans(transform, PJ_FWD, proj_coord(longitude, latitude, 0, 0)).xy;
    proj_destroy(transform);
    proj_destroy(raw);
    proj_context_destroy(context);
    const double half = 20037508.342789244, tiles = std::ldexp(1.0, z);
    return {static_cast<long long>(std::floor((metres.x + half) / (2 * half) * tiles)),
            static_cast<long long>(std::floor((half - metres.y) / (2 * half) * tiles))};
}

TEST(WebMapOnScreen, TilesFromTheServerLieUnderTheSchemeWhereProjPutsThem) {
    testing::GuiFixture fixture;
    pelta::testing::LoopbackHttpServer server(tile, 5000, 60000);
    fixture.profile().writeString(kTileHostsSection, "OPENSTREETMAP", server.base().toStdString());
    fixture.profile().writeString("Settings", "path_map", (fixture.folder() / "maps").string());
    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    frame->resize(1100, 800);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);

    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Использовать подключение к сети интернет");
    frame->action(command::mapOpenStreetMap)->trigger();
    ASSERT_EQ(view->mapSource(), 14158);
    EXPECT_TRUE(frame->action(command::mapOpenStreetMap)->isChecked());
    // Kyiv at a zoom of 12.4: 2^12.4 = ppc × 360 / 196 / (factor × degrees a pixel).
    const double longitude = 30.5234, latitude = 50.4501;
    const double factor = view->transform().resolutionFactor();
    const int ppc = tiles::pixelsPerCm(view->viewport()->logicalDpiX());
    const double degreesPerPixel = ppc * 360.0 / 196.0 / std::exp2(12.4) / factor;
    ASSERT_TRUE(view->SetScale(degreesPerPixel * 1e7, 0, 0));
    view->centreOn(longitude * 1e7, -gis::mercatorOrdinate(latitude) * 1e7);
    view->Redraw(true);

    // Points about the centre, each with the tile PROJ puts it in.
    struct Probe {
        double longitude, latitude;
    };
    const Probe probes[] = {{longitude, latitude}, {30.47, 50.48}, {30.58, 50.42}, {30.5, 50.46}};
    auto pixelOf = [&](const Probe& p) {
        const view::WorldPoint corner = view->transform().ClientToWorld(0, 0);
        return QPoint(int(std::floor((p.longitude * 1e7 - corner.x) / view->scale())),
                      int(std::floor((-gis::mercatorOrdinate(p.latitude) * 1e7 - corner.y) / view->scale())));
    };
    auto shows = [&](const QImage& picture) {
        for (const Probe& p : probes) {
            const ProjTile t = projTile(p.longitude, p.latitude, 12);
            if (picture.pixelColor(pixelOf(p)) != tileColour(12, int(t.x), int(t.y)))
                return false;
        }
        return true;
    };
    QImage picture;
    QElapsedTimer timer;
    timer.start();
    do {
        testing::settle();
        picture = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    } while (!shows(picture) && timer.elapsed() < 20000);
    testing::savePicture(*frame, "pelta_web_map_tiles");
    picture.save(QStringLiteral(PICTURE_DIR "/pelta_web_map_tiles_view.png"));
    for (const Probe& p : probes) {
        const ProjTile t = projTile(p.longitude, p.latitude, 12);
        const QPoint at = pixelOf(p);
        ASSERT_TRUE(picture.rect().contains(at)) << at.x() << " " << at.y();
        EXPECT_EQ(picture.pixelColor(at), tileColour(12, int(t.x), int(t.y)))
            << p.longitude << " " << p.latitude << " tile " << t.x << " " << t.y;
    }
    EXPECT_GT(server.requestCount(), 4)
        << (view->tileFetcher() != nullptr) << " queue " << frame->tileService()->queueLength() << " allowed "
        << frame->tileService()->networkAllowed() << " status "
        << frame->statusBar()->currentMessage().toStdString() << " url "
        << frame->tileService()->makeTileUrl(14158, 1, 0, 0).toStdString() << " online "
        << frame->tileService()->reachability()->online();
    for (const QString& agent : server.userAgents())
        EXPECT_TRUE(agent.startsWith(QLatin1String("pelta/"))) << agent.toStdString();
    // The demo network over its tiles, for the eye.
    view->showAll();
    const view::WorldPoint middle = view->transform().ClientToWorld(view->transform().clientWidth() / 2.0,
                                                                    view->transform().clientHeight() / 2.0);
    const Probe demoMiddle{middle.x * 1e-7, gis::mercatorLatitude(-middle.y * 1e-7)};
    const int demoZoom = std::min(17, int(std::log2(ppc * 360.0 / 196.0 / (factor * view->scale() * 1e-7))));
    const ProjTile under = projTile(demoMiddle.longitude, demoMiddle.latitude, demoZoom);
    // The scheme alone has colours enough: wait for the tile's own colour,
    // which comes when its fetch does.
    const auto colouredByTile = [&](const QImage& picture) {
        int coloured = 0;
        for (int y = 0; y < picture.height(); y += 7)
            for (int x = 0; x < picture.width(); x += 7)
                coloured += picture.pixelColor(x, y) == tileColour(demoZoom, int(under.x), int(under.y));
        return coloured;
    };
    timer.restart();
    while (colouredByTile(view->viewport()->grab().toImage()) <= 10 && timer.elapsed() < 20000)
        testing::settle();
    testing::settle();
    testing::savePicture(*frame, "pelta_web_map_under_scheme");
    const int tileColoured = colouredByTile(view->viewport()->grab().toImage());
    EXPECT_GT(tileColoured, 10) << "the tile under the middle of the demo network";

    // Back to no map: the tiles go, the world is the scheme's again.
    frame->action(command::mapNone)->trigger();
    testing::settle();
    const QImage plain = view->viewport()->grab().toImage();
    int stillColoured = 0;
    for (int y = 0; y < plain.height(); y += 7)
        for (int x = 0; x < plain.width(); x += 7)
            stillColoured += plain.pixelColor(x, y) == tileColour(demoZoom, int(under.x), int(under.y));
    EXPECT_EQ(stillColoured, 0);
}

} // namespace
} // namespace pelta::app
