// The registry commands of the scheme view over the demo scheme, a PS
// database copied from the built one and fake registry services.

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/registrysheets.h"
#include "app/gui/frame/schemeregistryservices.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "model/tests/schemefixture.h"
#include "operation/gui/trunksectionspage.h"
#include "operation/networkregistry.h"
#include "operation/schemeregistry.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "view/tools/toolids.h"

namespace pelta::app {
namespace {

using prompt::Answer;

// Registry services whose answers a test sets through the public fields. Cards and page refreshes
// are recorded instead of shown, and lookups other than trunkLineOf find nothing, so the view's
// commands can be run without the registry sheets.
class FakeServices : public SchemeRegistryServices {
public:
    std::string ps;
    // Given out for every node asked about; null means that the node is on no trunk line. It is
    // not owned: the tests point it at a local entry that has to outlive the commands they run.
    const operation::TrunkRegistryEntry* line = nullptr;
    // One text for each card, made of the help title and the query with its parameters written in,
    // so a single string comparison checks both.
    std::vector<std::string> cards;
    int cardCode = 1;
    int refreshes = 0;
    std::string psPath() override { return ps; }
    std::string accountsPath() override { return {}; }
    const operation::TrunkRegistryEntry* trunkLineOf(model::ElementRecord&) override { return line; }
    const operation::TrunkRegistryEntry* trunkSectionOf(model::ElementRecord&) override { return nullptr; }
    const operation::TrunkRegistryEntry* trunkSectionByNumber(int) override { return nullptr; }
    const operation::DistributionSectionEntry* distributionNetworkOf(model::CNetworkGraph&,
                                                                     model::ElementRecord&) override {
        return nullptr;
    }
    const operation::DistributionSectionEntry* distributionNetwork(int) override { return nullptr; }
    void reloadDistributionNetworks() override {}
    void refreshPages() override { ++refreshes; }
    bool showTrunkLine(const operation::TrunkRegistryEntry&) override { return true; }
    bool showTrunkSection(const operation::TrunkRegistryEntry&) override { return true; }
    bool showDistributionNetwork(model::ElementRecord&, bool, QString*) override { return true; }
    bool distributionPageExists(QString*) override { return true; }
    bool secondBarShown() override { return false; }
    int showCard(const std::string&, const std::string& table, const dao::SqlText& query,
                 const std::string& help) override {
        cards.push_back(help + ": " + inlineSql(query));
        (void)table;
        return cardCode;
    }
    // Keeps the button's callback without calling it, then records the card as showCard does. A
    // test presses the button by calling tableButton itself.
    int showCardWithTable(const std::string& database, const std::string& table, const dao::SqlText& query,
                          const std::string& help, std::function<void()> onTable) override {
        tableButton = std::move(onTable);
        return showCard(database, table, query, help);
    }
    bool showTable(const std::string&, const std::string&, const dao::SqlText&) override { return true; }
    std::function<void()> tableButton; // the "Таблица" of the last card shown with one
};

// The setting shared by the registry tests: the demo open in a frame, an empty PS database of its
// own and the fake services attached. The fixture is declared before the frame, so it is destroyed
// after it.
struct RegistryView {
    testing::GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
    // Not owned here. The shared pointer goes to the view, and nothing in this struct keeps the
    // services alive once the view is gone.
    FakeServices* services = nullptr;
    std::string ps;

