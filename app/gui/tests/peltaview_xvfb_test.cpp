#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <optional>

#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "view/gui/scroll.h"
#include "view/gui/transparencydialog.h"

namespace pelta::app {
namespace {

TEST(SchemeViewOnScreen, TheDemoWithAnAdditionalSchemeShowsItsTitleAndFrame) {
    testing::GuiFixture fixture;
    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    const std::filesystem::path behind = fixture.folder() / "behind.mdb";
    std::filesystem::copy_file(demo, behind);
    writeAdditionalSchemes(fixture.profile(), demo.string(), {behind.string()});
    auto frame = fixture.makeFrame();
    frame->resize(1280, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->additionalSchemes().size(), 1u);
    EXPECT_TRUE(frame->mdiArea()->currentSubWindow()->windowTitle().startsWith("demo.mdb Рабочий файл"));
    EXPECT_TRUE(frame->windowTitle().contains("demo.mdb Рабочий файл"));
    // As a window inside the frame, so that its caption shows.
    QMdiSubWindow* window = frame->mdiArea()->currentSubWindow();
    window->showNormal();
    window->setGeometry(20, 20, 1000, 700);
    testing::settle();
    EXPECT_TRUE(window->windowTitle().startsWith("demo.mdb Рабочий файл"));
    testing::savePicture(*frame, "pelta_scheme_view");
    // The frame of the extents: a black line along the top edge of the extents, 100 units outside the nodes.
    const QImage picture = view->viewport()->grab().toImage();
    const view::WorldRect extents = view->transform().worldExtents();
    const view::Pixel corner = view->transform().WorldToClient(extents.x1, extents.y1);
    const view::Pixel far = view->transform().WorldToClient(extents.x2, extents.y1);
    int grey = 0;
    for (int x = std::max(corner.x, 0); x < std::min(far.x, picture.width()); ++x) {
        if (corner.y < 0 || corner.y >= picture.height())
            break;
        const QColor c = picture.pixelColor(x, corner.y);
        if (c == QColor(Qt::black))
            ++grey;
    }
    EXPECT_GT(grey, (far.x - corner.x) / 2) << corner.x << " " << corner.y << " " << far.x;
}

// Edit > Copy over a selected fragment: the menu grabbed, then the copy.
TEST(SchemeViewOnScreen, EditCopyCopiesTheSelectedFragment) {
    testing::GuiFixture fixture;
    auto frame = fixture.makeFrame();
    frame->resize(1100, 800);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    QAction* copy = frame->action(command::editCopy);
    frame->action(command::selectFragment)->trigger();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(60, 60));
    QTest::mouseMove(view->viewport(), QPoint(360, 260));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(360, 260));
    testing::settle();
    ASSERT_TRUE(copy->isEnabled());
    QMenu* edit = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(copy))
            edit = top->menu();
    ASSERT_NE(edit, nullptr);
    edit->popup(frame->mapToGlobal(QPoint(60, 30)));
    testing::settle();
    testing::savePicture(*edit, "pelta_edit_menu_copy");
    edit->close();
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    ASSERT_NE(QGuiApplication::clipboard()->mimeData(), nullptr);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
    EXPECT_FALSE(copy->isEnabled());
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->close();
}

