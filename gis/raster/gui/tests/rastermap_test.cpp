#include "gis/raster/gui/rastermap.h"

#include "app/gui/dialogs/choicedialog.h"
#include "gis/raster/rasterconvert.h"
#include "platform/fs/tempfolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace pelta::raster {
namespace {

// The plans the tests write: a folder of this process, removed when it ends.
std::string scratchFile(const std::string& name) {
    static const pelta::fs::TempFolder folder("raster_tests_", ::testing::TempDir());
    return (folder.path() / name).string();
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "raster_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        QStandardPaths::setTestModeEnabled(true);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A 1000 × 1000 8-bit plan: black dots on white, top left at world (0, 0);
// a file of the test's own, since tests run side by side as processes. With
// `black` every pixel is black.
std::string bigPlan(bool black = false) {
    const std::string path =
        scratchFile(std::string("raster_big_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                    ".grf");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    RasterWriter writer(file, kTopDownMagic, 1000, 1000, 8, 256, 0);
    for (int strip = 0; strip < 8; ++strip) {
        for (int r = 0; r < 128; ++r)
            for (int x = 0; x < 1000; ++x)
                writer.stripRow(r)[x] = black || (x % 50 == 0 && r % 50 == 0) ? 0 : 255;
        writer.writeStrip();
    }
    std::vector<PaletteEntry> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                   0};
    writer.finish(grey);
    std::fclose(file);
    return path;
}

// A repaint after a pan decodes only the blocks that came into view.
TEST(RasterMap, PanDecodesOnlyNewBlocks) {
    application();
    RasterMap map;
    QString message;
    ASSERT_TRUE(map.open(QString::fromStdString(bigPlan()), message)) << message.toStdString();
    QImage screen(400, 300, QImage::Format_RGB32);
    // Plan top left at screen (0, 0): world y of the plan's top is -(y0 + h).
    const RasterPlacement& p = map.index().entries().begin()->second.placement;
    ViewMapping view{p.x0, -(p.y0 + p.height), 1.0, 1.0};
    {
        QPainter painter(&screen);
        map.draw(painter, screen.rect(), view);
    }
    // 400 × 300 at 128 pixels a block: columns 0..3, rows 0..2.
    EXPECT_EQ(map.cache().decoded(), 4 * 3);
    view.originX += 200; // half a screen to the right
    {
        QPainter painter(&screen);
        map.draw(painter, screen.rect(), view);
    }
    EXPECT_EQ(map.cache().decoded(), 4 * 3 + 3); // columns 1..4: column 4 is new
    // Zoomed out to m = 0.3 the blocks are decoded at half size.
    view = {p.x0 / (1 / 0.3), -(p.y0 + p.height) / (1 / 0.3), 1 / 0.3, 1 / 0.3};
    {
        QPainter painter(&screen);
        map.draw(painter, screen.rect(), view);
    }
    EXPECT_EQ(map.cache().decoded(), 15 + 8 * 8);
    EXPECT_LE(map.cache().peakBytes(), map.cache().bound());
}

// At one screen pixel a file pixel the dots land where the plan puts them,
// whether the plan's corner falls on a whole pixel or between pixels (the
// cells' edges are truncated positions). bigPlan's dot at
// picture (x, y) from the top: x % 50 == 0 and strip row 127 - y % 128 a
// multiple of 50, so y % 128 is 27, 77 or 127.
TEST(RasterMap, DotsAtTheirScreenPixels) {
    application();
    RasterMap map;
    QString message;
    ASSERT_TRUE(map.open(QString::fromStdString(bigPlan()), message)) << message.toStdString();
    const RasterPlacement& p = map.index().entries().begin()->second.placement;
    struct Point {
        int x, y; // picture pixel from the plan's top left
        bool black;
    };
    const Point points[] = {
        {200, 27, true},
        {50, 77, true},
        {100, 127, true},
        {150, 155, true}, // 150: block 1, 155: strip
                          // 1
        {250, 283, true},
        {200, 28, false},
        {1, 27, false},
        {50, 76, false},
        {127, 127, false},
        {128, 127, false},
        {149, 155, false},
        {300, 26, false},
    };
    for (const double left : {7.0, 7.5}) {
        QImage screen(400, 320, QImage::Format_RGB32);
        screen.fill(Qt::white);
        const ViewMapping view{p.x0 - left, -(p.y0 + p.height) - 5.0, 1.0, 1.0};
        {
            QPainter painter(&screen);
            map.draw(painter, screen.rect(), view);
        }
        for (const Point& point : points) {
            const QColor colour = screen.pixelColor(7 + point.x, 5 + point.y);
            EXPECT_EQ(colour, point.black ? QColor(Qt::black) : QColor(Qt::white))
                << "left " << left << " picture " << point.x << ", " << point.y;
        }
    }
}

// Screens AND the plan in; PDF and printers, without raster operations,
// multiply it, and the drawing still lands in the file.
TEST(RasterMap, CompositionByDevice) {
    application();
    QImage screen(10, 10, QImage::Format_RGB32);
    {
        QPainter painter(&screen);
        EXPECT_EQ(planComposition(painter), QPainter::RasterOp_SourceAndDestination);
    }
    const QString pdf = QString::fromStdString(scratchFile("raster_plan.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        EXPECT_EQ(planComposition(painter), QPainter::CompositionMode_Multiply);
        RasterMap map;
        QString message;
        ASSERT_TRUE(map.open(QString::fromStdString(bigPlan()), message));
        const RasterPlacement& p = map.index().entries().begin()->second.placement;
        map.draw(painter, QRect(0, 0, 400, 300), {p.x0, -(p.y0 + p.height), 1.0, 1.0});
        EXPECT_EQ(map.cache().decoded(), 12);
    }
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

// The map keeps its plan open between frames, but not past a change of the
// file: a frame after the plan was written again shows the new pixels.
TEST(RasterMap, FrameAfterThePlanChangedShowsTheNewFile) {
    application();
    RasterMap map;
    QString message;
    ASSERT_TRUE(map.open(QString::fromStdString(bigPlan()), message)) << message.toStdString();
    const RasterPlacement p = map.index().entries().begin()->second.placement;
    const ViewMapping view{p.x0, -(p.y0 + p.height), 1.0, 1.0};
    QImage screen(400, 300, QImage::Format_RGB32);
    auto draw = [&] {
        screen.fill(Qt::white);
        QPainter painter(&screen);
        map.draw(painter, screen.rect(), view);
    };
    draw();
    // A dot at picture (50, 27) and (250, 283), white beside them (the
    // plan's red frame runs along x = 0 and y = 0).
    EXPECT_EQ(screen.pixelColor(50, 27), QColor(Qt::black));
    EXPECT_EQ(screen.pixelColor(51, 27), QColor(Qt::white));
    EXPECT_EQ(screen.pixelColor(251, 283), QColor(Qt::white));
    bigPlan(true); // the same path, every pixel black
    map.clearCache();
    draw();
    for (const QPoint at : {QPoint(50, 27), QPoint(51, 27), QPoint(251, 283), QPoint(399, 299)})
        EXPECT_EQ(screen.pixelColor(at), QColor(Qt::black)) << at.x() << ", " << at.y();
}

// An 8-bit top-down plan of `width` × `height` pixels at `path`: `pixel`
// gives the palette index of strip row `r` (stored bottom row first) of
// strip `strip` at x, `colour` the palette entry of index i.
template <class Pixel, class Colour>
std::string writeTestPlan(const std::string& path, int width, int height, Pixel pixel, Colour colour) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    RasterWriter writer(file, kTopDownMagic, width, height, 8, 256, 0);
    for (int strip = 0; strip * 128 < height; ++strip) {
        for (int r = 0; r < 128; ++r)
            for (int x = 0; x < width; ++x)
                writer.stripRow(r)[x] = static_cast<std::uint8_t>(pixel(x, strip, r));
        writer.writeStrip();
    }
    std::vector<PaletteEntry> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = colour(i);
    writer.finish(colours);
    std::fclose(file);
    return path;
}

// A 2000 × 1500 plan (or one of the size given) whose pixels all differ
// from their neighbours, so that a block drawn a pixel off or sampled at
// another source pixel shows.
std::string gradientPlan(int width = 2000, int height = 1500) {
    return writeTestPlan(
        scratchFile("raster_gradient_" + std::to_string(width) + "x" + std::to_string(height) + ".grf"),
        width, height, [](int x, int strip, int r) { return x * 7 + (strip * 128 + r) * 13; },
        [](int i) {
            return PaletteEntry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                static_cast<std::uint8_t>(i * 3), 0};
        });
}

// Blocks stretched one by one (m × reduction < 1) onto a screen image are
// drawn by the decoding threads, a band of rows each; a painter clipped to
// two rectangles gets them drawn by the caller. Both give the same pixels
// (but on the row the two rectangles leave out), cold, warm and after a pan,
// on whole and fractional pixel positions, and so do blocks composed into
// one picture (m × reduction >= 1).
TEST(RasterMap, ThreadsDrawTheCallersPixels) {
    application();
    const std::string plan = gradientPlan();
    constexpr int kWidth = 330, kHeight = 250, kGap = 97;
    for (const double m : {0.1, 0.13, 0.3, 0.45, 0.7, 1.0, 1.3, 2.2}) {
        for (const double left : {3.0, -61.37}) {
            RasterMap threaded, caller;
            QString message;
            ASSERT_TRUE(threaded.open(QString::fromStdString(plan), message));
            ASSERT_TRUE(caller.open(QString::fromStdString(plan), message));
            const RasterPlacement& p = threaded.index().entries().begin()->second.placement;
            ViewMapping view{p.x0 / (1 / m) - left, -(p.y0 + p.height) / (1 / m) - 5.61, 1 / m, 1 / m};
            for (const char* frame : {"cold", "warm", "panned"}) {
                if (std::string(frame) == "panned")
                    view.originX += kWidth / 3.0;
                QImage a(kWidth, kHeight, QImage::Format_RGB32), b(kWidth, kHeight, QImage::Format_RGB32);
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        a.setPixel(x, y, qRgb(255 - x % 3, 250 + y % 5, 255));
                b = a.copy();
                {
                    QPainter painter(&a);
                    threaded.draw(painter, a.rect(), view);
                }
                {
                    QPainter painter(&b);
                    painter.setClipRegion(QRegion(0, 0, kWidth, kGap) +
                                          QRegion(0, kGap + 1, kWidth, kHeight - kGap - 1));
                    caller.draw(painter, b.rect(), view);
                }
                int differ = 0;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        differ += y != kGap && a.pixel(x, y) != b.pixel(x, y);
                EXPECT_EQ(differ, 0) << "m " << m << ", left " << left << ", " << frame;
                std::set<QRgb> row; // the plan is there
                for (int x = 0; x < kWidth; ++x)
                    row.insert(a.pixel(x, kHeight / 2));
                EXPECT_GT(row.size(), 20u) << "m " << m << ", left " << left << ", " << frame;
            }
        }
    }
}

// Frames many blocks wide are shared out among the threads in pieces of
// grid rows: the pixels are still those the caller draws, cold and warm, on
// a screen the threads AND into and on one they give painters of their own.
TEST(RasterMap, WideFramesInPiecesGiveTheCallersPixels) {
    application();
    const std::string plan = gradientPlan(128 * 105, 300);
    constexpr int kWidth = 1300, kHeight = 40, kGap = 17;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        for (const double m : {0.1, 0.13}) {
            RasterMap threaded, caller;
            QString message;
            ASSERT_TRUE(threaded.open(QString::fromStdString(plan), message));
            ASSERT_TRUE(caller.open(QString::fromStdString(plan), message));
            const RasterPlacement& p = threaded.index().entries().begin()->second.placement;
            const ViewMapping view{p.x0 / (1 / m) - 2.7, -(p.y0 + p.height) / (1 / m) - 3.2, 1 / m, 1 / m};
            for (const char* frame : {"cold", "warm"}) {
                QImage a(kWidth, kHeight, format);
                a.fill(Qt::white);
                QImage b = a.copy();
                {
                    QPainter painter(&a);
                    threaded.draw(painter, a.rect(), view);
                }
                {
                    QPainter painter(&b);
                    painter.setClipRegion(QRegion(0, 0, kWidth, kGap) +
                                          QRegion(0, kGap + 1, kWidth, kHeight - kGap - 1));
                    caller.draw(painter, b.rect(), view);
                }
                int differ = 0;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        differ += y != kGap && a.pixel(x, y) != b.pixel(x, y);
                EXPECT_EQ(differ, 0) << "format " << format << ", m " << m << ", " << frame;
                // The plan reaches the right of the screen.
                EXPECT_NE(a.pixel(kWidth - 20, kHeight / 2), qRgb(255, 255, 255))
                    << "format " << format << ", m " << m << ", " << frame;
            }
        }
    }
}

// Premultiplied screens whose pixels are partly transparent (a layer over
// the window) get from the threads what the caller's painter gives them:
// the AND of both colours, opaque. Stretched one by one and composed, from
// a corner between pixels.
TEST(RasterMap, ThreadsDrawTheCallersPixelsOnLayers) {
    application();
    const std::string plan = gradientPlan();
    constexpr int kWidth = 200, kHeight = 150, kGap = 70;
    for (const double m : {0.1, 0.45, 1.0, 1.3}) {
        RasterMap threaded, caller;
        QString message;
        ASSERT_TRUE(threaded.open(QString::fromStdString(plan), message));
        ASSERT_TRUE(caller.open(QString::fromStdString(plan), message));
        const RasterPlacement& p = threaded.index().entries().begin()->second.placement;
        const ViewMapping view{p.x0 / (1 / m) - 7.3, -(p.y0 + p.height) / (1 / m) - 4.8, 1 / m, 1 / m};
        QImage a(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                a.setPixel(x, y, qPremultiply(qRgba(250 - x % 7, 255, 240 + y % 9, (x * 5 + y * 3) % 256)));
        QImage b = a.copy();
        {
            QPainter painter(&a);
            threaded.draw(painter, a.rect(), view);
        }
        {
            QPainter painter(&b);
            painter.setClipRegion(QRegion(0, 0, kWidth, kGap) +
                                  QRegion(0, kGap + 1, kWidth, kHeight - kGap - 1));
            caller.draw(painter, b.rect(), view);
        }
        int differ = 0, opaque = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                differ += y != kGap && a.pixel(x, y) != b.pixel(x, y);
                opaque += qAlpha(a.pixel(x, y)) == 255;
            }
        EXPECT_EQ(differ, 0) << "m " << m;
        EXPECT_GT(opaque, kWidth * kHeight / 2) << "m " << m; // the plan is there
    }
}

// A 1280 × 1024 plan (10 × 8 whole blocks) whose pixel at picture (x, y)
// from the top has palette index (x / 8 * 3 + y / 8 * 7) % 256: each pixel
// the reduction by 8 keeps differs from its neighbours.
std::string reducedPlan() {
    return writeTestPlan(
        scratchFile("raster_reduced.grf"), 1280, 1024,
        [](int x, int strip, int r) {
            const int y = strip * 128 + 127 - r; // strips are stored bottom row first
            return (x / 8 * 3 + y / 8 * 7) % 256;
        },
        [](int i) {
            return PaletteEntry{static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2 + 100),
                                static_cast<std::uint8_t>(i), 0};
        });
}

// At m = 0.1 (reduction 8: blocks of 16 × 16 pixels over 12.8 screen
// pixels) every screen pixel inside the plan shows the plan pixel the view
// puts under its centre, worked out here in tenths of a pixel: block c spans
// screen pixels from floor(left + 12.8 c) to floor(left + 12.8 (c + 1)), and
// pixel x of a block w pixels wide shows its pixel j with
// j < (x + 1/2) × 16 / w <= j + 1 (a centre on the edge between two shows
// the first), that is file pixel 128 c + 8 j. The same on RGB32 and
// premultiplied screens, on an unpremultiplied one, under a clip of two
// rectangles (drawn by the caller) and with the plan's corner between pixels.
TEST(RasterMap, ReducedPixelsWhereTheViewPutsThem) {
    application();
    const std::string plan = reducedPlan();
    constexpr int kWidth = 150, kHeight = 125;
    struct Case {
        QImage::Format format;
        bool twoRectangles;
        int leftTenths, topTenths; // the plan's corner on the screen
    };
    const Case cases[] = {
        {QImage::Format_RGB32, false, 30, 50},
        {QImage::Format_RGB32, false, 75, 25},
        {QImage::Format_ARGB32_Premultiplied, false, 75, 25},
        {QImage::Format_ARGB32, false, 30, 50},
        {QImage::Format_RGB32, true, 75, 25},
    };
    // Screen pixel p of an axis whose plan edge lies at `edgeTenths`: the
    // file pixel it shows, or -1 off the plan.
    auto filePixel = [](int p, int edgeTenths, int blocks) {
        // Block c starts at floor((edge + 128 c) / 10).
        auto start = [&](int c) { return (edgeTenths + 128 * c) / 10; };
        for (int c = 0; c < blocks; ++c) {
            const int l = start(c), w = start(c + 1) - l;
            if (p < l || p >= start(c + 1))
                continue;
            // The largest j with j × 2w < (2 (p − l) + 1) × 16.
            const int j = ((2 * (p - l) + 1) * 16 - 1) / (2 * w);
            return 128 * c + 8 * j;
        }
        return -1;
    };
    for (const Case& c : cases) {
        RasterMap map;
        QString message;
        ASSERT_TRUE(map.open(QString::fromStdString(plan), message)) << message.toStdString();
        const RasterPlacement& p = map.index().entries().begin()->second.placement;
        const double m = 0.1;
        const ViewMapping view{p.x0 / (1 / m) - c.leftTenths / 10.0,
                               -(p.y0 + p.height) / (1 / m) - c.topTenths / 10.0, 1 / m, 1 / m};
        QImage screen(kWidth, kHeight, c.format);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            if (c.twoRectangles)
                painter.setClipRegion(QRegion(0, 0, kWidth, 60) + QRegion(0, 61, kWidth, kHeight - 61));
            map.draw(painter, screen.rect(), view);
        }
        const std::string name = "format " + std::to_string(c.format) + (c.twoRectangles ? " clipped" : "") +
                                 ", corner " + std::to_string(c.leftTenths) + "/10, " +
                                 std::to_string(c.topTenths) + "/10";
        int checked = 0, wrong = 0;
        // Inside the red frame, which runs along the plan's edges.
        for (int y = c.topTenths / 10 + 2; y < (c.topTenths + 1024) / 10 - 1; ++y) {
            for (int x = c.leftTenths / 10 + 2; x < (c.leftTenths + 1280) / 10 - 1; ++x) {
                if (c.twoRectangles && y == 60)
                    continue;
                const int fx = filePixel(x, c.leftTenths, 10), fy = filePixel(y, c.topTenths, 8);
                ASSERT_GE(fx, 0) << name << " at " << x << ", " << y;
                ASSERT_GE(fy, 0) << name << " at " << x << ", " << y;
                const int index = (fx / 8 * 3 + fy / 8 * 7) % 256;
                const QRgb expected = qRgb(index, index / 2 + 100, 255 - index);
                ++checked;
                if (screen.pixel(x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << name << ": screen " << x << ", " << y << " should show file pixel " << fx
                                  << ", " << fy;
            }
        }
        EXPECT_EQ(wrong, 0) << name;
        EXPECT_GT(checked, 100 * 90) << name;
    }
}

// The cache against a list of keys kept in the order of use: blocks that
// differ in one part of the key only, found, replaced and dropped oldest
// first in a long mixed run, so that the table's slots are filled, emptied
// and taken again.
TEST(RasterMap, CacheKeepsTheMostRecentlyUsedBlocks) {
    constexpr int kHeld = 40;
    RasterBlockCache cache(kHeld * 8 * 8 * 4);
    std::vector<CellKey> recent; // most recent first
    auto use = [&](const CellKey& key) {
        recent.erase(std::remove(recent.begin(), recent.end(), key), recent.end());
        recent.insert(recent.begin(), key);
    };
    std::vector<CellKey> keys;
    for (std::uint32_t plan = 0; plan < 3; ++plan)
        for (int t : {1, 8})
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 5; ++column)
                    keys.push_back({plan, t, row * 1000, column - 2});
    auto name = [](const CellKey& key) {
        return qRgb(static_cast<int>(key.plan) * 10 + key.t, key.row / 1000, key.column + 2);
    };
    std::uint32_t state = 7;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int step = 0; step < 3000; ++step) {
        const CellKey& key = keys[(next() >> 8) % keys.size()];
        const bool held = std::find(recent.begin(), recent.end(), key) != recent.end();
        if ((next() >> 8) % 3 == 0) {
            const QImage* found = cache.find(key);
            ASSERT_EQ(found != nullptr, held) << "step " << step;
            if (held) {
                // The image inserted for the key: its first pixel names it.
                EXPECT_EQ(found->pixel(0, 0), name(key)) << "step " << step;
                use(key);
            }
        } else {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(0);
            image.setPixel(0, 0, name(key));
            cache.insert(key, image);
            use(key);
            if (recent.size() > kHeld)
                recent.resize(kHeld);
        }
        ASSERT_EQ(cache.size(), recent.size()) << "step " << step;
        EXPECT_LE(cache.bytes() + cache.spareBytes(), cache.bound());
    }
    for (const CellKey& key : keys)
        EXPECT_EQ(cache.find(key) != nullptr, std::find(recent.begin(), recent.end(), key) != recent.end());
}