    // Uses EXPECT, since the ASSERT macros return from the function and cannot be used in a
    // constructor. The services can be replaced only after the document is open, because the view
    // does not exist earlier.
    RegistryView() {
        const std::filesystem::path demo = fixture.demoWithoutItsMap();
        ps = (fixture.folder() / "PS.mdb").string();
        // Each test writes to its own copy, so the built database stays empty and row counts start
        // from zero.
        std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, ps,
                                   std::filesystem::copy_options::overwrite_existing);
        frame = fixture.makeFrame();
        EXPECT_TRUE(frame->openDocument(QString::fromStdString(demo.string())));
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        auto fake = std::make_shared<FakeServices>();
        fake->ps = ps;
        services = fake.get();
        view->setRegistryServices(fake);
        // In this mode the registry writes are allowed; the test of the registry right changes to
        // mode 2, where they are refused.
        view->SetMenuMode(4);
    }
    // A placed node with exactly two links.
    model::ElementRecord* transitNode() {
        // Gives the first match in the graph's order, or null. The pointer leads into the graph
        // itself, so changes made by commands are seen through it.
        for (auto& [key, node] : view->graph()->nodes())
            if (node.position.x != 0 && model::CNetworkGraph::linkCount(&node) == 2)
                return &node;
        return nullptr;
    }
    // Opens its own connection each time, so it counts what has been written to the file and not
    // what the view holds in memory.
    long rows(const std::string& table) {
        dao::Database db;
        db.open(ps);
        dao::Recordset r(db);
        r.open("SELECT * FROM [" + table + "]", dao::RecordsetType::Snapshot);
        return r.recordCount();
    }
};

// Follows one node through its whole registry life: refused without a trunk line, written as kind
// 4, changed to kind 6, kept on No and removed on Yes. The steps build on each other, so their
// order matters.
TEST(SchemeViewRegistry, ANodeOnNoTrunkLineIsRefusedAndNothingWritten) {
    RegistryView s;
    model::ElementRecord* node = s.transitNode();
    ASSERT_NE(node, nullptr);
    s.view->SetCurrentNode(node);
    s.fixture.prompter().expectMessageBox(Answer::Ok, "Узел не принадлежит никакой магистрали.");
    // The two command ranges count differently. Here 15418 + 3 = 15421 gives kind 4, while for the
    // change of kind further down 15633 + 6 = 15639 gives kind 6.
    s.view->runRegistryCommand(15418 + 3); // kind 4
    EXPECT_TRUE(s.fixture.prompter().finished());
    EXPECT_EQ(s.rows("Тепловая камера"), 0);
    // A negative kind means that the node is not in the registry; removal sets it back to -1.
    EXPECT_LT(node->geoKind, 0);

    // On a trunk line the row is written and its card shown.
    operation::TrunkRegistryEntry line;
    line.key = 1;
    line.inventoryNumber = "ИН-1";
    // From here on the fake reports this line for every node, which is the only thing that differs
    // from the refused attempt.
    s.services->line = &line;
    s.view->SetCurrentNode(node);
    s.view->runRegistryCommand(15421);
    EXPECT_EQ(s.rows("Тепловая камера"), 1);
    EXPECT_EQ(node->geoKind, 4);
    // Fatal, because the next check reads the first card.
    ASSERT_EQ(s.services->cards.size(), 1u);
    // rfind with position 0 tests for a beginning: it gives 0 if the card starts with this text
    // and npos if not. The node's own key values follow and are not compared.
    EXPECT_EQ(s.services->cards[0].rfind("Тепловая камера ПС: SELECT * FROM [Тепловая камера] WHERE kod=", 0),
              0u);
    EXPECT_GT(s.services->refreshes, 0);

    // The change of kind asks first and moves the row.
    s.fixture.prompter().expectMessageBox(Answer::Yes, "Изменить тип объекта?");
    s.view->runRegistryCommand(15633 + 6);
    EXPECT_EQ(s.rows("Тепловая камера"), 0);
    // The row has moved from one kind's table to the other: the old table is empty and the new one
    // holds exactly one row.
    EXPECT_EQ(s.rows("Надземный узел"), 1);
    EXPECT_EQ(node->geoKind, 6);

    // Removal: No keeps the row, Yes removes it.
    s.fixture.prompter().expectMessageBox(Answer::No, "Удалить из ТС?");
    // A single expected prompt is queued for each run, so the answer No cannot be carried over to
    // the second attempt.
    s.view->runRegistryCommand(15410);
    EXPECT_EQ(s.rows("Надземный узел"), 1);
    s.fixture.prompter().expectMessageBox(Answer::Yes, "Удалить из ТС?");
    s.view->runRegistryCommand(15410);
    EXPECT_EQ(s.rows("Надземный узел"), 0);
    EXPECT_EQ(node->geoKind, -1);
    EXPECT_TRUE(s.fixture.prompter().finished());
}

// With a trunk line present only the menu mode can be the cause of the refusal, so the line is set
// even though its fields stay at their defaults.
TEST(SchemeViewRegistry, WritesNeedTheRegistryRight) {
    RegistryView s;
    model::ElementRecord* node = s.transitNode();
    s.view->SetCurrentNode(node);
    operation::TrunkRegistryEntry line;
    s.services->line = &line;
    // Overrides the mode that the constructor of RegistryView has set.
    s.view->SetMenuMode(2);
    QString reason;
    for (int id : {15409, 15421, 15410, 15633, 15639, 15502, 15620, 15621}) {
        EXPECT_FALSE(s.view->registryCommandEnabled(id, &reason)) << id;
        EXPECT_FALSE(reason.isEmpty());
    }
    // Runs the command although it is reported as disabled: it must refuse by itself too, not rely
    // on the menu. The same holds for the direct call of SetRegistryKind.
    s.view->runRegistryCommand(15421);
    s.view->SetRegistryKind(4);
    EXPECT_EQ(s.rows("Тепловая камера"), 0);
    // A command outside the refused list stays available in this mode. The null shows that the
    // reason may be left out.
    EXPECT_TRUE(s.view->registryCommandEnabled(15708, nullptr));
}

TEST(SchemeViewRegistry, ThePipelineOfUnregisteredChambersAsksForThem) {
    RegistryView s;
    model::ElementRecord* node = s.transitNode();
    ASSERT_NE(node, nullptr);
    // The node was chosen for having two links, so its first link exists.
    model::SectionLink* link = node->links.link;
    s.view->SetCurrentLink(link);
    s.fixture.prompter().expectMessageBox(Answer::Ok, "не установлены начальный/конечный узлы");
    s.view->runRegistryCommand(15704);
    EXPECT_TRUE(s.fixture.prompter().finished());
    // The message ends the command: no pipeline row is written while the end nodes are not
    // registered.
    EXPECT_EQ(s.rows("Трубопровод"), 0);
    // The link has to be marked in the scheme even though the command was refused.
    EXPECT_TRUE(link->selected);
}

// The card of a link between unregistered chambers carries "Таблица": it
// looks for the trunk line of the link (none in this registry), and does
// nothing once the view is gone.
TEST(SchemeViewRegistry, ThePipelineCardsTableButtonLooksForTheTrunkLine) {
    // No trunk line is set in the fake services and the PS database is an empty copy, so the
    // search behind the button has nothing to find.
    RegistryView s;
    model::ElementRecord* node = s.transitNode();
    ASSERT_NE(node, nullptr);
    s.view->SetCurrentLink(node->links.link);
    s.view->runRegistryCommand(15610); // "Трубопровод" of the link
    ASSERT_EQ(s.services->cards.size(), 1u);
    EXPECT_EQ(s.services->cards[0].rfind("Трубопровод ПС: SELECT U.* FROM [Участок теплопровода] U", 0), 0u);
    // An empty function would throw when called, so the test stops here if the card was shown
    // without the button.
    ASSERT_TRUE(s.services->tableButton);

    // Queued only now, after the card: showing it must not search for the line, as an unexpected
    // prompt would fail the test.
    s.fixture.prompter().expectMessageBox(Answer::Ok, "Участок не лежит ни на одной магистрали");
    s.services->tableButton();
    EXPECT_TRUE(s.fixture.prompter().finished());
    EXPECT_FALSE(s.view->graph()->AnySelected());

    // Copied before the frame goes, because the services that hold the original may be destroyed
    // together with the view. Only the callback's own check for the view is then being tested.
    const std::function<void()> button = s.services->tableButton;
    s.frame.reset();
    button(); // no view: no message, no crash
    EXPECT_TRUE(s.fixture.prompter().finished());
}

TEST(SchemeViewRegistry, TheDefiningNodeToolWritesTheTrunkLine) {
    RegistryView s;
    {
        // The inner block closes this connection before the view's tool writes to the same file.
        dao::Database db;
        db.open(s.ps);
        db.execute("INSERT INTO [Магистрали] (ID, [Описание]) VALUES (5, 'Тестовая')");
    }
    // A reference to the view's own state, not a copy: what is filled in here is what the tool
    // uses, and the picked nodes are read through it at the end. The line's key and name are set
    // before the tool starts.
    operation::RegistryPickState& pick = s.view->registryPick();
    pick.trunkLineId = 5;
    pick.trunkLineName = "Тестовая";
    s.view->beginRegistryPick(view::tool::trunkLineNodes);
    EXPECT_EQ(s.view->tools().currentTool(), view::tool::trunkLineNodes);
    EXPECT_TRUE(s.view->toolCommandState(view::tool::trunkLineNodes).enabled);
    model::ElementRecord* node = s.transitNode();
    s.fixture.prompter().expectMessageBox(Answer::Yes, "Установить 1 узел в магистраль Тестовая");
    // Takes the place of a mouse click, given in world coordinates and exactly on the node. The
    // question has to be scripted before it.
    s.view->tools().OnToolPoint(node->position);
    EXPECT_TRUE(s.fixture.prompter().finished());
    dao::Database db;
    db.open(s.ps);
    dao::Recordset r(db);
    r.open("SELECT * FROM [Магистрали] WHERE ID=5", dao::RecordsetType::Snapshot);
    // The first picked node goes into the columns of the line's first end.
    EXPECT_EQ(r.value("uzel1").toText(), node->key.uzel);
    EXPECT_EQ(pick.definingNodes.size(), 1u);
}

// Connects a registry view to the scheme view and checks that a pick started from the pages
// arrives as a tool and a pick state in the view.
TEST(SchemeViewRegistry, TheDistributionPagesArmTheViewsPickToolsAndTheCommandsFindThePage) {
    RegistryView s;
    SchemeRegistryView registryView;
    registryView.bind(s.view);
    ASSERT_TRUE(registryView.canPickDistributionNodes());
    // The kind of pick decides the tool: the last node uses distributionNode2, the connection node
    // distributionNode. The second pick replaces the first completely, so key and name change from
    // 7 to 8 as well.
    EXPECT_TRUE(registryView.beginPickDistributionNode(operation::DistributionPick::LastNode, 7, "РС-7"));
    EXPECT_EQ(s.view->tools().currentTool(), view::tool::distributionNode2);
    EXPECT_EQ(s.view->registryPick().networkKey, 7);
    EXPECT_EQ(s.view->registryPick().networkName, "РС-7");
    EXPECT_TRUE(
        registryView.beginPickDistributionNode(operation::DistributionPick::ConnectionNode, 8, "РС-8"));
    EXPECT_EQ(s.view->tools().currentTool(), view::tool::distributionNode);
    EXPECT_EQ(s.view->registryPick().networkKey, 8);

    // The frame's own services reach the distribution page of both sheets.
    std::unique_ptr<SchemeRegistryServices> services = makeFrameRegistryServices(*s.view);
    QString reason;
    // On failure the test prints the reason the services gave.
    EXPECT_TRUE(services->distributionPageExists(&reason)) << reason.toStdString();
    // The flag chooses between the two sheets of the frame; both must have the page with the
    // distribution networks.
    ASSERT_NE(s.frame->registrySheet(true).networks, nullptr);
    ASSERT_NE(s.frame->registrySheet(false).networks, nullptr);
}

// Registry rows look their geobase object up on the map the view shows, once one is loaded.
TEST(SchemeViewRegistry, RegistryWritesLookUpTheGeobaseOfTheShownMap) {
    RegistryView s;
    SchemeRegistryView registryView;
    registryView.bind(s.view);
    // Without a map the lookup is an empty function, both from the view and through the registry
    // view, so callers have to test it before calling.
    EXPECT_FALSE(s.view->geobaseLookup());
    EXPECT_FALSE(registryView.geobaseLookup());
    // Answers in place of the file dialog with a single map file, which matches the one loaded
    // file expected below.
    s.frame->setMapFilesChooser(
        [] { return std::optional<QStringList>(QStringList{QStringLiteral(MAP_FIXTURES "/CITY.SHP")}); });
    ASSERT_EQ(s.frame->loadGeobaseFiles(), 1);
    // Asked for after the map is loaded; the registry view was bound earlier and must still give
    // the current lookup.
    const operation::GeobaseLookup lookup = registryView.geobaseLookup();
    ASSERT_TRUE(lookup);
    // This map has no layer "Здания" nor one of a node kind: no number.
    EXPECT_EQ(lookup(*s.transitNode(), 9).number, 0);
}

// The PS database the main window restores at start is the one the scheme
// works on: the nodes it names get their registry names and kinds, and the
// length reports by the registry are offered.
TEST(SchemeViewRegistry, TheRestoredPsDatabaseNamesTheNodesAndOffersTheLengthReports) {
    testing::GuiFixture fixture;
    // Two nodes and the section between them. Only the first one gets a registry row, the second
    // shows what happens to a node the registry does not name.
    model::testing::SchemeFixture scheme;
    scheme.addNode("Узел", "5", "УТ-12(1)", " ", 1000, 1000);
    scheme.addNode("Узел", "5", "B", " ", 3000, 1000);
    scheme.addElement("Участок теплопровода", "5", "УТ-12(1)", " ", "B", " ", {}, 100.0, 0.2);
    const std::filesystem::path ps = fixture.folder() / "PS.mdb";
    std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, ps, std::filesystem::copy_options::overwrite_existing);
    {
        // The block closes this connection before the frame opens the same file.
        dao::Database db;
        db.open(ps.string(), dao::OpenOptions{});
        // The row is tied to the node by kod and uzel together; its name differs from the node's
        // key, so the check below can tell the two apart.
        db.execute(
            "INSERT INTO [Тепловая камера] (kod, uzel, [Наименование]) VALUES ('5', 'УТ-12(1)', '12(1)')");
    }
    // Has to be set before makeFrame, since the main window restores the PS database when it
    // starts.
    fixture.settings().psFile = ps.string();
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.path())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    const model::ElementRecord* named = view->graph()->FindNodeByKeyText("5", "УТ-12(1)");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->name, "12(1)");
    EXPECT_EQ(named->geoKind, 4); // "Тепловая камера"
    const model::ElementRecord* other = view->graph()->FindNodeByKeyText("5", "B");
    ASSERT_NE(other, nullptr);
    // The unnamed node keeps an empty name and does not fall back to its key.
    EXPECT_EQ(other->name, "");
    // The frame updates its actions on this signal, so it is sent by hand before the states are
    // read.
    emit view->commandStatesChanged();
    for (int id : {command::trunkSectionLengths, command::distributionNetworkLengths}) {
        QAction* report = frame->action(id);
        ASSERT_NE(report, nullptr) << id;
        EXPECT_TRUE(report->isEnabled()) << id;
    }
}

