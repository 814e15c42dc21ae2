#include <gtest/gtest.h>

#include <QAction>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <filesystem>

#include "app/gui/dockingbar.h"
#include "app/gui/mainframe.h"
#include "app/gui/mdiclientarea.h"
#include "app/gui/peltaview.h"
#include "app/gui/registrysheets.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/tests/schemefixture.h"
#include "operation/gui/distributionnetworkspage.h"
#include "operation/gui/ptssheets.h"
#include "platform/dao/database.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// pelta with both registry sheets over a registry whose network "РС-1" joins
// the scheme's node УТ-12(5) and ends at D: A — B — C — D — F, E off B.
TEST(RegistrySheetsPicture, ADistributionNetworkChosenIsSelectedOnTheScheme) {
    GuiFixture fixture;
    model::testing::SchemeFixture scheme;
    const std::vector<std::pair<const char*, std::pair<double, double>>> places = {
        {"A", {1000, 1000}}, {"B", {3000, 1000}}, {"C", {5000, 1000}},
        {"D", {7000, 1000}}, {"F", {9000, 1000}}, {"E", {3000, 3000}}};
    for (const auto& [name, at] : places)
        scheme.addNode("Узел", "5", name, "П", at.first, at.second);
    for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
             {"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "F"}, {"B", "E"}})
        scheme.addElement("Участок теплопровода", "5", from, "П", to, "П", {}, 100.0, 0.2);

    const std::filesystem::path ps = fixture.folder() / "PS.mdb";
    std::filesystem::copy_file(std::filesystem::path(PELTA_PROGRAM_DIR) / "PS.mdb", ps);
    {
        dao::Database db;
        db.open(ps.string(), dao::OpenOptions{});
        db.execute("INSERT INTO [Район эксплуатации] (Код, Наименование) VALUES (1, 'Центральный')");
        db.execute("INSERT INTO [Начальники участков] (Код, [Начальник участка]) VALUES (2, 'Андреев А.А.')");
        db.execute("INSERT INTO [Участки эксплуатации] (Код, [Район эксплуатации], [Начальник участка], "
                   "[Номер участка], [Вид сети]) VALUES (2, 1, 2, '2', 'р')");
        db.execute(
            "INSERT INTO [Участки РС] (Код, [Наименование участка РС], [Узел подключения], kod2, uzel2, "
            "[Номер участка]) VALUES (1, 'РС-1', 'УТ-12(5)', '5', 'D', 2)");
    }
    fixture.settings().psFile = ps.string();
    auto frame = fixture.makeFrame();
    frame->resize(1200, 800);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.path())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    frame->mdiArea()->activeSubWindow()->showMaximized();
    model::CNetworkGraph& graph = *view->graph();
    model::ElementRecord* connection = graph.FindNodeByKeyText("5", "A");
    ASSERT_NE(connection, nullptr);
    connection->name = "УТ-12(5)";
    testing::settle();
    view->showAll();

    frame->registryBar()->show();
    frame->action(command::registryPage2)->trigger();
    const RegistrySheet& pages = frame->registrySheet(true);
    ASSERT_EQ(pages.sheet->currentWidget(), pages.networks);
    frame->registrySheet(false).sheet->setCurrentIndex(2);
    operation::CDistribNetsPage& page = *pages.networks;
    page.OnItemClicked(page.root());
    ASSERT_EQ(page.root()->childCount(), 1);
    page.OnItemClicked(page.root()->child(0));
    ASSERT_EQ(page.root()->child(0)->childCount(), 1);
    page.OnItemClicked(page.root()->child(0)->child(0));
    frame->registrySheet(false).networks->HighlightNetwork(graph.FindNodeByKeyText("5", "C"));
    view->showAll();
    view->invalidateNetworkLayer();
    view->Redraw(true);
    testing::settle();

    for (const char* uzel : {"A", "B", "C", "D", "E"})
        EXPECT_TRUE(graph.FindNodeByKeyText("5", uzel)->selected) << uzel;
    EXPECT_FALSE(graph.FindNodeByKeyText("5", "F")->selected);
    EXPECT_EQ(page.endList()->count(), 2);
    EXPECT_EQ(frame->registrySheet(false).networks->tree()->currentItem()->text(0), "РС-1");
    testing::savePicture(*frame, "pelta_registry_sheets");
    // The floating sheet is a window of its own.
    testing::savePicture(*frame->registryPageBar(), "pelta_registry_page_bar");
}

} // namespace
} // namespace pelta::app
