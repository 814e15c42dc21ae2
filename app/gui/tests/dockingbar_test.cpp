#include <gtest/gtest.h>

#include <QMainWindow>

#include "app/gui/dockingbar.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

TEST(DockingBar, ASheetOf300KeepsItsDockedSizesAndTheMinimum) {
    testing::application();
    QMainWindow frame;
    auto* sheet = new QWidget;
    sheet->resize(250, 300);
    auto* bar = new DockingBar("Проводник", "ExplorerBar", sheet, true, &frame);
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