// A converted picture under an empty scheme (its extents are where a converted
// picture lies: x 40000 … 40200, y −40000 … −39850), then a DXF drawing over
// the demo network; both grabbed to PNG and checked at hand-computed pixels.
TEST(SchemeViewOnScreen, BackgroundPicturesLieUnderTheScheme) {
    testing::GuiFixture fixture;
    std::optional<QString> chosen;
    CPeltaView::Environment choosers;
    choosers.choosePicture = [&chosen] { return chosen; };
    auto frame = fixture.makeFrame();
    frame->setViewChoosers(choosers);
    frame->setDocumentChoosers({[&fixture](const std::string&) -> std::optional<std::string> {
                                    return (fixture.folder() / "Пустая.mdb").string();
                                },
                                {}});
    frame->resize(1000, 700);
    frame->show();
    fixture.prompter().expectChoice(1, "Выбрать способ создания");
    ASSERT_TRUE(frame->newDocument());
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);

    // lines.gif, 200 × 150: a black frame, a vertical line at column 100 and a
    // horizontal one at row 50 on white. Two pixels a world unit.
    chosen = QStringLiteral(RASTER_FIXTURES "/pictures/lines.gif");
    frame->action(command::backgroundFile)->trigger();
    ASSERT_TRUE(view->pictureLoaded());
    ASSERT_TRUE(view->SetScale(0.5, 0, 0));
    view->centreOn(40100, -39925);
    testing::settle();
    QImage picture = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    testing::savePicture(*frame, "pelta_scheme_view_raster_background");
    view::WorldPoint corner = view->transform().ClientToWorld(0, 0);
    double s = view->scale();
    // Picture pixel (c, r) covers world x 40000 + c … +1, y −40000 + r … +1.
    auto atPicture = [&](double c, double r) {
        const QPoint p(int(std::floor((40000 + c - corner.x) / s)),
                       int(std::floor((-40000 + r - corner.y) / s)));
        EXPECT_TRUE(picture.rect().contains(p)) << p.x() << " " << p.y();
        return picture.pixelColor(p);
    };
    EXPECT_EQ(atPicture(100.5, 20.5), QColor(Qt::black)) << "the vertical line";
    EXPECT_EQ(atPicture(60.5, 50.5), QColor(Qt::black)) << "the horizontal line";
    EXPECT_EQ(atPicture(60.5, 20.5), QColor(Qt::white)) << "the picture's white";
    EXPECT_EQ(atPicture(100.5, 20.5 + 2), QColor(Qt::black)) << "further down the vertical line";

    // A DXF survey plan in metres over the demo network: a horizontal green
    // line through the middle row of the window.
    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    const int w = view->transform().clientWidth(), h = view->transform().clientHeight();
    corner = view->transform().ClientToWorld(0, 0);
    s = view->scale();
    const int row = h / 2;
    const double y = -(corner.y + (row + 0.5) * s) / 100;
    const std::filesystem::path plan = fixture.folder() / "plan.dxf";
    testing::writeDxfLines(plan, {{(corner.x + 10.5 * s) / 100, y, (corner.x + (w - 10.5) * s) / 100, y}}, 3);
    chosen = QString::fromStdString(plan.string());
    frame->action(command::backgroundFile)->trigger();
    ASSERT_TRUE(view->pictureLoaded());
    testing::settle();
    testing::savePicture(*frame, "pelta_scheme_view_dxf_background");
    picture = view->viewport()->grab().toImage();
    int green = 0;
    for (int x = 20; x < w - 20; ++x)
        green += picture.pixelColor(x, row) == QColor(0, 255, 0);
    EXPECT_GT(green, (w - 40) / 2) << "the scheme is drawn over it";
}

