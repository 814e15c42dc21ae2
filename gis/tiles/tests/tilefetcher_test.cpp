// The fetcher against a loopback HTTP server: order, skips, offline, refresh,
// several fetchers on the same tiles, a server that never answers, and the
// replies that must leave no cache file.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>

#include "gis/tiles/tilefetcher.h"
#include "gis/tiles/tileservice.h"
#include "testsupport/loopbackhttp.h"

namespace {

using namespace pelta::tiles;
using pelta::testing::LoopbackHttpServer;

// One application object serves all tests of this program: queued signals and events need it. If
// the test program has already made one, that one is kept and app_ stays empty.
class Application : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            // Qt keeps references to argc and argv for as long as the application lives, so they
            // are static and not locals of SetUp.
            static int argc = 1;
            static char name[] = "gis_tiles_tests";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the environment; the variable exists only to make the call happen.
[[maybe_unused]] const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new Application);

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A solid tile whose colour says which it is.
QColor tileColour(int z, int x, int y) {
    // Tile 5/3/2, for example, is (90, 3, 2). Red stays within 255 up to zoom 21; columns and rows
    // repeat after 256.
    return QColor(40 + z * 10, x % 256, y % 256);
}

// PNG is lossless, so a tile read back from the cache can be compared with tileColour exactly. The
// JPEG pictures of later tests are not compared by colour.
QByteArray solidTile(int z, int x, int y) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(tileColour(z, x, y));
    return encoded(image, "PNG");
}

// "/z/x/y.png" of the tile service.
LoopbackHttpServer::Reply tileReply(const QByteArray& target) {
    // The leading slash gives an empty first part: "/2/1/0.png" becomes "", "2", "1", "0.png",
    // hence four parts and the zoom at index 1. Any other shape gets a 404.
    const QList<QByteArray> parts = target.split('/');
    if (parts.size() != 4)
        return {404, "text/plain", "no"};
    return {200, "image/png",
            solidTile(parts[1].toInt(), parts[2].toInt(), parts[3].left(parts[3].indexOf('.')).toInt())};
}

// Keeps this thread's events running while it waits, which a plain sleep would not do. The
// condition is tested before the clock, so one that already holds succeeds even with no time left.
// With a condition that is always false it is simply a pause of about `ms` milliseconds.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The flag is atomic so that a test can switch the network on or off while fetchers are running.
class ScriptedReachability : public NetworkReachability {
public:
    bool online() const override { return up; }
    std::atomic<bool> up{true};
};

// A server, a cache in a temporary folder and a service joining the two. Members are destroyed in
// reverse order, so the folder outlasts the service. A test declares its fetchers after the rig,
// so that they go before the service they were given.
struct Rig {
    explicit Rig(LoopbackHttpServer::Handler handler = tileReply)
        : server(std::move(handler)), reachability(std::make_shared<ScriptedReachability>()) {
        TileService::Settings settings;
        settings.cacheRoot = root.path();
        // Points the OpenStreetMap source at the loopback server, so its tiles are requested there
        // as "/z/x/y.png".
        settings.hosts = TileHosts::parse(QStringLiteral("OPENSTREETMAP=") + server.base());
        settings.userAgent = "pelta-test/1";
        service = std::make_unique<TileService>(settings);
    }
    // Each call makes another fetcher on the same service and the same reachability, which is how
    // several can compete for one queue. The timeout is set before the start, so it covers the
    // first download too.
    std::unique_ptr<TileFetcher> fetcher(int timeoutMs = 10000) {
        auto made = std::make_unique<TileFetcher>(*service, reachability);
        made->setTransferTimeout(timeoutMs);
        made->start();
        return made;
    }
    // Only puts the request in the service's queue; the tests then call wake() with the view's
    // zoom to have it handled. With `refresh` a tile is downloaded even if the cache has it.
    void queue(int z, int x, int y, bool refresh = false) {
        service->queueTile({{kOpenStreetMap, z, x, y}, refresh, tileCachePath(kOpenStreetMap, z, x, y)});
    }
    QString file(int z, int x, int y) const { return service->tileCacheFile(kOpenStreetMap, z, x, y); }
    QTemporaryDir root;
    LoopbackHttpServer server;
    std::shared_ptr<ScriptedReachability> reachability;
    std::unique_ptr<TileService> service;
};

