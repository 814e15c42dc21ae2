/*
 * Checks how a docking bar keeps one size for the left and right sides and another for the top,
 * both first taken from its sheet. Each test wraps a 250 × 300 sheet in a bar, docks it in a main
 * window and runs the event loop before measuring the laid-out bar. The bar's recorded sizes and
 * its real geometry are both compared.
 */
#include <gtest/gtest.h>

#include <QMainWindow>

#include "app/gui/frame/dockingbar.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

TEST(DockingBar, ASheetOf300KeepsItsDockedSizesAndTheMinimum) {
    testing::application();
    QMainWindow frame;
    auto* sheet = new QWidget;
    sheet->resize(250, 300);
    auto* bar = new DockingBar("Проводник", "ExplorerBar", sheet, true, &frame);
    // Each size is the sheet's own plus 9 pixels: 300 + 9 = 309 and 250 + 9 = 259.
    EXPECT_EQ(bar->sizes().horizontalHeight, 309);
    EXPECT_EQ(bar->sizes().verticalWidth, 259);
    EXPECT_EQ(bar->minimumSize(), QSize(32, 32));
    frame.addDockWidget(Qt::LeftDockWidgetArea, bar);
    frame.setCentralWidget(new QWidget);
    frame.resize(1000, 700);
    frame.show();
    EXPECT_EQ(bar->dockSide(), DockSide::Left);
    frame.resizeDocks({bar}, {bar->sizes().verticalWidth}, Qt::Horizontal);
    QApplication::processEvents();
    EXPECT_EQ(bar->width(), 259);
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

TEST(DockingBar, EachStateGetsItsOwnSizeBackWhenItDocksAgain) {
    testing::application();
    QMainWindow frame;
    frame.setCentralWidget(new QWidget);
    auto* sheet = new QWidget;
    sheet->resize(250, 300);
    auto* bar = new DockingBar("Проводник", "ExplorerBar", sheet, true, &frame);
    frame.addDockWidget(Qt::LeftDockWidgetArea, bar);
    frame.resize(1000, 700);
    frame.show();
    QApplication::processEvents();

    // The user drags the edge: the vertical width follows, the horizontal height stays.
    frame.resizeDocks({bar}, {320}, Qt::Horizontal);
    QApplication::processEvents();
    EXPECT_EQ(bar->sizes().verticalWidth, 320);
    EXPECT_EQ(bar->sizes().horizontalHeight, 309);

    // Adding a bar that is already docked moves it. Left and right share the vertical width, so
    // the 320 set on the left returns on the right below.
    frame.addDockWidget(Qt::TopDockWidgetArea, bar);
    QApplication::processEvents();
    EXPECT_EQ(bar->dockSide(), DockSide::Top);
    EXPECT_EQ(bar->height(), 309);

    frame.addDockWidget(Qt::RightDockWidgetArea, bar);
    QApplication::processEvents();
    EXPECT_EQ(bar->dockSide(), DockSide::Right);
    EXPECT_EQ(bar->width(), 320);
}

} // namespace
} // namespace pelta::app
