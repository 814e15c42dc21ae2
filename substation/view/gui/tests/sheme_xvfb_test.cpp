// The consumer scheme view of every shipped scheme file on screen, after ten
// frames with the flow on, grabbed to PNG files.

#include "substation/view/gui/sheme.h"
#include "substation/view/gui/tests/shemefixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace pelta::substation;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "substation_view_xvfb_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool near(QRgb pixel, Rgb colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.r) <= tolerance && std::abs(qGreen(pixel) - colour.g) <= tolerance &&
           std::abs(qBlue(pixel) - colour.b) <= tolerance;
}

// Whether anything but the background is drawn within a few pixels of `p`
// (a grey tube is lit white along its middle).
bool inkedNear(const QImage& image, QPoint p, Rgb back) {
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const QPoint q(p.x() + dx, p.y() + dy);
            if (image.rect().contains(q) && !near(image.pixel(q), back, 8))
                return true;
        }
    return false;
}

// Blue or red dominating: the cold or the hot water, lit.
bool cold(QRgb p) {
    return qBlue(p) > 100 && qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 60;
}
bool hot(QRgb p) {
    return qRed(p) > 100 && qRed(p) > qBlue(p) + 60 && qRed(p) > qGreen(p) + 60;
}

// The fixture scheme written into `dir`.
std::filesystem::path fixtureFile(const QTemporaryDir& dir) {
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "1.con";
    pelta::substation::testing::writeFixtureScheme(file);
    return file;
}

// Ten frames drawn; the last one grabbed.
QImage tenFrames(CSheme& view) {
    QImage image;
    for (int frame = 0; frame < 10; ++frame)
        image = view.grabFramebuffer();
    return image;
}

// The pixel of a world point, in the picture's pixels.
QPoint pixelOf(const CSheme& view, const QImage& image, double wx, double wy) {
    const double ratio = image.width() / double(view.width());
    return {int(view.WorldToScreenX(wx) * ratio), int(view.WorldToScreenY(wy) * ratio)};
}

// Whether a pipe-coloured pixel lies within 3 pixels of the point.
bool waterNear(const QImage& image, QPoint p, bool (*kind)(QRgb)) {
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (image.rect().contains(q) && kind(image.pixel(q)))
                return true;
        }
    return false;
}

