// The chart dialogs on screen: each grabbed to a picture, the head curve's
// red found where the fitted parabola and the axis scale put it, and the
// pump commands of the "Насосный агрегат" window.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <filesystem>

#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/pumps/pumpcharts.h"
#include "dialogs/pumps/pumpwindows.h"
#include "dialogs/pumps/tests/chartfixture.h"
#include "platform/dao/database.h"

namespace pelta::dialogs::pumps {
namespace {

using testing::application;
using testing::fixtureHead;
using testing::fixturePump;

// mkpath also succeeds when the directory already exists, so the tests can run in any order; a
// picture saved again under the same name replaces the earlier one.
void savePicture(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    widget.grab().save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromUtf8(name)));
}

// Scans seven pixels of one column, y - 3 to y + 3, so rounding to whole pixels does not fail the
// test. Only pure red counts; a shade blended with the background does not match.
bool redNear(const QImage& image, int x, int y) {
    for (int dy = -3; dy <= 3; ++dy)
        if (image.pixelColor(x, y + dy) == QColor(255, 0, 0))
            return true;
    return false;
}

TEST(PumpChartsOnScreen, HeadCurveLiesWhereTheScaleputsIt) {
    application();
    const PumpDataRecord pump = fixturePump();
    CGraph chart(&pump, nullptr);
    chart.show();
    // The window has to be laid out and painted before it is grabbed, so pending events are
    // handled right after show().
    QApplication::processEvents();
    savePicture(chart, "pump_cgraph");
    const QImage image = chart.canvas()->grab().toImage();
    // 650 t/h over 20 cells: 40 t/h per cell of 20 pixels; 87.8 m over 15
    // cells: 6 m per cell of 14 pixels; origin (65, 376).
    for (double q : {100.0, 300.0, 500.0}) {
        // 40 t/h per 20 pixels is half a pixel per t/h, so Q = 300 falls on column 65 + 150 = 215.
        // Heads are subtracted from 376 because picture rows grow downwards.
        const int x = static_cast<int>(65 + q / 2);
        const int y = static_cast<int>(376 - fixtureHead(q) * 14 / 6);
        EXPECT_TRUE(redNear(image, x, y)) << "Q " << q << " at " << x << ", " << y;
        // Twenty pixels higher is well outside the seven-pixel window of the first check, so a
        // chart that is red over a large area fails here.
        EXPECT_FALSE(redNear(image, x, y - 20)) << "Q " << q;
    }
}

TEST(PumpChartsOnScreen, RecalculationAndTrimmingDialogs) {
    application();
    const PumpDataRecord pump = fixturePump();
    {
        // The inner scopes destroy the first chart before the second one is opened.
        CGraphApr chart(&pump, nullptr);
        chart.show();
        QApplication::processEvents();
        savePicture(chart, "pump_cgraphapr");
        chart.ToggleReportMode();
        QApplication::processEvents();
        savePicture(chart, "pump_cgraphapr_report");
    }
    {
        CGraphR chart(&pump, nullptr);
        chart.show();
        QApplication::processEvents();
        // Column 265 is 200 pixels right of the origin at 2 t/h each, and row 208 is 168 pixels
        // above it at 5/14 m each. The fixture's curve must meet the parabola through this point,
        // or the report picture would show no result.
        chart.pickPoint(QPoint(265, 208)); // 400 t/h, 60 m
        QApplication::processEvents();
        EXPECT_TRUE(chart.result().met);
        savePicture(chart, "pump_cgraphr");
        chart.ToggleReportMode();
        QApplication::processEvents();
        savePicture(chart, "pump_cgraphr_report");
    }
    EXPECT_TRUE(testing::takeMessages().isEmpty());
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
    // Qt reports the buttons still held after the event, so a release carries none while a press
    // or a move carries the left one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                      Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, which is why the event can live on
    // the stack.
    QApplication::sendEvent(widget, &event);
    QApplication::processEvents();
}

bool darkAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).lightness() < 60;
}

