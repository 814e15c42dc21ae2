// The table window on UT_OUT of a calculation run on the demo network, grabbed to a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <filesystem>
#include <map>

#include "results/gui/frozenpanes.h"
#include "results/gui/tabledialogs.h"
#include "results/gui/tablehelpdlg.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"
#include "results/tests/tablefixture.h"
#include "testsupport/processrun.h"

namespace pelta::results {
namespace {

// The application is built at the first call, and each test calls this before it creates a widget,
// so a test can also be run alone.
QApplication& application() {
    static int argc = 1;
    static char name[] = "results_gui_xvfb_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the windows' deferred deletions may outlast the tests.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// Counts the distinct colours at every third pixel in both directions. For 1100 by 560 pixels that
// is 367 × 187 = 68629 samples, enough to tell a drawn window from an empty one: a picture of one
// colour gives 1, and one that could not be taken gives 0.
int coloursOf(const QImage& picture) {
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            colours.insert(picture.pixel(x, y));
    return colours.size();
}

TEST(TableWindowPicture, ResultTableOfTheDemoNetworkShowsCaptionsWithUnitsAndTwoTabs) {
    application();
    const std::filesystem::path demo = std::filesystem::path(PELTA_PROGRAM_DIR) / "demo.mdb";
    if (!std::filesystem::exists(demo))
        GTEST_SKIP() << "no demo network in the program folder";
    // Declared before the MDI area and so destroyed after it, which keeps the folder in place
    // while closing windows write their layouts.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    testing::TableFixture fixture;
    // The calculation writes its results into the network file, so it runs on a copy and leaves
    // the demo as it was.
    const std::string network = fixture.path("demo.mdb");
    std::filesystem::copy_file(demo, network);
    // The run gets its own configuration folder, so the settings of whoever runs the test do not
    // change the result. Its outcome is judged further down by the rows found in UT_OUT.
    pelta::testing::runProcess(TRELK_PROGRAM, {network, "-Tn", "-10"},
                               {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + fixture.path("config")});
    // The unit stands in the fifth place for a7 and in the sixth for a8. Both captions must still
    // end in the unit, so the two places are each tried once.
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
    // Finds the column by its field name, as its position depends on what the calculation writes.
    // The result is -1 when it is absent, and the assert after it stops the test before that is
    // used as an index.
    const int a7 = [&] {
        for (int column = 0; column < rows->columnCount(); ++column)
            if (rows->fieldName(column) == "a7")
                return column;
        return -1;
    }();
    ASSERT_GE(a7, 0);
    EXPECT_EQ(rows->headerData(a7, Qt::Horizontal).toString(), "Расход в подающем, т/ч");
    // Relies on a8 standing directly after a7 in the table.
    EXPECT_EQ(rows->headerData(a7 + 1, Qt::Horizontal).toString(), "Расход в обратном, т/ч");
    // Several rounds of events, because laying out and painting post further events; a grab after
    // one round could catch a half-drawn window.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QImage picture = area.grab().toImage();
    QDir().mkpath(PICTURE_DIR);
    picture.save(QString(PICTURE_DIR) + "/tablewindow_ut_out.png");
    EXPECT_GT(coloursOf(picture), 8) << "the picture is blank";
    // The model holds rows in blocks and drops old ones, so after painting the cache must stay
    // within the largest number of blocks times the rows in a block, however long the table is.
    EXPECT_LE(rows->cachedRows(), TableRecordModel::kMaxBlocks * TableRecordModel::kBlockRows);
    area.closeAllSubWindows();

    // Without a parent the dialog is a window of its own and is grabbed separately from the area.
    CTableHelpDlg helpDialog(nullptr, "Длина участка теплопровода;по оси трубы, м", "Участок теплопровода");
    helpDialog.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QImage helpPicture = helpDialog.grab().toImage();
    helpPicture.save(QString(PICTURE_DIR) + "/tablehelpdlg.png");
    EXPECT_EQ(helpDialog.textBox()->document()->blockCount(), 2);
}

// The shipped help database names UT_OUT's columns with their units: the
// window of a calculated demo shows no bare field name.
TEST(TableWindowPicture, ResultTableCaptionsComeFromTheShippedHelpDatabase) {
    application();
    const std::filesystem::path demo = std::filesystem::path(PELTA_PROGRAM_DIR) / "demo.mdb";
    if (!std::filesystem::exists(demo))
        GTEST_SKIP() << "no demo network in the program folder";
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    testing::TableFixture fixture;
    const std::string network = fixture.path("demo.mdb");
    std::filesystem::copy_file(demo, network);
    // The copy sits beside the network copy, so opening it leaves the installed help file
    // untouched.
    const std::string help = fixture.path("Help_Основная.mdb");
    std::filesystem::copy_file(std::filesystem::path(PELTA_PROGRAM_DIR) / "Help_Основная.mdb", help);
    pelta::testing::runProcess(TRELK_PROGRAM, {network, "-Tn", "-10"},
                               {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + fixture.path("config")});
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
    // Keeps the headers by field name. Reading a field that the table lacks adds an empty string,
    // so the comparisons below fail with a clear difference and do not throw.
    std::map<std::string, std::string> headers;
    for (int column = 0; column < rows->columnCount(); ++column) {
        const std::string field = rows->fieldName(column);
        const std::string header = rows->headerData(column, Qt::Horizontal).toString().toStdString();
        headers[field] = header;
        EXPECT_NE(header, field) << "a bare field name reaches the header";
    }
    // In the test above a7 was captioned as a flow and here it is a length: the caption comes from
    // the help database given in the request and not from the field name.
    EXPECT_EQ(headers["a7"], "Длина участка, м");
    EXPECT_EQ(headers["a13"], "Расход воды, т/ч");
    EXPECT_EQ(headers["a17"], "Полные потери напора, м");
    EXPECT_EQ(headers["tpot"], "Тепловые потери участка, Гкал/ч");
    EXPECT_EQ(headers["t1"], "Температура в начале участка, °C");
    // The picture shows the columns from a7 on.
    for (int column = 0; column < rows->columnCount(); ++column)
        if (rows->fieldName(column) == "a12")
            for (QTableView* view : window->findChildren<QTableView*>())
                if (view->isVisible())
                    view->scrollTo(view->model()->index(0, column));
    // These rounds also let the scrolling asked for just above reach the screen before the grab.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QImage picture = area.grab().toImage();
    QDir().mkpath(PICTURE_DIR);
    picture.save(QString(PICTURE_DIR) + "/tablewindow_ut_out_shipped_help.png");
    EXPECT_GT(coloursOf(picture), 8) << "the picture is blank";
    area.closeAllSubWindows();
}

// Four features have to agree: a query narrows the rows, a column is frozen, the grid is scrolled
// away from it, and a dialog lies on top.
TEST(TableWindowPicture, AFrozenColumnStaysLeftWithAQueryAppliedAndTheQueryDialogOpen) {
    application();
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    testing::TableFixture fixture;
    TableWindowRequest request;
    request.m_strTable = "Участок теплопровода";
    request.m_strDatabase = fixture.pipeDatabase("scheme.mdb", 300);
    request.m_strHelpDatabase = fixture.helpDatabase(
        "help.mdb", "Участок теплопровода",
        {{"dlina", "Длина участка", "", "", "м", ""}, {"name", "Наименование участка", "", "", "", ""}});
    request.m_strSQL = "SELECT * FROM [Участок теплопровода]";
    QMdiArea area;
    area.resize(1000, 520);
    // The area goes to the screen's corner because the picture is later cut from the screen at 0,
    // 0.
    area.move(0, 0);
    area.show();
    TableWindow* window = OpenTableWindow(&area, request, {});
    ASSERT_NE(window, nullptr);
    QTableView* grid = window->grid(0);
    // At 220 pixels each, six columns already need 1320, more than the 1000 of the area, so the
    // grid has something to scroll.
    for (int column = 0; column < window->model(0)->columnCount(); ++column)
        grid->setColumnWidth(column, 220);
    QueryInput input;
    input.lower = "90";
    input.upper = "300";
    std::string error;
    // Column 2 is dlina, and the bounds are passed as text. Both ends count: 90 is 1.5 × 60 and
    // 300 is 1.5 × 200, which makes 200 - 60 + 1 = 141 rows.
    ASSERT_TRUE(window->runQuery(2, input, error)) << error;
    EXPECT_EQ(window->model(0)->rowCount(), 141); // dlina 1.5 × kod1 from 90 to 300: kod1 60 … 200
    // Freezing takes the current column, so this must come before freezeColumns.
    grid->setCurrentIndex(window->model(0)->index(0, 2));
    window->freezeColumns();
    // Scrolled fully to the right, the column would be out of sight if it were not frozen.
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    // The dialog has the window as its parent but lives on the stack. Declared last, it is
    // destroyed first; were the window destroyed before it, Qt would try to delete a stack object.
    CQueryDlg dialog(window, QStringLiteral("Длина участка"));
    dialog.move(360, 300);
    dialog.show();
    for (int i = 0; i < 30; ++i)
        QApplication::processEvents();
    QTableView* pane = window->frozenPanes(0)->columnPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    // The 80 pixels leave room for the row numbers at the left of the frozen column.
    EXPECT_LT(pane->mapTo(window, QPoint(0, 0)).x(), 80);
    // Freezing moves dlina to the front of the header, but its logical index stays 2, so model
    // lookups such as the caption below still use 2.
    EXPECT_EQ(grid->horizontalHeader()->logicalIndex(0), 2);
    EXPECT_EQ(pane->model()->headerData(2, Qt::Horizontal).toString(), "Длина участка, м");
    // Taken from the screen because the dialog is a window of its own and would be missing from a
    // grab of the area.
    const QImage picture = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1000, 560).toImage();
    QDir().mkpath(PICTURE_DIR);
    picture.save(QString(PICTURE_DIR) + "/tablewindow_frozen_query.png");
    EXPECT_GT(coloursOf(picture), 8) << "the picture is blank";
    dialog.close();
    area.closeAllSubWindows();
}

// Needs neither a database nor the demo network, so this picture is made even where the calculated
// tables are skipped.
TEST(TableWindowPicture, TheHeaderDialogWithItsSaveAsDefaultChoice) {
    application();
    CHeaderFooterDlg dialog(nullptr, QStringLiteral("Орвест"), QStringLiteral("ОРТАН05"),
                            QStringLiteral("$f"));
    dialog.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QImage picture = dialog.grab().toImage();
    QDir().mkpath(PICTURE_DIR);
    picture.save(QString(PICTURE_DIR) + "/tablewindow_header_dialog.png");
    // The limit is half of the 8 used for tables, as a small dialog shows fewer colours.
    EXPECT_GT(coloursOf(picture), 4) << "the picture is blank";
}

} // namespace
} // namespace pelta::results
