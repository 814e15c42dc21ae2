// The object trees on a scheme made from the shipped template: their levels
// in order, rows in sorted place, a level table that is missing, adding and
// opening rows through nested element windows, and deleting a level in one
// savepoint with the edit permission.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <sqlite3.h>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "dialogs/trees/objecttrees.h"
#include "dialogs/trees/treepages.h"
#include "platform/dao/database.h"
#include "platform/dao/jetsql.h"

namespace pelta::dialogs::testing {
namespace {

// Takes column 0 of the top items in tree order, so one comparison checks the names, the number
// and the order of the levels.
QStringList topTexts(const QTreeWidget& tree) {
    QStringList texts;
    for (int index = 0; index < tree.topLevelItemCount(); ++index)
        texts << tree.topLevelItem(index)->text(0);
    return texts;
}

// A null item gives an empty list instead of a crash, so a level that was not made shows up as a
// failed comparison against the expected rows.
QStringList childTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int index = 0; item && index < item->childCount(); ++index)
        texts << item->child(index)->text(0);
    return texts;
}

// What a nested window was opened with, and what it does: it may write a
// row of its kind through its own set and end with `end`, the new key given.
struct OpenedWindow {
    std::string windowClass;
    std::string kind;
    // The key the tree asked for: -1 when a new row is to be made, otherwise the key of the row
    // being opened.
    int key = 0;
};

// An element window that never shows. runModal returns at once with the given end, so a test does
// not block in a modal loop, and resultKey gives the same key whatever the end is. A tree that
// used the key after Cancel would therefore be caught.
class RecordingWindow : public ElementWindow {
public:
    RecordingWindow(int end, int key) : end_(end), key_(key) {}
    int runModal() override { return end_; }
    int resultKey() const override { return key_; }

private:
    int end_;
    int key_;
};

// Fixture that puts recorded answers in the two places where the trees would wait for a user: the
// question callback and the element windows. GoogleTest makes a new fixture object for each test,
// so the two lists start empty and the answer starts as Yes.
class ObjectTrees : public PagesTest {
protected:
    // Only the tables named here are emptied. Any other level table keeps what the scheme came
    // with, so a test that counts rows of another table has to prepare it first.
    void SetUp() override {
        PagesTest::SetUp();
        // The levels start empty.
        execute({"DELETE FROM [Организация]", "DELETE FROM [Техники]", "DELETE FROM [Квартальные сети]",
                 "DELETE FROM [Система теплоснабжения]", "DELETE FROM [Район эксплуатации]",
                 "DELETE FROM [Расчетная схема]"});
        // The button pair is added to the text so that a test can tell which kind of question was
        // asked. The answer is read at the time of the call, so a test may change it between two
        // commands.
        setTreeQuestion([this](QWidget*, const std::string& text, bool okCancel) {
            questions.push_back(text + (okCancel ? " [OK/Cancel]" : " [Yes/No]"));
            return answer;
        });
    }
    void TearDown() override {
        // The question callback is set through a free function and holds a pointer to this
        // fixture. It is replaced here so that a later question gets No instead of reaching a
        // destroyed object.
        setTreeQuestion([](QWidget*, const std::string&, bool) { return false; });
        PagesTest::TearDown();
    }
    // Every window class opens a recording window that runs `write` on its
    // own set and ends with `end` on `key`.
    void recordWindows(int end, int key, std::function<void(CDatabaseSet&)> write = {}) {
        // The window is made before it is run, so the row written here is already stored when
        // runModal ends and the tree looks for the result key. An empty function tests as false
        // and is skipped; calling it would throw. Tests call this method again to change how the
        // next window ends.
        windowClasses().setFallback([this, end, key, write](const WindowRequest& request) {
            opened.push_back({request.windowClass, request.kind, request.key});
            if (write)
                write(*request.databases);
            return std::make_unique<RecordingWindow>(end, key);
        });
    }
    // Makes a page and starts it by hand, since no dialog does it here. The result of OnInitDialog
    // is handed out only on request; it is false when a level could not be filled.
    template <typename Page> std::unique_ptr<Page> page(bool* started = nullptr) {
        auto made = std::make_unique<Page>(&set(), 0);
        const bool ok = made->OnInitDialog();
        if (started)
            *started = ok;
        return made;
    }

