#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "exchange/gui/dxfpainter.h"
#include "testsupport/processrun.h"

namespace pelta::exchange {
namespace {

// A survey plan in metres written by ezdxf (a 100 m square from (0, 0) down
// to (100, -100), its diagonal on layer PLAN in red, a blue circle of 20 m
// around (50, -50)) drawn as the background of a scheme in centimetres. The
// pictures of both zooms are left in the test's folder to be looked at.
TEST(DxfBackground, SurveyPlanLiesAtTheHandComputedPixels) {
    int argc = 1;
    char name[] = "dxfbackground";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string path = dir.filePath("plan.dxf").toStdString();
    const testing::ProcessResult made = testing::runProcess(
        "/usr/bin/python3", {PELTA_SOURCE_DIR "/exchange/tests/dxfmake.py", path, "R2000", "plan"}, {}, true);
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    DxfBackground background;
    std::string error;
    ASSERT_TRUE(background.load(path, error)) << error;
    double minX, maxX, minY, maxY;
    ASSERT_TRUE(background.extent(minX, maxX, minY, maxY));
    // Scheme units: 100 a metre, y down.
    EXPECT_DOUBLE_EQ(minX, 0);
    EXPECT_DOUBLE_EQ(maxX, 10000);
    EXPECT_DOUBLE_EQ(minY, 0);
    EXPECT_DOUBLE_EQ(maxY, 10000);

    struct Zoom {
        const char* file;
        double worldLeft, worldTop, unitsPerPixel;
        int size;
        // Device pixel of a plan point: ((X·100 − left) / s, (−Y·100 − top) / s).
        QPoint diagonal, squareEdge, circleLeft;
    };
    const Zoom zooms[] = {
        // s = 50: the square spans 20..220, its centre (120, 120), the circle's radius 40 px.
        {"dxf_background_zoom1.png", -1000, -1000, 50, 240, {70, 70}, {120, 20}, {80, 120}},
        // s = 25: the square spans 0..400, the circle's radius 80 px around (200, 200).
        {"dxf_background_zoom2.png", 0, 0, 25, 420, {300, 300}, {200, 0}, {120, 200}},
    };
    for (const Zoom& z : zooms) {
        QImage image(z.size, z.size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            background.draw(painter, z.worldLeft, z.worldTop, z.unitsPerPixel);
        }
        QDir().mkpath(PICTURE_DIR);
        image.save(QDir(PICTURE_DIR).filePath(z.file));
        EXPECT_EQ(image.pixelColor(z.diagonal), QColor(255, 0, 0)) << z.file;
        EXPECT_EQ(image.pixelColor(z.squareEdge), QColor(255, 0, 0)) << z.file;
        EXPECT_EQ(image.pixelColor(z.circleLeft), QColor(0, 0, 255)) << z.file;
        EXPECT_EQ(image.pixelColor(z.size - 3, z.size / 3 + 7), QColor(Qt::white)) << z.file;
    }
}

} // namespace
} // namespace pelta::exchange