// A block of plan 0 at reduction 1 in grid row 0.
CellKey block(int column) {
    return {0, 1, 0, column};
}

TEST(RasterMap, CacheStaysWithinItsBound) {
    RasterBlockCache cache(3 * 64 * 64 * 4);
    for (int i = 0; i < 10; ++i)
        cache.insert(block(i), QImage(64, 64, QImage::Format_RGB32));
    EXPECT_LE(cache.bytes(), cache.bound());
    EXPECT_FALSE(cache.find(block(0)));
    EXPECT_TRUE(cache.find(block(9)));
}

// Images of dropped blocks stay as spares: cleared blocks and a replaced one
// become spares, only images of the asked size that share their pixels with
// no other image are handed out, and spares give way to blocks, so that both
// together never pass the bound.
TEST(RasterMap, CacheKeepsSparesWithinItsBound) {
    constexpr std::size_t kImage = 64 * 64 * 4;
    RasterBlockCache cache(3 * kImage);
    const CellKey a = block(1), b = block(2);
    cache.insert(a, QImage(64, 64, QImage::Format_RGB32));
    cache.insert(b, QImage(64, 64, QImage::Format_RGB32));
    cache.insert(b, QImage(64, 64, QImage::Format_RGB32));
    EXPECT_EQ(cache.bytes(), 2 * kImage);
    EXPECT_EQ(cache.spareBytes(), kImage); // the first "b"
    const QImage held = *cache.find(a);
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_EQ(cache.spareBytes(), 3 * kImage);
    EXPECT_TRUE(cache.takeSpares(32, 5).empty());
    // "a" is still held above: two of the three are handed out.
    const std::vector<QImage> taken = cache.takeSpares(64, 5);
    ASSERT_EQ(taken.size(), 2u);
    for (const QImage& image : taken)
        EXPECT_NE(image.constBits(), held.constBits());
    EXPECT_EQ(cache.spareBytes(), kImage);
    for (const int column : {3, 4, 5}) {
        cache.insert(block(column), QImage(64, 64, QImage::Format_RGB32));
        EXPECT_LE(cache.bytes() + cache.spareBytes(), cache.bound()) << column;
    }
    EXPECT_EQ(cache.bytes(), 3 * kImage);
    EXPECT_EQ(cache.spareBytes(), 0u);
    EXPECT_LE(cache.peakBytes(), cache.bound());
    cache.clear();
    cache.dropSpares();
    EXPECT_EQ(cache.spareBytes(), 0u);
    EXPECT_TRUE(cache.takeSpares(64, 1).empty());
}