    std::vector<std::string> questions;
    bool answer = true;
    std::vector<OpenedWindow> opened;
};

TEST_F(ObjectTrees, LevelsComeInOrderWithTheirRowsSorted) {
    execute({"INSERT INTO [Организация] (nomer_owner, name) VALUES (1, 'вода')",
             "INSERT INTO [Организация] (nomer_owner, name) VALUES (2, 'Альфа')",
             "INSERT INTO [Организация] (nomer_owner, name) VALUES (3, NULL)",
             "INSERT INTO [Организация] (nomer_owner, name) VALUES (4, 'Бета')",
             "INSERT INTO [Организация] (nomer_owner, name) VALUES (5, 'бета')",
             "INSERT INTO [Квартальные сети] (nomer, name) VALUES (9, 'Север')"});
    bool started = false;
    auto owners = page<CAny_UNVISUAL>(&started);
    EXPECT_TRUE(started);
    CNodesTree& tree = *owners->GetTree();
    EXPECT_EQ(topTexts(tree), (QStringList{"Организация", "Техники", "ПТС Начальники районов эксплуатации",
                                           "ПТС Начальники квартальных сетей",
                                           "ПТС Начальники магистральных сетей", "Квартальные сети"}));
    // A Null text is empty; case does not count, Cyrillic included; equal
    // texts keep the order they came in.
    QTreeWidgetItem* organisations = tree.topLevelItem(0);
    EXPECT_EQ(childTexts(organisations), (QStringList{"", "Альфа", "Бета", "бета", "вода"}));
    // The same accessor serves both kinds of item: a level item gives its level, counted from 1
    // while top indexes start at 0, and a row item gives its key.
    EXPECT_EQ(CNodesTree::itemData(organisations), 1);
    // The rows went in with keys 1 to 5 and are listed as 3, 2, 4, 5, 1, so these two checks show
    // that a key stays with its text through the sorting.
    EXPECT_EQ(CNodesTree::itemData(organisations->child(0)), 3);
    EXPECT_EQ(CNodesTree::itemData(organisations->child(3)), 5);
    // An empty table gives an empty level; the later levels are filled all the same.
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 0);
    EXPECT_EQ(childTexts(tree.topLevelItem(5)), QStringList{"Север"});
    EXPECT_EQ(CNodesTree::itemData(tree.topLevelItem(5)->child(0)), 9);

    auto systems = page<CSystem_UNVISUAL>();
    EXPECT_EQ(topTexts(*systems->GetTree()),
              (QStringList{"Система теплоснабжения", "Район эксплуатации", "Расчетная схема",
                           "Объекты с измеряемыми параметрами", "Организация", "Техники"}));
    // The five organisations inserted for the first level of the owner tree appear here too,
    // because level 5 of the systems tree reads the same table.
    EXPECT_EQ(systems->GetTree()->topLevelItem(4)->childCount(), 5);
    EXPECT_EQ(tree.property("imageBitmap").toInt(), 151);
    EXPECT_EQ(tree.property("imageCount").toInt(), 9);
}

TEST_F(ObjectTrees, AMissingLevelTableStopsTheLevelsAfterIt) {
    execute({"DROP TABLE [ПТС Начальники квартальных сетей]",
             "INSERT INTO [Квартальные сети] (nomer, name) VALUES (9, 'Север')"});
    // Starts as true, so the false expected below can only come from the page.
    bool started = true;
    auto owners = page<CAny_UNVISUAL>(&started);
    EXPECT_FALSE(started);
    const CNodesTree& tree = *owners->GetTree();
    // The level item is made before its table is read. The failing level 4 is therefore present
    // but empty, while levels 5 and 6 are missing, although the table of level 6 exists and has a
    // row.
    ASSERT_EQ(tree.topLevelItemCount(), 4);
    EXPECT_EQ(tree.topLevelItem(3)->text(0), "ПТС Начальники квартальных сетей");
    EXPECT_EQ(tree.topLevelItem(3)->childCount(), 0);
}

