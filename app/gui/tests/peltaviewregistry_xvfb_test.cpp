/*
 * Opens the scheme view's registry menus on a live display, saves pictures of them and checks
 * their item texts. A helper listens for the view's menu signal, runs the action that opens the
 * menu, and closes the menu from a timer. The test arms the trunk-line pick on a node of the demo
 * scheme before right-clicking it, then asks for the kind menu of the node that the click made
 * current.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <filesystem>

#include "app/gui/schemeview/peltaview.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "operation/schemeregistry.h"
#include "view/tools/toolids.h"

namespace pelta::app {
namespace {

// Grabs the next menu the view shows to PICTURE_DIR/<name>.png and closes it
// (or chooses the item with id `choose`); the texts of its items.
QStringList grabNextMenu(CPeltaView& view, const char* name, const std::function<void()>& open,
                         int choose = 0) {
    QStringList texts;
    // The functor connection is direct, so the texts are filled while open() is still running.
    QMetaObject::Connection shown = QObject::connect(&view, &CPeltaView::contextMenuShown, [&](QMenu* menu) {
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        // The shot fires after this slot has returned, so it captures by value. With the menu as
        // context object, a menu destroyed earlier cancels it.
        QTimer::singleShot(400, menu, [menu, name, choose] {
            QDir().mkpath(PICTURE_DIR);
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromUtf8(name)));
            // The first picture is the whole screen, this one the menu widget alone under the
            // suffix _menu.
            menu->grab().save(QStringLiteral(PICTURE_DIR "/%1_menu.png").arg(QString::fromUtf8(name)));
            QAction* chosen = nullptr;
            // An action without data converts to 0, which is also the value for no choice; testing
            // choose first keeps such items from matching.
            for (QAction* action : menu->actions())
                if (choose && action->data().toInt() == choose)
                    chosen = action;
            if (chosen)
                chosen->trigger();
            menu->close();
        });
    });
    open();
    // The slot holds a reference to the local texts, so the connection must end before this
    // function returns.
    QObject::disconnect(shown);
    return texts;
}

TEST(RegistryMenusOnScreen, TheRegistryNodeMenuAndTheKindMenuInMenuMode4) {
    testing::GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = testing::demoOnScreen(fixture, frame, 4);
    ASSERT_NE(view, nullptr);
    model::ElementRecord* node = nullptr;
    const int width = view->viewport()->width(), height = view->viewport()->height();
    for (auto& [key, record] : view->graph()->nodes()) {
        const view::Pixel p = view->transform().WorldToClient(record.position.x, record.position.y);
        // Takes a node in the second quarter of each axis, so in a viewport 800 wide x runs from
        // 201 to 399. The hit test must return this very node, or the right-click would land on an
        // overlapping one.
        if (record.position.x != 0 && p.x > width / 4 && p.x < width / 2 && p.y > height / 4 &&
            p.y < height / 2 && view->tools().FindObjectAt(record.position).node == &record) {
            node = &record;
            break;
        }
    }
    ASSERT_NE(node, nullptr);
    // A registered node while the trunk-line pick tool is armed.
    node->geoKind = 4;
    node->name = "ТК-7";
    operation::RegistryPickState& pick = view->registryPick();
    pick.trunkLineId = 1;
    pick.trunkLineName = "3/1 Южная";
    view->beginRegistryPick(view::tool::trunkLineNodes);
    const QStringList menu = grabNextMenu(*view, "pelta_registry_node_menu", [&] {
        const view::Pixel pixel = view->transform().WorldToClient(node->position.x, node->position.y);
        const QPoint local(pixel.x, pixel.y);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, view->viewport()->mapToGlobal(local));
        QApplication::sendEvent(view->viewport(), &event);
    });
    // Stops the test before the indexed reads below could run past a short list.
    ASSERT_GE(menu.size(), 6);
    EXPECT_EQ(menu[0], "Свойства объектов");
    EXPECT_EQ(menu[1], "Удалить узел из ТС");
    EXPECT_EQ(menu[2], "Изменить тип объекта из ТС");
    EXPECT_TRUE(menu.contains("Установить 1 узел ПС в Магистрали \"3/1 Южная\""));
    EXPECT_TRUE(menu.contains("Выделить магистраль"));
    EXPECT_TRUE(menu.filter("Перейти к ").size() >= 1);
    EXPECT_EQ(view->currentNode(), node);

    // The kind menu of "Изменить тип объекта из ТС" at the pointer, closed without a choice.
    const QStringList kinds = grabNextMenu(*view, "pelta_registry_kind_menu",
                                           [&] { view->runRegistryCommand(operation::kChangeKindBase); });
    // Separators count towards the nine, since the helper lists them as a dash.
    ASSERT_EQ(kinds.size(), 9);
    EXPECT_EQ(kinds.front(), "ТРП");
    EXPECT_EQ(kinds.back(), "Неустановленный узел");
    EXPECT_TRUE(QFile::exists(PICTURE_DIR "/pelta_registry_node_menu_menu.png"));
}

} // namespace
} // namespace pelta::app
