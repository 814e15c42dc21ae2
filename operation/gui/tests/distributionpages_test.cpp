/*
 * Drives the distribution network pages, the two sheets and the reference page without showing a
 * window. The fixture adds a small chain of nodes to the registry's graph; the tests call the page
 * slots directly and then compare the lists, the marks in the graph, the database rows and the
 * call log of the fake view. Message boxes are answered from a script, and a box outside the
 * script fails the test. Filling the tree can also write to the call log, so tests clear it before
 * the step they check.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "fakeregistryview.h"
#include "operation/gui/distributionnetworkspage.h"
#include "operation/gui/ptssheets.h"
#include "operation/gui/referencepage.h"
#include "platform/prompt/scriptedprompter.h"
#include "registryfixture.h"
#include <QLabel>

namespace pelta::operation {
namespace {

using prompt::Answer;
using prompt::ScopedPrompter;
using prompt::ScriptedPrompter;

QApplication& app() {
    return testing::application();
}
using testing::script;
using testing::texts;

using testing::addNode;

// The fixture registry, whose network 1 "РС-1" (head "Андреев А.А.") joins
// УТ-12(5), with its end node КОН drawn beside the trunk network:
//   УТ-12(5) — 12)К1 — 12)К10 — КОН — 12)К3      (kod "5")
//                |
//              12)К4
class DistributionPagesTest : public ::testing::Test {
protected:
    DistributionPagesTest() {
        app();
        model::CNetworkGraph& g = fixture.graph;
        // The last argument is the node's kind: 4 for connection, k1 and beyond, 8 for k10. end
        // and branch get none, which makes them the unset nodes that OnSetNetworkNodes is expected
        // to write.
        connection = addNode(g, "5", "УТ-12", 1000, 1000, "УТ-12(5)", 4);
        k1 = addNode(g, "5", "12)К1", 1100, 1000, "12)К1", 4);
        k10 = addNode(g, "5", "12)К10", 1200, 1000, "12)К10", 8);
        end = addNode(g, "5", "КОН", 1300, 1000);
        beyond = addNode(g, "5", "12)К3", 1400, 1000, "12)К3", 4);
        branch = addNode(g, "5", "12)К4", 1100, 1100);
        // beyond is linked behind end, so a search from connection that ran past the end node
        // would select it too. branch hangs on k1, off the direct way between the two ends.
        for (auto [a, b] : {std::pair{connection, k1}, {k1, k10}, {k10, end}, {end, beyond}, {k1, branch}})
            g.GetOrAddLink(a, b, {}, true);
        // Gives network 1 the end node КОН with kod 5, which closes the network there and appears
        // as "5 КОН" in the end list.
        fixture.execute("UPDATE [Участки РС] SET kod2='5', uzel2='КОН' WHERE [Код]=1");
    }
    RegistryView* activeView() { return &view; }
    // Finds the tree item of a network as a user would: a click on the root brings the heads, a
    // click on a head its networks. The result is null when no such head or network turns up, so
    // test it before use.
    QTreeWidgetItem* network(CDistribNetsPage& page, const QString& head, const QString& name) {
        page.OnItemClicked(page.root());
        for (int i = 0; i < page.root()->childCount(); ++i) {
            QTreeWidgetItem* item = page.root()->child(i);
            if (item->text(0) != head)
                continue;
            // Only an empty head is clicked, since a click on a head also selects its networks and
            // logs calls to the view.
            if (item->childCount() == 0)
                page.OnItemClicked(item);
            for (int j = 0; j < item->childCount(); ++j)
                if (item->child(j)->text(0) == name)
                    return item->child(j);
        }
        return nullptr;
    }
    // fixture stands first because registry and view are initialised from its path and graph, and
    // members are built in the order of declaration.
    testing::RegistryFixture fixture;
    NetworkRegistry registry{fixture.psPath()};
    testing::FakeRegistryView view{&fixture.graph};
    model::ElementRecord *connection, *k1, *k10, *end, *beyond, *branch;
};

TEST_F(DistributionPagesTest, FloatingSheetShowsOnePageAtATime) {
    CPtsSheet2 sheet(registry, [this] { return activeView(); });
    ASSERT_EQ(sheet.count(), 3);
    EXPECT_EQ(sheet.GetShownPage(), 0); // all three shown after start-up
    // The flag tells a page of the floating sheet from one of the dock, and the entries of the
    // popup menu differ with it.
    EXPECT_TRUE(sheet.distributionNetworks()->sheetFlag());

    EXPECT_TRUE(sheet.ShowPage(0));
    EXPECT_TRUE(sheet.isTabVisible(0));
    EXPECT_FALSE(sheet.isTabVisible(1));
    EXPECT_FALSE(sheet.isTabVisible(2));
    EXPECT_EQ(sheet.GetShownPage(), 0);

    sheet.ShowPage(1);
    EXPECT_EQ(sheet.GetShownPage(), 1);
    EXPECT_EQ(sheet.currentIndex(), 1);
    sheet.ShowPage(1); // the only page shown already: nothing changes
    EXPECT_FALSE(sheet.isTabVisible(0));
    EXPECT_TRUE(sheet.isTabVisible(1));
    EXPECT_EQ(sheet.currentIndex(), 1);

    sheet.ShowPage(2);
    EXPECT_EQ(sheet.currentWidget(), sheet.distributionNetworks());
    // An index outside 0..2 is refused without touching what is shown, so page 2 is still the
    // answer below.
    EXPECT_FALSE(sheet.ShowPage(3));
    EXPECT_FALSE(sheet.SetPage(-1, true));
    EXPECT_EQ(sheet.GetShownPage(), 2);
    // Page 2 was the only one left, so hiding it leaves no shown page and GetShownPage gives -1.
    sheet.SetPage(2, false);
    EXPECT_EQ(sheet.GetShownPage(), -1);
}

TEST_F(DistributionPagesTest, DockedSheetHasFourTabsAndTheViewingMenu) {
    // The folder and the table callback are empty, since the reference tab is only counted and
    // named here.
    CPtsSheet sheet(registry, [this] { return activeView(); }, {}, {});
    ASSERT_EQ(sheet.count(), 4);
    EXPECT_EQ(sheet.tabText(2), "Распредсети");
    EXPECT_EQ(sheet.tabText(3), "Справочники");
    CDistribNetsPage& page = *sheet.distributionNetworks();
    EXPECT_FALSE(page.sheetFlag());
    QTreeWidgetItem* item = network(page, "Андреев А.А.", "РС-1");
    ASSERT_NE(item, nullptr);
    // The root stands for no network and gets no menu.
    EXPECT_EQ(page.contextMenuFor(page.root()), nullptr);

    // "Выделить распредсеть" arms the connection-node tool: it needs the
    // registry right, and the view's tool.
    struct Case {
        bool right, tools, enabled;
    };
    // The first case lacks the right, the second the tool, the third has both. The menu is built
    // anew each time because the state of an action is set at that moment.
    for (const Case& c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        view.registryRight = c.right;
        view.distributionTools = c.tools;
        std::unique_ptr<QMenu> menu(page.contextMenuFor(item));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        QAction* action = menu->actions().front();
        EXPECT_EQ(action->text(), "Выделить распредсеть");
        EXPECT_EQ(action->data().toInt(), 15412);
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.right << c.tools;
        // QAction::toolTip falls back to the action's text when no tooltip is set, so the two are
        // equal just when there is no refusal.
        EXPECT_EQ(action->toolTip() == action->text(), c.enabled); // a refusal says why
    }
    view.registryRight = false;
    view.calls.clear();
    // The slot is called past the disabled menu entry, so it has to check the right itself and
    // must not reach the view.
    EXPECT_FALSE(page.OnSetConnectionNode()); // refused without the right
    EXPECT_TRUE(view.calls.empty());
    view.registryRight = true;
    // distributionTools is still true from the last case, so the fake view reports the tool as
    // armed.
    EXPECT_TRUE(page.OnSetConnectionNode());
    // The log entry holds the pick as a number, then the network's code 1 and its name.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"distribution pick 15615 1 РС-1"}));
}

TEST_F(DistributionPagesTest, FloatingSheetsMenuEditsTheNetwork) {
    CPtsSheet2 sheet(registry, [this] { return activeView(); });
    CDistribNetsPage& page = *sheet.distributionNetworks();
    QTreeWidgetItem* item = network(page, "Андреев А.А.", "РС-1");
    ASSERT_NE(item, nullptr);
    view.distributionTools = true;
    std::unique_ptr<QMenu> menu(page.contextMenuFor(item));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions())
        items << QString::number(action->data().toInt()) + " " + action->text();
    // Command 15412 also stands in the dock's menu, there with the text "Выделить распредсеть";
    // 15414 and 15413 are expected only in the floating sheet.
    EXPECT_EQ(items, (QStringList{"15412 Установить узел присоединения РС", "15414 Установить узлы РС",
                                  "15413 Установить последний узел РС"}));
    view.calls.clear();
    // The last node is picked through the same call of the view, with pick 15631 where the
    // connection node has 15615.
    EXPECT_TRUE(page.OnSetLastNode());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"distribution pick 15631 1 РС-1"}));

    // 15414: the unset selected nodes of the network become kind 9 rows of the network.
    page.OnItemClicked(item);
    {
        auto prompts = script();
        prompts->expectMessageBox(Answer::Yes, "Установить выделенные узлы");
        ScopedPrompter scoped(std::move(prompts));
        EXPECT_TRUE(page.OnSetNetworkNodes());
    }
    // КОН and 12)К4 were added without a kind, while УТ-12, 12)К1 and 12)К10 have one.
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел] WHERE [Вид сети]='РС' AND "
                            "[Инвентарный номер]='РС-ИН' AND uzel IN ('КОН', '12)К4')"),
              2);
    // The count over the whole table shows that no further node was written, neither one with a
    // kind nor 12)К3 beyond the end.
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел]"), 2);
    view.registryRight = false;
    EXPECT_FALSE(page.OnSetNetworkNodes());
}

TEST_F(DistributionPagesTest, ANetworkChosenIsShownAndSelected) {
    CDistribNetsPage page(registry, [this] { return activeView(); });
    QTreeWidgetItem* item = network(page, "Андреев А.А.", "РС-1");
    ASSERT_NE(item, nullptr);
    view.calls.clear();
    {
        ScopedPrompter scoped(script()); // found: no message
        page.OnItemClicked(item);
    }
    EXPECT_EQ(page.currentNetwork(), 1);
    EXPECT_EQ(texts(page.endList()), (QStringList{"УТ-12(5)", "5 КОН"}));
    EXPECT_EQ(texts(page.nodeList()), (QStringList{"УТ-12", "УТ-12(5) Тепловая камера",
                                                   "12)К1 Тепловая камера", "12)К10 Ввод в здание"}));
    EXPECT_EQ(view.calls, (std::vector<std::string>{"showNode УТ-12", "redraw"}));
    // The selection runs from УТ-12 to КОН, so 12)К10 is marked and 12)К3 is not.
    EXPECT_TRUE(k10->selected);
    EXPECT_FALSE(beyond->selected);

    view.calls.clear();
    // setCurrentRow signals only a change of row, so row 3 goes first to make the return to row 0
    // count.
    page.nodeList()->setCurrentRow(3);
    page.nodeList()->setCurrentRow(0);
    page.endList()->setCurrentRow(1);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"showNode 12)К10", "showNode УТ-12", "showNode КОН"}));

    // A head: its networks selected together and shown.
    view.calls.clear();
    // The marks of the former click are removed, so the mark on k10 below must come from the click
    // on the head.
    fixture.graph.ClearMarksAll();
    page.OnItemClicked(item->parent());
    EXPECT_TRUE(k10->selected);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"showSelection", "redraw"}));
}

TEST_F(DistributionPagesTest, ConnectionNodeMessages) {
    CDistribNetsPage page(registry, [this] { return activeView(); });
    const std::string defineFirst = " Задайте предварительно магистраль, узлы и трубопроводы магистрали.";
    {
        // "УТ 7" has no kod in brackets and counts as not set; "УТ-7(5)" is complete, but the
        // graph has no such node. The two cases have different messages, expected in the order of
        // the calls.
        auto prompts = script();
        prompts->expectMessageBox(Answer::Ok,
                                  "Узел присоединения для Распредсети \"РС-2\" не задан." + defineFirst);
        prompts->expectMessageBox(Answer::Ok, "Узел магистрали УТ-7(5) не найден." + defineFirst);
        ScopedPrompter scoped(std::move(prompts));
        EXPECT_EQ(page.findConnectionNode(view, "УТ 7", "РС-2", true), nullptr);
        EXPECT_EQ(page.findConnectionNode(view, "УТ-7(5)", "РС-2", true), nullptr);
    }
    {
        ScopedPrompter scoped(script()); // not shown: no message
        EXPECT_EQ(page.findConnectionNode(view, "УТ 7", "РС-2", false), nullptr);
        EXPECT_EQ(page.findConnectionNode(view, "УТ-7(5)", "РС-2", false), nullptr);
        // With the closing bracket missing the result is null and, though messages are asked for,
        // no box appears.
        EXPECT_EQ(page.findConnectionNode(view, "УТ-7(5", "РС-2", true), nullptr);
    }
    // Found only by key and without a name: centred and made current, yet no result.
    addNode(fixture.graph, "М8", "УТ-3", 50, 50);
    view.calls.clear();
    EXPECT_EQ(page.findConnectionNode(view, "УТ-3(8)", "РС-8", true), nullptr);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"showNode УТ-3"}));
    // This text is the name that connection was given, and the node is returned without a message.
    EXPECT_EQ(page.findConnectionNode(view, "УТ-12(5)", "РС-1", false), connection);
}

TEST_F(DistributionPagesTest, HighlightNetworkOpensTheTreeOrSaysNoneIsSet) {
    CDistribNetsPage page(registry, [this] { return activeView(); });
    // Leads from a node back to the tree with no click before it: the head is filled, the network
    // made current and the end list loaded.
    page.HighlightNetwork(k10);
    QTreeWidgetItem* current = page.tree()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), "РС-1");
    EXPECT_EQ(current->parent()->text(0), "Андреев А.А.");
    EXPECT_EQ(page.currentNetwork(), 1);
    EXPECT_EQ(texts(page.endList()), (QStringList{"УТ-12(5)", "5 КОН"}));

    {
        // 12)К3 lies past the end node and belongs to no network, hence the message.
        auto prompts = script();
        prompts->expectMessageBox(Answer::Ok, "Распредсеть не задана");
        ScopedPrompter scoped(std::move(prompts));
        page.HighlightNetwork(beyond);
    }
    // The search that found nothing has still cleared the marks set by the earlier highlight.
    EXPECT_FALSE(k10->selected);
    // With fixedHeadRow set to 1 the message names the node as a connection node instead of giving
    // the general text.
    beyond->fixedHeadRow = 1;
    {
        auto prompts = script();
        prompts->expectMessageBox(Answer::Ok, "Распредсеть с узлом подключения 12)К3 не задана");
        ScopedPrompter scoped(std::move(prompts));
        page.HighlightNetwork(beyond);
    }
}

TEST_F(DistributionPagesTest, AnEmptyRegistryGivesNoNetworks) {
    // The table is dropped before the page is built, so the page meets the failed load and has to
    // report it on its problem line.
    fixture.execute("DROP TABLE [Участки РС]");
    CDistribNetsPage page(registry, [this] { return activeView(); });
    EXPECT_EQ(network(page, "Андреев А.А.", "РС-1"), nullptr);
    EXPECT_FALSE(page.problemLine()->isHidden()); // the table that did not load is named
    // From here on a message box would fail the test: with no current network the slots must stay
    // silent.
    ScopedPrompter scoped(script());
    EXPECT_FALSE(page.OnSetNetworkNodes());
    page.ShowNetwork();
    EXPECT_EQ(page.endList()->count(), 0);
}

TEST(ReferencePage, ListsTheFileAndOpensTheChosenTable) {
    app();
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directories(root / "tabs");
    // The first record, Районы, leaves its third line empty, and the query expected for it below
    // is made from the name. The line feed at the end of the file gives the list a third, empty
    // name.
    std::ofstream(root / "tabs" / "PS.txt") << "Районы\nPS\n\nЗдания\nMAP\nЗдания\nSELECT * FROM [Здания]\n";
    std::vector<std::string> opened;
    CReferencePage page(root, [&](const std::string& name, const ReferenceTableEntry& entry) {
        opened.push_back(name + "|" + entry.kind + "|" + referenceQuery(name, entry));
        return true;
    });
    EXPECT_EQ(texts(page.list()), (QStringList{"Районы", "Здания", ""}));
    page.list()->setCurrentRow(0);
    page.list()->setCurrentRow(1);
    page.list()->setCurrentRow(2); // the empty entry of the last line feed: nothing
    EXPECT_EQ(opened, (std::vector<std::string>{"Районы|PS|SELECT * FROM [Районы]",
                                                "Здания|MAP|SELECT * FROM [Здания]"}));
    // Row 2 exists but has an empty name, row 7 is past the end; both are refused.
    EXPECT_FALSE(page.OnSelChange(2));
    EXPECT_FALSE(page.OnSelChange(7));

    // A folder without the list file gives an empty page, and with no rows the empty callback is
    // not reached.
    CReferencePage missing(root / "nothing", {});
    EXPECT_EQ(missing.list()->count(), 0);
}

} // namespace
} // namespace pelta::operation