TEST_F(ObjectTrees, AKeyThatIsNoNumberIsReadAsAtolReadsIt) {
    // The table is made again with a text key, keeping the two column names. Reading stops at the
    // first character that is no digit: 'abc' gives 0 and '12x' gives 12. The names 'a' and 'b'
    // fix which row comes first.
    execute({"DROP TABLE [Квартальные сети]",
             "CREATE TABLE [Квартальные сети] (nomer TEXT(10), name TEXT(20))",
             "INSERT INTO [Квартальные сети] VALUES ('abc', 'a')",
             "INSERT INTO [Квартальные сети] VALUES ('12x', 'b')"});
    auto owners = page<CAny_UNVISUAL>();
    const QTreeWidgetItem* level = owners->GetTree()->topLevelItem(5);
    ASSERT_EQ(level->childCount(), 2);
    EXPECT_EQ(CNodesTree::itemData(level->child(0)), 0);
    EXPECT_EQ(CNodesTree::itemData(level->child(1)), 12);
}

TEST_F(ObjectTrees, TenThousandRowsFillInSortedOrder) {
    {
        // A connection of its own, closed at the end of the block before the page reads the table.
        // One transaction around all the inserts avoids a commit for every row.
        dao::Database db;
        db.open(scheme_);
        dao::DatabaseTransaction transaction(db);
        // 10007 is prime and n stays below it, so the names are all different and arrive out of
        // order: 1 gives 7919, 2 gives 15838 - 10007 = 5831. They sort as text, not as numbers.
        for (int n = 1; n <= 10000; ++n)
            db.execute("INSERT INTO [Техники] (nomer, name) VALUES (?, ?)",
                       {dao::Variant(n), dao::Variant("Т" + std::to_string((n * 7919) % 10007))});
        // Without the commit the page, which reads through another connection, would not see the
        // rows.
        transaction.commit();
    }
    auto owners = page<CAny_UNVISUAL>();
    const QTreeWidgetItem* level = owners->GetTree()->topLevelItem(1);
    ASSERT_EQ(level->childCount(), 10000);
    // Checking neighbours is enough to prove the whole order, using the comparison the tree is
    // meant to sort by. ASSERT stops at the first wrong pair instead of reporting thousands.
    for (int index = 1; index < level->childCount(); ++index)
        ASSERT_LE(dao::jetCompareNoCase(level->child(index - 1)->text(0).toStdString(),
                                        level->child(index)->text(0).toStdString()),
                  0)
            << index;
}

TEST_F(ObjectTrees, ARowAddedByCommand300ComesUnderItsLevelSortedAndSelected) {
    execute({"INSERT INTO [Система теплоснабжения] (nomer_sys, name_sys) VALUES (1, 'Альфа')",
             "INSERT INTO [Система теплоснабжения] (nomer_sys, name_sys) VALUES (2, 'Гамма')"});
    auto systems = page<CSystem_UNVISUAL>();
    CNodesTree& tree = *systems->GetTree();
    QTreeWidgetItem* level = tree.topLevelItem(0);
    // The item pointers are kept to show later that adding a row inserts one item and does not
    // rebuild the level.
    const std::vector<QTreeWidgetItem*> before = {level->child(0), level->child(1)};
    // The nested window writes its row through its own set and ends with OK.
    recordWindows(kEndOk, 7, [](CDatabaseSet& databases) {
        databases.database(SchemeDatabase)
            .execute("INSERT INTO [Система теплоснабжения] (nomer_sys, name_sys) VALUES (7, 'Бета')");
    });
    EXPECT_TRUE(tree.OnCommand(300));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].windowClass, "CSysemTMain");
    EXPECT_EQ(opened[0].kind, "Система теплоснабжения");
    // A new row is asked for with -1; its real key, 7, comes back from resultKey after OK.
    EXPECT_EQ(opened[0].key, -1);
    EXPECT_EQ(childTexts(level), (QStringList{"Альфа", "Бета", "Гамма"}));
    EXPECT_EQ(tree.currentItem(), level->child(1));
    EXPECT_EQ(CNodesTree::itemData(level->child(1)), 7);
    // The rows already listed are the same items, not read again.
    EXPECT_EQ(level->child(0), before[0]);
    EXPECT_EQ(level->child(2), before[1]);
    EXPECT_EQ(tree.topLevelItemCount(), 6);

    // Cancel adds nothing.
    recordWindows(kEndCancel, 8);
    // Key 8 was never written to the table, so the count would also reveal a tree that ignored
    // Cancel.
    tree.OnCommand(300);
    EXPECT_EQ(level->childCount(), 3);
}

