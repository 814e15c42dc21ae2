/*
 * Drives the registry sheets and the trunk line commands of a whole main frame over small schemes
 * built in code. Scheme nodes, links and PS rows are written first, the PS path goes into the
 * settings, and then the frame is made and opens the scheme. Results are read back from the
 * graph's selection marks, the sheets, the table windows and the written database. The trunk line
 * tests share a fixture and one set of outcome checks, reached once by calling the view and once
 * by pressing a card's button.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/frame/registrysheets.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "operation/gui/distributionnetworkspage.h"
#include "operation/gui/ptssheets.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"
#include "results/gui/tablewindow.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// pelta with both registry sheets over a registry whose network "РС-1" joins
// the scheme's node УТ-12(5) and ends at D: A — B — C — D — F, E off B.
TEST(RegistrySheetsPicture, ADistributionNetworkChosenIsSelectedOnTheScheme) {
    GuiFixture fixture;
    model::testing::SchemeFixture scheme;
    // The main line runs along y = 1000 in steps of 2000; E lies 2000 away from B on the other
    // axis, so the branch stands apart in the picture.
    const std::vector<std::pair<const char*, std::pair<double, double>>> places = {
        {"A", {1000, 1000}}, {"B", {3000, 1000}}, {"C", {5000, 1000}},
        {"D", {7000, 1000}}, {"F", {9000, 1000}}, {"E", {3000, 3000}}};
    for (const auto& [name, at] : places)
        scheme.addNode("Узел", "5", name, "П", at.first, at.second);
    for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
             {"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "F"}, {"B", "E"}})
        scheme.addElement("Участок теплопровода", "5", from, "П", to, "П", {}, 100.0, 0.2);

    const std::filesystem::path ps = fixture.folder() / "PS.mdb";
    std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, ps,
                               std::filesystem::copy_options::overwrite_existing);
    {
        // The database object lives in this block alone, so the rows are in and the object is gone
        // before the frame gets the path.
        dao::Database db;
        db.open(ps.string(), dao::OpenOptions{});
        // The rows refer to one another by number: section 2 belongs to district 1 and has chief
        // 2, and the network inserted last names section 2. A changed number here has to be
        // changed in the rows that use it.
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
    frame->mdiArea()->currentSubWindow()->showMaximized();
    model::CNetworkGraph& graph = *view->graph();
    // The registry row names its connection node УТ-12(5), while the scheme file calls that node
    // A. The name is therefore set in the loaded graph, after the document opens and before the
    // network is chosen in the tree.
    model::ElementRecord* connection = graph.FindNodeByKeyText("5", "A");
    ASSERT_NE(connection, nullptr);
    connection->name = "УТ-12(5)";
    testing::settle();
    view->showAll();

    frame->registryBar()->show();
    frame->action(command::registryPage2)->trigger();
    // The flag picks one of the two sheets. The command above has turned this one to its networks
    // page; the other is turned by page index below.
    const RegistrySheet& pages = frame->registrySheet(true);
    ASSERT_EQ(pages.sheet->currentWidget(), pages.networks);
    frame->registrySheet(false).sheet->setCurrentIndex(2);
    operation::CDistribNetsPage& page = *pages.networks;
    page.OnItemClicked(page.root());
    // The tree is walked down one level per click. The count is asserted before child(0) is used,
    // because QTreeWidgetItem::child returns null for a missing index.
    ASSERT_EQ(page.root()->childCount(), 1);
    page.OnItemClicked(page.root()->child(0));
    ASSERT_EQ(page.root()->child(0)->childCount(), 1);
    page.OnItemClicked(page.root()->child(0)->child(0));
    // C is neither the connection node nor the end of the network, so this lookup starts from a
    // node that the registry row does not name.
    frame->registrySheet(false).networks->HighlightNetwork(graph.FindNodeByKeyText("5", "C"));
    view->showAll();
    view->invalidateNetworkLayer();
    view->Redraw(true);
    testing::settle();

    // E is expected too, although it is off the way from A to D: the branch at B belongs to the
    // network. F lies beyond the end node D and stays unselected.
    for (const char* uzel : {"A", "B", "C", "D", "E"})
        EXPECT_TRUE(graph.FindNodeByKeyText("5", uzel)->selected) << uzel;
    EXPECT_FALSE(graph.FindNodeByKeyText("5", "F")->selected);
    EXPECT_EQ(page.endList()->count(), 2);
    EXPECT_EQ(frame->registrySheet(false).networks->tree()->currentItem()->text(0), "РС-1");
    testing::savePicture(*frame, "pelta_registry_sheets");
    // The floating sheet is a window of its own.
    testing::savePicture(*frame->registryPageBar(), "pelta_registry_page_bar");
}

// A — B — C — D — F, E off B, on pipe "П" of scheme "5"; the trunk line
// "М-1" of the PS database runs from A to C. The user's documents folder is
// a temporary one, and opened files are caught instead of shown.
class TrunkLineOfLink : public ::testing::Test {
protected:
    void SetUp() override {
        const QString documents = home.filePath("Документы");
        std::filesystem::create_directories(documents.toStdString());
        std::filesystem::create_directories(home.filePath("config").toStdString());
        // The stream is a temporary, so the file is closed and complete at the end of this
        // statement, before XDG_CONFIG_HOME points to its folder.
        std::ofstream(home.filePath("config/user-dirs.dirs").toStdString())
            << "XDG_DOCUMENTS_DIR=\"" << documents.toStdString() << "\"\n";
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. TearDown relies on that difference to unset or restore it.
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        // Qt calls the catcher's open method by name for file URLs. It keeps a plain pointer to
        // the catcher, so TearDown has to remove the handler before the members are destroyed.
        QDesktopServices::setUrlHandler("file", &catcher, "open");

        for (const auto& [name, at] : places)
            scheme.addNode("Узел", "5", name, "П", at.first, at.second);
        for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
                 {"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "F"}, {"B", "E"}})
            scheme.addElement("Участок теплопровода", "5", from, "П", to, "П", {}, 100.0, 0.2);
        const std::filesystem::path ps = fixture.folder() / "PS.mdb";
        std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, ps,
                                   std::filesystem::copy_options::overwrite_existing);
        {
            dao::Database db;
            db.open(ps.string(), dao::OpenOptions{});
            // A trunk line is stored by its two end nodes alone; B, which lies between them, is
            // not in the row and must come from the route through the scheme.
            db.execute("INSERT INTO [Магистрали] ([Магистраль ОРТАН], kod1, uzel1, kod2, uzel2) "
                       "VALUES ('М-1', '5', 'A', '5', 'C')");
        }
        fixture.settings().psFile = ps.string();
        frame = fixture.makeFrame();
        frame->resize(1200, 800);
        frame->show();
        // A failed assertion here leaves SetUp at once and gtest skips the test body, but TearDown
        // still runs and must cope with a half-made fixture.
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.path())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
        testing::settle();
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler("file");
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    // The graph is asked for anew on each call, so no node pointer is kept from an earlier graph.
    model::ElementRecord* node(const char* name) { return view->graph()->FindNodeByKeyText("5", name); }
    model::SectionLink* linkOf(const char* a, const char* b) {
        return model::CNetworkGraph::findLink(node(a), node(b)).link;
    }
    // A, B and C selected, "Трубы" holding the route A–C of 2 × 100 m (by
    // hand) in the table window now current, and the one file opened.
    void expectTrunkLineShown() {
        // Names have one letter, so the search in "ABC" succeeds for A, B and C and fails for D, E
        // and F. One pass thus checks both the selected nodes and the ones that must stay out.
        for (const auto& [name, at] : places)
            EXPECT_EQ(node(name)->selected != 0, std::string("ABC").find(name) != std::string::npos) << name;
        dao::Database vyd;
        vyd.open((fs::userDataFolder("pelta") / "vyd.mdb").string());
        {
            dao::Recordset rows(vyd);
            rows.open("SELECT uzel1, uzel2, dlinaP FROM [Трубы]", dao::RecordsetType::Snapshot);
            // A fatal assertion returns from this helper alone; the calling test goes on after it.
            ASSERT_FALSE(rows.isEOF());
            EXPECT_EQ(rows.value(0).toText(), "A");
            EXPECT_EQ(rows.value(1).toText(), "C");
            // Links A–B and B–C are 100 long each, so the single row read for the route holds 100
            // + 100 = 200.
            EXPECT_DOUBLE_EQ(rows.value(2).toDouble(), 200.0);
        }
        auto* window = qobject_cast<results::TableWindow*>(frame->mdiArea()->currentSubWindow()->widget());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->request().m_strTable, "Трубы");
        // The catcher collects from the start of the test, so this helper fits only a test that
        // has opened exactly one file so far.
        EXPECT_EQ(catcher.urls.size(), 1);
    }

    const std::vector<std::pair<const char*, std::pair<double, double>>> places = {
        {"A", {1000, 1000}}, {"B", {3000, 1000}}, {"C", {5000, 1000}},
        {"D", {7000, 1000}}, {"F", {9000, 1000}}, {"E", {3000, 3000}}};
    GuiFixture fixture;
    QTemporaryDir home;
    QByteArray oldConfig;
    testing::UrlCatcher catcher;
    model::testing::SchemeFixture scheme;
    // Declared after the fixture, catcher and scheme, the frame is destroyed before them, while
    // what it was built on still exists.
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
};

// The trunk line of link B–C is selected and its route section shown; link
// D–F lies on no trunk line.
TEST_F(TrunkLineOfLink, TheTrunkLineHoldingTheLinkIsSelectedAndItsPipesShown) {
    ASSERT_NE(linkOf("B", "C"), nullptr);
    view->ShowTrunkLineOfLink(linkOf("B", "C"));
    testing::settle();
    expectTrunkLineShown();
    testing::savePicture(*frame, "pelta_trunk_line_of_link");

    // A link on no trunk line: a message, and no trunk line is left selected.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Участок не лежит ни на одной магистрали");
    // The message box is answered inside this call, so its expectation has to be set beforehand.
    // A, B and C are still selected from the first call, which is what gives the last check its
    // meaning.
    view->ShowTrunkLineOfLink(linkOf("D", "F"));
    EXPECT_TRUE(fixture.prompter().finished());
    EXPECT_FALSE(view->graph()->AnySelected());
}

// The pipeline card of link B–C (its chambers not registered, so the card
// lists the sections between them) has a "Таблица" button; pressing it shows
// the trunk line "М-1" holding the link, as the card's end code "Таблица" does.
TEST_F(TrunkLineOfLink, ThePipelineCardsTableButtonShowsTheTrunkLine) {
    model::SectionLink* link = linkOf("B", "C");
    ASSERT_NE(link, nullptr);
    view->ShowPipelineOfLink(link);
    testing::settle();
    auto* card = qobject_cast<results::TableWindow*>(frame->mdiArea()->currentSubWindow()->widget());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->request().m_strTable, "Участок теплопровода");
    // The button is found by its object name, so renaming it breaks this lookup even if the
    // caption stays.
    auto* button = card->findChild<QPushButton*>("cardTableButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Таблица");
    // Nothing may have been opened by showing the card; otherwise the count of one file checked
    // after the click would not belong to the button.
    EXPECT_TRUE(catcher.urls.empty());
    testing::savePicture(*frame, "pelta_pipeline_card_table_button");

    button->click();
    testing::settle();
    expectTrunkLineShown();
}

} // namespace
} // namespace pelta::app