TEST(ConsumerSchemeView, EveryShippedSchemeDrawsWithItsColoursAndFlow) {
    application();
    QDir().mkpath(PICTURE_DIR);
    for (int n = 1; n <= 5; ++n) {
        const std::filesystem::path file = std::filesystem::path(SCHEME_DIR) / (std::to_string(n) + ".con");
        CSheme view(file, {});
        view.resize(900, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(view.loadedWhole()) << n;
        ASSERT_TRUE(view.glReady());
        view.SetAnimate(1);
        const QImage image = tenFrames(view);
        image.save(QString(PICTURE_DIR "/consumer_scheme_%1.png").arg(n));
        const SchemeScreenBlock& screen = view.screen();

        // Not blank, and the background colour where nothing stands (the world's corner).
        int inked = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                inked += !near(image.pixel(x, y), screen.back, 8);
        EXPECT_GT(inked, 500) << n;
        EXPECT_TRUE(
            near(image.pixel(pixelOf(view, image, -screen.worldWidth2 + 0.5, screen.worldHeight2 - 0.5)),
                 screen.back, 8))
            << n;

        // Every pipe and throttle not under a symbol is drawn where
        // WorldToScreen puts its middle, and nearly all flowing ones show
        // their water's colour (some pass under a symbol whose drawing is
        // wider than its box, as an exchanger's inner pipes).
        int flowing = 0, showing = 0;
        for (int kind : {KindTube, KindDrossel}) {
            for (int i = 0; i < view.GetDocument()->ElementCount(kind); ++i) {
                const CTempl& element = *view.GetDocument()->GetElement(kind, i);
                const BoxRect b = element.bounds();
                const double mx = b.left + b.width / 2.0, my = b.top - b.height / 2.0;
                bool covered = false;
                for (int other = KindTube + 1; other <= kKindCount && !covered; ++other) {
                    if (other == KindDrossel || other == KindLabel)
                        continue;
                    for (int j = 0; j < view.GetDocument()->ElementCount(other) && !covered; ++j) {
                        const BoxRect o = view.GetDocument()->GetElement(other, j)->bounds();
                        covered = mx >= o.left && mx <= o.left + o.width && my <= o.top && my >= o.top - o.height;
                    }
                }
                if (covered)
                    continue;
                const QPoint middle = pixelOf(view, image, mx, my);
                ElementExportRecord record;
                element.SaveRecord(record);
                const int water = record.readByte(ElementExportRecord::Animate);
                SCOPED_TRACE("scheme " + std::to_string(n) + " kind " + std::to_string(kind));
                EXPECT_TRUE(inkedNear(image, middle, screen.back)) << i;
                // The flow is drawn as moving runs of water: some of the
                // pipe's length shows its colour.
                const auto waterAlong = [&](bool (*kind)(QRgb)) {
                    const bool across = b.width >= b.height;
                    for (int k = 1; k < 16; ++k) {
                        const double t = k / 16.0;
                        const QPoint p = across ? pixelOf(view, image, b.left + t * b.width, my)
                                                : pixelOf(view, image, mx, b.top - t * b.height);
                        if (waterNear(image, p, kind))
                            return true;
                    }
                    return false;
                };
                if (water == 1 || water == 2) {
                    ++flowing;
                    showing += waterAlong(water == 1 ? cold : hot);
                }
            }
        }
        EXPECT_GT(flowing, 0) << n;
        EXPECT_GE(showing * 10, flowing * 8) << n << ": " << showing << " of " << flowing;
    }
}

TEST(ConsumerSchemeView, TheFixtureSchemeShowsColdAndHotWaterAndFollowsAResize) {
    application();
    QTemporaryDir dir;
    CSheme view(fixtureFile(dir), {});
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetInstrumentMode(1);
    QImage image = tenFrames(view);
    image.save(PICTURE_DIR "/consumer_scheme_fixture.png");
    // The plain pipe at (20 .. 60, -60) carries cold water, the throttle hot.
    EXPECT_TRUE(waterNear(image, pixelOf(view, image, 45, -60), cold));
    EXPECT_TRUE(waterNear(image, pixelOf(view, image, 6, 40), hot));
    view.resize(400, 300);
    QTest::qWait(50);
    image = tenFrames(view);
    EXPECT_EQ(view.screen().width, 400);
    EXPECT_TRUE(waterNear(image, pixelOf(view, image, 45, -60), cold));
}

TEST(ConsumerSchemeView, ADraggedLabelStopsTenPixelsFromTheEdge) {
    application();
    QTemporaryDir dir;
    CSheme view(fixtureFile(dir), {});
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.grabFramebuffer();
    view.SetInstrumentMode(1);
    const BoxRect box = view.GetDocument()->GetElement(KindTube, 0)->GetBox();
    ASSERT_GT(box.width, 0);
    const QPoint grab(view.WorldToScreenX(box.left + 0.5), view.WorldToScreenY(box.top - 0.5));
    view.mouseMoveAt(grab);
    view.mousePressAt(grab);
    ASSERT_TRUE(view.dragging());
    EXPECT_FALSE(view.timerRunning());
    view.mouseMoveAt({30, grab.y()});
    const QRect allowed = view.labelFrame();
    EXPECT_LT(allowed.left(), grab.x());
    view.grabFramebuffer().save(PICTURE_DIR "/consumer_scheme_label_drag.png");
    for (int x : {10, 5, 0}) {
        view.mouseMoveAt({x, grab.y()});
        EXPECT_EQ(view.labelFrame(), allowed) << x;
    }
    view.mouseReleaseAt({0, grab.y()});
    EXPECT_FALSE(view.dragging());
    EXPECT_TRUE(view.timerRunning());
    const BoxRect moved = view.GetDocument()->GetElement(KindTube, 0)->GetBox();
    EXPECT_LT(moved.left, box.left);
}

} // namespace