TEST_F(ObjectTrees, LevelZeroCommandsOpenTheGenericWindowWithAnEmptyKind) {
    auto systems = page<CSystem_UNVISUAL>();
    auto owners = page<CAny_UNVISUAL>();
    recordWindows(kEndOk, 5);
    // Command numbers belong to a tree: 300 adds a row of level 1 in the systems tree but opens
    // the generic window in the owner tree. The command counts as known even though no row item
    // follows from it.
    EXPECT_TRUE(systems->GetTree()->OnCommand(332));
    EXPECT_TRUE(owners->GetTree()->OnCommand(300));
    // An unknown command returns false and opens nothing, which the count of two below confirms.
    EXPECT_FALSE(owners->GetTree()->OnCommand(12345));
    ASSERT_EQ(opened.size(), 2u);
    for (const OpenedWindow& window : opened) {
        EXPECT_EQ(window.windowClass, "CAnyMain");
        EXPECT_EQ(window.kind, "");
    }
    // Nothing to select on a level without a table.
    EXPECT_EQ(systems->GetTree()->currentItem(), nullptr);
    // Levels 4 to 6 of the owner tree.
    owners->GetTree()->OnCommand(368);
    // The list is not cleared between commands, so the window of command 368 is the third entry.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2].kind, "Квартальные сети");
}

TEST_F(ObjectTrees, EnterOpensOnlyARowAndShowsItsNewTextAfterOk) {
    execute({"INSERT INTO [Техники] (nomer, name) VALUES (4, 'Иванов')"});
    auto owners = page<CAny_UNVISUAL>();
    CNodesTree& tree = *owners->GetTree();
    recordWindows(kEndOk, 4, [](CDatabaseSet& databases) {
        databases.database(SchemeDatabase).execute("UPDATE [Техники] SET name = 'Петров' WHERE nomer = 4");
    });
    // Enter on an empty level item, and on a level item with rows: nothing.
    tree.setCurrentItem(tree.topLevelItem(2));
    QTest::keyClick(&tree, Qt::Key_Return);
    tree.setCurrentItem(tree.topLevelItem(1));
    QTest::keyClick(&tree, Qt::Key_Return);
    // Being without children is not enough to count as a row, since the empty level item has none
    // either; a row must also have a parent.
    EXPECT_TRUE(opened.empty());
    QTreeWidgetItem* row = tree.topLevelItem(1)->child(0);
    tree.setCurrentItem(row);
    QTest::keyClick(&tree, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, "Техники");
    EXPECT_EQ(opened[0].key, 4);
    // The window changed the name in the database only. After OK the tree reads the label again
    // into the same item, so the pointer taken before stays valid and selected.
    EXPECT_EQ(row->text(0), "Петров");
    EXPECT_EQ(tree.currentItem(), row);
}

TEST_F(ObjectTrees, TheContextMenuOffersAddAndDeleteOfTheClickedLevel) {
    execute({"INSERT INTO [Техники] (nomer, name) VALUES (4, 'Иванов')"});
    auto owners = page<CAny_UNVISUAL>();
    CNodesTree& tree = *owners->GetTree();
    // The tree needs a size, must be shown and must have the level expanded, or visualItemRect
    // gives no usable rectangle for the row and the menu would be asked for at the wrong point.
    tree.resize(400, 300);
    tree.show();
    tree.topLevelItem(1)->setExpanded(true);
    QApplication::processEvents();
    QTreeWidgetItem* row = tree.topLevelItem(1)->child(0);
    tree.ShowContextMenu(tree.visualItemRect(row).center());
    EXPECT_EQ(tree.currentItem(), row);
    ASSERT_NE(tree.contextMenu(), nullptr);
    const QList<QAction*> actions = tree.contextMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Добавить \"Техники\"?");
    EXPECT_EQ(actions[1]->text(), "Удалить...");
    EXPECT_TRUE(actions[1]->isEnabled());
    tree.contextMenu()->hide();

    // Add: the question, then the window of the level with a new key.
    recordWindows(kEndCancel, 0);
    answer = true;
    // Hiding the menu does not destroy it, so its actions can still be triggered. Cancel in the
    // window then leaves the level as it was.
    actions[0]->trigger();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Добавить \"Техники\"? [Yes/No]");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, "Техники");
    EXPECT_EQ(opened[0].key, -1);

    exportSession().isEdit = 0;
    // The permission is looked at when the menu is built, so the menu is asked for again and its
    // actions are fetched anew rather than taken from the earlier list.
    tree.ShowContextMenu(tree.visualItemRect(row).center());
    EXPECT_FALSE(tree.contextMenu()->actions()[1]->isEnabled());
    tree.contextMenu()->hide();
}

