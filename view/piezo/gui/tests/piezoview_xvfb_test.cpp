/*
 * Opens the graph window in a QMdiArea on a running display, grabs what the screen shows and
 * judges it by counting pixels of the curve colours and dark text pixels. Each test fills a scheme
 * fixture, loads a direction into a model, opens the window and lets pending events finish before
 * it grabs. The grabs are also saved as PNG files under PICTURE_DIR. One QApplication, made on the
 * first call of app(), serves both tests, so app() has to come before any widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include "model/savedresults.h"
#include "model/schememodel.h"
#include "view/piezo/gui/piezotablewindow.h"
#include "view/piezo/gui/piezoview.h"
#include "view/piezo/gui/piezowindow.h"
#include "view/piezo/tests/piezoscheme.h"

namespace pelta::piezo {
namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so these have static
// storage rather than being locals of app().
int argc = 1;
char name[] = "view_piezo_gui_xvfb_tests";
char* argv[] = {name, nullptr};

QApplication& app() {
    // Created once and not deleted, so it outlives the widgets of the tests and is not torn down
    // among the other statics at exit.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Ten rounds of event handling with a 20 ms wait, about 200 ms in all. Windows are shown and
// painted asynchronously, so a grab taken right after show() could still hold the old screen
// contents.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

// What the X server shows of the widget.
QImage onScreen(const QWidget& widget) {
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    // Window id 0 grabs from the screen itself, so another window lying over the widget appears in
    // the picture too. RGB32 makes the pixels opaque, which lets count() compare them with plain
    // colours.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void savePicture(const QImage& image, const char* file) {
    QDir().mkpath(PICTURE_DIR);
    image.save(QStringLiteral("%1/%2.png").arg(PICTURE_DIR, file));
}

// Counts exact matches only: a pixel blended with its neighbour at a smoothed edge is not counted,
// which is why the tests use low bounds instead of exact numbers.
int count(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

int darkIn(const QImage& image, QRect area) {
    int n = 0;
    // Clipping keeps pixel() inside the image when the area is wider or taller than the grab.
    // QRect's bottom() and right() are the last pixels inside, hence the <= in the loops.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    return n;
}

TEST(PiezoWindowOnScreen, GraphAndInfoWindowShowTheProfile) {
    app();
    model::testing::SchemeFixture fixture;
    testing::fillPiezoScheme(fixture);
    model::CSchemeModel model;
    ASSERT_TRUE(testing::loadPiezoDirection(fixture, model));

    QMdiArea area;
    area.resize(1100, 700);
    area.show();
    // The lambda refers to the local model, which is declared before the area and so is destroyed
    // after the windows that may ask for it.
    QMdiSubWindow* window = openPiezoWindow(area, [&model] { return &model; });
    window->showMaximized();
    auto* view = qobject_cast<PiezoView*>(window->widget());
    ASSERT_NE(view, nullptr);
    settle();
    QTest::keyClick(view, Qt::Key_Right);
    settle();

    const QImage graph = onScreen(*view->viewport());
    savePicture(graph, "piezo_graph");
    PiezoInfoWindow* info = view->infoWindow();
    ASSERT_TRUE(info->isVisible());
    EXPECT_EQ(info->objectName(), QStringLiteral("Okno"));
    const QImage infoPicture = onScreen(*info);
    savePicture(infoPicture, "piezo_info");

    EXPECT_GT(count(graph, QColor(255, 255, 255)), graph.width() * graph.height() / 3)
        << "mostly white paper";
    EXPECT_GT(count(graph, QColor(127, 0, 0)), 200) << "supply head";
    EXPECT_GT(count(graph, QColor(0, 0, 127)), 200) << "return head";
    EXPECT_GT(count(graph, QColor(0, 127, 0)), 200) << "ground and its hatch";
    EXPECT_GT(count(graph, QColor(0, 175, 175)), 20) << "buildings";
    EXPECT_GT(darkIn(graph, QRect(100, 0, 400, 30)), 50) << "title";
    // The strip covers the lowest 80 pixels, where the node names stand, and starts at x = 55 near
    // the left edge of the plot.
    EXPECT_GT(darkIn(graph, QRect(55, graph.height() - 80, graph.width() - 60, 80)), 50) << "node names";
    EXPECT_EQ(info->windowTitle(), QStringLiteral("Участок теплопровода"));
    EXPECT_TRUE(info->infoText().startsWith(QStringLiteral("1 У1\n1 У2\n")));
    EXPECT_GT(darkIn(infoPicture, infoPicture.rect()), 50) << "the info text";
}

// Chooses the first saved result; shows windows in the area.
class ScreenHost : public PiezoHost {
public:
    explicit ScreenHost(QMdiArea& area) : area_(area) {}
    prompt::Prompter& prompter() override { return prompts_; }
    // Answers with index 0 without looking at the list, so a result has to be saved before the
    // double graph is switched on.
    SavedResultChoice chooseSavedResult(const std::vector<std::string>&) override {
        return {SavedResultChoice::End::Chosen, 0};
    }
    bool editInfoRows(std::array<bool, 5>&) override { return false; }
    std::optional<std::pair<QFont, QColor>> chooseFont(const QFont&, QColor) override { return std::nullopt; }
    void showWindow(QWidget* window) override {
        QMdiSubWindow* sub = area_.addSubWindow(window);
        // Placed from y = 380 down, directly below the 380 pixel high graph window of the test, so
        // neither covers the other in the grabs.
        sub->setGeometry(0, 380, 1300, 320);
        sub->show();
    }
    bool chooseDirection() override { return false; }
    bool showSectionInScheme(const model::NodeKey&, const model::NodeKey&) override { return false; }
    void showWorkbook(const std::string&) override {}

private:
    // Not owned: the area must outlive the host that is handed to openPiezoWindow.
    QMdiArea& area_;
    model::testing::RecordingPrompter prompts_;
};

TEST(PiezoWindowOnScreen, DoubleGraphAndItsTable) {
    app();
    model::testing::SchemeFixture fixture;
    testing::fillPiezoScheme(fixture);
    // The second regime: supply heads 8 m higher, saved; then the first again.
    testing::writeHeads(fixture, 8.0);
    ASSERT_TRUE(model::saveResultTables(fixture.db(), "зима", nullptr));
    testing::writeHeads(fixture, 0.0);
    model::CSchemeModel model;
    ASSERT_TRUE(testing::loadPiezoDirection(fixture, model));

    QMdiArea area;
    area.resize(1300, 720);
    area.show();
    QMdiSubWindow* window = openPiezoWindow(
        area, [&model] { return &model; }, std::make_unique<ScreenHost>(area));
    window->setGeometry(0, 0, 1300, 380);
    auto* view = qobject_cast<PiezoView*>(window->widget());
    ASSERT_NE(view, nullptr);
    // Hidden so that it cannot lie over the graph and take pixels away from the counts.
    view->infoWindow()->hide();
    view->ToggleDoubleGraph();
    ASSERT_TRUE(view->switches().doubleGraph);
    PiezoTableWindow* table = view->OpenTable();
    ASSERT_NE(table, nullptr);
    settle();

    savePicture(onScreen(area), "piezo_double_and_table");
    const QImage graph = onScreen(*view->viewport());
    EXPECT_GT(count(graph, QColor(255, 255, 255)), graph.width() * graph.height() / 3) << "not blank";
    EXPECT_GT(count(graph, QColor(127, 0, 0)), 100) << "supply head";
    EXPECT_GT(count(graph, QColor(255, 255, 0)), 100) << "saved supply head";
    EXPECT_GT(count(graph, QColor(0, 127, 127)), 100) << "saved return head";
    const QImage tablePicture = onScreen(*table->viewport());
    EXPECT_GT(darkIn(tablePicture, tablePicture.rect()), 500) << "the table's texts";
    EXPECT_EQ(table->columnSpan(0, 7), 4) << "\"Параметры 1-го режима\" over four columns";
    EXPECT_EQ(table->columnSpan(0, 11), 4) << "\"Параметры 2-го режима\" over four columns";
    // The merged header is one cell: its caption is drawn once, centred over the four columns.
    const QRect merged = table->visualRect(table->model()->index(0, 7));
    EXPECT_GE(merged.width(), table->columnWidth(7) * 4 - 4); // less the grid lines
}

} // namespace
} // namespace pelta::piezo