// The queue works as a stack: tiles queued as 0/0, 1/0, 1/1 are requested as 1/1, 1/0, 0/0. A
// single fetcher is used, since several would make the order unpredictable.
TEST(TileFetcher, NewestFirstIntoTheCacheWithItsPicture) {
    Rig rig;
    rig.queue(2, 0, 0);
    rig.queue(2, 1, 0);
    rig.queue(2, 1, 1);
    auto fetcher = rig.fetcher();
    // The spies are attached before wake(), or the first signals could be missed.
    QSignalSpy ready(fetcher.get(), &TileFetcher::tileReady);
    QSignalSpy status(fetcher.get(), &TileFetcher::statusText);
    fetcher->wake(2.5);
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 3; }));
    EXPECT_EQ(rig.server.targets(), QStringList({"/2/1/1.png", "/2/1/0.png", "/2/0/0.png"}));
    EXPECT_EQ(rig.server.userAgents().value(0).toStdString(), "pelta-test/1");
    EXPECT_EQ(ready.at(0).at(2).toLongLong(), 1);
    // A tile gives two status texts: one ending in a space, then the same with a plus sign once it
    // is dealt with. Other tests count the plus signs.
    EXPECT_EQ(status.at(0).at(0).toString().toStdString(), "3 9 2/1/1.png ");
    EXPECT_EQ(status.at(1).at(0).toString().toStdString(), "3 9 2/1/1.png +");
    QImage stored(rig.file(2, 1, 0));
    EXPECT_EQ(stored.pixelColor(10, 10), tileColour(2, 1, 0));
    // The GUI thread finds the decoded picture without reading the file.
    EXPECT_EQ(rig.service->decodedTile({kOpenStreetMap, 2, 1, 1}).pixelColor(0, 0), tileColour(2, 1, 1));
}

// With the view at 4.2, zoom 3 is fetched and zoom 5 is dropped.
TEST(TileFetcher, RequestsAboveTheViewsZoomAreSkipped) {
    Rig rig;
    rig.queue(3, 1, 1);
    rig.queue(5, 1, 1);
    auto fetcher = rig.fetcher();
    QSignalSpy ready(fetcher.get(), &TileFetcher::tileReady);
    fetcher->wake(4.2);
    // The empty queue matters as much as the signal: it shows that the zoom 5 request was
    // discarded, not left for later.
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 1 && rig.service->queueLength() == 0; }));
    EXPECT_EQ(rig.server.targets(), QStringList({"/3/1/1.png"}));
    EXPECT_FALSE(QFile::exists(rig.file(5, 1, 1)));
}

TEST(TileFetcher, OfflineDropsRequestsAndSaysSoOnce) {
    Rig rig;
    rig.reachability->up = false;
    for (int x = 0; x < 4; ++x)
        rig.queue(3, x, 2);
    auto fetcher = rig.fetcher();
    QSignalSpy status(fetcher.get(), &TileFetcher::statusText);
    fetcher->wake(3);
    ASSERT_TRUE(waitUntil([&] { return rig.service->queueLength() == 0 && status.size() >= 1; }));
    // One more pass over the events, so that a repeated message already waiting would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(status.at(0).at(0).toString().toStdString(), "OffLine");
    EXPECT_EQ(rig.server.requestCount(), 0);
    // Online again: the next request is fetched.
    rig.reachability->up = true;
    // The requests made while offline are gone from the queue and are not retried, so the tile has
    // to be queued again.
    rig.queue(3, 0, 2);
    fetcher->wake(3);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(rig.file(3, 0, 2)); }));
}