// A trigger that refuses to delete one row, as a locked or referenced row would.
void refuseDeleting(const std::string& scheme, const std::string& table, const std::string& key, int value) {
    // A failed ASSERT in this helper leaves only the helper; the calling test goes on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(scheme.c_str(), &db), SQLITE_OK);
    // With key nomer_owner and value 3 the condition reads old.nomer_owner = 3. RAISE(ABORT)
    // undoes only the statement that failed, so rows deleted by earlier statements come back only
    // if the tree rolls back its savepoint.
    const std::string sql = "CREATE TRIGGER refuse BEFORE DELETE ON \"" + table + "\" WHEN old." + key +
                            " = " + std::to_string(value) + " BEGIN SELECT RAISE(ABORT, 'refused'); END";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    // The trigger is stored in the scheme file, so it also acts on the deletes the tree makes
    // through its own connection.
    sqlite3_close(db);
}

TEST_F(ObjectTrees, ALevelIsDeletedWholeOrNotAtAll) {
    const std::vector<std::string> rows = {"INSERT INTO [Организация] (nomer_owner, name) VALUES (1, 'А')",
                                           "INSERT INTO [Организация] (nomer_owner, name) VALUES (2, 'Б')",
                                           "INSERT INTO [Организация] (nomer_owner, name) VALUES (3, 'В')"};
    execute(rows);
    // The third row to go refuses: nothing is deleted and every item stays.
    refuseDeleting(scheme_, "Организация", "nomer_owner", 3);
    {
        // Taken before the deletion and compared with the scheme after it, so a delete of rows 1
        // and 2 that was left standing would show.
        const std::string before = dump();
        auto owners = page<CAny_UNVISUAL>();
        CNodesTree& tree = *owners->GetTree();
        tree.setCurrentItem(tree.topLevelItem(0));
        tree.DeleteSelected();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Вы действительно хотите удалить все Организация [OK/Cancel]");
        // The items must not go before the database work has succeeded, or the tree would show
        // fewer rows than the table holds.
        EXPECT_EQ(tree.topLevelItem(0)->childCount(), 3);
        EXPECT_EQ(messages_.size(), 1u);
        EXPECT_EQ(dump(), before);
    }
    // Without the trigger the three rows go, one statement each, and the
    // level item stays, empty.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(scheme_.c_str(), &db), SQLITE_OK);
        // SQLite runs a trigger once per deleted row, so the log receives the key of each
        // organisation that goes.
        ASSERT_EQ(sqlite3_exec(db,
                               "DROP TRIGGER refuse; CREATE TABLE deleted_log (n INTEGER); "
                               "CREATE TRIGGER count_deletes AFTER DELETE ON \"Организация\" "
                               "BEGIN INSERT INTO deleted_log VALUES (old.nomer_owner); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto owners = std::make_unique<CAny_UNVISUAL>(&set(), 0);
    owners->OnInitDialog();
    CNodesTree& tree = *owners->GetTree();
    tree.setCurrentItem(tree.topLevelItem(0));
    tree.DeleteSelected();
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Организация");
    // The line break put in front lets a row on the first line of the dump match too, and the bar
    // ends the table name, so a longer name beginning with the same word does not count.
    EXPECT_EQ(("\n" + dump()).find("\nОрганизация|"), std::string::npos);
    const std::string after = dump();
    EXPECT_NE(after.find("deleted_log|1\ndeleted_log|2\ndeleted_log|3\n"), std::string::npos) << after;
}

TEST_F(ObjectTrees, DeletingNeedsTheEditPermissionAndTheAnswerOk) {
    execute({"INSERT INTO [Техники] (nomer, name) VALUES (4, 'Иванов')",
             "INSERT INTO [Техники] (nomer, name) VALUES (5, 'Петров')"});
    auto owners = page<CAny_UNVISUAL>();
    CNodesTree& tree = *owners->GetTree();
    QTreeWidgetItem* level = tree.topLevelItem(1);
    tree.setCurrentItem(level->child(0));

    exportSession().isEdit = 0;
    // Without the permission the deletion ends before the question is asked, so both the list of
    // questions and the rows stay unchanged.
    QTest::keyClick(&tree, Qt::Key_Delete);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(level->childCount(), 2);

    exportSession().isEdit = 1;
    answer = false;
    // The menu command and the Delete key lead to the same deletion; the test uses one for the
    // refused answer and the other for the accepted one.
    tree.OnCommand(CTreeExplorer::kDeleteCommand);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Вы действительно хотите удалить Техники :\nИванов [OK/Cancel]");
    EXPECT_EQ(level->childCount(), 2);

    answer = true;
    // The row is still selected after the refused question, so it needs no new selection. Only key
    // 4 goes, and its neighbour keeps its place in the level.
    QTest::keyClick(&tree, Qt::Key_Delete);
    EXPECT_EQ(childTexts(level), QStringList{"Петров"});
    EXPECT_EQ(stored("Техники", "name", 4), "<none>");
    EXPECT_EQ(stored("Техники", "name", 5), "Петров");
}

TEST_F(ObjectTrees, TheWindowHoldsBothTreesAndTheirAddCommands) {
    // The window is never shown, so isVisible would be false for every button. The checks below
    // use isVisibleTo, which tells whether a button would appear once the window does.
    CUnvisualMain window(&set(), 0);
    ASSERT_EQ(window.tabs()->count(), 4);
    EXPECT_EQ(window.tabs()->tabText(0), "Системы");
    EXPECT_EQ(window.tabs()->tabText(1), "Узлов");
    EXPECT_EQ(window.tabs()->tabText(2), "Удельных расходов");
    EXPECT_EQ(window.tabs()->tabText(3), "Разное");
    EXPECT_EQ(window.tabs()->widget(1), window.nodesPage());
    EXPECT_EQ(window.tabs()->widget(2), window.consumptionPage());
    // Only OK and "Помощь" show.
    EXPECT_FALSE(window.button(2)->isVisibleTo(&window));
    EXPECT_FALSE(window.button(CMainPageDialog::kTableButton)->isVisibleTo(&window));
    EXPECT_FALSE(window.button(CMainPageDialog::kTableButton)->isEnabled());
    EXPECT_FALSE(window.button(CMainPageDialog::kReportButton)->isEnabled());
    EXPECT_TRUE(window.button(1)->isVisibleTo(&window));
    EXPECT_EQ(window.windowTitle(), "Система : Общие характеристики");
    std::string help;
    std::string topic;
    EXPECT_TRUE(window.systemPage()->GetRowHelp(help, topic));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the help begins with this text.
    EXPECT_EQ(
        help.rfind("Окно \"Система: общие характеристики\" предназначено для ввода в информационную базу "
                   "исходных свойств по следующим её объектам:",
                   0),
        0u);
    // The window menu adds a row of each level with a table.
    recordWindows(kEndCancel, 0);
    // Each entry joins the tab's menu title and the command text, so equal commands of two trees
    // stay apart. The expected 17 is six for the systems, two for the nodes, four for the
    // consumption tree and five for the owner tree.
    QStringList added;
    for (QAction* action : window.windowMenu()->actions())
        if (QMenu* menu = action->menu())
            for (QAction* command : menu->actions())
                added << menu->title() + ": " + command->text();
    // Level 3 of the owner tree has no command; the node tree has two levels.
    EXPECT_EQ(added.size(), 17);
    EXPECT_TRUE(added.contains("Узлов: Добавить \"Узел подпитки\""));
    EXPECT_TRUE(added.contains("Удельных расходов: Добавить \"График нагрузки ГВС\""));
    EXPECT_TRUE(added.contains("Разное: Добавить \"Квартальные сети\""));
    EXPECT_TRUE(added.contains("Системы: Добавить \"Система теплоснабжения\""));
}

} // namespace
} // namespace pelta::dialogs::testing
