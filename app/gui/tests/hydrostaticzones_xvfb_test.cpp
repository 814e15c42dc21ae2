// Pictures of the zones command and the piezometric graph command twice.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "view/piezo/gui/piezowindow.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// Radius 3 looks at 7 × 7 pixels, so a line is still found when rounding puts it a few pixels
// beside the computed point.
int pixelsOf(const QImage& image, view::Pixel at, QRgb colour) {
    return testing::pixelsOf(image, at.x, at.y, colour, 3);
}

// A line A–B–C–D–E climbing a hill: A and B at 10 m, C at 40 + 35 m, D and E
// on the far side. The lower zone (within 60 m of A's 10 m) is A and B only:
// the walk stops at C, so A–B is green and B–C, C–D, D–E are not.
TEST(HydrostaticZonesPicture, TheLowerZoneIsDrawnInGreen) {
    GuiFixture fixture;
    model::testing::SchemeFixture scheme;
    // The places form an open U, which keeps the middles of the four sections far apart: (2000,
    // 1000), (4000, 1000), (5000, 2000) and (4000, 3000).
    const std::vector<std::pair<const char*, std::pair<double, double>>> places = {{"A", {1000, 1000}},
                                                                                   {"B", {3000, 1000}},
                                                                                   {"C", {5000, 1000}},
                                                                                   {"D", {5000, 3000}},
                                                                                   {"E", {3000, 3000}}};
    for (const auto& [name, at] : places)
        scheme.addNode("Узел", "1", name, " ", at.first, at.second);
    const std::vector<std::pair<const char*, const char*>> sections = {
        {"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "E"}};
    for (const auto& [from, to] : sections)
        scheme.addElement("Участок теплопровода", "1", from, " ", to, " ", {}, 100.0, 0.2);
    auto frame = fixture.makeFrame();
    frame->resize(1000, 800);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.path())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    // Maximized and settled before showAll(), so that the scheme is fitted to the final size of
    // the viewport.
    frame->mdiArea()->currentSubWindow()->showMaximized();
    testing::settle();
    view->showAll();
    // Each pair is the ground height and the head above it, giving totals of 10, 30, 75, 15 and 12
    // m. C exceeds 10 + 60 = 70 m. D and E lie below that limit and stay out only because the walk
    // cannot pass C, so a plain comparison of levels would fail this test.
    const std::map<std::string, std::pair<double, double>> marks = {
        {"A", {10, 0}}, {"B", {10, 20}}, {"C", {40, 35}}, {"D", {15, 0}}, {"E", {12, 0}}};
    auto node = [&](const std::string& name) {
        return view->graph()->FindNode(model::makeNodeKey("1", name, model::kCommonPipe));
    };
    // The marks go into the graph the view has loaded, not into the file, so they can be set only
    // after the document is open.
    for (const auto& [name, mark] : marks) {
        node(name)->geodz = mark.first;
        node(name)->hz = mark.second;
    }
    // The box is answered while trigger() runs, so its answer has to be queued beforehand;
    // finished() then shows that it was really asked.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Полный статический напор 80 м.");
    frame->action(command::hydrostaticZones)->trigger();
    EXPECT_TRUE(fixture.prompter().finished());
    view->showAll();
    testing::settle();
    // Only the viewport is grabbed, because WorldToClient() gives viewport coordinates; in a
    // picture of the whole frame they would be shifted by the menus and bars.
    const QImage picture = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    testing::savePicture(*frame, "hydrostatic_zones");
    // Pixel halfway along section i, away from the node symbols at its ends. For A–B this is the
    // world point (2000, 1000).
    auto middle = [&](std::size_t i) {
        const model::ElementRecord* a = node(sections[i].first);
        const model::ElementRecord* b = node(sections[i].second);
        return view->transform().WorldToClient((a->position.x + b->position.x) / 2,
                                               (a->position.y + b->position.y) / 2);
    };
    const QRgb green = qRgb(0, 0xC0, 0);
    EXPECT_GT(pixelsOf(picture, middle(0), green), 0);
    // Section 0 is the green one, so the check for absent green starts at 1.
    for (std::size_t i = 1; i < sections.size(); ++i)
        EXPECT_EQ(pixelsOf(picture, middle(i), green), 0) << i;
    // The selection marks are checked apart from the pixels, which tells a wrong walk from a wrong
    // drawing.
    EXPECT_EQ(node("A")->selected, 1);
    EXPECT_EQ(node("B")->selected, 1);
    EXPECT_EQ(node("C")->selected, 0);
}

// The second "Пьезометр" brings the open graph forward and rebuilds it.
TEST(PiezometerCommand, TheSecondCallRefreshesTheOpenWindow) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    frame->resize(1000, 800);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    model::CNetworkGraph& graph = *view->graph();
    // Two nodes joined by a path: the first node and one linked to it.
    model::ElementRecord* first = &graph.nodes().begin()->second;
    // Whichever neighbour the loop ends on will do, since a single section already makes a path. A
    // node without links leaves the pointer null, and the assertion below stops the test.
    model::ElementRecord* second = nullptr;
    for (model::LinkRef ref : model::linksOf(first))
        second = ref.other();
    ASSERT_NE(second, nullptr);
    // The answer as a user would type it: the node's kod, a space, then its uzel.
    auto typed = [](const model::ElementRecord* n) { return n->key.kod + " " + n->key.uzel; };
    // Answers for one run only, in the order start, end. The command is triggered twice, so the
    // second run has to manage without asking.
    fixture.prompter().expectText(typed(first), "Начальный").expectText(typed(second), "Конечный");
    frame->action(command::piezometer)->trigger();
    // Searches the windows afresh at each call and recognises a graph by its widget's type, so a
    // second graph window would show up in the count.
    auto graphWindows = [&] {
        std::vector<QMdiSubWindow*> found;
        for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
            if (qobject_cast<piezo::PiezoView*>(sub->widget()))
                found.push_back(sub);
        return found;
    };
    ASSERT_EQ(graphWindows().size(), 1u);
    QMdiSubWindow* graphWindow = graphWindows().front();
    auto* graphView = qobject_cast<piezo::PiezoView*>(graphWindow->widget());
    // The path does not change between the two runs, so the rebuilt profile must have this many
    // points again.
    const std::size_t points = graphView->profile().points.size();
    // Back to the scheme, then the command again: no question, the same window, in front.
    frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().front());
    testing::settle();
    frame->action(command::piezometer)->trigger();
    testing::settle();
    EXPECT_TRUE(fixture.prompter().finished());
    ASSERT_EQ(graphWindows().size(), 1u);
    EXPECT_EQ(graphWindows().front(), graphWindow);
    // The current window, not the active one: other tests may hold the X server's focus.
    EXPECT_EQ(frame->mdiArea()->currentSubWindow(), graphWindow);
    EXPECT_EQ(graphView->profile().points.size(), points);
    testing::savePicture(*frame, "piezometer_twice");
}

