/*
 * Drives the scheme view's context menu on a screen over the demo document and leaves pictures of
 * it. Each test finds a place by searching or dividing the window in client pixels, turns it into
 * world coordinates and hands it to rightClick, which returns the texts of the menu that came up.
 * The three tests cover a node and an empty corner, a building loaded from a map file, and a
 * polygon drawn with mouse events. The menu depends on what the view finds at the point, so a
 * place is probed with FindObjectAt where that matters.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "gis/map/tests/handmap.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"
#include "platform/text/codepage.h"
#include "view/core/interaction.h"
#include "view/tools/toolids.h"

namespace pelta::app {
namespace {

// Right-clicks the view at world point `at`; the menu shown is grabbed with the
// screen under it to PICTURE_DIR/<name>.png and closed. The texts of its items.
QStringList rightClick(CPeltaView& view, const dbaccess::MapPoint& at, const char* name) {
    QStringList texts;
    // The slot fills the local list by reference, so the connection has to be dropped again before
    // this function returns.
    QMetaObject::Connection shown = QObject::connect(&view, &CPeltaView::contextMenuShown, [&](QMenu* menu) {
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        // The menu is the timer's context object: if it is destroyed within the 400 ms, the
        // callback is not run and no dead pointer is used. The name is captured by value because
        // the callback runs later than the slot.
        QTimer::singleShot(400, menu, [menu, name] {
            QDir().mkpath(PICTURE_DIR);
            QScreen* screen = QGuiApplication::primaryScreen();
            screen->grabWindow(0).save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromUtf8(name)));
            menu->grab().save(QStringLiteral(PICTURE_DIR "/%1_menu.png").arg(QString::fromUtf8(name)));
            menu->close();
        });
    });
    const view::Pixel pixel = view.transform().WorldToClient(at.x, at.y);
    const QPoint local(pixel.x, pixel.y);
    // The event carries the same point twice, in viewport coordinates and in screen coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, view.viewport()->mapToGlobal(local));
    // sendEvent delivers the event before it returns. If no menu is announced by then, the list
    // comes back empty, which is why the callers check for that first.
    QApplication::sendEvent(view.viewport(), &event);
    QObject::disconnect(shown);
    return texts;
}

TEST(SchemeContextMenuOnScreen, TheNodeMenuAndTheEmptyPlaceMenuOverTheDemo) {
    testing::GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = testing::demoOnScreen(fixture, frame, 1);
    ASSERT_NE(view, nullptr);
    // A node inside the window, away from its edges.
    model::ElementRecord* node = nullptr;
    const int width = view->viewport()->width(), height = view->viewport()->height();
    // Takes the first node in the second quarter of the window both ways, so for a width of 800
    // its x lies between 200 and 400. Nodes with x equal to 0 are skipped. FindObjectAt must give
    // back this very record, otherwise another object would receive the click and its menu would
    // be tested instead.
    for (auto& [key, record] : view->graph()->nodes()) {
        const view::Pixel p = view->transform().WorldToClient(record.position.x, record.position.y);
        if (record.position.x != 0 && p.x > width / 4 && p.x < width / 2 && p.y > height / 4 &&
            p.y < height / 2 && view->tools().FindObjectAt(record.position).node == &record) {
            node = &record;
            break;
        }
    }
    ASSERT_NE(node, nullptr);
    const QStringList nodeMenu = rightClick(*view, node->position, "pelta_context_menu_node");
    // Fatal, because front() of an empty list is undefined.
    ASSERT_FALSE(nodeMenu.isEmpty());
    EXPECT_EQ(nodeMenu.front(), "Свойства объекта");
    EXPECT_TRUE(nodeMenu.contains("Перенести узел"));
    EXPECT_EQ(view->currentNode(), node);
    // An empty corner of the window.
    const view::WorldPoint corner = view->transform().ClientToWorld(5, 5);
    // Makes sure the corner is empty in this demo; an object there would bring up its own menu and
    // the checks below would mislead.
    ASSERT_FALSE(view->tools().FindObjectAt({corner.x, corner.y, 0}).any());
    const QStringList emptyMenu = rightClick(*view, {corner.x, corner.y, 0}, "pelta_context_menu_empty");
    ASSERT_FALSE(emptyMenu.isEmpty());
    EXPECT_EQ(emptyMenu.front(), "Масштабировать");
    EXPECT_TRUE(emptyMenu.contains("Разъединенить линии"));
    EXPECT_TRUE(QFile::exists(PICTURE_DIR "/pelta_context_menu_node.png"));
}

TEST(SchemeContextMenuOnScreen, AMapObjectOfTheGeobaseFilesGivesItsOwnMenu) {
    testing::GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = testing::demoOnScreen(fixture, frame, 1);
    ASSERT_NE(view, nullptr);
    // A building of 80 × 50 pixels over an empty part of the window, in a map file.
    const int width = view->viewport()->width(), height = view->viewport()->height();
    view::WorldPoint a{}, b{};
    bool found = false;
    // Walks a 20 pixel grid over the middle three fifths of the window. Setting found ends both
    // loops before a and b are assigned again, so they keep the corners of the free place.
    for (int y = height / 5; y < height * 4 / 5 && !found; y += 20)
        for (int x = width / 5; x < width * 4 / 5 && !found; x += 20) {
            a = view->transform().ClientToWorld(x, y);
            b = view->transform().ClientToWorld(x + 80, y + 50);
            bool clear = true;
            // Probes 9 × 6 points, 10 pixels apart. The last ones are at x + 80 and y + 50, so the
            // border of the building is covered too.
            for (int i = 0; i <= 8 && clear; ++i)
                for (int j = 0; j <= 5 && clear; ++j) {
                    const view::WorldPoint p = view->transform().ClientToWorld(x + 10 * i, y + 10 * j);
                    clear = !view->tools().FindObjectAt({p.x, p.y, 0}, 12).any();
                }
            found = clear;
        }
    ASSERT_TRUE(found);
    const std::filesystem::path folder = fixture.folder() / "geo";
    std::filesystem::create_directories(folder);
    // Sorted, because the world axes need not run the same way as the pixel axes. The ring below
    // repeats its first corner to close the outline.
    const double x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x), y1 = std::min(a.y, b.y),
                 y2 = std::max(a.y, b.y);
    gismap::testing::HandLayer buildings{
        "Здания", 3, "", {}, "", {{{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}}}};
    buildings.style = "1,255,0,1,0,0";
    const std::string path = gismap::testing::writeHandMap(folder.string(), {buildings}, "city");
    // Answers in place of the file dialog. The path is captured by reference and must outlive the
    // load.
    frame->setMapFilesChooser(
        [&] { return std::optional<QStringList>(QStringList{QString::fromStdString(path)}); });
    ASSERT_EQ(frame->loadGeobaseFiles(), 1);
    testing::settle();
    // On the building's left side, half way down.
    const double x = static_cast<double>(std::min(a.x, b.x));
    // The two negations cancel, leaving the middle of the side: for y of 100 and 60 the sum is
    // -100 + -60 = -160, and the result is 80.
    const double y = -static_cast<double>(std::min(-a.y, -b.y) + std::max(-a.y, -b.y)) / 2;
    const QStringList menu = rightClick(*view, {x, y, 0}, "pelta_context_menu_map_object");
    ASSERT_FALSE(menu.isEmpty());
    // Compares the whole list, so an item added, dropped or moved breaks the test.
    EXPECT_EQ(menu, (QStringList{"Свойства объекта", "Удалить объект", "Передвинуть объект",
                                 "Передвинуть надпись", "Создать Техническое условие", "Выделить объект"}));
    EXPECT_TRUE(QFile::exists(PICTURE_DIR "/pelta_context_menu_map_object.png"));
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

// The polygon tool entered with the mouse over the demo: four presses, a
// double click that closes it, then the empty-place menu offers the move
// into an inner scheme.
TEST(SchemeContextMenuOnScreen, AClosedPolygonOffersTheMoveIntoAnInnerScheme) {
    testing::GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = testing::demoOnScreen(fixture, frame, 1);
    ASSERT_NE(view, nullptr);
    const int width = view->viewport()->width(), height = view->viewport()->height();
    view->runCommand(view::tool::selectPolygon);
    // A press is followed at once by its release, so that each corner is a complete click. The
    // release names the left button as its cause but reports no button as still held. A double
    // click is sent alone.
    auto press = [&](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
        if (type == QEvent::MouseButtonPress) {
            QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &release);
        }
    };
    // The corners go round the rectangle in order, so its sides do not cross. In a window of 900 ×
    // 600 they are (300, 200), (600, 200), (600, 400) and (300, 400).
    const QPoint corners[] = {{width / 3, height / 3},
                              {width * 2 / 3, height / 3},
                              {width * 2 / 3, height * 2 / 3},
                              {width / 3, height * 2 / 3}};
    for (const QPoint& p : corners)
        press(QEvent::MouseButtonPress, p);
    // Falls on the last corner again and closes the polygon there.
    press(QEvent::MouseButtonDblClick, corners[3]);
    ASSERT_EQ(view->interaction().state(), view::istate::polygonShown);
    testing::settle();
    const view::WorldPoint corner = view->transform().ClientToWorld(5, 5);
    const QStringList menu = rightClick(*view, {corner.x, corner.y, 0}, "pelta_context_menu_polygon");
    EXPECT_TRUE(menu.contains("Перенести во внутреннюю схему")) << menu.join(" | ").toStdString();
    // Opening and closing the menu must leave the polygon shown, since the offered move works on
    // it.
    EXPECT_EQ(view->interaction().state(), view::istate::polygonShown);
}

} // namespace
} // namespace pelta::app
