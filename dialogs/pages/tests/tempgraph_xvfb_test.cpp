// The temperature schedule window and the heat source's graph pages on real
// pixels: each tab grabbed to a picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "dialogs/consumers/tests/scheduleinputs.h"
#include "dialogs/controls/coolcontrols.h"
#include "dialogs/pages/heatsourcewindow.h"
#include "dialogs/pages/tempgraphpages.h"
#include "dialogs/pages/tempgraphsource.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

using TempGraphPicture = PagesTest;

// Ten passes instead of one, because handling an event can post another, such as a layout change
// that then asks for a repaint. Call it after show() and after each tab switch, before the window
// is grabbed.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// Counts exact matches only, so a pixel blended with its neighbour by smoothing adds nothing. A
// null image has zero width and height and gives 0.
int countColour(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// Builds one cut and one uncut record from the same inputs, saves a picture of each tab, then
// probes the chart page for the place where the two sets differ.
TEST_F(TempGraphPicture, ScheduleWindowTabs) {
    // 150/70 with the supply cut at 70 and 130 °C: the two sets part.
    consumers::HeatingScheduleInput in = consumers::testing::heatingInput();
    in.t1_2r = 70;
    in.t1_4r = 130;
    in.v = 5; // the wind curves above the supply curves
    consumers::TempScheduleRecord real = consumers::makeHeatingRecord(in);
    real.inputNames = {"Сезон", "Код источника тепла", "Наименование"};
    real.headers = {"2025", "1", "Зимний"};
    // Derived from the finished record, so the names and headers have to be filled in before this
    // call.
    consumers::TempScheduleRecord uncut = consumers::makeUncutRecord(real);
    // The window is given the addresses of both records. They are declared before it and so are
    // destroyed after it.
    CTempGraph window(&real, &uncut);
    // A fatal check, since nothing below makes sense without a usable window; the first collected
    // message, if there is one, explains the failure.
    ASSERT_TRUE(window.ok()) << (messages_.empty() ? std::string() : messages_.front());
    window.resize(860, 420);
    window.show();
    settle();
    // QImage::save does not create directories, so the folder must exist before the first picture
    // is written.
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const char* files[] = {"temp-schedule-chart.png", "temp-schedule-table.png", "temp-schedule-inputs.png"};
    // The tab index also picks the file name, so the order of files must follow the order of the
    // tabs.
    for (int tab = 0; tab < 3; ++tab) {
        window.tabs()->setCurrentIndex(tab);
        settle();
        const QImage picture = window.grab().toImage();
        EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(files[tab])));
        // A blank or barely painted tab would show only a few colours.
        EXPECT_GT(distinctColours(picture), 20) << files[tab];
        if (tab == 0) {
            // Near -25 °C the computed set stays at its cut of 130 °C (y = 278 - 130 * 238 / 200
            // = 123; its wind curve drawn last) while the uncut supply nears 150 °C (y = 99.5).
            const QImage chart = window.chartPage()->grab().toImage();
            // Scans one pixel column, x = 600, with both bounds included. The column and the y
            // ranges hold only for the chart's size at this window size, so a change to resize()
            // means working them out again.
            auto colourBetween = [&chart](QColor colour, int top, int bottom) {
                for (int y = top; y <= bottom; ++y)
                    if (chart.pixelColor(600, y) == colour)
                        return true;
                return false;
            };
            // The range is 123 give or take 4 pixels. It does not overlap the 96 to 106 used for
            // the uncut supply around 99.5, so a single height cannot satisfy both checks.
            EXPECT_TRUE(colourBetween(QColor(200, 200, 0), 119, 127));
            EXPECT_TRUE(colourBetween(QColor(255, 0, 0), 96, 106));
            EXPECT_GT(countColour(chart, QColor(128, 128, 255)), 300);
        }
    }
}

// Fills the tables with one source and one schedule, opens the window on them and saves a picture
// of five chosen tabs. The schedule header and its expanded rows share kod_tg 7.
TEST_F(TempGraphPicture, HeatSourceWindowTabs) {
    // Both schedule tables are emptied first so that leftover rows cannot upset the row counts
    // checked at the end. The G1n updates have no WHERE clause and must come after the INSERT to
    // reach the new source.
    execute({"DELETE FROM [TG_Развернутый температурный график]",
             "DELETE FROM [TN_График нормативных температур]",
             "UPDATE [Система теплоснабжения] SET t_vnew = 8, t_or = -26",
             "INSERT INTO [Источник тепла] (nomer, kod_ist, nomer_sys, name_ist, kod, uzel, pr, n_rasp) "
             "VALUES (1, '1', 1, 'ТЭЦ-1', '1', 'ТЭЦ', ' ', 150)",
             "UPDATE [Источник тепла] SET G1n_ist_1 = 410, G1n_ist_2 = 380, G1n_ist_5 = 240",
             "INSERT INTO [TN_График нормативных температур] (year, kod_ist, name, tip, kod_tg, t1_r, t2_r, "
             "t3_r) "
             "VALUES ('2025', '1', 'Зимний', 'О', 7, 150, 70, 95)"});
    // q rises linearly from 10/44, about 0.227, at 8 °C to 1 at -26 °C. The supply t1 = 18 + 132 *
    // q therefore runs from 48 to 150, and at q = 1 t2 and t3 reach 70 and 95, matching the
    // 150/70/95 in the header row.
    for (int tn = 8; tn >= -26; tn -= 2) {
        const double q = (18.0 - tn) / 44.0;
        execute(
            {"INSERT INTO [TG_Развернутый температурный график] (kod_tg, tn, Q_otn, t1, t2, t3, tv, t_bn) "
             "VALUES (7, " +
             std::to_string(tn) + ", " + std::to_string(q) + ", " + std::to_string(18 + 132 * q) + ", " +
             std::to_string(18 + 52 * q) + ", " + std::to_string(18 + 77 * q) + ", " +
             std::to_string(20 + 132 * q) + ", 18)"});
    }
    CHeatSourceMain window(&set(), 1);
    window.resize(900, 560);
    window.show();
    settle();
    // Tab indices are paired with file names explicitly because the chosen tabs are not
    // consecutive.
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    // "Основные", "Расчет графика температур", "Ввод графика", "График", "Характерные точки".
    const std::pair<int, const char*> tabs[] = {{0, "heat-source-main.png"},
                                                {2, "heat-source-schedule.png"},
                                                {3, "heat-source-input.png"},
                                                {4, "heat-source-chart.png"},
                                                {7, "heat-source-points.png"}};
    for (const auto& [tab, file] : tabs) {
        window.tabs()->setCurrentIndex(tab);
        settle();
        const QImage picture = window.grab().toImage();
        EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(file)));
        EXPECT_GT(distinctColours(picture), 20) << file;
    }
    // The loop from 8 down to -26 in steps of 2 inserts 34 / 2 + 1 = 18 rows, and the grid is
    // expected to report one more than that. Changing the loop's range or step changes this
    // number.
    EXPECT_EQ(window.graphInputPage()->grid()->Rows(), 19);
    EXPECT_GT(window.schedulePage()->grid()->Rows(), 10);
    // Requires a substantial amount of pure red across the whole chart page, so a few stray pixels
    // are not enough.
    EXPECT_GT(countColour(window.chartPage()->grab().toImage(), QColor(255, 0, 0)), 300);
}

} // namespace
} // namespace pelta::dialogs::testing
