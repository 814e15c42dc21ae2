/*
 * Drives the trunk line and trunk section pages against a fixture database and a fake view. A test
 * chooses a row or clicks a tree item, then checks what follows from it: the lists of the page,
 * the selection in the graph, the calls logged by the view and the rows written. Commands are
 * tried both through the popup menu, which shows whether they are enabled, and by calling their
 * slots, which have to refuse on their own. Message boxes must match the script in force.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

#include "fakeregistryview.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"
#include "platform/prompt/scriptedprompter.h"
#include "registryfixture.h"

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

class PagesTest : public ::testing::Test {
protected:
    PagesTest() { app(); }
    // The pages get this as a callback, so viewOpen can change what they receive after they are
    // built; null stands for no open view.
    RegistryView* activeView() { return viewOpen ? &view : nullptr; }
    testing::RegistryFixture fixture;
    NetworkRegistry registry{fixture.psPath()};
    testing::FakeRegistryView view{&fixture.graph};
    bool viewOpen = true;
};

TEST_F(PagesTest, TrunkLinesPageListsShowsAndSelectsALine) {
    CTrunkLinesPage page(registry, [this] { return activeView(); });
    // The expected order follows the line numbers, with 12 after 5, where a plain text order would
    // put 12 first.
    EXPECT_EQ(texts(page.lineList()),
              (QStringList{"3/1 Южная", "5 Магистраль АА", "5 Магистраль БА", "12 Северная"}));
    EXPECT_TRUE(page.problemLine()->isHidden());

    page.lineList()->setCurrentRow(0);
    // The list has eight rows: the four nodes that are set, then four blanks. УТ-99 and УТ-5 are
    // listed although the selection below ends at УТ-3.
    EXPECT_EQ(texts(page.keyList()),
              (QStringList{"1 УТ-1", "1 УТ-3", "1 УТ-99", "1 УТ-5", " ", " ", " ", " "}));
    EXPECT_EQ(texts(page.nodeList()), (QStringList{"ТК-1 Тепловая камера", "ТК-3 Тепловая камера"}));
    // The selection also holds УТ-2 and the two links, which the node list leaves out.
    EXPECT_EQ(fixture.selection(), "УТ-1 УТ-2 УТ-3 УТ-1-УТ-2 УТ-2-УТ-3");
    // The log gives the key 1, the description and the target as a number; the target is set
    // before the selection is shown.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"target 1 3/1 Южная 1", "showSelection", "redraw"}));

    // Without defining nodes (and with only one found) the line is its code's nodes.
    for (int row : {3, 1}) {
        SCOPED_TRACE(row);
        page.lineList()->setCurrentRow(row);
        EXPECT_EQ(page.keyList()->count(), 8);
    }
    // Row 1 was chosen last in the loop, so this is a real change of row and fills the lists
    // again.
    page.lineList()->setCurrentRow(3);
    EXPECT_EQ(texts(page.nodeList()), (QStringList{"Павильон А Павильон"}));
    EXPECT_EQ(fixture.selection(), "А Б А-Б");

    // A node of the lists is centred on the view.
    view.calls.clear();
    page.lineList()->setCurrentRow(0);
    page.keyList()->setCurrentRow(3);
    page.nodeList()->setCurrentRow(1);
    // The node list was used last, so its entry comes last in the log, by its key УТ-3 and not by
    // the name ТК-3 of the list. Row 3 of the key list, УТ-5, stands just before it.
    EXPECT_EQ(view.calls.back(), "showNode УТ-3");
    EXPECT_EQ(view.calls[view.calls.size() - 2], "showNode УТ-5");
    // The properties open for the node chosen in the node list, УТ-3.
    EXPECT_TRUE(page.OnObjectProperties());
    EXPECT_EQ(view.calls.back(), "window УТ-3");

    // SelectLine (from the scheme view) chooses by description.
    NetworkRegistry lookups(fixture.psPath());
    lookups.loadTrunkRegistry();
    // The line comes from a second registry, so its address cannot match anything the page holds;
    // key 2 is the line "12 Северная".
    page.SelectLine(*lookups.findTrunkLine(2));
    EXPECT_EQ(page.lineList()->currentItem()->text(), "12 Северная");
    EXPECT_EQ(page.keyList()->count(), 8);

    // 15606 does nothing here.
    view.calls.clear();
    page.OnSetSelectedNodes();
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(PagesTest, DeletingDefiningNodesNeedsTheRightAndWaitsForAReloadInTheLookup) {
    CTrunkLinesPage page(registry, [this] { return activeView(); });
    page.lineList()->setCurrentRow(0);
    // УТ-2 is not a defining node itself; it is found because it lies between УТ-1 and УТ-3.
    ASSERT_EQ(registry.findTrunkLineOfElement(fixture.node("УТ-2"))->key, 1);

    // Without the registry right nothing is asked and nothing changes (regression).
    view.registryRight = false;
    // Built while the right is missing, so entry 1 is disabled and carries the reason as its
    // tooltip.
    std::unique_ptr<QMenu> menu(page.contextMenuFor(page.lineList()));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->toolTip().isEmpty());
    // The slot refuses by itself, and the database row keeps its first node.
    EXPECT_FALSE(page.OnDeleteNodes());
    EXPECT_EQ(fixture.count("SELECT * FROM [Магистрали] WHERE ID=1 AND uzel1='УТ-1'"), 1);

    view.registryRight = true;
    {
        auto prompts = script();
        // The same question is answered twice: No leaves the row as it was, Yes clears it.
        prompts->expectMessageBox(Answer::No, "Удалить начальный/конечный узлы Магистрали 3/1 Южная?");
        prompts->expectMessageBox(Answer::Yes, "Удалить начальный/конечный узлы Магистрали 3/1 Южная?");
        ScopedPrompter scoped(std::move(prompts));
        EXPECT_FALSE(page.OnDeleteNodes());
        EXPECT_EQ(fixture.count("SELECT * FROM [Магистрали] WHERE ID=1 AND uzel1='УТ-1'"), 1);
        EXPECT_TRUE(page.OnDeleteNodes());
    }
    // The nodes are blanked but the row itself stays, and so does the line in the page's list.
    EXPECT_EQ(fixture.count("SELECT * FROM [Магистрали] WHERE ID=1 AND uzel1='' AND uzel4=''"), 1);
    EXPECT_EQ(page.lineList()->currentItem()->text(), "3/1 Южная");
    // After the deletion the key list is empty, unlike the eight rows it has when a line is
    // chosen.
    EXPECT_EQ(page.keyList()->count(), 0);
    // The element lookup still has the old defining nodes until the trunk registry is reloaded.
    EXPECT_EQ(registry.findTrunkLineOfElement(fixture.node("УТ-2"))->key, 1);
    registry.loadTrunkRegistry();
    // Without its defining nodes the line no longer reaches УТ-2, so the element belongs to no
    // line.
    EXPECT_EQ(registry.findTrunkLineOfElement(fixture.node("УТ-2")), nullptr);

    // The defining-node tool is not in the view yet: its command says so.
    menu.reset(page.contextMenuFor(page.lineList()));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    // The key list has no menu, while the node list has one with two commands.
    EXPECT_EQ(page.contextMenuFor(page.keyList()), nullptr);
    std::unique_ptr<QMenu> nodeMenu(page.contextMenuFor(page.nodeList()));
    EXPECT_EQ(nodeMenu->actions().size(), 2);
}

TEST_F(PagesTest, AMissingDatabaseLeavesThePagesEmptyWithOneLine) {
    // The lines page meets the failed load while it is being built; the sections page is clicked
    // on its root before its problem line is checked.
    NetworkRegistry missing("/nonexistent/PS.mdb");
    CTrunkLinesPage lines(missing, [this] { return activeView(); });
    EXPECT_EQ(lines.lineList()->count(), 0);
    EXPECT_FALSE(lines.problemLine()->isHidden());
    EXPECT_TRUE(lines.problemLine()->text().contains("/nonexistent/PS.mdb"));
    CTrunkSectionsPage sections(missing, [this] { return activeView(); });
    sections.OnItemClicked(sections.root());
    EXPECT_EQ(sections.root()->childCount(), 0);
    EXPECT_TRUE(sections.problemLine()->text().contains("/nonexistent/PS.mdb"));
}

TEST_F(PagesTest, TrunkSectionsPageGroupsSectionsByHeads) {
    CTrunkSectionsPage page(registry, [this] { return activeView(); });
    // The tree fills step by step: the click on the root brings the one head, the click on the
    // head its three sections.
    page.OnItemClicked(page.root());
    ASSERT_EQ(page.root()->childCount(), 1);
    QTreeWidgetItem* head = page.root()->child(0);
    EXPECT_EQ(head->text(0), "Иванов И.И.");
    page.OnItemClicked(head);
    ASSERT_EQ(head->childCount(), 3);
    EXPECT_EQ(head->child(1)->text(0), "2 Участок");

    // Section 10: УТ-3 … УТ-5.
    page.OnItemClicked(head->child(0));
    EXPECT_EQ(texts(page.definingList()), (QStringList{"ТК-3 Тепловая камера", "ТК-5 Тепловая камера"}));
    EXPECT_EQ(texts(page.nodeList()), (QStringList{"ТК-3 Тепловая камера", "ТК-5 Тепловая камера"}));
    // УТ-4 lies between the two nodes and is selected, though neither list names it.
    EXPECT_EQ(fixture.selection(), "УТ-3 УТ-4 УТ-5 УТ-3-УТ-4 УТ-4-УТ-5");
    // Section 11 has no complete pair: its trunk line's nodes show it.
    page.OnItemClicked(head->child(1));
    EXPECT_EQ(texts(page.definingList()), (QStringList{"ТК-1 Тепловая камера", "ТК-3 Тепловая камера"}));
    EXPECT_EQ(fixture.selection(), "УТ-1 УТ-2 УТ-3 УТ-1-УТ-2 УТ-2-УТ-3");
    // Section 12 has one node in the scheme: a click says so, a selection from the view does not.
    {
        auto prompts = script();
        prompts->expectMessageBox(Answer::Ok,
                                  "Не описан участок МС. Задайте предварительно магистраль, узлы и "
                                  "трубопроводы магистрали.");
        ScopedPrompter scoped(std::move(prompts));
        page.OnItemClicked(head->child(2));
    }
    // The one node that is set is still listed, even though the section cannot be shown.
    EXPECT_EQ(texts(page.definingList()), (QStringList{"1 П-6"}));
    {
        // An empty script turns any message box into a failure, so this checks that SelectSection
        // stays silent on the section that gave a message when clicked.
        ScopedPrompter scoped(script());
        page.SelectSection(*registry.findTrunkSection(12));
        EXPECT_EQ(page.currentSection(), 12);
        EXPECT_EQ(page.tree()->currentItem(), head->child(2));
    }
}

TEST_F(PagesTest, SectionMenuOnlyInTheFloatingSheet) {
    CTrunkSectionsPage docked(registry, [this] { return activeView(); });
    CTrunkSectionsPage floating(registry, [this] { return activeView(); });
    // The flag is the only difference between the two pages, so it alone decides whether a section
    // has a menu.
    floating.setSheetFlag(true);
    for (CTrunkSectionsPage* page : {&docked, &floating}) {
        page->OnItemClicked(page->root());
        page->OnItemClicked(page->root()->child(0));
    }
    EXPECT_EQ(docked.contextMenuFor(docked.root()->child(0)->child(0)), nullptr);
    std::unique_ptr<QMenu> menu(floating.contextMenuFor(floating.root()->child(0)->child(0)));
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Определить узлы участка магистрали", "Удалить узлы участка магистрали",
                                  "Установить узлы участка магистрали"}));
    EXPECT_EQ(floating.contextMenuFor(floating.root()->child(0)), nullptr); // a head has none
}

TEST_F(PagesTest, DefiningNodeToolIsArmedForTheChosenEntry) {
    // pickTool makes canPickDefiningNodes true; without it the first command of the menu would be
    // disabled.
    view.pickTool = true;
    CTrunkLinesPage lines(registry, [this] { return activeView(); });
    lines.lineList()->setCurrentRow(0);
    std::unique_ptr<QMenu> menu(lines.contextMenuFor(lines.lineList()));
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    view.calls.clear();
    EXPECT_TRUE(lines.OnDefineNodes());
    // The target is handed over before the tool is started, so the view already has the line when
    // picking begins.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"target 1 3/1 Южная 1", "pick"}));

    CTrunkSectionsPage sections(registry, [this] { return activeView(); });
    {
        auto prompts = script();
        prompts->expectMessageBox(Answer::Ok, "Ошибка");
        ScopedPrompter scoped(std::move(prompts));
        // The right and the tool are both there, but without a section there is nothing to define
        // nodes for, so a message is given instead.
        EXPECT_FALSE(sections.OnDefineNodes()); // no section shown yet
    }
    // The registry is loaded before the lookup, and the result is dereferenced at once, so section
    // 10 has to exist in the fixture.
    registry.loadTrunkRegistry();
    sections.SelectSection(*registry.findTrunkSection(10));
    view.calls.clear();
    EXPECT_TRUE(sections.OnDefineNodes());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"target 10 Описание 2", "pick"}));
    // The right is checked anew at each command; the success just before does not carry over.
    view.registryRight = false;
    EXPECT_FALSE(sections.OnDefineNodes());
}

TEST_F(PagesTest, SettingSelectedNodesWritesTheSectionsUnsetNodes) {
    CTrunkSectionsPage page(registry, [this] { return activeView(); });
    page.setSheetFlag(true);
    // The lambda loads the registry first and looks section 10 up afterwards, so the pointer is
    // taken from the freshly loaded data.
    page.SelectSection(*[&] {
        registry.loadTrunkRegistry();
        return registry.findTrunkSection(10);
    }());
    view.registryRight = false;
    // No script is in force yet, so the refusal is expected to come before the question is asked.
    EXPECT_FALSE(page.OnSetSelectedNodes());
    view.registryRight = true;
    {
        auto prompts = script();
        prompts->expectMessageBox(Answer::Yes, "Установить выделенные узлы в \"Описание\"");
        ScopedPrompter scoped(std::move(prompts));
        EXPECT_TRUE(page.OnSetSelectedNodes());
    }
    // The chain УТ-3, УТ-4, УТ-5: the two chambers have a kind, УТ-4 is written.
    EXPECT_EQ(fixture.count("SELECT * FROM [Неустановленный узел]"), 1);
    // The count above found a single row; this one shows that it is УТ-4, with section 10 and the
    // inventory number ИН-1.
    EXPECT_EQ(
        fixture.count("SELECT * FROM [Неустановленный узел] WHERE uzel='УТ-4' AND [Принадлежность участку "
                      "МС]=10 AND [Инвентарный номер]='ИН-1'"),
        1);
}

} // namespace
} // namespace pelta::operation