TEST(PumpChartsOnScreen, DraggingShowsACrosshairThatGoesWithTheButton) {
    application();
    const PumpDataRecord pump = fixturePump();
    CGraphR chart(&pump, nullptr);
    chart.show();
    QApplication::processEvents();
    QWidget* canvas = chart.canvas();
    // Column 300 and row 150 lie on no grid line (grid every 20 and 14 pixels from 65 and 376).
    const int x = 303, y = 151;
    // The column must be light before the drag, or the count below would prove nothing.
    EXPECT_FALSE(darkAt(canvas->grab().toImage(), x, 60));
    sendMouse(canvas, QEvent::MouseButtonPress, QPoint(200, 200));
    sendMouse(canvas, QEvent::MouseMove, QPoint(x, y));
    canvas->repaint();
    const QImage dragged = canvas->grab().toImage();
    savePicture(chart, "pump_cgraphr_crosshair");
    int dark = 0;
    // Rows 45 to 139 stay above the pointer's row 151, so the horizontal line is not counted. A
    // dotted line darkens only part of these 95 rows, hence the low threshold.
    for (int row = 45; row < 140; ++row)
        dark += darkAt(dragged, x, row) ? 1 : 0;
    EXPECT_GT(dark, 20); // the dotted vertical line
    sendMouse(canvas, QEvent::MouseButtonRelease, QPoint(x, y));
    canvas->repaint();
    const QImage released = canvas->grab().toImage();
    dark = 0;
    for (int row = 45; row < 140; ++row)
        dark += darkAt(released, x, row) ? 1 : 0;
    EXPECT_EQ(dark, 0);
    // Under the pointer: (303 - 65) * 40 / 20 = 476 t/h, (376 - 151) * 5 / 14 = 80.4 m.
    EXPECT_DOUBLE_EQ(chart.flowAt(x), 476);
    EXPECT_NEAR(chart.headAt(y), 80.357, 1e-3);
}

TEST(PumpChartsOnScreen, PumpWindowOffersTheChartsAndTheCatalogue) {
    application();
    registerPumpWindowCommands();
    // Registering twice must not double the menu entries; the counts of exactly 1 below would show
    // 2.
    registerPumpWindowCommands(); // once only
    WindowRequest request;
    request.windowClass = "CNasosMain";
    request.kind = "Насосный агрегат";
    CMainPageDialog window(nullptr, 0);
    addWindowCommandsToMenu(window, request.windowClass, request.kind);
    QStringList captions;
    for (const QAction* action : window.windowMenu()->actions())
        captions << action->text();
    for (const char* caption :
         {"График насоса…", "Пересчет характеристик…", "Обточка рабочего колеса…", "Насосы стандартные…"})
        EXPECT_EQ(captions.count(QString::fromUtf8(caption)), 1) << caption;
    window.show();
    QApplication::processEvents();
    savePicture(window, "pump_window");

    dao::Database catalogue;
    catalogue.open(
        (std::filesystem::path(PELTA_PROGRAM_DIR) / std::filesystem::u8path("СтандОбор.mdb")).string(), false,
        true, "");
    PumpCatalogueWindow list(catalogue, nullptr);
    // Stops the test here if the catalogue is too short, since row 0 is selected and read next.
    ASSERT_GE(list.table()->rowCount(), 10);
    list.table()->selectRow(0);
    const std::optional<PumpDataRecord> chosen = list.chosenRecord();
    ASSERT_TRUE(chosen);
    // Ties the record to the selected row: its pump type must equal the text in the first column.
    EXPECT_EQ(chosen->pumpType, list.table()->item(0, 0)->text().toStdString());
    list.show();
    QApplication::processEvents();
    savePicture(list, "pump_catalogue");
    // The chart is given a pointer to the record, so chosen is declared before it and outlives it.
    CGraph chart(&*chosen, nullptr);
    chart.show();
    QApplication::processEvents();
    savePicture(chart, "pump_catalogue_chart");
    EXPECT_TRUE(testing::takeMessages().isEmpty());
}

} // namespace
} // namespace pelta::dialogs::pumps