TEST(TileFetcher, RefreshDownloadsCachedTilesAgainAndReplacesThem) {
    Rig rig;
    const QString file = rig.file(4, 3, 2);
    // Saving an image does not create missing folders, so the tile's folder is made first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage stale(256, 256, QImage::Format_RGB32);
    stale.fill(Qt::blue);
    ASSERT_TRUE(stale.save(file, "PNG"));
    auto fetcher = rig.fetcher();
    QSignalSpy ready(fetcher.get(), &TileFetcher::tileReady);
    // Without Ctrl+F5 a cached tile is not fetched.
    rig.queue(4, 3, 2);
    fetcher->wake(4);
    // tileReady comes for a tile already in the cache too, which lets the test wait for it and
    // then see that the server was not asked.
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(rig.server.requestCount(), 0);
    rig.queue(4, 3, 2, true);
    fetcher->wake(4);
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 2; }));
    EXPECT_EQ(rig.server.requestCount(), 1);
    // The blue of the stale file must have given way to the server's colour, (80, 3, 2).
    EXPECT_EQ(QImage(file).pixelColor(5, 5), tileColour(4, 3, 2));
}

TEST(TileFetcher, FourFetchersOnTheSameTilesLeaveOnlyValidFiles) {
    // The small delay keeps downloads in flight long enough for the four fetchers to overlap on
    // the same tiles.
    Rig rig([](const QByteArray& target) {
        LoopbackHttpServer::Reply reply = tileReply(target);
        reply.delayMs = 3;
        return reply;
    });
    std::vector<std::unique_ptr<TileFetcher>> fetchers;
    for (int i = 0; i < 4; ++i)
        fetchers.push_back(rig.fetcher());
    for (int round = 0; round < 8; ++round) {
        // 6 columns by 3 rows make 18 tiles, queued in each of 8 rounds. The refresh flag is
        // needed: without it, tiles cached in an early round would not be downloaded again and
        // nothing would compete for their files.
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 3; ++y)
                rig.queue(5, x, y, true);
        for (auto& fetcher : fetchers)
            fetcher->wake(5);
        waitUntil([] { return false; }, 15);
    }
    ASSERT_TRUE(waitUntil([&] {
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 3; ++y)
                if (!QFile::exists(rig.file(5, x, y)))
                    return false;
        return rig.service->queueLength() == 0;
    }));
    // A download still in flight is aborted: its tile keeps the file it has.
    for (auto& fetcher : fetchers)
        EXPECT_TRUE(fetcher->stop());
    // More requests than the 18 tiles means at least one tile was downloaded more than once, so
    // files really were replaced.
    EXPECT_GT(rig.server.requestCount(), 18);
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y) {
            const QImage tile(rig.file(5, x, y));
            // A missing or undecodable file loads as a null image of size 0 by 0, so this also
            // catches a half-written tile.
            ASSERT_EQ(tile.size(), QSize(256, 256)) << x << " " << y;
            EXPECT_EQ(tile.pixelColor(100, 100), tileColour(5, x, y));
        }
    // Nothing but the tiles in the cache.
    QDirIterator files(rig.root.path(), QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (files.hasNext()) {
        EXPECT_TRUE(files.next().endsWith(QLatin1String(".png")));
        ++count;
    }
    // Exactly one file for each tile: a leftover temporary file would fail the suffix check above
    // or this count.
    EXPECT_EQ(count, 18);
}

TEST(TileFetcher, StopIsBoundedWhileTheServerNeverAnswers) {
    Rig rig([](const QByteArray&) {
        LoopbackHttpServer::Reply reply;
        reply.hang = true;
        return reply;
    });
    // The 60-second timeout is far beyond the 2 seconds allowed below, so stop() has to end the
    // download itself and cannot pass by waiting for the timeout.
    auto fetcher = rig.fetcher(60000);
    rig.queue(3, 1, 1);
    fetcher->wake(3);
    // Stopping only after the request has reached the server makes sure a download is in flight;
    // an idle fetcher would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return rig.server.requestCount() == 1; }));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(fetcher->stop());
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(QFile::exists(rig.file(3, 1, 1)));
}

