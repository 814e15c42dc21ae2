/*
 * Gives tests a Qt application, an event pump and a scroll view with a predictable picture.
 * SquaresView sets its world extents when built, and each Draw records the view rectangle before
 * painting the squares through the current transform. A test can thus compare paintedRects with
 * what it scrolled.
 */
#include "scrolltestview.h"

#include <QThread>
#include <string>

namespace pelta::view::testing {

QApplication& application() {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "view_gui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own clean-up at exit runs after the statics it needs are gone.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

void settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

SquaresView::SquaresView(QWidget* parent) : CScroll(parent) {
    SetWorldExtents(0, 0, 2000, 1000);
}

void SquaresView::Draw(DrawingBackend& target) {
    const PixelRect& area = viewRect();
    // QRect corners are inclusive: left 0 and right 100 become 0..99, width 100.
    paintedRects.push_back(QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1)));
    SelectPen(target, 0x000000, 2);
    SelectBrush(target, squareColour);
    SelectFont(target, {"DejaVu Sans", 14});
    int number = 1;
    for (int y = 0; y < 1000; y += 200)
        for (int x = 0; x < 2000; x += 200, ++number) {
            const Pixel topLeft = transform().WorldToClient(x, y);
            const Pixel bottomRight = transform().WorldToClient(x + 100, y + 100);
            FillRectPolygon(target, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
            DrawTextAt(target, topLeft.x + 4, topLeft.y + 4, std::to_string(number));
        }
}

} // namespace pelta::view::testing
