#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <filesystem>

#include "app/gui/peltaview.h"
#include "app/gui/peltaviewcontextmenu.h"
#include "guifixture.h"
#include "model/networkgraph.h"

namespace pelta::app {
namespace {

// Right-clicks the view at world point `at`; the menu shown is grabbed with the
// screen under it to PICTURE_DIR/<name>.png and closed. The texts of its items.
QStringList rightClick(CPeltaView& view, const dbaccess::MapPoint& at, const char* name) {
    QStringList texts;
    QMetaObject::Connection shown = QObject::connect(&view, &CPeltaView::contextMenuShown, [&](QMenu* menu) {
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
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
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, view.viewport()->mapToGlobal(local));
    QApplication::sendEvent(view.viewport(), &event);
    QObject::disconnect(shown);
    return texts;
}

TEST(SchemeContextMenuOnScreen, TheNodeMenuAndTheEmptyPlaceMenuOverTheDemo) {
    testing::GuiFixture fixture;
    const std::filesystem::path demo = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    frame->resize(1200, 850);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    view->SetMenuMode(1);
    view->showAll();
    testing::settle();
    // A node inside the window, away from its edges.
    model::ElementRecord* node = nullptr;
    const int width = view->viewport()->width(), height = view->viewport()->height();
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
    ASSERT_FALSE(nodeMenu.isEmpty());
    EXPECT_EQ(nodeMenu.front(), "Свойства объекта");
    EXPECT_TRUE(nodeMenu.contains("Перенести узел"));
    EXPECT_EQ(view->currentNode(), node);
    // An empty corner of the window.
    const view::WorldPoint corner = view->transform().ClientToWorld(5, 5);
    ASSERT_FALSE(view->tools().FindObjectAt({corner.x, corner.y, 0}).any());
    const QStringList emptyMenu = rightClick(*view, {corner.x, corner.y, 0}, "pelta_context_menu_empty");
    ASSERT_FALSE(emptyMenu.isEmpty());
    EXPECT_EQ(emptyMenu.front(), "Масштабировать");
    EXPECT_TRUE(emptyMenu.contains("Разъединенить линии"));
    EXPECT_TRUE(QFile::exists(PICTURE_DIR "/pelta_context_menu_node.png"));
}

} // namespace
} // namespace pelta::app
