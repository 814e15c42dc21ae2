// The table window under the offscreen platform: tabs, locked columns, the
// record it opens on, layouts written on every close, replacing a window on
// the same table, the backup restore and the help-text dialog.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "dbaccess/appservices.h"
#include "dbaccess/databaseopen.h"
#include "platform/dao/database.h"
#include "platform/prompt/scriptedprompter.h"
#include "results/gui/tablehelpdlg.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"
#include "results/tests/tablefixture.h"

namespace pelta::results {
namespace {

// One application for the process: both test files of the program ask for it.
QApplication& application() {
    // The cast gives null both when no application exists and when the running one is a plain
    // QCoreApplication, so a new one is made in either case.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *running;
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals of the call.
    static int argc = 1;
    static char name[] = "results_gui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end: destroyed among the exit handlers, after Qt's own
    // thread storage, it would crash on windows a test left open.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// Layout files go to a folder of the test's own.
class TableWindowTest : public ::testing::Test {
protected:
    // The variable is set before a test builds its first window, because that is when a layout may
    // be looked up. The fixture object, and with it data_, is new for each test, so a width saved
    // by one test cannot show up in the next.
    void SetUp() override {
        application();
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    }
    // Gives the path where a window on `table` is expected to write its layout. It must follow the
    // folder names the window itself uses under XDG_DATA_HOME; if they drift apart, the checks for
    // a file that exists fail.
    std::filesystem::path layoutFile(const std::string& table) const {
        return std::filesystem::path(data_.path().toStdString()) / "Orvest LTD/pelta/DocTemplate" /
               layoutFileName(table);
    }
    // The request most tests start from: all rows of the pipe table. The help database points at a
    // file that no test here creates, so nothing in these tests depends on captions.
    TableWindowRequest schemeRequest(const std::string& database) const {
        TableWindowRequest request;
        request.m_strTable = "Участок теплопровода";
        request.m_strDatabase = database;
        request.m_strSQL = "SELECT * FROM [Участок теплопровода]";
        request.m_strHelpDatabase = fixture_.path("none.mdb");
        return request;
    }
    QTemporaryDir data_;
    testing::TableFixture fixture_;
};

// Columns are addressed by position throughout: 0 is nomer, 1 name, 2 dlina, 3 kod1 and 5 sost. A
// change in the fixture's column order breaks these checks.
TEST_F(TableWindowTest, KindZeroWithSelectedRowsHasTwoTabsAndLocksTheKeyColumns) {
    const std::string database = fixture_.pipeDatabase("scheme.mdb", 50);
    TableWindowRequest request = schemeRequest(database);
    request.m_bSelectedTab = true;
    request.m_strSQL.clear(); // the main network's rows
    TableWindow window(request, {});
    ASSERT_EQ(window.tabCount(), 2);
    EXPECT_EQ(window.tabs()->tabText(0), "Все");
    EXPECT_EQ(window.tabs()->tabText(1), "Выделенные");
    EXPECT_EQ(window.windowTitle(), "Участок теплопровода - исходная информация");
    TableRecordModel* rows = window.model(0);
    EXPECT_EQ(rows->rowCount(), 50);
    const QModelIndex name = rows->index(0, 1), kod1 = rows->index(0, 3);
    EXPECT_TRUE(rows->flags(name) & Qt::ItemIsEditable);
    EXPECT_FALSE(rows->flags(kod1) & Qt::ItemIsEditable);
    // The state column offers its list.
    ASSERT_NE(rows->valueList(5), nullptr);
    EXPECT_EQ(rows->data(rows->index(0, 5)).toString(), "*");

    // With full editing asked for, the same kod1 column that was locked above becomes editable,
    // and without the selected rows' tab a single tab is left.
    request.m_bFullEdit = true;
    request.m_bSelectedTab = false;
    TableWindow full(request, {});
    EXPECT_EQ(full.tabCount(), 1);
    EXPECT_TRUE(full.model(0)->flags(full.model(0)->index(0, 3)) & Qt::ItemIsEditable);
}

// The tab of selected rows shows the rows of the keys the opener gives,
// however many: more keys than a statement may bind values.
TEST_F(TableWindowTest, TheSelectedTabShowsTheRowsOfTheGivenKeys) {
    const std::string database = fixture_.pipeDatabase("scheme.mdb", 50);
    // Sorts the keys it collects, since the query here has no ORDER BY and the cases are about
    // which rows appear, not in what order.
    auto shownKeys = [](TableRecordModel& rows) {
        std::vector<long> keys;
        for (int row = 0; row < rows.rowCount(); ++row)
            keys.push_back(rows.rowValue(row, 0).toLong());
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // Keys 1000 to 40999 are 40000 values that match no row of a 50-row table; the 50 added at the
    // end makes 40001. Just one row may appear, so losing the last part of a split key list would
    // show as an empty tab.
    std::vector<std::int32_t> many;
    for (std::int32_t key = 1000; key < 41000; ++key)
        many.push_back(key);
    many.push_back(50);
    struct Case {
        const char* what;
        std::vector<std::int32_t> keys;
        std::vector<long> shown;
    };
    // The key without a row must give an empty tab: a selection that finds nothing is not the same
    // as no selection, which would list all 50 rows.
    const Case cases[] = {
        {"three keys", {7, 3, 50}, {3, 7, 50}},
        {"a key of no row", {99}, {}},
        {"40001 keys", many, {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableWindowRequest request = schemeRequest(database);
        request.m_bSelectedTab = true;
        request.m_selectedKeys = c.keys;
        TableWindow window(request, {});
        ASSERT_EQ(window.tabCount(), 2);
        // shownKeys reads column 0, so its result means something just while that column is the
        // key; the assert stops the test otherwise.
        ASSERT_EQ(window.model(0)->fieldName(0), "nomer");
        EXPECT_EQ(window.model(0)->rowCount(), 50);
        EXPECT_EQ(shownKeys(*window.model(1)), c.shown);
    }
}

// The key condition has to be joined to a query that already has its own ORDER BY, OR or subquery.
// The expected keys rest on nomer and kod1 being equal in the fixture's rows.
TEST_F(TableWindowTest, TheSelectedTabKeepsTheQuerysOwnOrderAndConditions) {
    const std::string database = fixture_.pipeDatabase("scheme.mdb", 50);
    auto keysInOrder = [](TableRecordModel& rows) {
        std::vector<long> keys;
        for (int row = 0; row < rows.rowCount(); ++row)
            keys.push_back(rows.rowValue(row, 0).toLong());
        return keys;
    };
    struct Case {
        const char* sql;
        int allRows;
        std::vector<long> selected;
    };
    // In the second case kod1 below 5 gives 4 rows and above 45 gives 5, so 9 in all, and of the
    // selected keys 50 and 3 qualify. Were the key condition tied to the right side of the OR
    // alone, rows 1, 2 and 4 would slip in. In the third, 50 is found through row 49, so a key
    // condition placed inside the subquery would drop 49 and lose 50.
    const Case cases[] = {
        {"SELECT * FROM [Участок теплопровода] ORDER BY [dlina] DESC", 50, {50, 8, 7, 3}},
        {"SELECT * FROM [Участок теплопровода] WHERE [kod1] < 5 OR [kod1] > 45 ORDER BY [kod1] DESC", 9,
         {50, 3}},
        // The subquery's rows are not those of the selection.
        {"SELECT * FROM [Участок теплопровода] WHERE [kod1] IN (SELECT [kod1] + 1 FROM [Участок теплопровода] "
         "WHERE [sost] = '*')",
         25, {8, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TableWindowRequest request = schemeRequest(database);
        request.m_strSQL = c.sql;
        request.m_bSelectedTab = true;
        // The keys come in an order that none of the cases expects back, so a matching result must
        // owe its order to the query.
        request.m_selectedKeys = std::vector<std::int32_t>{7, 3, 50, 8};
        TableWindow window(request, {});
        ASSERT_EQ(window.tabCount(), 2);
        EXPECT_EQ(window.model(0)->rowCount(), c.allRows);
        EXPECT_EQ(keysInOrder(*window.model(1)), c.selected);
    }
}

TEST_F(TableWindowTest, ALookupFileListReplacesTheFixedListOfItsColumn) {
    const std::string database = fixture_.pipeDatabase("scheme.mdb", 4);
    std::filesystem::create_directories(fixture_.path("prog/tabs"));
    {
        // The L2 record pairs the code "*" with one text and a blank code with another. It names
        // SOST in capitals, while the table's field is sost, so the match has to ignore case. The
        // Q1 record is for a column the table lacks and must not disturb the list before it.
        std::ofstream out(fixture_.path("prog/tabs/Участок теплопровода.tab"), std::ios::binary);
        out << "L2\nSOST\n2\n*\nВыключен\n \nВключен\nQ1\nnosuch\nMAIN\nSELECT [name] FROM [Участок "
               "теплопровода]\n";
    }
    TableWindowEnvironment environment;
    environment.programFolder = fixture_.path("prog");
    TableWindow window(schemeRequest(database), environment);
    TableRecordModel* rows = window.model(0);
    ASSERT_NE(rows->valueList(5), nullptr);
    EXPECT_EQ(rows->valueList(5)->source, ValueListSource::LookupFile);
    // The display role gives the text of the list and the edit role the stored code; an editor
    // that took the display text would write that into the table.
    EXPECT_EQ(rows->data(rows->index(0, 5)).toString(), "Выключен");
    EXPECT_EQ(rows->data(rows->index(0, 5), Qt::EditRole).toString(), "*");
}

TEST_F(TableWindowTest, OpeningOnARecordLandsOnItsKeyNotOnItsDigitsInAText) {
    const std::string database = fixture_.pipeDatabase("scheme.mdb", 40);
    TableWindowRequest request = schemeRequest(database);
    request.m_nRecord = 12; // row 3 holds the text "12"
    TableWindow window(request, {});
    // The current row is checked through its key in column 0, so the test does not depend on where
    // the row stands in the grid.
    const QModelIndex current = window.grid(0)->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(window.model(0)->data(window.model(0)->index(current.row(), 0)).toInt(), 12);
}

TEST_F(TableWindowTest, ALongTableShowsAtOnceAndItsScrollBarReachesEveryRowWhenCounted) {
    const std::string database = fixture_.pipeDatabase("scheme.mdb", 5000);
    struct Case {
        const char* what;
        int record;
        const char* sql;
        int total;
    };
    // The OR query keeps kod1 1 to 9, which is 9 rows, and 1001 to 5000, which is 4000, so 4009 in
    // all.
    const Case cases[] = {
        {"the main network's rows", 0, "", 5000},
        {"a query with an OR", 0, "SELECT * FROM [Участок теплопровода] WHERE [kod1] < 10 OR [kod1] > 1000", 4009},
        // Opened on a record far down: its row is found among all rows at once.
        {"on record 4500", 4500, "", 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableWindowRequest request = schemeRequest(database);
        request.m_strSQL = c.sql;
        request.m_nRecord = c.record;
        TableWindow window(request, {});
        // The window is kept small and shown so that the viewport has a real height and the last
        // row can be reached by scrolling alone.
        window.resize(600, 400);
        window.show();
        TableRecordModel* rows = window.model(0);
        QTableView* grid = window.grid(0);
        // A window opened on a record has its full row count before any event is processed, as it
        // must know the row to land on. The checks of gradual counting below do not apply to it.
        if (c.record > 0) {
            EXPECT_EQ(rows->rowCount(), c.total);
            ASSERT_TRUE(grid->currentIndex().isValid());
            EXPECT_EQ(rows->data(rows->index(grid->currentIndex().row(), 0)).toInt(), c.record);
            continue;
        }
        // No event has been processed yet, so the model still reports its first portion of rows;
        // the rest arrive while the loop below lets events run.
        EXPECT_EQ(rows->rowCount(), TableRecordModel::kFirstRows);
        EXPECT_EQ(rows->data(rows->index(0, 0)).toInt(), 1);
        QElapsedTimer timer;
        timer.start();
        // The five-second limit turns a count that does not finish into a failed assert on the row
        // count, not a test that hangs.
        while (rows->isCounting() && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(rows->rowCount(), c.total);
        // The scroll bar's end shows the last row.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QApplication::processEvents();
        // Looks up the row 4 pixels above the viewport's lower edge. An invalid index means the
        // rows end above that point, and then the last row is in view already.
        const QModelIndex bottom = grid->indexAt(QPoint(4, grid->viewport()->height() - 4));
        const int lastShown = bottom.isValid() ? bottom.row() : rows->rowCount() - 1;
        EXPECT_EQ(lastShown, c.total - 1);
        // Column 3 is kod1. Both counted cases end at 5000, though in the OR query that is row
        // index 4008 and not 4999, so this also shows that late rows hold the right data.
        EXPECT_EQ(rows->data(rows->index(c.total - 1, 3)).toInt(), 5000);
    }
}

// A layout passes from one window to the next through its file: the old window must write it
// before the new one reads it, or the width and the hidden column below would be lost.
TEST_F(TableWindowTest, ALayoutIsWrittenOnEveryCloseAndTheSameTableIsReplaced) {
    const std::string database = fixture_.pipeDatabase("scheme.mdb", 10);
    QMdiArea area;
    TableWindow* first = OpenTableWindow(&area, schemeRequest(database), {});
    ASSERT_NE(first, nullptr);
    first->grid(0)->setColumnWidth(2, 177);
    first->grid(0)->setColumnHidden(4, true);
    TableWindowRequest other = schemeRequest(database);
    // The same statement under another table name. Windows are matched by the table name, so this
    // one stands beside the first and does not replace it.
    other.m_strTable = "Другая";
    other.m_strSQL = "SELECT * FROM [Участок теплопровода]";
    TableWindow* second = OpenTableWindow(&area, other, {});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tableWindows(&area).size(), 2u);
    // A new window on the same table replaces the first, which saves its layout before it goes.
    TableWindow* again = OpenTableWindow(&area, schemeRequest(database), {});
    QApplication::processEvents();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(tableWindows(&area).size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(layoutFile("Участок теплопровода")));
    // The second window is still open, so its layout does not exist yet; the file appears after
    // the closing at the end.
    EXPECT_FALSE(std::filesystem::exists(layoutFile("Другая")));
    EXPECT_EQ(again->grid(0)->columnWidth(2), 177);
    EXPECT_TRUE(again->grid(0)->isColumnHidden(4));
    // No lookup file is given in the environment, so the list of sost is the built-in state list,
    // and the layout records that.
    EXPECT_EQ(again->layout().columns.at("sost").listSource, ValueListSource::State);
    area.closeAllSubWindows();
    QApplication::processEvents();
    EXPECT_TRUE(std::filesystem::exists(layoutFile("Другая")));
}

TEST_F(TableWindowTest, ALayoutOfANewerSchemaIsSaidAndAFreshOneUsed) {
    const std::string database = fixture_.pipeDatabase("scheme.mdb", 5);
    // The name "x" serves just to get at the layout folder, which has to exist before the file is
    // written.
    std::filesystem::create_directories(layoutFile("x").parent_path());
    {
        std::ofstream out(layoutFile("Участок теплопровода"), std::ios::binary);
        // The explicit length 2 keeps the zero byte; built from the literal alone, the string
        // would end before it.
        out << std::string("\x02\x00", 2) << "column\tdlina\t300\t1\t0\nend\n";
    }
    // The function handed to the prompter turns what it reports into a test failure, so a message
    // outside the script does not pass unnoticed.
    auto script =
        std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
    script->expectMessageBox(prompt::Answer::Ok, "не может быть прочитан");
    // The prompter is put in place before the window because the message comes while the window is
    // being built. Being declared first, it also outlives the window.
    prompt::ScopedPrompter scoped(std::move(script));
    TableWindow window(schemeRequest(database), {});
    // The file's line for dlina is dropped with the rest of the layout, so column 2 stays visible.
    EXPECT_FALSE(window.grid(0)->isColumnHidden(2));
}

TEST_F(TableWindowTest, ADatabaseThatDoesNotOpenLeavesAnEmptyGridWithTheMessage) {
    auto script =
        std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
    script->expectMessageBox(prompt::Answer::Ok, "Сообщение 3 ");
    prompt::ScopedPrompter scoped(std::move(script));
    TableWindow window(schemeRequest(fixture_.path("missing.mdb")), {});
    // The constructor returns normally and the tab still has its model, so callers can use the
    // window even when the database failed.
    EXPECT_EQ(window.model(0)->rowCount(), 0);
}

// Rows whose statement does not open: "Сообщение 1 " with the reason, and an empty grid.
TEST_F(TableWindowTest, RowsThatDoNotOpenLeaveAnEmptyGridWithTheColumnMessage) {
    const std::string database = fixture_.pipeDatabase("scheme.mdb", 3);
    auto script =
        std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
    script->expectMessageBox(prompt::Answer::Ok, "Сообщение 1 ");
    prompt::ScopedPrompter scoped(std::move(script));
    TableWindowRequest request = schemeRequest(database);
    // Here the database opens and the statement fails, which is why the message is number 1 and
    // not the number 3 of a missing file.
    request.m_strSQL = "SELECT * FROM [Нет такой таблицы]";
    TableWindow window(request, {});
    EXPECT_EQ(window.model(0)->rowCount(), 0);
}

// A protected scheme opens with the password the session keeps for it.
TEST_F(TableWindowTest, AProtectedSchemeOpensWithTheSessionsPassword) {
    const std::string database = fixture_.pipeDatabase("secured.mdb", 3);
    {
        // The inner block ends the life of this connection before the window opens the same file.
        // The empty first argument is the old password.
        dao::Database db;
        db.open(database);
        db.newPassword("", "секрет");
    }
    // The key must be built from the same path and policy the window uses, or the remembered
    // password would not be found.
    const std::string key = dbaccess::sessionPasswordKey(database, dbaccess::programPolicy());
    dbaccess::sessionPasswords::remember(key, "секрет");
    TableWindow window(schemeRequest(database), {});
    // The stored password belongs to the process and not to the fixture, so it is taken out again
    // before later tests run.
    dbaccess::sessionPasswords::forget(key);
    EXPECT_EQ(window.model(0)->rowCount(), 3);
}

TEST_F(TableWindowTest, RestoreIsOnlyForTheReferenceDatabaseAsksAndSaysWhenThereIsNoBackup) {
    const std::string plain = fixture_.pipeDatabase("scheme.mdb", 3);
    EXPECT_FALSE(TableWindow(schemeRequest(plain), {}).canRestoreBackup());

    // The right to restore needs the reference kind and the reference database's path in the
    // request; the plain scheme above has neither.
    const std::string reference = fixture_.pipeDatabase("Справочная.mdb", 3);
    TableWindowRequest request = schemeRequest(reference);
    request.m_nKind = TableKind::Reference;
    request.m_strReferenceDatabase = reference;
    TableWindow window(request, {});
    EXPECT_TRUE(window.canRestoreBackup());
    {
        auto script =
            std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
        // Cancel at the question ends the restore, so no second message is in the script.
        script->expectMessageBox(prompt::Answer::Cancel, "резервной копией");
        prompt::ScopedPrompter scoped(std::move(script));
        window.RestoreBackup();
    }
    {
        auto script =
            std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
        // After Ok the restore looks for the backup, which does not exist yet, and says so in a
        // second message.
        script->expectMessageBox(prompt::Answer::Ok, "резервной копией")
            .expectMessageBox(prompt::Answer::Ok, "не найдена");
        prompt::ScopedPrompter scoped(std::move(script));
        window.RestoreBackup();
    }
    // Neither the cancelled nor the failed restore may leave the window without its rows.
    EXPECT_EQ(window.model(0)->rowCount(), 3);
    // A backup with one row more replaces the database; the window shows it.
    fixture_.pipeDatabase("Справочная.cdb", 4);
    {
        auto script =
            std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
        // The backup is the file of the same base name with the extension cdb beside the database.
        script->expectMessageBox(prompt::Answer::Ok, "резервной копией")
            .expectMessageBox(prompt::Answer::Ok, "восстановлена");
        prompt::ScopedPrompter scoped(std::move(script));
        window.RestoreBackup();
    }
    // The same window, not a reopened one, must show the fourth row, so the restore has to reload
    // the model.
    EXPECT_EQ(window.model(0)->rowCount(), 4);
}

TEST_F(TableWindowTest, HelpTextShowsEachSemicolonPartOnItsOwnLine) {
    CTableHelpDlg dialog(nullptr, "первое;второе", "Участок теплопровода");
    EXPECT_EQ(dialog.windowTitle(), "Участок теплопровода");
    EXPECT_EQ(dialog.textBox()->toPlainText(), "первое\nвторое");
    // Two blocks prove real line breaks, not one paragraph that happens to wrap.
    EXPECT_EQ(dialog.textBox()->document()->blockCount(), 2);
    EXPECT_TRUE(dialog.textBox()->isReadOnly());
    EXPECT_EQ(CTableHelpDlg(nullptr, "x", "").windowTitle(), "Помощь");

    std::filesystem::create_directories(fixture_.path("prog"));
    // The folder is created first because the database is written into it. Its name is the one
    // showFieldHelpText looks for in the program folder it is given.
    fixture_.helpDatabase("prog/Help_Основная.mdb", "Участок теплопровода",
                          {{"dlina", "Длина", "", "а;б", "", ""}});
    CTableHelpDlg* shown = nullptr;
    showFieldHelpText("Участок теплопровода", "dlina", nullptr, fixture_.path("prog"), &shown);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textBox()->toPlainText(), "а\nб");
    shown->close();
    // Cleared so that the next check sees what the next call does, not the pointer left from the
    // first dialog.
    shown = nullptr;
    showFieldHelpText("Участок теплопровода", "dlina", nullptr, fixture_.path("absent"), &shown);
    EXPECT_EQ(shown, nullptr);
}

} // namespace
} // namespace pelta::results
