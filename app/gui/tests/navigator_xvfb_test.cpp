#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include "app/gui/frame/navigatorbar.h"
#include "app/gui/schemeview/schemeview.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

// A view over a scheme 1000 × 500 world units, client 400 × 300, origin 0,
// scale 1; its miniature is one solid blue block over the whole extent.
class StandInView : public SchemeViewBase {
public:
    StandInView() { resize(400, 300); }
    ViewGeometry viewGeometry() const override {
        ViewGeometry geometry;
        geometry.x2 = 1000;
        geometry.y2 = 500;
        geometry.originX = originX;
        geometry.originY = originY;
        geometry.clientWidth = width();
        geometry.clientHeight = height();
        return geometry;
    }
    // Besides recording the call, this moves the origin that viewGeometry reports; without that
    // the frame would stay at 0, 0 after a click.
    void scrollToWorld(double x, double y) override {
        scrolledTo = {x, y};
        originX = x; // scale 1
        originY = y;
    }
    // World units become painter pixels by subtracting the corner and dividing: with corner 0, 0
    // and 5 units per pixel the block is 1000 / 5 = 200 by 500 / 5 = 100.
    void renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) override {
        painter.fillRect(QRectF(-worldLeft / unitsPerPixel, -worldTop / unitsPerPixel, 1000 / unitsPerPixel,
                                500 / unitsPerPixel),
                         QColor(0, 0, 255));
    }
    QString documentPath() const override { return {}; }

    // Empty until a scroll arrives, which tells "no scroll" apart from a scroll to 0, 0.
    std::optional<WorldPoint> scrolledTo;
    double originX = 0, originY = 0;
};

// Repeated rounds with short sleeps, about 100 ms in total, let events that earlier rounds caused
// be handled too.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

TEST(NavigatorOnScreen, MiniatureFrameAndClickToScroll) {
    testing::application();
    StandInView view;
    SchemeViewBase* active = &view;
    // The pointer is captured by reference, so setting active to null later reaches the bar
    // without another call.
    NavigatorBar bar([&active] { return active; });
    bar.resize(222, 222); // the miniature inside its one-pixel border is 200 × 200
    bar.show();
    settle();
    NavigatorView* miniature = bar.miniature();
    ASSERT_EQ(miniature->contentsRect().size(), QSize(200, 200));

    const QImage picture = miniature->grab().toImage();
    // The grabbed picture includes the border, so miniature coordinates are shifted by the corner
    // of the contents.
    const QPoint inside = miniature->contentsRect().topLeft();
    // g = 5: the 1000 × 500 scheme fills 200 × 100 of the miniature.
    EXPECT_EQ(picture.pixelColor(inside + QPoint(150, 80)), QColor(0, 0, 255));
    // Row 150 lies below the 100 rows the scheme fills, so the background shows.
    EXPECT_EQ(picture.pixelColor(inside + QPoint(150, 150)), QColor(Qt::white));
    ASSERT_TRUE(miniature->visibleFrame());
    // The client area of 400 × 300 divided by 5 gives 80 × 60.
    EXPECT_EQ(*miniature->visibleFrame(), (MiniatureFrame{0, 0, 80, 60}));
    const QColor edge = picture.pixelColor(inside + QPoint(80, 30)); // right side of the red frame
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(edge.blue(), 60);

    const QPointF click = QPointF(inside + QPoint(20, 10));
    QMouseEvent press(QEvent::MouseButtonPress, click, miniature->mapToGlobal(click), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(miniature, &press);
    ASSERT_TRUE(view.scrolledTo);
    // The clicked point becomes the view's top left corner, not its centre: 20 × 5 = 100 and 10 ×
    // 5 = 50.
    EXPECT_EQ(view.scrolledTo->x, 100.0);
    EXPECT_EQ(view.scrolledTo->y, 50.0);
    settle();
    EXPECT_EQ(*miniature->visibleFrame(), (MiniatureFrame{20, 10, 80, 60}));

    // Without a scheme window nothing is drawn and a click does nothing.
    active = nullptr;
    // The earlier click left a value here, which would hide whether the next one scrolls.
    view.scrolledTo.reset();
    miniature->repaint();
    EXPECT_FALSE(miniature->visibleFrame());
    QApplication::sendEvent(miniature, &press);
    EXPECT_FALSE(view.scrolledTo);
}

} // namespace
} // namespace pelta::app
