// Addresses, cache paths, the zoom rule, the WMS set-up and the frame's
// drawing and queueing, without a network.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>

#include "gis/core/mercator.h"
#include "gis/tiles/tilemath.h"
#include "gis/tiles/tileservice.h"
#include "gis/tiles/tilesources.h"

namespace {

using namespace pelta::tiles;

const QString kHostProfile = QStringLiteral(
    "# test profile\n"
    "GOOGLE_MAP=http://mt{s}.g.test\nGOOGLE_SAT=http://mt{s}.g.test\n"
    "YANDEX_MAP=http://vec0{s}.y.test\nYANDEX_SAT=http://sat0{s}.y.test\nYANDEX_PMAP=http://0{s}.p.y.test\n"
    "VISICOM_MAP=https://tms{s}.v.test\nOPENSTREETMAP=https://{s}.tile.o.test\n");

TileService::Settings testSettings(const QString& root) {
    TileService::Settings settings;
    settings.cacheRoot = root;
    settings.hosts = TileHosts::parse(kHostProfile);
    return settings;
}

TEST(TileSources, AddressesOfEachSource) {
    const TileHosts hosts = TileHosts::parse(kHostProfile);
    struct Case {
        int source, server;
        const char* address;
    } cases[] = {
        {kGoogleMap, 0, "http://mt0.g.test/vt/lyrs=m@156000000&hl=ru&x=2&y=5&z=3&s=G"},
        {kGoogleSatellite, 2, "http://mt2.g.test/vt/lyrs=s@156000000&hl=ru&x=2&y=5&z=3&s=G"},
        {kYandexMap, 0, "http://vec01.y.test/tiles?l=map&x=2&y=5&z=3"},
        {kYandexSatellite, 1, "http://sat02.y.test/tiles?l=sat&x=2&y=5&z=3"},
        {kYandexPeopleMap, 2, "http://03.p.y.test/tiles?l=pmap&x=2&y=5&z=3"},
        // A TMS service: row 2^3 − 1 − 5 = 2.
        {kVisicomMap, 0, "https://tms1.v.test/2.0.0/planet3/base/3/2/2.png"},
        {kOpenStreetMap, 1, "https://b.tile.o.test/3/2/5.png"},
        {kNoMap, 0, ""},
        {14200, 0, ""},
        {kWms, 0, ""}, // no bounds read yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeTileAddress(c.source, 3, 2, 5, c.server, hosts, {}).toStdString(), c.address)
            << c.source;
    // No host in the profile: no address.
    EXPECT_TRUE(makeTileAddress(kGoogleMap, 3, 2, 5, 0, {}, {}).isEmpty());
}

TEST(TileSources, ServersRotateOverConsecutiveAddresses) {
    TileService service(testSettings(QStringLiteral("/cache")));
    struct Case {
        int source;
        const char* marks[3];
    } cases[] = {{kGoogleMap, {"mt0.", "mt1.", "mt2."}},
                 {kYandexMap, {"vec01.", "vec02.", "vec03."}},
                 {kVisicomMap, {"tms1.", "tms2.", "tms3."}},
                 {kOpenStreetMap, {"//a.", "//b.", "//c."}}};
    for (const Case& c : cases) {
        // An empty address moves the counter on as well.
        while (service.serverCounter() != 0)
            service.makeTileUrl(kNoMap, 1, 0, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(
                service.makeTileUrl(c.source, 4 + i, i * 3, 7 - i).contains(QLatin1String(c.marks[i])))
                << c.source << " " << i;
    }
}

TEST(TileSources, CachePathsAndKeys) {
    TileService service(testSettings(QStringLiteral("/root/maps")));
    EXPECT_EQ(service.tileCacheFile(kGoogleMap, 3, 2, 5).toStdString(),
              "/root/maps/Orvest/ortan/map/GOOGLE_MAP/3/2/5.png");
    EXPECT_EQ(service.tileCacheFile(kGoogleSatellite, 3, 2, 5).toStdString(),
              "/root/maps/Orvest/ortan/map/GOOGLE_SAT/3/2/5.jpg");
    EXPECT_EQ(service.tileCacheFile(kWms, 12, 2400, 1300).toStdString(),
              "/root/maps/Orvest/ortan/map/WMS_MAP/12/2400/1300.jpg");
    EXPECT_EQ(tileCacheKey(kOpenStreetMap).toStdString(), "OPENSTREETMAP");
    EXPECT_EQ(tileCacheKey(kNoMap).toStdString(), "path1");
    EXPECT_TRUE(isTileSource(kVisicomMap));
    EXPECT_FALSE(isTileSource(kNoMap));
    EXPECT_FALSE(isTileSource(14132));
    EXPECT_TRUE(isJpegTileSource(kYandexSatellite));
    EXPECT_FALSE(isJpegTileSource(kYandexMap));
}

TEST(TileSources, ZoomRuleClampsBySource) {
    struct Case {
        double computed;
        int source, zoom;
    } cases[] = {
        {17.6, kGoogleMap, 17},
        {17.6, kYandexMap, 17},
        {17.6, kOpenStreetMap, 17},
        {17.6, kWms, 17},
        {19.2, kGoogleMap, 18},
        {19.2, kGoogleSatellite, 18},
        {19.2, kYandexPeopleMap, 18},
        {19.2, kVisicomMap, 18},
        {19.2, kYandexMap, 17},
        {19.2, kYandexSatellite, 17},
        {19.2, kOpenStreetMap, 17},
        {19.2, kWms, 19},
        {22.5, kWms, 21},
        {22.5, kGoogleMap, 18},
        {0.3, kGoogleMap, 1},
        {0.3, kWms, 1},
        {-4.0, kYandexMap, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampTileZoom(c.computed, c.source), c.zoom) << c.computed << " " << c.source;
    // The zoom of a view worked by hand: 38 pixels a centimetre, 1e-4 degrees a pixel:
    // log2(38 × 360 / 196 / 1e-4) = log2(697959.18…) = 19.41278…, kept to 7 digits.
    EXPECT_DOUBLE_EQ(rawTileZoom(38, 196.0, 1e-4), 19.41278);
    EXPECT_DOUBLE_EQ(rawTileZoom(38, 128.0, 1e-4), 20.02749);
}

TEST(TileSources, WmsDrawingLeavesTheTileServicesZoomAlone) {
    QTemporaryDir root;
    TileService service(testSettings(root.path()));
    QImage image(200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    TileService::Frame frame;
    frame.width = 200;
    frame.height = 100;
    frame.resolutionFactor = 38;
    frame.pixelsPerCm = 38;
    frame.unitsPerPixel = 1e-4 / 38 * 1e7; // 1e-4 degrees a pixel at the resolution factor
    frame.originX = 37.0 * 1e7;
    frame.originY = -pelta::gis::mercatorOrdinate(55.0) * 1e7;
    const TileService::FrameResult before = service.drawMapTiles(painter, frame, kGoogleMap, false);
    service.drawMapTiles(painter, frame, kWms, false);
    const TileService::FrameResult after = service.drawMapTiles(painter, frame, kGoogleMap, false);
    EXPECT_EQ(before.zoom, 18);
    EXPECT_DOUBLE_EQ(before.rawZoom, 19.41278);
    EXPECT_DOUBLE_EQ(after.rawZoom, before.rawZoom);
}

TEST(TileSources, WmsCacheNamesHideCredentials) {
    EXPECT_EQ(wmsCacheName(QStringLiteral("https://host:6080/arcgis/services/A/B/MapServer/WmsServer"))
                  .toStdString(),
              "host_6080_A_B");
    const QString secret = QStringLiteral("https://alice:s3cret@host/wms");
    EXPECT_EQ(wmsCacheName(secret).toStdString(), "host_wms");
    EXPECT_EQ(withoutCredentials(secret).toStdString(), "https://host/wms");
    EXPECT_EQ(withoutCredentials(QStringLiteral("http://host/a@b")).toStdString(), "http://host/a@b");
}

QByteArray capabilities(int boxes, bool dtd = false) {
    QByteArray text = "<?xml version=\"1.0\"?>\n";
    if (dtd)
        text += "<!DOCTYPE WMS_Capabilities SYSTEM \"http://127.0.0.1:1/x.dtd\" [<!ENTITY x SYSTEM "
                "\"file:///etc/passwd\">]>\n";
    text += "<WMS_Capabilities version=\"1.3.0\" xmlns=\"http://www.opengis.net/wms\"><Capability><Layer>";
    const char* values[][4] = {{"-180", "180", "-90", "90"}, {" 30.25", "31.5", "49.75", "50.875abc"}};
    for (int i = 0; i < boxes; ++i)
        text += QByteArray("<EX_GeographicBoundingBox><westBoundLongitude>") + values[i][0] +
                "</westBoundLongitude><eastBoundLongitude>" + values[i][1] +
                "</eastBoundLongitude><southBoundLatitude>" + values[i][2] +
                "</southBoundLatitude><northBoundLatitude>" + values[i][3] +
                "</northBoundLatitude></EX_GeographicBoundingBox>";
    text += dtd ? "&x;" : "";
    text += "</Layer></Capability></WMS_Capabilities>";
    return text;
}

TEST(TileSources, CapabilitiesBounds) {
    const CapabilitiesBounds two = readCapabilitiesBounds(capabilities(2));
    ASSERT_TRUE(two.bounds);
    EXPECT_DOUBLE_EQ(two.bounds->west, 30.25);
    EXPECT_DOUBLE_EQ(two.bounds->east, 31.5);
    EXPECT_DOUBLE_EQ(two.bounds->south, 49.75);
    EXPECT_DOUBLE_EQ(two.bounds->north, 50.875);
    const CapabilitiesBounds one = readCapabilitiesBounds(capabilities(1));
    ASSERT_TRUE(one.bounds);
    EXPECT_DOUBLE_EQ(one.bounds->west, -180);
    EXPECT_DOUBLE_EQ(one.bounds->north, 90);
    const CapabilitiesBounds none = readCapabilitiesBounds(capabilities(0));
    EXPECT_FALSE(none.bounds);
    EXPECT_TRUE(none.error.contains(QLatin1String("EX_GeographicBoundingBox")));
    const CapabilitiesBounds dtd = readCapabilitiesBounds(capabilities(2, true));
    EXPECT_FALSE(dtd.bounds);
    EXPECT_TRUE(dtd.error.contains(QLatin1String("DTD")));
    EXPECT_FALSE(readCapabilitiesBounds("<a><b>").bounds);
    // Bounds that are not numbers of the globe are not the server's area.
    for (const char* bad : {"nan", "inf", "-inf", "1e400", "200"}) {
        QByteArray text = capabilities(1);
        text.replace("<westBoundLongitude>-180<", QByteArray("<westBoundLongitude>") + bad + "<");
        const CapabilitiesBounds refused = readCapabilitiesBounds(text);
        EXPECT_FALSE(refused.bounds) << bad;
        EXPECT_TRUE(refused.error.contains(QStringLiteral("вне земного шара"))) << bad;
    }
}

TEST(TileSources, WmsSetupReadsTheCachedDocumentWithoutTheServer) {
    QTemporaryDir root;
    TileService::Settings settings = testSettings(root.path());
    settings.wmsAddress =
        QStringLiteral("https://alice:s3cret@host:6080/arcgis/services/A/B/MapServer/WmsServer");
    TileService service(settings);
    const QString folder = root.path() + QStringLiteral("/Orvest/ortan/map/WMS_MAP/");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("host_6080_A_B.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(capabilities(2));
    file.close();
    int downloads = 0;
    const TileService::WmsSetup setup = service.setupWmsSource([&](const QString&) {
        ++downloads;
        return std::optional<QByteArray>();
    });
    EXPECT_TRUE(setup.ok) << setup.message.toStdString();
    EXPECT_EQ(downloads, 0);
    ASSERT_TRUE(service.wmsBounds());
    EXPECT_DOUBLE_EQ(service.wmsBounds()->east, 31.5);
    // Loaded once: a second set-up reads nothing until the state is reset.
    QFile::remove(file.fileName());
    EXPECT_TRUE(service.setupWmsSource({}).ok);
    service.resetTileSourceState();
    const TileService::WmsSetup failed = service.setupWmsSource([&](const QString&) {
        ++downloads;
        return std::optional<QByteArray>(capabilities(0));
    });
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(downloads, 1);
    EXPECT_FALSE(failed.message.contains(QLatin1String("alice")) ||
                 failed.message.contains(QLatin1String("s3cret")));
    // The previous bounds stay; no cache file of a document without bounds.
    EXPECT_DOUBLE_EQ(service.wmsBounds()->east, 31.5);
    EXPECT_FALSE(QFile::exists(file.fileName()));
    const TileService::WmsSetup silent = service.setupWmsSource([](const QString&) { return std::nullopt; });
    EXPECT_FALSE(silent.ok);
    EXPECT_FALSE(silent.message.contains(QLatin1String("s3cret")));
    EXPECT_TRUE(silent.message.contains(QLatin1String("host:6080")));
}

TEST(TileSources, WmsTileOutsideTheBoundsHasNoAddressAndIsNotQueued) {
    const TileHosts hosts;
    const WmsState wms{QStringLiteral("http://w.test/wms"), GeoBounds{30.25, 31.5, 49.75, 50.875}};
    // Zoom 10: Kyiv (30.52°, 50.45°) is tile 598, 346; a tile of the Americas is outside.
    const TilePosition kyiv = tileAt(30.5234, 50.4501, 10);
    EXPECT_FALSE(makeTileAddress(kWms, 10, kyiv.x, kyiv.y, 0, hosts, wms).isEmpty());
    EXPECT_TRUE(makeTileAddress(kWms, 10, 100, 300, 0, hosts, wms).isEmpty());
    EXPECT_TRUE(makeTileAddress(kWms, 10, kyiv.x, kyiv.y + 40, 0, hosts, wms).isEmpty());
}

// A frame of the whole world at zoom 2: 4 × 4 tiles.
TileService::Frame worldFrame() {
    TileService::Frame frame;
    frame.width = 1024;
    frame.height = 1024;
    frame.resolutionFactor = 1024.0 / 784.0; // zoom log2(360 / 196 / (1024 / 784 × 360 / 1024)) = 2
    frame.pixelsPerCm = 1;
    frame.unitsPerPixel = 360.0 / 1024 * 1e7;
    frame.originX = -180e7;
    frame.originY = -180e7;
    return frame;
}

TEST(TileFrames, CachedTilesDrawnMissingOnesQueuedFromTheNorthWest) {
    QTemporaryDir root;
    TileService service(testSettings(root.path()));
    const TileService::Frame frame = worldFrame();
    ASSERT_EQ(clampTileZoom(TileService::frameZoom(frame, kOpenStreetMap), kOpenStreetMap), 2);
    // Tile (1, 2) in the cache, red.
    QImage red(256, 256, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = service.tileCacheFile(kOpenStreetMap, 2, 1, 2);
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(red.save(file, "PNG"));
    QImage canvas(1024, 1024, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    const TileService::FrameResult result = service.drawMapTiles(painter, frame, kOpenStreetMap, false);
    painter.end();
    EXPECT_EQ(result.zoom, 2);
    EXPECT_EQ(result.tilesDrawn, 1);
    EXPECT_EQ(result.tilesQueued, 15);
    EXPECT_EQ(canvas.pixelColor(256 + 128, 512 + 128), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(128, 128), QColor(Qt::white));
    // Newest first: the south-east tile was queued last.
    std::size_t length = 0;
    const auto newest = service.takeNewest(&length);
    ASSERT_TRUE(newest);
    EXPECT_EQ(length, 15u);
    EXPECT_EQ(newest->key, (TileKey{kOpenStreetMap, 2, 3, 3}));
    EXPECT_EQ(newest->relativePath.toStdString(), "2/3/3.png");

    // The same frame again asks for nothing twice; Ctrl+F5 queues the cached tile too.
    QPainter again(&canvas);
    EXPECT_EQ(service.drawMapTiles(again, frame, kOpenStreetMap, false).tilesQueued, 1);
    const TileService::FrameResult refreshed = service.drawMapTiles(again, frame, kOpenStreetMap, true);
    EXPECT_EQ(refreshed.tilesDrawn, 0);
    EXPECT_EQ(refreshed.tilesQueued, 1);
    EXPECT_EQ(service.queueLength(), 16u);

    // Another scale empties the queue first.
    TileService::Frame closer = frame;
    closer.unitsPerPixel /= 2;
    service.drawMapTiles(again, closer, kOpenStreetMap, false);
    EXPECT_EQ(service.queueLength(), 25u); // zoom 3, the north-west quarter and its edge: 5 × 5 tiles
    const auto first = service.takeNewest();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->key.z, 3);
}

TEST(TileFrames, NoMapDrawsAndQueuesNothing) {
    QTemporaryDir root;
    TileService service(testSettings(root.path()));
    QImage canvas(64, 64, QImage::Format_RGB32);
    QPainter painter(&canvas);
    const TileService::FrameResult result = service.drawMapTiles(painter, worldFrame(), kNoMap, false);
    EXPECT_FALSE(result.drawn);
    EXPECT_EQ(service.queueLength(), 0u);
}

TEST(TileFrames, TileSpansClampToTheGrid) {
    const TileSpan wide = tileSpan(-200.0, 250.0, 3);
    EXPECT_EQ(wide.first, 0);
    EXPECT_EQ(wide.last, 7);
    const TileSpan inside = tileSpan(-1.0, 1.0, 3);
    EXPECT_EQ(inside.first, 3);
    EXPECT_EQ(inside.last, 4);
    EXPECT_GT(tileSpan(190.0, 200.0, 2).first, tileSpan(190.0, 200.0, 2).last);
}

TEST(TileFrames, DecodedTilesStayWithinTheirBound) {
    TileService::Settings settings = testSettings(QStringLiteral("/none"));
    settings.decodedTiles = 4;
    TileService service(settings);
    QImage tile(256, 256, QImage::Format_RGB32);
    for (int i = 0; i < 10; ++i)
        service.keepDecodedTile({kGoogleMap, 5, i, 0}, tile);
    EXPECT_EQ(service.decodedCount(), 4u);
    EXPECT_TRUE(service.decodedTile({kGoogleMap, 5, 0, 0}).isNull());
    EXPECT_FALSE(service.decodedTile({kGoogleMap, 5, 9, 0}).isNull());
}

} // namespace