// "Выделить участок МС" from the menu: a node of a section shows that section,
// a node of its trunk line outside every section shows the line's first
// section, both without the message of a section not described; a node of no
// trunk line is told so.
TEST(SchemeViewRegistry, SelectTrunkSectionShowsTheNodesSectionOnTheSectionsPage) {
    // Builds a small scheme with its registry by hand, so that every node's expected section is
    // known, then runs the command once for each case on the same view.
    testing::GuiFixture fixture;
    model::testing::SchemeFixture scheme;
    // Five nodes in a row, joined below into the chain A–B–C–D–F.
    const std::vector<std::pair<const char*, double>> places = {
        {"A", 1000}, {"B", 3000}, {"C", 5000}, {"D", 7000}, {"F", 9000}};
    for (const auto& [name, x] : places)
        scheme.addNode("Узел", "5", name, "П", x, 1000);
    for (const auto& [from, to] :
         std::vector<std::pair<const char*, const char*>>{{"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "F"}})
        scheme.addElement("Участок теплопровода", "5", from, "П", to, "П", {}, 100.0, 0.2);
    const std::filesystem::path ps = fixture.folder() / "PS.mdb";
    std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, ps,
                               std::filesystem::copy_options::overwrite_existing);
    {
        dao::Database db;
        db.open(ps.string(), dao::OpenOptions{});
        db.execute("INSERT INTO [Начальники участков] (Код, [Начальник участка]) VALUES (2, 'Андреев А.А.')");
        db.execute(
            "INSERT INTO [Участки эксплуатации] (Код, [Начальник участка], [Номер участка], [Вид сети]) "
            "VALUES (3, 2, '3', 'м')");
        // The line stores its two ends only, A and D. B and C belong to it through the path
        // between them, while F lies beyond its end.
        db.execute("INSERT INTO [Магистрали] (ID, [Описание], kod1, uzel1, kod2, uzel2) "
                   "VALUES (1, 'Северная', '5', 'A', '5', 'D')");
        // Section 10 is inserted before section 7 on purpose of the check: the first section by
        // key, 7, is then not the first one inserted. The stretch from B to C belongs to neither.
        db.execute("INSERT INTO [Участки МС] (nomer, [Описание участка МС], [Магистраль], [Номер участка], "
                   "kod1, uzel1, kod2, uzel2) VALUES (10, 'Уч-10', 1, 3, '5', 'C', '5', 'D')");
        db.execute("INSERT INTO [Участки МС] (nomer, [Описание участка МС], [Магистраль], [Номер участка], "
                   "kod1, uzel1, kod2, uzel2) VALUES (7, 'Уч-7', 1, 3, '5', 'A', '5', 'B')");
    }
    fixture.settings().psFile = ps.string();
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme.path())));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    model::CNetworkGraph& graph = *view->graph();
    QAction* command = frame->action(command::selectTrunkSection);
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->icon().isNull());
    const RegistrySheet& docked = frame->registrySheet(false);

    // One node to start from and the result expected for it. Nodes missing from the selected list
    // must end up without a mark.
    struct Case {
        const char* uzel;
        const char* section; // empty: the node is on no trunk line
        std::vector<const char*> selected;
    };
    const std::vector<Case> cases = {
        {"D", "Уч-10", {"C", "D"}},
        {"B", "Уч-7", {"A", "B"}},
        // On the line (A..D) only through the path: the line's first section by key.
        {"A", "Уч-7", {"A", "B"}},
        {"F", "", {}},
    };
    // The cases share the view, so each also checks that the earlier selection is replaced: after
    // D has marked C and D, the case of B must leave only A and B marked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uzel);
        view->SetCurrentNode(graph.FindNodeByKeyText("5", c.uzel));
        // Brings the action up to date with the new current node before its state is read.
        emit view->commandStatesChanged();
        ASSERT_TRUE(command->isEnabled());
        // The text is empty when its first character is the terminating zero; only then is a
        // message expected.
        if (!*c.section)
            fixture.prompter().expectMessageBox(Answer::Ok, "Узел не принадлежит никакому участку МС");
        command->trigger();
        // For nodes that have a section nothing was queued, so a prompt here would be an
        // unexpected one.
        EXPECT_TRUE(fixture.prompter().finished());
        if (!*c.section)
            continue;
        // The floating bar is hidden: the docked sheet shows its first tab with the sections tab visible.
        EXPECT_TRUE(docked.sheet->isTabVisible(1));
        EXPECT_EQ(docked.sheet->currentIndex(), 0);
        ASSERT_NE(docked.sections->tree()->currentItem(), nullptr);
        EXPECT_EQ(docked.sections->tree()->currentItem()->text(0).toStdString(), c.section);
        for (const auto& [name, x] : places) {
            // Converts to std::string so that the names are compared by their letters; comparing
            // two char pointers would compare addresses.
            const bool expected = std::find_if(c.selected.begin(), c.selected.end(), [&](const char* s) {
                                      return std::string(s) == name;
                                  }) != c.selected.end();
            EXPECT_EQ(graph.FindNodeByKeyText("5", name)->selected, expected) << name;
        }
    }
    // The shown section's defining nodes are then picked with the view's tool 12810.
    view->SetMenuMode(kMenuModeRegistry);
    // Works on the section the page still shows. That is 7, left from the case of A, because the
    // case of F ended with a message and showed no other section.
    EXPECT_TRUE(docked.sections->OnDefineNodes());
    EXPECT_EQ(view->tools().currentTool(), view::tool::trunkLineNodes);
    EXPECT_TRUE(view->toolCommandState(view::tool::trunkLineNodes).enabled);
    EXPECT_EQ(view->registryPick().trunkSectionNomer, 7);
}

} // namespace
} // namespace pelta::app
