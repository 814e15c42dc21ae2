// The command "Пьезометр территории" on the demo after a planned run: the 3-D
// view opens beside the scheme, draws the heads, shows a clicked node in the
// scheme window and follows the next reload of the network.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/runs/calcsettingsdialogs.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "view/terrain3d/gui/glwindow.h"

namespace pelta::app {
namespace {

// Sends both events straight to the widget, so they are handled before the function returns. The
// release names the left button as its cause but reports no button still held, as Qt does for a
// real click.
void click(QWidget* view, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

void pressKey(QWidget* view, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
}

// Returns the first subwindow's view that is a 3-D one, or null if the command opened none, so
// callers must check.
terrain3d::CGlView* openTerritory(MainFrame& frame) {
    frame.action(command::territoryView)->trigger();
    testing::settle();
    for (QMdiSubWindow* window : frame.mdiArea()->subWindowList())
        if (terrain3d::CGlView* view = terrain3d::glViewOf(window))
            return view;
    return nullptr;
}

TEST(TerritoryViewCommand, OpensTheHeadsOfTheDemoAndShowsAClickedNode) {
    testing::GuiFixture fixture;
    fixture.profile().writeInt("Settings", "dross", 0);
    fixture.profile().writeString("Settings", "Tn", "-10");
    auto frame = fixture.makeFrame();
    frame->resize(1280, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    testing::settle();
    auto* scheme = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(scheme, nullptr);
    QAction* command = frame->action(command::territoryView);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());

    // A planned run fills the heads.
    QTimer::singleShot(0, [] {
        // The zero timer is set before the command is triggered because the modal dialog runs its
        // own event loop, and the timer fires inside it. Without this accept() the trigger would
        // wait for a user. A failed ASSERT here leaves only the lambda.
        auto* dialog = qobject_cast<PlannedCalcSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    frame->action(command::plannedRun)->trigger();
    // Events must keep being processed for the run to finish. The sleeps alone add up to 2400 × 25
    // ms, a minute, before the loop gives up; the assertion after it tells a timeout from a
    // finished run.
    for (int i = 0; i < 2400 && scheme->runActive(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    ASSERT_FALSE(scheme->runActive());
    testing::settle();
    // Starting from 0 means the check passes only if the run left at least one positive supply
    // head to draw.
    double highest = 0;
    for (const auto& [key, node] : scheme->graph()->nodes())
        highest = std::max(highest, node.pihSupply);
    ASSERT_GT(highest, 0);

    terrain3d::CGlView* view = openTerritory(*frame);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->hasContext());
    EXPECT_EQ(view->scene().nodes().size(), scheme->graph()->nodes().size());
    QWidget* window = view->parentWidget();
    // Resized before anything is measured: the projector below takes the view's width and height,
    // so the new size has to be settled first.
    window->parentWidget()->resize(1000, 700);
    testing::settle();
    const QImage picture = view->grabFramebuffer();
    QDir().mkpath(PICTURE_DIR);
    picture.save(QStringLiteral(PICTURE_DIR "/pelta_territory_view.png"));
    // The mask drops the alpha byte, so this counts the pixels that are not pure white. The 5000
    // required are under one percent of a 1000 × 700 window.
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            inked += (picture.pixel(x, y) & 0xffffff) != 0xffffff ? 1 : 0;
    EXPECT_GT(inked, 5000);

    // A click on a placed node makes it the scheme window's current object.
    const terrain3d::TerritoryScene& scene = view->scene();
    // Built from the view's present camera and size, so projected points match the picture only
    // while neither changes.
    const terrain3d::Projector projector(scene, view->camera(), view->width(), view->height());
    const terrain3d::SceneNode* target = nullptr;
    QPoint at;
    for (const terrain3d::SceneNode& node : scene.nodes()) {
        if (!node.placed)
            continue;
        const auto p = projector.project(node.x, node.y, node.ground);
        // The projection measures y from the bottom, widget coordinates from the top: in a view
        // 600 high, a projected y of 100 becomes 500.
        at =
            QPoint(static_cast<int>(std::lround(p[0])), view->height() - static_cast<int>(std::lround(p[1])));
        // A node may fall outside the view or share its pixel with another that wins the pick.
        // Only a node that the pick itself returns at this point is a fit target.
        if (view->rect().contains(at) && terrain3d::pickNode(scene, projector, at.x(), at.y(),
                                                             view->height()) == scene.nodeIndex(node.key)) {
            target = &node;
            break;
        }
    }
    ASSERT_NE(target, nullptr);
    // Copied because target points into the scene's own nodes, which may be replaced when the
    // scene is built again.
    const model::NodeKey targetKey = target->key;
    click(view, at);
    testing::settle();
    EXPECT_EQ(frame->activeSchemeView(), scheme);
    ASSERT_NE(scheme->currentNode(), nullptr);
    EXPECT_EQ(scheme->currentNode()->key.uzel, targetKey.uzel);

    // The next reload builds the scene anew from the new model; the camera stays.
    pressKey(view, Qt::Key_Left);
    // A copy taken after the key press, so the comparison after the reload is with the camera as
    // it stood, not with the view's live one.
    const terrain3d::TerritoryCamera camera = view->camera();
    ASSERT_TRUE(scheme->document().reload());
    testing::settle();
    EXPECT_EQ(view->camera(), camera);
    // Both sides are fetched again, since the reload replaces the model and the scene made from
    // it.
    EXPECT_EQ(view->scene().nodes().size(), scheme->graph()->nodes().size());
    // update() only schedules a repaint; settling lets it run over the rebuilt scene before the
    // grab.
    view->update();
    testing::settle();
    EXPECT_FALSE(view->grabFramebuffer().isNull());
}

} // namespace
} // namespace pelta::app