// A cell image is filled in place only when its pixels are its own: an image
// shared with another is given pixels of its own, and the other keeps its.
TEST(RasterMap, CellImageFilledInPlaceOnlyWhenUnshared) {
    PixelBlock cell;
    cell.pixels = 2;
    cell.rowBytes = 2;
    cell.bitsPerPixel = 8;
    cell.data = {0, 1, 2, 3};
    CellColours colours{};
    for (int i = 0; i < 4; ++i)
        colours[i] = qRgb(10 * i, 0, 0);
    QImage own(2, 2, QImage::Format_RGB32);
    const uchar* pixels = own.constBits();
    fillCellImage(cell, colours, own);
    EXPECT_EQ(own.constBits(), pixels);
    QImage shared = own;
    fillCellImage(cell, colours, shared);
    EXPECT_NE(shared.constBits(), own.constBits());
    QImage wrongSize(3, 3, QImage::Format_RGB32);
    fillCellImage(cell, colours, wrongSize);
    EXPECT_EQ(wrongSize.size(), QSize(2, 2));
    for (const QImage* image : {&own, &shared, &wrongSize})
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(image->pixel(i % 2, i / 2), qRgb(10 * i, 0, 0)) << i;
}

// A cold frame drawn on the spare images of the last frame's blocks shows
// what a fresh map's cold frame shows: no pixel of those blocks stays, at
// reductions where the spares fit and where they do not.
TEST(RasterMap, FrameOnSpareImagesIsAFreshMapsFrame) {
    application();
    const std::string plan = gradientPlan();
    constexpr int kWidth = 330, kHeight = 250;
    struct Case {
        double before, m;
    };
    for (const Case c : {Case{0.1, 0.1}, Case{0.3, 0.3}, Case{0.7, 0.7}, Case{1.0, 1.0}, Case{0.3, 0.1}}) {
        RasterMap reused, fresh;
        QString message;
        ASSERT_TRUE(reused.open(QString::fromStdString(plan), message));
        ASSERT_TRUE(fresh.open(QString::fromStdString(plan), message));
        const RasterPlacement& p = reused.index().entries().begin()->second.placement;
        auto viewAt = [&](double m, double right) {
            return ViewMapping{p.x0 / (1 / m) - 3.0 + right, -(p.y0 + p.height) / (1 / m) - 5.61, 1 / m,
                               1 / m};
        };
        auto draw = [&](RasterMap& map, const ViewMapping& view) {
            QImage screen(kWidth, kHeight, QImage::Format_RGB32);
            screen.fill(Qt::white);
            QPainter painter(&screen);
            map.draw(painter, screen.rect(), view);
            painter.end();
            return screen;
        };
        draw(reused, viewAt(c.before, 0.0));
        reused.clearCache();
        const std::size_t spares = reused.cache().spareBytes();
        ASSERT_GT(spares, 0u);
        // Further right by 0.4 screens: other blocks in other places.
        const ViewMapping view = viewAt(c.m, 0.4 * kWidth);
        const QImage a = draw(reused, view);
        const QImage b = draw(fresh, view);
        if (c.before == c.m) {
            EXPECT_LT(reused.cache().spareBytes(), spares) << "m " << c.m;
        }
        int differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                differ += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(differ, 0) << "m " << c.before << " then " << c.m;
    }
}