// "Авария/ремонт" offers its five objects in the chooser; the menus of the
// bulk edits and the display switches, as shown.
TEST(WorkModePictures, RepairChooserAndMenus) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    frame->resize(1000, 800);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    QStringList shown;
    // Armed before chooseItem(), which does not return while its dialog is open; the timer fires
    // inside the dialog's own event loop. The lambda can therefore use the test's locals by
    // reference, and rejecting the dialog lets the call below return.
    QTimer::singleShot(300, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* list = dialog->findChild<QListWidget*>())
                for (int i = 0; i < list->count(); ++i)
                    shown << list->item(i)->text();
            testing::savePicture(*dialog, "repair_objects_chooser");
            dialog->reject();
        }
    });
    view->chooseItem(106, QStringLiteral("Установка узла и его типа"),
                     {"Воздушник", "Дренаж", "Компенсатор", "Неподвижная опора", "Спусковое устройство"});
    EXPECT_EQ(shown.size(), 5);
    // The titles include the & of the mnemonic because they are compared with the raw menu text.
    // Naming std::pair makes both entries the same type, pairs of const char*, which the braced
    // list needs.
    for (const auto& [title, picture] :
         {std::pair{"Изм&енение", "menu_bulk_edits"}, std::pair{"Отобра&жение", "menu_display"}}) {
        for (QAction* menuAction : frame->menuBar()->actions()) {
            if (menuAction->text() != QString::fromUtf8(title) || !menuAction->menu())
                continue;
            QMenu* menu = menuAction->menu();
            // popup() returns at once, unlike exec(), so the open menu can be pictured and hidden
            // from here.
            menu->popup(frame->mapToGlobal(QPoint(100, 40)));
            testing::settle();
            testing::savePicture(*menu, picture);
            menu->hide();
        }
    }
}

} // namespace
} // namespace pelta::app
