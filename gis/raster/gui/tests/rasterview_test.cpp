// A converted picture drawn under a view on a real X server, grabbed to PNG.
#include "gis/raster/gui/rastermap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QStandardPaths>
#include <QWidget>

namespace pelta::raster {
namespace {

// Stands in for the scheme view: a white background, a blue band for the
// scheme's drawing, and the raster plans ANDed over it.
class PlanView : public QWidget {
public:
    RasterMap map;
    ViewMapping view;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(QRect(0, 120, width(), 20), QColor(0, 0, 255));
        map.draw(painter, rect(), view);
    }
};

TEST(RasterView, ConvertedPictureUnderTheScheme) {
    int argc = 1;
    char name[] = "raster_view_tests";
    char* argv[] = {name, nullptr};
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    PlanView widget;
    widget.resize(320, 240);
    QString message;
    // lines.gif, 200 × 150: black frame, a vertical line at x = 100, a
    // horizontal one at y = 50 and the diagonal |x - y| <= 1, on white.
    ASSERT_TRUE(
        widget.map.loadBackgroundPicture(QStringLiteral(RASTER_FIXTURES "/pictures/lines.gif"), message))
        << message.toStdString();
    // The plan lies at world x 40000 … 40200, y (upwards) 39850 … 40000; put
    // its top left corner at screen (30, 20), one pixel a world unit.
    const double left = 30, top = 20;
    widget.view = {40000.0 - left, -40000.0 - top, 1.0, 1.0};
    widget.show();
    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString png = QStringLiteral(PELTA_BINARY_DIR "/raster_view.png");
    ASSERT_TRUE(shot.save(png));

    auto at = [&](int x, int y) { return QColor(shot.pixel(int(left) + x, int(top) + y)); };
    EXPECT_EQ(at(100, 20), QColor(Qt::black)) << "the vertical line";
    EXPECT_EQ(at(60, 50), QColor(Qt::black)) << "the horizontal line";
    EXPECT_EQ(at(70, 70), QColor(Qt::black)) << "the diagonal";
    EXPECT_EQ(at(60, 20), QColor(Qt::white)) << "white on the white background";
    EXPECT_EQ(at(60, 110), QColor(0, 0, 255)) << "the picture's white shows the scheme";
    EXPECT_EQ(at(100, 110), QColor(Qt::black)) << "black over the scheme stays black";
    EXPECT_EQ(at(0, 70), QColor(Qt::red)) << "the plan's red frame";
    EXPECT_EQ(QColor(shot.pixel(10, 130)), QColor(0, 0, 255)) << "beside the plan";
    // The last blocks' fill (index 0, black in this palette) stays hidden.
    EXPECT_EQ(at(210, 60), QColor(Qt::white)) << "right of the plan";
    EXPECT_EQ(at(60, 160), QColor(Qt::white)) << "below the plan";
    EXPECT_EQ(at(210, 110), QColor(0, 0, 255)) << "the scheme right of the plan";

    // Zoomed out to a quarter: the lines survive the reduction.
    widget.view = {40000.0 / 4 - left, -40000.0 / 4 - top, 4.0, 4.0};
    widget.update();
    const QImage small = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(small.save(QStringLiteral(PELTA_BINARY_DIR "/raster_view_quarter.png")));
    EXPECT_EQ(QColor(small.pixel(int(left) + 25, int(top) + 2)), QColor(Qt::black));
}

} // namespace
} // namespace pelta::raster