TEST(RasterMap, PictureGoesToAPrivateTemporaryFile) {
    application();
    QString message;
    QString file;
    {
        RasterMap map;
        ASSERT_TRUE(map.loadBackgroundPicture(QStringLiteral(RASTER_FIXTURES "/pictures/lines.gif"), message))
            << message.toStdString();
        file = map.pictureFile();
        EXPECT_TRUE(file.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        // A picture that does not convert keeps the plan shown.
        EXPECT_FALSE(
            map.loadBackgroundPicture(QStringLiteral(RASTER_FIXTURES "/pictures/trailer.gif"), message));
        EXPECT_TRUE(message.contains(QStringLiteral("trailer.gif")));
        EXPECT_EQ(map.pictureFile(), file);
        EXPECT_EQ(map.index().entries().size(), 1u);
    }
    EXPECT_FALSE(QFileInfo::exists(file)) << "the view drops the plan and its file";
}

TEST(RasterMap, FolderIsInTheUserDataFolder) {
    application();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_EQ(rasterFolder(QString()), QDir(data).filePath(QStringLiteral("BMP")));
    EXPECT_EQ(rasterFolder(QStringLiteral("maps")), QDir(data).filePath(QStringLiteral("maps")));
    EXPECT_EQ(rasterFolder(QStringLiteral("/srv/maps")), QStringLiteral("/srv/maps"));
}

TEST(RasterMap, FindPlanGivesTheChosenPlansCentre) {
    application();
    RasterMap map;
    map.loadIndex(QStringLiteral(RASTER_FIXTURES "/index"));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<pelta::app::ChoiceDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->templateId(), 203);
        EXPECT_EQ(dialog->items().size(), 3);
        dialog->list()->setCurrentRow(0);
        dialog->accept();
    });
    // The view's chooser: the plan names in the filtered choice dialog.
    const RasterMap::PlanChooser choose = [](const QStringList& names) -> std::optional<QString> {
        pelta::app::ChoiceDialog dialog(nullptr, pelta::app::ChoiceDialog::Filtered,
                                        QStringLiteral("Поиск растрового плана"));
        for (const QString& name : names)
            dialog.addItem(name);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.chosenText();
    };
    const auto centre = map.findPlan(choose);
    ASSERT_TRUE(centre);
    EXPECT_DOUBLE_EQ(centre->x(), 30.0);
    EXPECT_DOUBLE_EQ(centre->y(), -50.0);
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(map.findPlan(choose));
}

} // namespace
} // namespace pelta::raster
