// A planned run of the real trelk started from the scheme view of the demo:
// after it the protocol bar closes with "Расчет закончен" and the scheme,
// read again, shows the results.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QThread>
#include <QTimer>

#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/runs/calcsettingsdialogs.h"
#include "app/runs/protocolbar.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/schemerenderer.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/database.h"

namespace pelta::app {
namespace {

int resultKeys(const model::CNetworkGraph& graph) {
    int count = 0;
    for (const auto& [key, node] : graph.nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.link->resultRowSupply > 0 || ref.link->resultRowReturn > 0)
                ++count;
    return count;
}

TEST(RunsFromTheView, APlannedRunEndsWithTheResultsOnTheScheme) {
    testing::GuiFixture fixture;
    // No throttling sizing: no question about automated substations.
    fixture.profile().writeInt("Settings", "dross", 0);
    fixture.profile().writeString("Settings", "Tn", "-10"); // within the demo's schedule
    auto frame = fixture.makeFrame();
    frame->resize(1280, 900);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    testing::settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    view->switches().isPeltaInf = 0;
    view->Redraw(true);
    testing::settle();
    const QImage before = view->viewport()->grab().toImage();
    const int resultsBefore = resultKeys(*view->graph());
    // A run without throttling writes results alone: they are read onto the
    // network held, its draw index kept; the closing line is on screen and
    // the wait cursor up while they are read.
    const model::CNetworkGraph* held = view->graph();
    const SchemeDrawIndex* index = view->drawIndexOf(held);
    ASSERT_NE(index, nullptr);
    int networkLoads = 0, resultLoads = 0;
    QString shownAtReload;
    bool waitCursor = false;
    QObject::connect(&view->document(), &SchemeDocument::networkLoaded, [&] { ++networkLoads; });
    QObject::connect(&view->document(), &SchemeDocument::resultsLoaded, [&] {
        ++resultLoads;
        shownAtReload = frame->protocolView()->text();
        waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<PlannedCalcSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    frame->action(command::plannedRun)->trigger();
    ASSERT_TRUE(view->runActive());
    for (int i = 0; i < 2400 && view->runActive(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    ASSERT_FALSE(view->runActive());
    testing::settle();
    EXPECT_EQ(frame->protocolView()->text().split('\n').back(), QStringLiteral("Расчет закончен"))
        << frame->protocolView()->text().toStdString();
    EXPECT_EQ(view->runKind(), 1);
    EXPECT_EQ(view->switches().isPeltaInf, 1);
    ASSERT_NE(view->graph(), nullptr);
    EXPECT_GT(resultKeys(*view->graph()), resultsBefore);
    EXPECT_TRUE(frame->action(command::showInformation)->isChecked());
    const QImage after = view->viewport()->grab().toImage();
    EXPECT_NE(before, after);
    EXPECT_EQ(networkLoads, 0);
    EXPECT_EQ(resultLoads, 1);
    EXPECT_TRUE(shownAtReload.endsWith(QStringLiteral("Расчет закончен"))) << shownAtReload.toStdString();
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(view->graph(), held);
    EXPECT_EQ(view->drawIndexOf(held), index);
    EXPECT_EQ(index->builds(), 1);
    // What the scheme holds is what a fresh read of the file gives.
    {
        dao::Database database;
        database.open(view->documentPath().toStdString(), dao::OpenOptions{});
        dbaccess::CDbFile cursor(database);
        model::CSchemeModel fresh;
        fresh.schemeDb = &cursor;
        fresh.LoadNetwork(nullptr);
        ASSERT_NE(fresh.graph, nullptr);
        EXPECT_EQ(model::testing::resultValues(*view->graph()), model::testing::resultValues(*fresh.graph));
    }
    testing::savePicture(*frame, "pelta_planned_run_from_view");
}

} // namespace
} // namespace pelta::app
