// The node and reference trees of the window of objects not drawn on the
// map, on a scheme made from the shipped template: labels when filled and
// when read again, equal labels, empty and missing tables, an add cancelled
// in the real element window, and the deletion of a whole level.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/declaredpage.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "dialogs/trees/objecttrees.h"
#include "dialogs/trees/treepages.h"

namespace pelta::dialogs::testing {
namespace {

// A null item gives an empty list, so a missing level shows up as a failed comparison and not as a
// crash.
QStringList childTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int index = 0; item && index < item->childCount(); ++index)
        texts << item->child(index)->text(0);
    return texts;
}

// Walks the children in the same order as childTexts, so the key and the label at one index belong
// to the same row. This is what tells rows with equal labels apart.
std::vector<int> childKeys(const QTreeWidgetItem* item) {
    std::vector<int> keys;
    for (int index = 0; item && index < item->childCount(); ++index)
        keys.push_back(CNodesTree::itemData(item->child(index)));
    return keys;
}

// Ends the next element window with `end` once `inside` has run in it.
void endNextWindow(int end, std::function<void(CMainPageDialog&)> inside = {}) {
    // Call this before the action that opens the window: the action returns only after the window
    // has closed, and the queued lambda runs in the window's own event loop. Both arguments are
    // captured by copy, because this function has returned by then.
    QTimer::singleShot(0, [end, inside] {
        auto* window = qobject_cast<CMainPageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        if (inside)
            inside(*window);
        // A failed ASSERT in `inside` leaves only that callback, so this line still runs. Without
        // it the modal loop would go on and the test would hang.
        window->done(end);
    });
}

// Fixture for the node and consumption trees. It answers yes to every question a tree asks and
// keeps the text, so deletions run without a message box and the tests can check the wording.
class UnvisualTrees : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // The levels start empty.
        execute({"DELETE FROM [Узел подпитки]", "DELETE FROM [Узел с заданным напором]",
                 "DELETE FROM [Удельные расходы]", "DELETE FROM [Коэффициенты вариации]",
                 "DELETE FROM [Расчетные температуры]", "DELETE FROM [График нагрузки ГВС]"});
        setTreeQuestion([this](QWidget*, const std::string& text, bool) {
            questions.push_back(text);
            return true;
        });
    }
    void TearDown() override {
        // The handler set in SetUp holds a pointer to this fixture, so it has to be replaced
        // before the fixture goes away. The new one answers no.
        setTreeQuestion([](QWidget*, const std::string&, bool) { return false; });
        PagesTest::TearDown();
    }
    // Makes a page without the window around it and calls OnInitDialog by hand, as CUnvisualMain
    // does; until then the tree has no database set. A false result goes to `filled` and does not
    // fail the test, because a level without a table is a normal end of the list.
    template <typename Page> std::unique_ptr<Page> page(bool* filled = nullptr) {
        auto made = std::make_unique<Page>(&set(), 0);
        const bool ok = made->OnInitDialog();
        if (filled)
            *filled = ok;
        return made;
    }
    std::vector<std::string> questions;
};

TEST_F(UnvisualTrees, NodeRowsAreLabelledByKodAndUzelWithABlankWhenFilled) {
    execute({"INSERT INTO [Узел подпитки] (nomer, kod, uzel) VALUES (3, '1', 'A5')",
             "INSERT INTO [Узел подпитки] (nomer, kod, uzel) VALUES (4, '1', 'A5')",
             "INSERT INTO [Узел подпитки] (nomer, kod, uzel) VALUES (5, '1', NULL)",
             "INSERT INTO [Узел с заданным напором] (nomer, kod, uzel) VALUES (9, '2', 'Б')"});
    // The third level has no table: the end of the list.
    auto nodes = page<CUzel_UNVISUAL>();
    CNodesTree& tree = *nodes->GetTree();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Узел с заданным напором");
    EXPECT_EQ(tree.topLevelItem(1)->text(0), "Узел подпитки");
    EXPECT_EQ(childTexts(tree.topLevelItem(0)), QStringList{"2Б "});
    // Two rows with one label keep their own keys; a Null uzel adds nothing.
    EXPECT_EQ(childTexts(tree.topLevelItem(1)), (QStringList{"1 ", "1A5 ", "1A5 "}));
    // Rows stand in label order, not key order: key 5 has the label "1 " and comes before keys 3
    // and 4, which share "1A5 ".
    EXPECT_EQ(childKeys(tree.topLevelItem(1)), (std::vector<int>{5, 3, 4}));
    EXPECT_EQ(tree.property("imageBitmap").toInt(), 147);
    EXPECT_EQ(tree.property("imageCount").toInt(), 4);

    // Opened and ended with OK: the label is read again, without the blank.
    QTreeWidgetItem* row = tree.topLevelItem(1)->child(1);
    tree.setCurrentItem(row);
    // Queued first, because OpenSelected does not return until the element window has ended.
    endNextWindow(kEndOk);
    tree.OpenSelected();
    // The item is relabelled in place: the pointer taken before the window opened still serves,
    // and the key stays 3.
    EXPECT_EQ(row->text(0), "1A5");
    EXPECT_EQ(CNodesTree::itemData(row), 3);
    EXPECT_EQ(tree.currentItem(), row);
}