// lines.gif under an empty scheme turned a quarter about the picture's middle
// (40100, −39925): picture pixel (c, r) at world (40000 + c, −40000 + r) turns
// to (40100 − (r − 75), −39925 + (c − 100)), so the vertical line (column 100)
// lies along world y −39925 and the horizontal one (row 50) along x 40125.
TEST(SchemeViewOnScreen, TheBackgroundPictureTurnsWithTheScheme) {
    testing::GuiFixture fixture;
    std::optional<QString> chosen = QStringLiteral(RASTER_FIXTURES "/pictures/lines.gif");
    CPeltaView::Environment choosers;
    choosers.choosePicture = [&chosen] { return chosen; };
    auto frame = fixture.makeFrame();
    frame->setViewChoosers(choosers);
    frame->setDocumentChoosers({[&fixture](const std::string&) -> std::optional<std::string> {
                                    return (fixture.folder() / "Пустая.mdb").string();
                                },
                                {}});
    frame->resize(1000, 700);
    frame->show();
    fixture.prompter().expectChoice(1, "Выбрать способ создания");
    ASSERT_TRUE(frame->newDocument());
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    frame->action(command::backgroundFile)->trigger();
    ASSERT_TRUE(view->pictureLoaded());
    ASSERT_TRUE(view->SetScale(0.5, 0, 0));
    view->centreOn(40100, -39925);
    ASSERT_TRUE(view->SetRotation(M_PI / 2, 40100, -39925));
    testing::settle();
    const QImage picture = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    testing::savePicture(*frame, "pelta_scheme_view_raster_background_turned");
    const view::WorldPoint corner = view->transform().ClientToWorld(0, 0);
    const double s = view->scale();
    auto atWorld = [&](double x, double y) {
        const QPoint p(int(std::floor((x - corner.x) / s)), int(std::floor((y - corner.y) / s)));
        EXPECT_TRUE(picture.rect().contains(p)) << p.x() << " " << p.y();
        return picture.pixelColor(p);
    };
    // Picture (100.5, 20.5), on the vertical line: world (40154.5, −39924.5).
    EXPECT_EQ(atWorld(40154.5, -39924.5), QColor(Qt::black)) << "the vertical line, turned";
    // Picture (60.5, 50.5), on the horizontal line: world (40124.5, −39964.5).
    EXPECT_EQ(atWorld(40124.5, -39964.5), QColor(Qt::black)) << "the horizontal line, turned";
    // Picture (60.5, 20.5), white: world (40154.5, −39964.5).
    EXPECT_EQ(atWorld(40154.5, -39964.5), QColor(Qt::white)) << "the picture's white";
    // Where the vertical line lay unturned, (40100.5, −39979.5), now picture
    // (45.5, 74.5): white.
    EXPECT_EQ(atWorld(40100.5, -39979.5), QColor(Qt::white)) << "the unturned line is gone";

    // Turned back: the line is where it was.
    ASSERT_TRUE(view->SetRotation(0.0, 0.0, 0.0));
    testing::settle();
    const QImage back = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint unturned(int(std::floor((40100.5 - corner.x) / s)),
                          int(std::floor((-39979.5 - corner.y) / s)));
    EXPECT_EQ(back.pixelColor(unturned), QColor(Qt::black));

    // "Прозрачность" at 50 %: weight 50 × 255 / 100 = 127, so the black line
    // becomes (127 × 0 + 128 × 255) / 255 = 128 on the white background.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<view::TransparencyDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->trackBar()->setValue(50);
        dialog->accept();
    });
    QAction* transparency = view->commandAction(view::scrollcommand::transparency);
    ASSERT_TRUE(transparency->isEnabled());
    transparency->trigger();
    EXPECT_EQ(view->settings().transparency, 127);
    testing::settle();
    testing::savePicture(*frame, "pelta_scheme_view_raster_background_faded");
    const QImage faded = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor line = faded.pixelColor(unturned);
    EXPECT_NEAR(line.red(), 128, 1);
    EXPECT_NEAR(line.green(), 128, 1);
    EXPECT_NEAR(line.blue(), 128, 1);
    const QPoint white(int(std::floor((40060.5 - corner.x) / s)), int(std::floor((-39979.5 - corner.y) / s)));
    EXPECT_EQ(faded.pixelColor(white), QColor(Qt::white));
}

// The demo network after F3 and zoomed in until the node names show: both
// grabbed to PNG; the names are drawn only in the closer one.
TEST(SchemeViewOnScreen, TheDemoAfterF3AndZoomedInToItsLabels) {
    testing::GuiFixture fixture;
    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    frame->resize(1280, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    view->commandAction(view::scrollcommand::showAll)->trigger();
    testing::settle();
    testing::savePicture(*frame, "pelta_scheme_f3");
    auto inked = [](const QImage& picture) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += picture.pixelColor(x, y) != QColor(Qt::white);
        return count;
    };
    const QImage whole = view->viewport()->grab().toImage();
    EXPECT_GT(inked(whole), whole.width() * 4) << "the network is drawn";
    const model::ElementRecord* consumer = nullptr;
    for (const auto& [key, node] : view->graph()->nodes())
        if (!consumer && node.nodeClass == 1 && node.position.x != 0)
            consumer = &node;
    ASSERT_NE(consumer, nullptr);
    view->SetScale(40.0 / view->transform().resolutionFactor(), 0, 0);
    view->centreOn(consumer->position.x, consumer->position.y);
    view->Redraw();
    testing::settle();
    testing::savePicture(*frame, "pelta_scheme_labels");
    const QImage close = view->viewport()->grab().toImage();
    const view::Pixel at = view->transform().WorldToClient(consumer->position.x, consumer->position.y);
    // Black text below the consumer's symbol.
    int black = 0;
    for (int y = at.y; y < std::min(at.y + 60, close.height()); ++y)
        for (int x = std::max(at.x - 60, 0); x < std::min(at.x + 60, close.width()); ++x)
            black += close.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_GT(black, 10) << at.x << " " << at.y;
}
} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

