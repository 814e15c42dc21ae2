// The chart dialogs on screen: each grabbed to a picture, the head curve's
// red found where the fitted parabola and the axis scale put it, and the
// pump commands of the "Насосный агрегат" window.

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <filesystem>

#include "dialogs/framework/standinwindow.h"
#include "dialogs/pumps/pumpcharts.h"
#include "dialogs/pumps/pumpwindows.h"
#include "dialogs/pumps/tests/chartfixture.h"
#include "platform/dao/database.h"

namespace pelta::dialogs::pumps {
namespace {

using testing::application;
using testing::fixtureHead;
using testing::fixturePump;

void savePicture(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    widget.grab().save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromUtf8(name)));
}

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
    QApplication::processEvents();
    savePicture(chart, "pump_cgraph");
    const QImage image = chart.canvas()->grab().toImage();
    // 650 t/h over 20 cells: 40 t/h per cell of 20 pixels; 87.8 m over 15
    // cells: 6 m per cell of 14 pixels; origin (65, 376).
    for (double q : {100.0, 300.0, 500.0}) {
        const int x = static_cast<int>(65 + q / 2);
        const int y = static_cast<int>(376 - fixtureHead(q) * 14 / 6);
        EXPECT_TRUE(redNear(image, x, y)) << "Q " << q << " at " << x << ", " << y;
        EXPECT_FALSE(redNear(image, x, y - 20)) << "Q " << q;
    }
}

TEST(PumpChartsOnScreen, RecalculationAndTrimmingDialogs) {
    application();
    const PumpDataRecord pump = fixturePump();
    {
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

TEST(PumpChartsOnScreen, PumpWindowOffersTheChartsAndTheCatalogue) {
    application();
    registerPumpWindowCommands();
    registerPumpWindowCommands(); // once only
    WindowRequest request;
    request.windowClass = "CNasosMain";
    request.kind = "Насосный агрегат";
    StandInElementWindow window(request);
    QStringList captions;
    for (QPushButton* button : window.findChildren<QPushButton*>())
        captions << button->text();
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
    ASSERT_GE(list.table()->rowCount(), 10);
    list.table()->selectRow(0);
    const std::optional<PumpDataRecord> chosen = list.chosenRecord();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->pumpType, list.table()->item(0, 0)->text().toStdString());
    list.show();
    QApplication::processEvents();
    savePicture(list, "pump_catalogue");
    CGraph chart(&*chosen, nullptr);
    chart.show();
    QApplication::processEvents();
    savePicture(chart, "pump_catalogue_chart");
    EXPECT_TRUE(testing::takeMessages().isEmpty());
}

} // namespace
} // namespace pelta::dialogs::pumps