TEST_F(UnvisualTrees, ARowAddedThroughItsWindowIsLabelledWithoutTheBlank) {
    auto nodes = page<CUzel_UNVISUAL>();
    CNodesTree& tree = *nodes->GetTree();
    endNextWindow(kEndOk, [](CMainPageDialog& window) {
        auto* page = window.findChild<CDeclaredPage*>(QStringLiteral("CMainDlg_USELPODP"));
        ASSERT_NE(page, nullptr);
        commit(*page, page->rowOf("kod"), "1", "1");
        commit(*page, page->rowOf("uzel"), "A5");
    });
    // The command names count levels from one, so kAddLevel2 puts its row under topLevelItem(1).
    EXPECT_TRUE(tree.OnCommand(CNodesTree::kAddLevel2));
    ASSERT_EQ(tree.topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(tree.topLevelItem(1)->child(0)->text(0), "1A5");
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(1)->child(0));
    // Reading the table by the key stored in the item shows both that the edit was written and
    // that the item points to the new row.
    EXPECT_EQ(stored("Узел подпитки", "uzel", CNodesTree::itemData(tree.currentItem())), "A5");
}

TEST_F(UnvisualTrees, AnAddCancelledInTheWindowLeavesTreeAndTableAsTheyWere) {
    execute({"INSERT INTO [Удельные расходы] (nomer, kodur) VALUES (1, 'У1')"});
    auto consumption = page<CUdRash_UNVISUAL>();
    CNodesTree& tree = *consumption->GetTree();
    // Taken after the page has filled its tree, so a difference at the end can come only from the
    // add.
    const std::string before = dump();
    int made = 0;
    endNextWindow(kEndCancel, [&made](CMainPageDialog& window) {
        made = window.GetResultKey(); // the window made its row
        auto* page = window.findChild<CDeclaredPage*>(QStringLiteral("CMainDlg_UDRASH"));
        ASSERT_NE(page, nullptr);
        commit(*page, 1, "У2");
    });
    tree.OnCommand(CNodesTree::kAddLevel1);
    // Key 1 belongs to "У1", so the new row got 2. A row did exist while the window was open, and
    // the equal dumps below show that Cancel took it away again.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(childTexts(tree.topLevelItem(0)), QStringList{"У1"});
    EXPECT_EQ(dump(), before);
}

TEST_F(UnvisualTrees, ReferenceLevelsShowTheirCodesAndAnEmptyTableKeepsItsLevel) {
    execute({"INSERT INTO [Удельные расходы] (nomer, kodur) VALUES (1, 'Б')",
             "INSERT INTO [Удельные расходы] (nomer, kodur) VALUES (2, 'а')",
             "INSERT INTO [Коэффициенты вариации] (nomer, kodkv) VALUES (7, 'К')",
             "INSERT INTO [График нагрузки ГВС] (nomer, kod_gvs) VALUES (3, 'Г1')"});
    auto consumption = page<CUdRash_UNVISUAL>();
    const CNodesTree& tree = *consumption->GetTree();
    ASSERT_EQ(tree.topLevelItemCount(), 4);
    const QStringList levels = {"Удельные расходы", "Коэффициенты вариации", "Расчетные температуры",
                                "График нагрузки ГВС"};
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(tree.topLevelItem(level)->text(0), levels[level]);
    // The order ignores case: by character code "Б" (U+0411) would come before "а" (U+0430), yet
    // "а" stands first.
    EXPECT_EQ(childTexts(tree.topLevelItem(0)), (QStringList{"а", "Б"}));
    EXPECT_EQ(childKeys(tree.topLevelItem(1)), std::vector<int>{7});
    EXPECT_EQ(tree.topLevelItem(2)->childCount(), 0);
    EXPECT_EQ(childTexts(tree.topLevelItem(3)), QStringList{"Г1"});
    EXPECT_EQ(tree.property("imageBitmap").toInt(), 149);
    EXPECT_EQ(tree.property("imageCount").toInt(), 7);
    auto& udrash = static_cast<const CUdRash_Tree&>(tree);
    // Levels count from one here: the fourth level is labelled by kod_gvs, while 3 gives the field
    // of the third. Number 5 is past the last level and gives an empty name.
    EXPECT_EQ(udrash.GetLabelField(3), "kodtr");
    EXPECT_EQ(udrash.GetLabelField(5), "");
}

