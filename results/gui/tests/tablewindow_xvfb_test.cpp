// The table window on UT_OUT of a calculation run on the demo network, grabbed to a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <filesystem>

#include "results/gui/tablehelpdlg.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"
#include "results/tests/tablefixture.h"
#include "testsupport/processrun.h"

namespace pelta::results {
namespace {

TEST(TableWindowPicture, ResultTableOfTheDemoNetworkShowsCaptionsWithUnitsAndTwoTabs) {
    static int argc = 1;
    static char name[] = "results_gui_xvfb_tests";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const std::filesystem::path demo = std::filesystem::path(PELTA_PROGRAM_DIR) / "demo.mdb";
    if (!std::filesystem::exists(demo))
        GTEST_SKIP() << "no demo network in the program folder";
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    testing::TableFixture fixture;
    const std::string network = fixture.path("demo.mdb");
    std::filesystem::copy_file(demo, network);
    pelta::testing::runProcess(TRELK_PROGRAM, {network, "-Tn", "-10"},
                               {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + fixture.path("config")});
    const std::string help = fixture.helpDatabase("help.mdb", "UT_OUT",
                                                  {{"kod1", "Код начального узла", "", "", "", ""},
                                                   {"a7", "Расход в подающем", "", "", "т/ч", ""},
                                                   {"a8", "Расход в обратном", "", "", "", "т/ч"}});
    TableWindowRequest request;
    request.m_strTable = "UT_OUT";
    request.m_strDatabase = network;
    request.m_strHelpDatabase = help;
    request.m_bSelectedTab = true;
    request.m_bHelpBySourceTable = false;
    request.m_strSQL = "SELECT * FROM [UT_OUT]";
    QMdiArea area;
    area.resize(1100, 560);
    area.show();
    TableWindow* window = OpenTableWindow(&area, request, {});
    ASSERT_NE(window, nullptr);
    TableRecordModel* rows = window->model(0);
    ASSERT_GT(rows->rowCount(), 100) << "the run wrote no UT_OUT";
    EXPECT_EQ(window->tabCount(), 2);
    EXPECT_EQ(window->windowTitle(), "Участки теплопроводов - результат расчета режима");
    const int a7 = [&] {
        for (int column = 0; column < rows->columnCount(); ++column)
            if (rows->fieldName(column) == "a7")
                return column;
        return -1;
    }();
    ASSERT_GE(a7, 0);
    EXPECT_EQ(rows->headerData(a7, Qt::Horizontal).toString(), "Расход в подающем, т/ч");
    EXPECT_EQ(rows->headerData(a7 + 1, Qt::Horizontal).toString(), "Расход в обратном, т/ч");
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QImage picture = area.grab().toImage();
    QDir().mkpath(PICTURE_DIR);
    picture.save(QString(PICTURE_DIR) + "/tablewindow_ut_out.png");
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << "the picture is blank";
    EXPECT_LE(rows->cachedRows(), TableRecordModel::kMaxBlocks * TableRecordModel::kBlockRows);
    area.closeAllSubWindows();

    CTableHelpDlg helpDialog(nullptr, "Длина участка теплопровода;по оси трубы, м", "Участок теплопровода");
    helpDialog.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QImage helpPicture = helpDialog.grab().toImage();
    helpPicture.save(QString(PICTURE_DIR) + "/tablehelpdlg.png");
    EXPECT_EQ(helpDialog.textBox()->document()->blockCount(), 2);
}

} // namespace
} // namespace pelta::results
