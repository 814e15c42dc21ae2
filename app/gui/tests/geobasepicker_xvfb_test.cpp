// The picker of map objects after a double click on a node lying on a
// building, and the layer chooser of the geobase search, on screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/gui/schemeview/elementwindowhost.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "gis/gui/objectpickdialog.h"
#include "gis/map/tests/handmap.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"
#include "platform/text/codepage.h"

namespace pelta::app {
namespace {

// A map file with one building, the rectangle a–b in scheme units (y down).
std::string buildingMap(const std::filesystem::path& folder, const view::WorldPoint& a,
                        const view::WorldPoint& b) {
    std::filesystem::create_directories(folder);
    // The corners may come in any order; sorting them gives x1 ≤ x2 and y1 ≤ y2 whichever way the
    // caller's transform turns the axes.
    const double x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x), y1 = std::min(a.y, b.y),
                 y2 = std::max(a.y, b.y);
    // The outline has five points for four corners, as the first one is repeated to close the
    // ring.
    gismap::testing::HandLayer buildings{
        "Здания", 3, "", {}, "", {{{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}}}};
    buildings.style = "1,255,0,1,0,0";
    return gismap::testing::writeHandMap(folder.string(), {buildings}, "city");
}

// The stages build on each other: find a node, put a building under it, load that map,
// double-click the node, then open the search. Both dialogs are modal and block the test, so a
// timer set beforehand has to inspect and close each of them.
TEST(GeobasePickerOnScreen, TheNodeWindowThenThePickerWithTheBuildingAndTheSearchChooser) {
    testing::GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = testing::demoOnScreen(fixture, frame, 1);
    ASSERT_NE(view, nullptr);
    // A placed node inside the window; a building of 80 × 50 pixels around it.
    const int width = view->viewport()->width(), height = view->viewport()->height();
    const model::ElementRecord* node = nullptr;
    view::Pixel at{};
    // Nodes at (0, 0) count as not placed. The node must lie in the middle half of the window both
    // ways, so that the building around it stays in view and the click still lands after the
    // window narrows; if there is none, the assertion below stops the test.
    for (const auto& [key, record] : view->graph()->nodes()) {
        if (record.position.x == 0 && record.position.y == 0)
            continue;
        at = view->transform().WorldToClient(record.position.x, record.position.y);
        if (at.x > width / 4 && at.x < width * 3 / 4 && at.y > height / 4 && at.y < height * 3 / 4) {
            node = &record;
            break;
        }
    }
    ASSERT_NE(node, nullptr);
    // The pixel corners, 40 to each side and 25 up and down, are turned into scheme units at once.
    // The building therefore stays around the node even when the view changes later.
    const std::string map =
        buildingMap(fixture.folder() / "geo", view->transform().ClientToWorld(at.x - 40, at.y - 25),
                    view->transform().ClientToWorld(at.x + 40, at.y + 25));
    frame->setMapFilesChooser(
        [&] { return std::optional<QStringList>(QStringList{QString::fromStdString(map)}); });
    ASSERT_EQ(frame->loadGeobaseFiles(), 1);
    testing::settle();
    // The explorer shown with the map narrows the window: the node's pixel again.
    at = view->transform().WorldToClient(node->position.x, node->position.y);

    std::vector<std::string> windows;
    ElementLibraryCalls calls;
    calls.showOut = [](const char*, int, int) { return 0; };
    calls.showCxema = [](void*, void*) { return 0; };
    calls.setIsEdit = [](int) { return 0; };
    calls.setHelp = [](int) { return 0; };
    // Stands in for the element library: it opens no window and only records the table asked for,
    // so the size of windows tells how many node windows were requested.
    calls.showObjectFromName = [&](const char* table, const char*, const char*, int*, int, void*) {
        windows.emplace_back(table);
        return 2;
    };
    installElementWindowHost(std::make_unique<ElementWindowHost>(calls, fixture.folder()));
    // The host is global and its callback refers to the local windows. The guard is declared
    // later, so it is destroyed first and removes the host while that vector still exists, also
    // when an assertion leaves the test early.
    struct Uninstall {
        ~Uninstall() { installElementWindowHost(nullptr); }
    } uninstall;

    auto picked = std::make_shared<QStringList>();
    // Runs inside the picker's own event loop. If another dialog or none is active it returns, the
    // list stays empty and the comparison below fails.
    QTimer::singleShot(600, [picked, &windows] {
        auto* picker = qobject_cast<gisgui::ObjectPickDialog*>(QApplication::activeModalWidget());
        if (!picker)
            return;
        // The node's window came first.
        *picked << QString::number(windows.size());
        picker->choose(0);
        QApplication::processEvents();
        QDir().mkpath(PICTURE_DIR);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral(PICTURE_DIR "/pelta_geobase_picker.png"));
        picker->grab().save(QStringLiteral(PICTURE_DIR "/pelta_geobase_picker_dialog.png"));
        for (int i = 0; i < picker->list()->count(); ++i)
            *picked << picker->list()->item(i)->text();
        // Ends the modal loop; without it sendEvent would not return.
        picker->done(QDialog::Rejected);
    });
    const QPointF local(at.x, at.y);
    QMouseEvent event(QEvent::MouseButtonDblClick, local, view->viewport()->mapToGlobal(local),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Delivered synchronously, so by the time it returns the node's window has been requested and
    // the picker has been opened and closed.
    QApplication::sendEvent(view->viewport(), &event);
    testing::settle();
    ASSERT_EQ(windows.size(), 1u);
    // The "1" was stored while the picker was open, which proves the order: the node's window had
    // already been asked for by then.
    EXPECT_EQ(*picked, (QStringList{"1", "Здания"}));
    EXPECT_TRUE(QFile::exists(PICTURE_DIR "/pelta_geobase_picker.png"));

    // "Поиск в геобазе...": its layer chooser lists the map's layer.
    auto layers = std::make_shared<QStringList>();
    QTimer::singleShot(600, [layers] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral(PICTURE_DIR "/pelta_geobase_search.png"));
        dialog->grab().save(QStringLiteral(PICTURE_DIR "/pelta_geobase_search_dialog.png"));
        // The list is found by its widget type, so the test does not depend on the class of the
        // dialog. Without a list nothing is collected and the check for the layer name fails.
        if (auto* list = dialog->findChild<QListWidget*>())
            for (int i = 0; i < list->count(); ++i)
                *layers << list->item(i)->text();
        dialog->done(QDialog::Rejected);
    });
    // Taken before the command runs, to be compared after the chooser has been cancelled.
    const double scale = view->scale();
    frame->action(command::geobaseSearch)->trigger();
    testing::settle();
    EXPECT_TRUE(layers->join(QLatin1Char(' ')).contains(QStringLiteral("Здания")))
        << layers->join(' ').toStdString();
    EXPECT_DOUBLE_EQ(view->scale(), scale); // nothing found: the view stays
    EXPECT_TRUE(QFile::exists(PICTURE_DIR "/pelta_geobase_search.png"));
}

} // namespace
} // namespace pelta::app