TEST_F(UnvisualTrees, ALevelThatCannotBeReadStopsTheLevelsAfterIt) {
    execute({"DROP TABLE [Расчетные температуры]",
             "INSERT INTO [График нагрузки ГВС] (nomer, kod_gvs) VALUES (3, 'Г1')"});
    auto consumption = page<CUdRash_UNVISUAL>();
    const CNodesTree& tree = *consumption->GetTree();
    // The level whose table is gone keeps its heading without rows, and the fourth level is not
    // made at all, although its table has a row.
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.topLevelItem(2)->childCount(), 0);
}

TEST_F(UnvisualTrees, DeletingTheConsumptionLevelRemovesItsRowsAndKeepsTheLevel) {
    // Equal labels and a gap in the keys (1, 2, 5) make sure that the deletion goes by each row's
    // own key, not by label or by counting.
    execute({"INSERT INTO [Удельные расходы] (nomer, kodur) VALUES (1, 'У1')",
             "INSERT INTO [Удельные расходы] (nomer, kodur) VALUES (2, 'У1')",
             "INSERT INTO [Удельные расходы] (nomer, kodur) VALUES (5, 'У3')",
             "INSERT INTO [Коэффициенты вариации] (nomer, kodkv) VALUES (1, 'К')"});
    auto consumption = page<CUdRash_UNVISUAL>();
    CNodesTree& tree = *consumption->GetTree();
    // The current item decides the extent: a level heading deletes all rows below it after a
    // single question, a row deletes just itself.
    tree.setCurrentItem(tree.topLevelItem(0));
    tree.DeleteSelected();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Вы действительно хотите удалить все Удельные расходы");
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Удельные расходы");
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 0);
    for (const int key : {1, 2, 5})
        EXPECT_EQ(stored("Удельные расходы", "kodur", key), "<none>");
    // This row also has key 1. Keys are unique within one table only, so it must survive the
    // deletion in the other.
    EXPECT_EQ(stored("Коэффициенты вариации", "kodkv", 1), "К");
    // One row of the node tree goes alone.
    execute({"INSERT INTO [Узел подпитки] (nomer, kod, uzel) VALUES (3, '1', 'A5')",
             "INSERT INTO [Узел подпитки] (nomer, kod, uzel) VALUES (4, '1', 'A6')"});
    // Made after the inserts, because the tree reads its rows in OnInitDialog.
    auto nodes = page<CUzel_UNVISUAL>();
    CNodesTree& nodeTree = *nodes->GetTree();
    nodeTree.setCurrentItem(nodeTree.topLevelItem(1)->child(0));
    nodeTree.DeleteSelected();
    // The question quotes the label as it stands in the tree, with the blank it got when filled.
    EXPECT_EQ(questions.back(), "Вы действительно хотите удалить Узел подпитки :\n1A5 ");
    EXPECT_EQ(childTexts(nodeTree.topLevelItem(1)), QStringList{"1A6 "});
    EXPECT_EQ(stored("Узел подпитки", "uzel", 3), "<none>");
    EXPECT_EQ(stored("Узел подпитки", "uzel", 4), "A6");
}

// What a nested window is opened as, ended with Cancel.
class CancelledWindow : public ElementWindow {
public:
    // Returns at once without an event loop, so this test needs no endNextWindow.
    int runModal() override { return kEndCancel; }
    int resultKey() const override { return -1; }
};

TEST_F(UnvisualTrees, TheHotWaterGraphOpensTheFormDescribedOrTheGenericWindow) {
    std::vector<std::string> classes;
    // With no class registered, each request reaches the fallback, which records the class and
    // kind asked for.
    windowClasses().clear();
    windowClasses().setFallback([&classes](const WindowRequest& request) {
        classes.push_back(request.windowClass + " " + request.kind);
        return std::make_unique<CancelledWindow>();
    });
    auto consumption = page<CUdRash_UNVISUAL>();
    CNodesTree& tree = *consumption->GetTree();
    tree.OnCommand(CNodesTree::kAddLevel4);
    // A base folder with the graph's form description.
    const std::string described = folder_ + "/base/";
    std::filesystem::create_directories(described + "tabs");
    // The temporary stream closes at the end of the statement, so the description is on disk
    // before the set is opened on this folder.
    std::ofstream(described + "tabs/График нагрузки ГВС.txt") << "Основные\n";
    CDatabaseSet databases;
    databases.Open("Система : свойс", described, scheme_);
    CUdRash_UNVISUAL other(&databases, 0);
    other.OnInitDialog();
    other.GetTree()->OnCommand(CNodesTree::kAddLevel4);
    databases.Close();
    // The same command asks for CAnyMain when the base folder has no description of the graph, and
    // for CAny2Main when tabs/ holds a text file named after the kind.
    EXPECT_EQ(classes,
              (std::vector<std::string>{"CAnyMain График нагрузки ГВС", "CAny2Main График нагрузки ГВС"}));
    EXPECT_EQ(tree.topLevelItem(3)->childCount(), 0);
}

} // namespace
} // namespace pelta::dialogs::testing