void sendMouse(QWidget* target, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void clickAt(QWidget* target, QPoint at) {
    sendMouse(target, QEvent::MouseButtonPress, at);
    sendMouse(target, QEvent::MouseButtonRelease, at);
}

// A line entered over the demo network: from a node through one point, the
// rubber band following the pointer, with the lengths in the status bar.
TEST(SchemeViewOnScreen, ALineBeingEnteredShowsItsRubberBandAndLengths) {
    testing::GuiFixture fixture;
    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    frame->resize(1200, 860);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->CanEdit());
    QString lengths;
    QObject::connect(view, &SchemeViewBase::statusPaneText, view, [&lengths](int pane, const QString& text) {
        if (pane == 0)
            lengths = text;
    });
    frame->action(command::addLine)->trigger();
    EXPECT_TRUE(frame->action(command::addLine)->isChecked());
    EXPECT_EQ(view->tools().currentTool(), command::addLine);
    // The node nearest the middle of the window.
    const view::WorldPoint middle =
        view->transform().ClientToWorld(view->viewport()->width() / 2, view->viewport()->height() / 2);
    const model::ElementRecord* start = nullptr;
    double best = 1e300;
    for (const auto& [key, node] : view->graph()->nodes()) {
        const double d = std::hypot(node.position.x - middle.x, node.position.y - middle.y);
        if (node.position.x != 0.0 && !node.hidden && d < best) {
            best = d;
            start = &node;
        }
    }
    ASSERT_NE(start, nullptr);
    QWidget* canvas = view->viewport();
    const view::Pixel from = view->transform().WorldToClient(start->position.x, start->position.y);
    clickAt(canvas, {from.x, from.y});
    ASSERT_EQ(view->tools().state().mouseState, view::MouseState::LineEntry);
    // A bend about 120 pixels off at a place without objects, then the pointer 150 pixels on.
    QPoint bend;
    for (int dy = -60; dy > -400; dy -= 7) {
        bend = QPoint(from.x, from.y) + QPoint(120, dy);
        const view::WorldPoint at = view->transform().ClientToWorld(bend.x(), bend.y());
        if (!view->tools().FindObjectAt({at.x, at.y, 0}, 12).any())
            break;
    }
    clickAt(canvas, bend);
    ASSERT_EQ(view->tools().state().enteredPoints.size(), 2u);
    const QPoint pointer = bend + QPoint(0, 150);
    sendMouse(canvas, QEvent::MouseMove, pointer);
    testing::settle();
    const auto& points = view->tools().state().enteredPoints;
    const double first = std::hypot(points[1].x - points[0].x, points[1].y - points[0].y) / 100.0;
    // 100 world units to the metre; the bend snapped to the grid, the pointer as it is.
    const view::WorldPoint to = view->transform().ClientToWorld(pointer.x(), pointer.y());
    const double last = std::hypot(to.x - points[1].x, to.y - points[1].y) / 100.0;
    EXPECT_NEAR(last, 150 * view->scale() / 100.0, 0.2 * view->settings().gridStep);
    EXPECT_EQ(lengths.toStdString(),
              QString::asprintf("  Полная длина %.2f, Длина %.2f", first + last, last).toStdString());
    testing::savePicture(*frame, "pelta_line_entry");
    // The rubber band in the entry colour halfway down its segment.
    const QImage picture = canvas->grab().toImage();
    const QColor band = picture.pixelColor(bend.x(), bend.y() + 75);
    EXPECT_EQ(band, QColor(0, 0, 255)) << band.name().toStdString();
    // Escape drops the entry.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view, &escape);
    EXPECT_EQ(view->tools().state().mouseState, view::MouseState::Idle);
}

} // namespace
} // namespace pelta::app
