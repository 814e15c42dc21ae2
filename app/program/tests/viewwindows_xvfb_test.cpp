// The element window of the dialog library opened by a double click on the
// scheme view of the demo network, grabbed with the window behind it.

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <filesystem>

#include "app/gui/elementwindowhost.h"
#include "app/gui/mdiclientarea.h"
#include "app/gui/peltaview.h"
#include "app/gui/tests/guifixture.h"
#include "app/program/dialoglibrary.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"

namespace pelta::app {
namespace {

TEST(ElementWindowFromTheView, ADoubleClickOnANodeOpensItsWindowOverTheScheme) {
    testing::GuiFixture fixture;
    DialogLibrary library;
    ASSERT_TRUE(library.load(std::filesystem::path(PELTA_PROGRAM_DIR) / "libStrova.so"))
        << library.errorString().toStdString();
    installElementWindowHost(makeElementWindowHost(library, PELTA_PROGRAM_DIR));
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    frame->resize(1100, 800);
    frame->show();
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    if (auto* sub = frame->mdiArea()->currentSubWindow())
        sub->showMaximized();
    testing::settle();

    // A consumer under the pointer.
    const model::ElementRecord* node = nullptr;
    for (auto& [key, candidate] : view->graph()->nodes())
        if (candidate.nodeClass == 1 && candidate.supplyRow > 0 &&
            view->tools().FindObjectAt(candidate.position).node == &candidate) {
            node = &candidate;
            break;
        }
    ASSERT_NE(node, nullptr);
    const view::Pixel at = view->transform().WorldToClient(node->position.x, node->position.y);

    QString windowClass;
    QImage picture;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !picture.isNull())
            return;
        poll.stop();
        QTimer::singleShot(600, modal, [&, modal] {
            windowClass = modal->property("windowClass").toString();
            // The main window with the element window over it, as on the screen.
            picture = frame->grab().toImage();
            QPainter painter(&picture);
            painter.drawImage(modal->frameGeometry().topLeft() - frame->geometry().topLeft(),
                              modal->grab().toImage());
            painter.end();
            modal->done(2);
        });
    });
    poll.start(50);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at.x, at.y),
                      view->viewport()->mapToGlobal(QPointF(at.x, at.y)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &twice);
    installElementWindowHost(nullptr);
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(windowClass.isEmpty());
    std::filesystem::create_directories(PICTURE_DIR);
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/pelta-element-window.png")));
    EXPECT_GT(testing::distinctColours(picture), 8);
}

} // namespace
} // namespace pelta::app