TEST(TileFetcher, BadRepliesLeaveNoCacheFile) {
    QImage huge(5000, 5000, QImage::Format_RGB32);
    huge.fill(Qt::green);
    const QByteArray hugePng = encoded(huge, "PNG");
    const QByteArray png = solidTile(3, 0, 0);
    QImage photo(256, 256, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QByteArray jpeg = encoded(photo, "JPEG");
    // A valid PNG padded to 4096 bytes over the cap: the picture at its start is good, so the
    // length is what is wrong with it.
    QByteArray large(kMaxTileBytes + 4096, 'x');
    large.replace(0, png.size(), png);
    // Tile x says which reply it gets.
    const std::vector<LoopbackHttpServer::Reply> replies = {
        {404, "text/html", "<html>Not found</html>"},
        {200, "image/png", ""},
        {200, "image/png", png.left(png.size() / 2)},
        {200, "image/jpeg", jpeg.left(jpeg.size() / 2)},
        {200, "text/html", "<html><body>Service unavailable</body></html>"},
        {200, "image/png", hugePng},
        {200, "image/png", large},
        {500, "image/png", png},
        // A drawing: it must not land in the cache as a ".png" tile.
        {200, "image/svg+xml",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\"><rect width=\"256\" "
         "height=\"256\" fill=\"red\"/></svg>"},
    };
    // The 5000 by 5000 picture must stay under the byte cap, or it would be refused for its length
    // and its dimensions would go untested.
    ASSERT_LT(hugePng.size(), kMaxTileBytes);
    Rig rig([replies](const QByteArray& target) {
        // In "/3/4/0.png" the part at index 2 is the column, 4, which picks the fifth reply.
        const int x = target.split('/').value(2).toInt();
        return replies.at(static_cast<std::size_t>(x));
    });
    for (std::size_t x = 0; x < replies.size(); ++x)
        rig.queue(3, static_cast<int>(x), 0);
    auto fetcher = rig.fetcher();
    QSignalSpy ready(fetcher.get(), &TileFetcher::tileReady);
    QSignalSpy status(fetcher.get(), &TileFetcher::statusText);
    fetcher->wake(3);
    ASSERT_TRUE(waitUntil([&] {
        // Failed tiles emit no tileReady, so the end of the work is read from the status texts:
        // each one ending in a plus sign adds 1, until there is one for each reply.
        int done = 0;
        for (const auto& each : status)
            done += each.at(0).toString().endsWith(QLatin1Char('+'));
        return done == static_cast<int>(replies.size());
    }));
    EXPECT_EQ(ready.size(), 0);
    for (std::size_t x = 0; x < replies.size(); ++x)
        EXPECT_FALSE(QFile::exists(rig.file(3, static_cast<int>(x), 0))) << x;
    // The cache must hold no file of any name, which also covers temporary files and other
    // suffixes.
    QDirIterator files(rig.root.path(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext());
}

// The byte caps hold while an answer streams in: the download ends once the
// cap is passed (or announced), and little more than the cap is ever taken
// from the server (a 1 MB cap used to take in hundreds of megabytes first).
TEST(TileFetcher, ByteCapsHoldWhileTheAnswerStreams) {
    constexpr qint64 kStream = qint64{512} << 20;
    // The cap and what the connection's buffers hold (a few megabytes here).
    constexpr qint64 kTakenAtMost = qint64{32} << 20;
    const QByteArray png = solidTile(3, 0, 0);
    // The handler captures locals by reference, so they are declared before the rig and outlive
    // its server.
    Rig rig([&](const QByteArray& target) -> LoopbackHttpServer::Reply {
        const int x = target.split('/').value(2).toInt();
        LoopbackHttpServer::Reply reply{200, "image/png", png};
        reply.streamBytes = kStream;
        // Tile 0 streams without announcing its size and tile 1 announces it, so both ways of
        // noticing an oversized answer are used.
        reply.announced = x == 1;
        return reply;
    });
    rig.queue(3, 0, 0);
    rig.queue(3, 1, 0);
    auto fetcher = rig.fetcher();
    QSignalSpy status(fetcher.get(), &TileFetcher::statusText);
    fetcher->wake(3);
    ASSERT_TRUE(waitUntil([&] {
        int done = 0;
        for (const auto& each : status)
            done += each.at(0).toString().endsWith(QLatin1Char('+'));
        return done == 2;
    }));
    EXPECT_FALSE(QFile::exists(rig.file(3, 0, 0)));
    EXPECT_FALSE(QFile::exists(rig.file(3, 1, 0)));
    // The counter covers both tiles: under 32 MB taken of the 1024 MB offered.
    EXPECT_LT(rig.server.streamedBytes(), kTakenAtMost);

    // The server's counter runs on from the tiles above, so the direct download is measured as a
    // difference. Its address has column 0, the answer with no announced size, and its cap is 1
    // MB.
    const qint64 before = rig.server.streamedBytes();
    EXPECT_FALSE(
        downloadNow(rig.server.base() + QStringLiteral("/3/0/0.png"), "pelta-test/1", 10000, 1 << 20));
    EXPECT_LT(rig.server.streamedBytes() - before, kTakenAtMost);
}

TEST(TileFetcher, WmsSetupAndTilesThroughTheServer) {
    const QByteArray document =
        "<?xml version=\"1.0\"?><WMS_Capabilities><Capability><Layer><EX_GeographicBoundingBox>"
        "<westBoundLongitude>30</westBoundLongitude><eastBoundLongitude>31</eastBoundLongitude>"
        "<southBoundLatitude>50</southBoundLatitude><northBoundLatitude>51</northBoundLatitude>"
        "</EX_GeographicBoundingBox></Layer></Capability></WMS_Capabilities>";
    QImage photo(256, 256, QImage::Format_RGB32);
    photo.fill(QColor(200, 100, 50));
    const QByteArray jpeg = encoded(photo, "JPEG");
    Rig rig([&](const QByteArray& target) -> LoopbackHttpServer::Reply {
        if (target.contains("GetCapabilities"))
            return {200, "text/xml", document};
        return {200, "image/jpeg", jpeg};
    });
    const QString address = rig.server.base() + QStringLiteral("/wms");
    // The address has to be set before the setup, which asks that server for its capabilities and
    // takes the covered area from them: here 30 to 31 degrees east, 50 to 51 north.
    rig.service->setWmsAddress(address);
    const TileService::WmsSetup setup = rig.service->setupWmsSource(
        [&](const QString& url) { return downloadNow(url, "pelta-test/1", 5000, 1 << 20); });
    ASSERT_TRUE(setup.ok) << setup.message.toStdString();
    EXPECT_EQ(rig.server.targets().value(0).toStdString(),
              "/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities");
    EXPECT_TRUE(
        QFile::exists(tileCacheDir(rig.root.path(), kWms) + wmsCacheName(address) + QStringLiteral(".xml")));
    // At zoom 9 a tile is 360 / 512, about 0.703 degrees wide, so longitude 30.5 falls in column
    // 299, inside the layer's box.
    const TilePosition inside = tileAt(30.5, 50.5, 9);
    rig.service->queueTile(
        {{kWms, 9, inside.x, inside.y}, false, tileCachePath(kWms, 9, inside.x, inside.y)});
    // Column 3 lies near 177 degrees west, far from the box.
    rig.service->queueTile({{kWms, 9, 3, 3}, false, tileCachePath(kWms, 9, 3, 3)}); // outside: no request
    auto fetcher = rig.fetcher();
    fetcher->wake(9);
    const QString file = rig.service->tileCacheFile(kWms, 9, inside.x, inside.y);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file) && rig.service->queueLength() == 0; }));
    // A further 100 ms gives an unwanted request for the outside tile time to show up before the
    // count. The two expected are GetCapabilities and one GetMap.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(rig.server.requestCount(), 2);
    EXPECT_TRUE(rig.server.targets().value(1).startsWith(QLatin1String("/wms?request=GetMap&")));
    EXPECT_TRUE(file.endsWith(QLatin1String(".jpg")));
}

} // namespace
