// The real consumer's window and its installed-equipment pages on the
// shipped auxiliary database: activation of an object with a scripted
// nested window, the calculated values, the lists, the scheme change in one
// savepoint, picks, the automation mark, the layout and the read-only window.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <set>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/libraryprofile.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/pages/connectionschemepicker.h"
#include "dialogs/pages/consumerpages.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/equipmentpages.h"
#include "dialogs/pages/realconsumerwindow.h"
#include "dialogs/pages/tests/pagesfixture.h"
#include "dialogs/reference/consumerschemeobjects.h"
#include "dialogs/reference/recordbinders.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::dialogs::testing {
namespace {

using substation::EntryPtr;
using substation::EquipmentListEntry;
using substation::PickRecord;

// Drives the real consumer's window and its equipment pages against a database, then checks the
// rows stored, the calls sent on to the drawing and the message boxes shown. The fixture inserts
// one consumer, nomer 1 at node П1 with scheme 1, and switches the scheme view off. Some tests use
// a small host that records the pages' calls, the others open the full CRealPotrebMain. Lambdas
// take the place of the nested window and the scheme picker, and a scripted prompter answers the
// questions, so nothing waits for a user. Where a test opens a transaction on set(), the pages
// work inside it and the test closes it.
constexpr const char* kConsumer = "Потребитель реальный";

// A window that hosts the main page and the two equipment pages and records
// what they ask of it.
class RecordingEquipmentWindow : public CMainPageDialog,
                                 public RealConsumerWindow,
                                 public EquipmentPageWindow {
public:
    RecordingEquipmentWindow(CDatabaseSet* databases, int key) : CMainPageDialog(databases, key) {
        // The main page comes first because both equipment pages take its pointer. They are
        // initialised only after AddPages has been given them.
        main = new CMainDlg_REPOTREB(databases, key);
        env = new CEnv_REPOTREB(main, databases, key);
        calc = new CCalcEnv_REPOTREB(main, databases, key);
        AddPages(main, nullptr, nullptr,
                 {{env, QStringLiteral("Оборудование")}, {calc, QStringLiteral("Расчет оборудования")}});
        env->initialise();
        calc->initialise();
    }
    void ApplyToGroup(int, int) override {}
    CBuilding* consumerBuildingPage() override { return nullptr; }
    CMainDlg_REPOTREB* consumerMainPage() override { return main; }
    void CreateScheme(const std::string& number) override { schemes.push_back(number); }
    void SetElementState(int flag, int n, const std::string& s) override {
        // The text holds the flag, then the element's number and string, so closing the test
        // element 41/7 reads "state 0 41 7".
        calls.push_back("state " + std::to_string(flag) + " " + std::to_string(n) + " " + s);
    }
    void SetElementText(int flag, const std::string& text, int n, const std::string& s) override {
        // The shown text stands between the flag and the element, as in "text 1 12.3 41 7".
        calls.push_back("text " + std::to_string(flag) + " " + text + " " + std::to_string(n) + " " + s);
    }
    void SelectSchemeElement(int n, const std::string& s) override {
        calls.push_back("select " + std::to_string(n) + " " + s);
    }
    int SetSchemeInstrumentValue(int n, const std::string& s, int value) override {
        // The value is written ahead of the element, unlike the parameter order: value 1 for
        // element 41/7 gives "instrument 1 41 7".
        calls.push_back("instrument " + std::to_string(value) + " " + std::to_string(n) + " " + s);
        return 1;
    }
    // Answers 1 without leaving a record, so comparisons of calls say nothing about this forward.
    int SetSchemeDeviceValue(int, const std::string&, int) override { return 1; }

    CMainDlg_REPOTREB* main;
    CEnv_REPOTREB* env;
    CCalcEnv_REPOTREB* calc;
    std::vector<std::string> schemes;
    // Kept in order of arrival. Tests clear it before an action and compare the whole vector, so
    // an extra or repeated call fails as surely as a missing one.
    std::vector<std::string> calls;
};

class RealConsumerWindowTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // Later tests depend on these values: kod_p 2 picks the calculated row, sost and
        // pr_avtomat are the starting marks, and the loads 0.35 and 0.12 are followed through a
        // scheme change.
        execute(
            {"INSERT INTO [Потребитель реальный] (nomer, kod, uzel, pr, cxema, sost, pr_avtomat, kod_p, "
             "uzel_p, pr_p, otoplz, gvpr) VALUES (1, '1', 'П1', ' ', '1', ' ', 'А', '2', 'У7', 'П', 0.35, "
             "0.12)"});
        // The scheme view is left out of the offscreen tests.
        CRealPotrebMain::setSchemeViewMaker(
            [](const substation::SchemeFiles&, bool, QWidget*) -> substation::CSheme* { return nullptr; });
    }
    // Both hooks outlive a single test, and the picker lambdas capture test locals by reference,
    // so one left in place would refer to variables that no longer exist.
    void TearDown() override {
        CRealPotrebMain::setSchemeViewMaker({});
        setConnectionSchemePickerHook({});
        PagesTest::TearDown();
    }
    // Opens a database of its own on the scheme file for each call instead of reading through
    // set(). A query without rows counts as 0.
    int count(const std::string& sql) const {
        dao::Database db;
        db.open(scheme_);
        dao::Recordset rs(db);
        rs.open(sql);
        return rs.isEOF() ? 0 : static_cast<int>(rs.value(0).toLong());
    }
    // The consumer's objects of the tables the scheme creates, as rows of text.
    EntryPtr entry(const std::string& kind, const std::string& uzel1, const std::string& pr1,
                   const std::string& uzel2, const std::string& pr2) {
        auto e = std::make_shared<EquipmentListEntry>();
        e->kindName = kind;
        e->kod = "1";
        e->uzel1 = uzel1;
        e->pr1 = pr1;
        e->uzel2 = uzel2;
        e->pr2 = pr2;
        // This fixed pair identifies the element to the drawing; it is the "41 7" at the end of
        // the expected calls.
        e->userNumber = 41;
        e->userString = "7";
        return e;
    }
};

// The lines of `after` that `before` lacks and the other way round; empty when equal.
std::string changedLines(const std::string& before, const std::string& after) {
    auto lines = [](const std::string& text) {
        // A multiset ignores the order of lines but keeps their number, so a row that was
        // duplicated or lost one of its copies still shows up.
        std::multiset<std::string> set;
        std::size_t start = 0;
        // A line is taken only when its newline is found; text after the last newline would be
        // left out of the comparison.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            set.insert(text.substr(start, end - start));
        return set;
    };
    const auto a = lines(before), b = lines(after);
    std::string changed;
    // Counts are compared, not mere presence. A line held twice before and once after is reported
    // as two "-" lines and one "+" line.
    for (const std::string& line : a)
        if (b.count(line) != a.count(line))
            changed += "- " + line + "\n";
    for (const std::string& line : b)
        if (a.count(line) != b.count(line))
            changed += "+ " + line + "\n";
    return changed;
}

std::vector<std::string> gridFields(const CEditGrid& grid) {
    // Reading starts at row 1, so a grid with nothing beyond row 0 gives an empty vector, which is
    // what the test without a scheme expects.
    std::vector<std::string> fields;
    for (int row = 1; row < grid.Rows(); ++row)
        fields.push_back(grid.GetCellFieldName(CEditGrid::kValueColumn, row));
    return fields;
}

TEST_F(RealConsumerWindowTest, ElementKeyFlagsFollowTheNodes) {
    struct Case {
        const char *uzel1, *pr1, *uzel2, *pr2;
        unsigned flags;
    };
    // Owner 4 always; 1 when the second node is empty; 1 + 2 when the first is
    // given too; 2 alone otherwise.
    const Case cases[] = {{"У1", "П", "", "", 5}, {"У1", "", "", "", 5},  {"У1", "П", "У2", "О", 7},
                          {"", "П", "У2", "", 7}, {"", "", "У2", "О", 6}, {"", "", "", "О", 6}};
    // The owner passed in, {"1", "П1", " "}, equals the kod, uzel and pr of the fixture's
    // consumer.
    for (const Case& c : cases)
        EXPECT_EQ(
            substation::entryKey(*entry("Задвижка", c.uzel1, c.pr1, c.uzel2, c.pr2), {"1", "П1", " "}).flags,
            c.flags)
            << c.uzel1 << "|" << c.pr1 << "|" << c.uzel2 << "|" << c.pr2;
}

TEST_F(RealConsumerWindowTest, ActivationFindsOrInsertsTheRowCommitsAndOpensItsWindow) {
    set().BeginTrans();
    RecordingEquipmentWindow window(&set(), 1);
    // Filled by the runner while OnEntryActivated is still running and checked afterwards. The key
    // stays -1 if the runner was never called.
    struct Seen {
        std::string kind;
        int key = -1;
        bool committed = false;
    } seen;
    // Stands in for the nested window: it receives the table's name and the row's key, and its
    // return value is the window's result.
    window.env->setNestedWindowRunner([&](const std::string& kind, int& key) {
        seen.kind = kind;
        seen.key = key;
        // The row made for the nested window is committed before it opens.
        seen.committed = stored(kind, "uzel_p", key) == "П1";
        // Ending with Cancel limits this test to finding or making the row; what follows an OK is
        // tested separately.
        return kEndCancel;
    });
    // One node (5): the node columns of a one-node table.
    const EntryPtr one = entry("Манометр", "У1", "П", "", "");
    window.env->OnEntryActivated(one);
    EXPECT_EQ(seen.kind, "Манометр");
    EXPECT_TRUE(seen.committed);
    EXPECT_EQ(stored("Манометр", "uzel", seen.key), "У1");
    // The page commits the row before the nested window opens, yet one transaction must be open
    // again on return, or the test's closing CommitTrans would have nothing to commit.
    EXPECT_EQ(set().transactionDepth(), 1);
    // Found again by the same key: no second row.
    const int first = seen.key;
    window.env->OnEntryActivated(one);
    // The runner overwrites seen.key on each activation, so the first key is saved beforehand for
    // this comparison.
    EXPECT_EQ(seen.key, first);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Манометр] WHERE uzel_p = 'П1'"), 1);
    // The second node alone (6) goes into the node columns too.
    window.env->OnEntryActivated(entry("Манометр", "", "", "У5", "О"));
    // A one-node table has a single uzel column, so У5 lands there although the entry carried it
    // as uzel2.
    EXPECT_EQ(stored("Манометр", "uzel", seen.key), "У5");
    // Both nodes (7) into the two node column groups.
    window.env->OnEntryActivated(entry("Задвижка", "У3", "П", "У4", "О"));
    EXPECT_EQ(seen.kind, "Задвижка");
    EXPECT_EQ(stored("Задвижка", "uzel1", seen.key) + "|" + stored("Задвижка", "uzel2", seen.key), "У3|У4");
    EXPECT_EQ(stored("Задвижка", "uzel_p", seen.key), "П1");
    set().CommitTrans();
}

TEST_F(RealConsumerWindowTest, AfterOkTheValveStateAndTheOrificeValueGoToTheDrawing) {
    set().BeginTrans();
    RecordingEquipmentWindow window(&set(), 1);
    struct Case {
        const char* kind;
        const char* field;
        const char* value; // null: Null
        const char* call;
    };
    // "*" closes (0), any other state opens (1); dru_home non-zero sends 1.
    const Case cases[] = {{"Задвижка", "sost", "*", "state 0 41 7"},
                          {"Задвижка", "sost", " ", "state 1 41 7"},
                          {"Задвижка", "sost", "", "state 1 41 7"},
                          {"Насосный агрегат", "sost", "*", "state 0 41 7"},
                          {"Диафрагма", "dru_home", "12.5", "instrument 1 41 7"},
                          {"Диафрагма", "dru_home", "0", "instrument 0 41 7"},
                          {"Диафрагма", "dru_home", nullptr, "instrument 0 41 7"}};
    for (const Case& c : cases) {
        window.calls.clear();
        // Set again for each case because it captures the loop's c by reference. It acts as the
        // user would: it changes one field of the opened row and closes with OK, after which the
        // page passes the new value to the drawing.
        window.env->setNestedWindowRunner([&](const std::string& kind, int& key) {
            dao::SqlText update("UPDATE ");
            update.table(kind).sql(" SET ").field(c.field).sql(" = ");
            // A null pointer writes a real SQL Null, which is a different case from the empty text
            // tested for sost.
            if (c.value)
                update.value(std::string(c.value));
            else
                update.sql("NULL");
            // The update goes by the key handed to the window, so it changes the very row the page
            // made or found for this entry.
            update.sql(" WHERE ").field("nomer").sql(" = ").value(key);
            set().database(SchemeDatabase).execute(update);
            return kEndOk;
        });
        // The nodes stay the same in all cases, so cases of one table find the same row again and
        // each simply overwrites the field left by the one before.
        window.env->OnEntryActivated(entry(c.kind, "У1", "П", "У2", "О"));
        EXPECT_EQ(window.calls, std::vector<std::string>{c.call})
            << c.kind << " " << (c.value ? c.value : "Null");
    }
    set().CommitTrans();
}

TEST_F(RealConsumerWindowTest, ActivationMessagesAndTheReadOnlyWindow) {
    set().BeginTrans();
    prompt::ScriptedPrompter* script = nullptr;
    auto owned = std::make_unique<prompt::ScriptedPrompter>();
    // The raw pointer is taken before ownership moves to the scoped prompter. It stays usable
    // because scoped lives to the end of the test, and the read-only part adds an expectation
    // through it.
    script = owned.get();
    prompt::ScopedPrompter scoped(std::move(owned));
    // One message for each of the three activations below: a table whose nested window does not
    // exist, a table that is not in the database, and an entry without a table name.
    script->expectMessageBox(prompt::Answer::Ok, "Модуль по таблице : Задвижкаеще не сделан")
        .expectMessageBox(prompt::Answer::Ok, "Не найдена таблица : Нет такой")
        .expectMessageBox(prompt::Answer::Ok, "Нет имени таблицы во вспомогательной базе данных \n(Таблица "
                                              "B3_Перечень оборудования схем)");
    RecordingEquipmentWindow window(&set(), 1);
    int opened = 0;
    window.env->setNestedWindowRunner([&](const std::string&, int&) {
        ++opened;
        // This result says that there is no window for the table, and it leads to the first
        // scripted message.
        return CEnv_REPOTREB::kNoWindow;
    });
    window.env->OnEntryActivated(entry("Задвижка", "У1", "П", "У2", "О"));
    window.env->OnEntryActivated(entry("Нет такой", "У1", "П", "У2", "О"));
    window.env->OnEntryActivated(entry("", "У1", "П", "У2", "О"));
    // Only the Задвижка entry got as far as the runner; the unknown and the empty table name were
    // stopped before it.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(script->finished()) << ::testing::PrintToString(script->problems());
    set().CommitTrans();

    // Read-only: no row is made and no window opens for an object without one.
    exportSession().isEdit = 0;
    script->expectMessageBox(prompt::Answer::Ok, "Не найдена таблица : Задвижка");
    const std::string before = dump();
    // Node У9 has not been used before, so no row can be found for it and a writable page would
    // have to insert one.
    window.env->OnEntryActivated(entry("Задвижка", "У9", "П", "У2", "О"));
    // The state report comes under the same rule. One message is scripted for the two calls
    // together, and the dump must stay unchanged after both.
    window.env->OnEntryState(entry("Задвижка", "У9", "П", "У2", "О"), true);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(changedLines(before, dump()), "");
    EXPECT_TRUE(script->finished()) << ::testing::PrintToString(script->problems());
}

TEST_F(RealConsumerWindowTest, CalculatedValuesOfInstruments) {
    // Both rows belong to the consumer and differ in kod_p. Row 5 with 99 is the decoy: reading it
    // would show 99 instead of the value under test.
    execute(
        {"CREATE TABLE [PT_OUT] (nomer LONG, kod TEXT(6), uzel TEXT(26), pr TEXT(1), kod_p TEXT(6), "
         "uzel_p TEXT(26), pr_p TEXT(1), t1 DOUBLE)",
         "INSERT INTO [PT_OUT] (nomer, kod, uzel, pr, kod_p, uzel_p, pr_p, t1) VALUES (5, '1', 'П1', ' ', "
         "'9', 'У7', 'П', 99)",
         "INSERT INTO [PT_OUT] (nomer, kod, uzel, pr, kod_p, uzel_p, pr_p, t1) VALUES (6, '1', 'П1', ' ', "
         "'2', 'У7', 'П', 0)"});
    RecordingEquipmentWindow window(&set(), 1);
    // Builds a one-node entry that names the table and the field its value is read from, here t1.
    auto meter = [this](const char* kind, const char* table) {
        EntryPtr e = entry(kind, "У1", "П", "", "");
        e->table = table;
        e->valueField = "t1";
        return e;
    };
    struct Case {
        const char* stored;
        const char* shown;
    };
    // One decimal, halves away from zero: 123.49 -> 123, 123.5 -> 124, -0.5 -> -1.
    const Case cases[] = {{"12.349", "12.3"}, {"12.35", "12.4"}, {"-0.05", "-0.1"}, {"40", "40"}};
    for (const Case& c : cases) {
        // Only the row under the consumer's own connection node (kod_p 2) is read.
        execute({std::string("UPDATE [PT_OUT] SET t1 = ") + c.stored + " WHERE nomer = 6"});
        window.calls.clear();
        window.calc->OnEntryActivated(meter("Термометр", "PT_OUT"));
        EXPECT_EQ(window.calls, std::vector<std::string>{std::string("text 1 ") + c.shown + " 41 7"})
            << c.stored;
    }
    window.calls.clear();
    window.calc->OnEntryActivated(meter("Манометр", ""));
    window.calc->OnEntryActivated(meter("Задвижка", "PT_OUT"));
    // Two activations may give only this one call. The table still holds 40 from the last case, so
    // the 0 does not come from there.
    EXPECT_EQ(window.calls, std::vector<std::string>{"text 1 0 41 7"});
}

TEST_F(RealConsumerWindowTest, ListsFocusEnterAndThirds) {
    set().BeginTrans();
    RecordingEquipmentWindow window(&set(), 1);
    CListChoice& list = *window.env->typeList();
    // Stops the test early on a short list, since row 2 is selected and read further down.
    ASSERT_GT(list.count(), 5);
    EXPECT_EQ(window.env->treeWidget()->topLevelItemCount(), 1);
    EXPECT_GT(window.env->treeWidget()->topLevelItem(0)->childCount(), 2);
    int opened = 0;
    window.env->setNestedWindowRunner([&](const std::string&, int&) {
        ++opened;
        return kEndCancel;
    });
    window.show();
    // Enter without a selection: nothing, and the window stays.
    list.clearSelection();
    // Lives on the stack and is sent twice. That is allowed because sendEvent delivers at once and
    // does not take ownership, unlike postEvent.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&list, &enter);
    EXPECT_EQ(opened, 0);
    // Qt hands a key that a child ignores on to its parent, where Enter could close a dialog, so
    // the window must still be visible after the key.
    EXPECT_TRUE(window.isVisible());
    // A focused entry selects its element on the drawing; Enter then opens it.
    window.calls.clear();
    // Changing the current row is enough to reach the drawing; the call is expected before any key
    // or click.
    list.setCurrentRow(2);
    const EntryPtr focused = list.entryAt(2);
    EXPECT_EQ(window.calls, std::vector<std::string>{"select " + std::to_string(focused->userNumber) + " " +
                                                     focused->userString});
    QApplication::sendEvent(&list, &enter);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(window.isVisible());
    window.hide();
    // Thirds: (621 - 21) / 3 = 200; x (621 - 14) / 3 + 14 = 216; width (1242 - 42) / 3 = 400.
    window.env->OnSize(621, 200);
    // The tree spans x 7 to 207 and the list 216 to 616 of the 621 available. Both start at y 7
    // and take 190 of the height 200.
    EXPECT_EQ(window.env->treeWidget()->geometry(), QRect(7, 7, 200, 190));
    EXPECT_EQ(list.geometry(), QRect(216, 7, 400, 190));
    set().CommitTrans();
}

TEST_F(RealConsumerWindowTest, TabsAutomationMarkAndItsStore) {
    {
        // The block destroys this window before the cases below open new ones on the same
        // consumer.
        CRealPotrebMain window(&set(), 1);
        QStringList tabs;
        for (int tab = 0; tab < window.tabs()->count(); ++tab)
            tabs << window.tabs()->tabText(tab);
        EXPECT_EQ(tabs.join(QLatin1Char('|')),
                  QStringLiteral("Основные|Нагрузки|Дроссели|Оборудование|Здание|Архив|Расчет оборудования"));
        // The row's pr_avtomat "А" ticks the automation box and leaves the three-way box clear.
        EXPECT_TRUE(qobject_cast<QCheckBox*>(window.control(CRealPotrebMain::kAutomated))->isChecked());
        EXPECT_FALSE(qobject_cast<QCheckBox*>(window.control(CRealPotrebMain::kThreeWayValve))->isChecked());
        EXPECT_EQ(qobject_cast<QLineEdit*>(window.control(CRealPotrebMain::kSchemeNumber))->text(), "1");
        // Without a scheme view the settings and the forwards do nothing.
        ASSERT_EQ(window.view(), nullptr);
        qobject_cast<QCheckBox*>(window.control(CRealPotrebMain::kShowInstruments))->click();
        qobject_cast<QCheckBox*>(window.control(CRealPotrebMain::kShowFlow))->click();
        window.SetElementText(1, "5", 1, "1");
        window.SetElementState(0, 1, "1");
        window.SelectSchemeElement(1, "1");
        // The forward must still answer 1 when there is no view to pass the value to.
        EXPECT_EQ(window.SetSchemeInstrumentValue(1, "1", 1), 1);
        window.done(kEndCancel);
    }
    struct Case {
        bool automated, threeWay;
        const char* stored;
    };
    // Automation wins over the three-way valve: both boxes ticked store "А", and "3" is stored
    // only when automation is off. With neither ticked the mark becomes a blank, not Null.
    const Case cases[] = {{true, true, "А"}, {true, false, "А"}, {false, true, "3"}, {false, false, " "}};
    for (const Case& c : cases) {
        CRealPotrebMain window(&set(), 1);
        // Each window opens on the mark stored by the previous case, so both boxes are set
        // explicitly and do not rely on what was loaded.
        qobject_cast<QCheckBox*>(window.control(CRealPotrebMain::kAutomated))->setChecked(c.automated);
        qobject_cast<QCheckBox*>(window.control(CRealPotrebMain::kThreeWayValve))->setChecked(c.threeWay);
        window.done(kEndOk);
        EXPECT_EQ(stored(kConsumer, "pr_avtomat", 1), c.stored) << c.automated << c.threeWay;
    }
}

TEST_F(RealConsumerWindowTest, SchemeAreaLayoutAndCollapse) {
    CRealPotrebMain window(&set(), 1);
    QWidget* frame = window.control(CRealPotrebMain::kSchemeFrame);
    struct Case {
        int cy, tabTop, area;
    };
    // m = cy / 2 at most 260; the area is cy - m - 14: 400 -> 200, 186; 700 -> 260, 426.
    const Case cases[] = {{400, 200, 186}, {700, 440, 426}};
    for (const Case& c : cases) {
        window.resize(900, c.cy);
        // Called by hand because the window is never shown, and Qt holds back the resize event of
        // a hidden widget until it is shown.
        window.OnSize(900, c.cy);
        EXPECT_EQ(frame->geometry(), QRect(7, 7, 670, c.area)) << c.cy;
        EXPECT_EQ(window.tabs()->y(), c.tabTop) << c.cy;
    }
    // The right-hand controls keep their distance from the right edge.
    QWidget* number = window.control(CRealPotrebMain::kSchemeNumber);
    // Measured at width 900 and compared at 1000, so the check holds whatever the distance itself
    // is.
    const int fromRight = 900 - number->x();
    window.resize(1000, 700);
    window.OnSize(1000, 700);
    EXPECT_EQ(1000 - number->x(), fromRight);

    // Remembers where each direct child stood and whether it was hidden, so that collapsing and
    // expanding can be proved to restore the exact layout.
    std::map<QWidget*, std::pair<QRect, bool>> places;
    for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        places[child] = {child->geometry(), child->isHidden()};
    window.OnCollapse();
    EXPECT_TRUE(frame->isHidden());
    // With the scheme area gone the tabs move up to the top edge, and the button's "v" offers to
    // expand again.
    EXPECT_EQ(window.tabs()->y(), 0);
    auto* collapse = qobject_cast<QPushButton*>(window.control(CRealPotrebMain::kCollapse));
    EXPECT_EQ(collapse->text(), "v");
    EXPECT_EQ(collapse->y(), 0);
    // The same call toggles back: the button returns to "^" and every remembered child must match
    // its former place and state.
    window.OnCollapse();
    EXPECT_EQ(collapse->text(), "^");
    for (const auto& [child, place] : places) {
        EXPECT_EQ(child->geometry(), place.first) << child->objectName().toStdString();
        EXPECT_EQ(child->isHidden(), place.second) << child->objectName().toStdString();
    }
}

TEST_F(RealConsumerWindowTest, AllLoadsTwiceLeavesTheProfileAndTheLoadRows) {
    CRealPotrebMain window(&set(), 1);
    const int before = libraryProfile().getInt(kSettingsSection, "IsDop", 0);
    // Brings the running switch into line with the profile first, so the toggling below starts
    // from one known state.
    setShowAllLoads(before);
    const std::vector<std::string> rows = gridFields(*window.loadsPage()->grid());
    window.OnSysCommand(CRealPotrebMain::kShowAllLoads);
    // The command flips the stored setting: 0 becomes 1, and anything else becomes 0.
    EXPECT_EQ(libraryProfile().getInt(kSettingsSection, "IsDop", 0), before ? 0 : 1);
    EXPECT_EQ(window.showAllLoadsAction()->isChecked(), before == 0);
    EXPECT_NE(gridFields(*window.loadsPage()->grid()), rows); // the f_ rows come or go
    window.OnSysCommand(CRealPotrebMain::kShowAllLoads);
    // The second toggle also puts the user's profile entry back to what the test found.
    EXPECT_EQ(libraryProfile().getInt(kSettingsSection, "IsDop", 0), before);
    EXPECT_EQ(gridFields(*window.loadsPage()->grid()), rows);
}

TEST_F(RealConsumerWindowTest, PicksStoreTheStateOfGroupZeroOnly) {
    CRealPotrebMain window(&set(), 1);
    // A valve of the scheme: its entry in the equipment page's object list.
    EntryPtr valve;
    CListChoice& objects = *window.equipmentPage()->objectList();
    // A pick carries only the element's number and string, so the test borrows those of a real
    // valve in the page's list. The loop stops at the first one.
    for (int i = 0; i < objects.count() && !valve; ++i)
        if (objects.entryAt(i)->kindName == "Задвижка")
            valve = objects.entryAt(i);
    ASSERT_NE(valve, nullptr);
    const std::string owned = "SELECT COUNT(*) FROM [Задвижка] WHERE uzel_p = 'П1'";
    struct Case {
        int group, flags;
        const char* before;
        const char* after;
    };
    // 8 closes, 4 opens, both: 8 then 4, so open; a grouped element leaves sost.
    const Case cases[] = {{0, 8, " ", "*"}, {0, 4, "*", " "}, {2, 8, " ", " "}, {0, 12, " ", " "}};
    for (const Case& c : cases) {
        // Each case first writes its own starting sost, so a result cannot be carried over from
        // the pick before. The case {0, 8} starts at " " and must end at "*".
        execute({std::string("UPDATE [Потребитель реальный] SET sost = '") + c.before + "' WHERE nomer = 1"});
        PickRecord pick;
        pick.group = c.group;
        pick.flags = c.flags;
        pick.userNumber = valve->userNumber;
        pick.userString = valve->userString;
        window.OnSchemeElementPicked(pick);
        EXPECT_EQ(stored(kConsumer, "sost", 1), c.after) << c.group << " " << c.flags;
    }
    // The state report finds or makes the valve's row, once.
    EXPECT_EQ(count(owned), 1);
    // A double click opens the object on the current equipment page only
    // (inside the window's transaction, which the page commits first).
    set().BeginTrans();
    int opened = 0;
    window.equipmentPage()->setNestedWindowRunner([&](const std::string&, int&) {
        ++opened;
        return kEndCancel;
    });
    PickRecord twice;
    twice.flags = PickRecord::DoubleClick;
    twice.userNumber = valve->userNumber;
    twice.userString = valve->userString;
    window.tabs()->setCurrentWidget(window.equipmentPage());
    // The same double click is sent twice and only the current tab differs. On the calculated page
    // the counter must stay at 1.
    window.OnSchemeElementPicked(twice);
    EXPECT_EQ(opened, 1);
    window.tabs()->setCurrentWidget(window.calculatedEquipmentPage());
    window.OnSchemeElementPicked(twice);
    EXPECT_EQ(opened, 1);
    set().CommitTrans();
    // A click selects the object in both pages' lists.
    PickRecord click;
    click.flags = PickRecord::Click;
    click.userNumber = valve->userNumber;
    click.userString = valve->userString;
    // The calculated page is current at this point, yet the click has to move the selection in the
    // list of the other page as well.
    window.OnSchemeElementPicked(click);
    const EntryPtr shown =
        window.equipmentPage()->typeList()->entryAt(window.equipmentPage()->typeList()->currentRow());
    ASSERT_NE(shown, nullptr);
    // Compared by number because each page has a list of its own and the entries need not be the
    // same object.
    EXPECT_EQ(shown->userNumber, valve->userNumber);
    const EntryPtr calculated = window.calculatedEquipmentPage()->typeList()->entryAt(
        window.calculatedEquipmentPage()->typeList()->currentRow());
    ASSERT_NE(calculated, nullptr);
    EXPECT_EQ(calculated->userNumber, valve->userNumber);
}

TEST_F(RealConsumerWindowTest, ReadOnlyWindowWritesNothing) {
    // Set before the window is built, so the controls come up disabled from the start.
    exportSession().isEdit = 0;
    set().BeginTrans();
    // Taken before the window opens, so opening it is covered too; a writable window makes the
    // consumer's building at that point.
    const std::string before = dump();
    {
        CRealPotrebMain window(&set(), 1);
        EXPECT_FALSE(window.control(CRealPotrebMain::kPickScheme)->isEnabled());
        EXPECT_FALSE(window.control(CRealPotrebMain::kAutomated)->isEnabled());
        EXPECT_FALSE(window.control(CRealPotrebMain::kThreeWayValve)->isEnabled());
        CListChoice& objects = *window.equipmentPage()->objectList();
        ASSERT_GT(objects.count(), 0);
        // Close, open and both together are tried, each of which would store a state in a writable
        // window.
        for (int flags : {8, 4, 8 | 4}) {
            PickRecord pick;
            pick.flags = flags;
            pick.userNumber = objects.entryAt(0)->userNumber;
            pick.userString = objects.entryAt(0)->userString;
            window.OnSchemeElementPicked(pick);
        }
        // setChecked works on a disabled box as well, so OK meets a mark that differs from the
        // stored one and must still not write it.
        qobject_cast<QCheckBox*>(window.control(CRealPotrebMain::kAutomated))->setChecked(false);
        window.done(kEndOk);
    }
    set().CommitTrans(); // as the framework does after OK
    EXPECT_EQ(changedLines(before, dump()), "");
}

class SchemeChange : public RealConsumerWindowTest {
protected:
    void SetUp() override {
        RealConsumerWindowTest::SetUp();
        // The consumer owns the objects of its scheme 1.
        dao::Database db;
        db.open(scheme_);
        std::vector<std::string> messages;
        deleteSchemeObjects(db, "1", "П1", "1", messages);
    }
};

TEST_F(SchemeChange, AcceptedStoresTheNumberTheMarkAndTheLoads) {
    auto owned = std::make_unique<prompt::ScriptedPrompter>();
    // The reference is taken before the pointer is moved away; the object itself stays alive
    // inside scoped.
    prompt::ScriptedPrompter& script = *owned;
    prompt::ScopedPrompter scoped(std::move(owned));
    script.expectMessageBox(prompt::Answer::Ok, "При смене номера схемы");
    CRealPotrebMain window(&set(), 1);
    std::string presetFrom;
    // Takes the place of the picker dialog. It is given the layout row of the current scheme and
    // returns the chosen number, or an empty optional for Cancel.
    setConnectionSchemePickerHook([&](const RealConsumerLayoutRow& current) -> std::optional<std::string> {
        presetFrom = current.cxema;
        return "3";
    });
    window.OnPickScheme();
    EXPECT_TRUE(script.finished()) << ::testing::PrintToString(script.problems());
    EXPECT_EQ(presetFrom, "1");
    EXPECT_EQ(stored(kConsumer, "cxema", 1), "3");
    // Taking a new scheme replaces the stored automation mark "А" with "Н".
    EXPECT_EQ(stored(kConsumer, "pr_avtomat", 1), "Н");
    // Scheme 3 heats independently: the dependent load moves to otopln.
    EXPECT_EQ(stored(kConsumer, "otoplz", 1), "0");
    EXPECT_EQ(stored(kConsumer, "otopln", 1), "0.35");
    EXPECT_EQ(stored(kConsumer, "gvpr", 1), "0.12");
    // The open window has to follow without being reopened: the number field, both trees and the
    // load grid all change to scheme 3.
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.control(CRealPotrebMain::kSchemeNumber))->text(), "3");
    EXPECT_EQ(window.equipmentPage()->GetTree()->schemeNumber(), "3");
    EXPECT_EQ(window.calculatedEquipmentPage()->GetTree()->schemeNumber(), "3");
    // Both trees show scheme 3's types alone, in the same order.
    auto typeTexts = [](const substation::CTreeChoice& tree) {
        std::vector<std::string> texts;
        for (const substation::EquipmentTypeItem& item : tree.items())
            texts.push_back(item.Text);
        return texts;
    };
    EXPECT_EQ(typeTexts(*window.calculatedEquipmentPage()->GetTree()),
              typeTexts(*window.equipmentPage()->GetTree()));
    // The heat-load page now shows the independent load.
    const std::vector<std::string> loads = gridFields(*window.loadsPage()->grid());
    EXPECT_NE(std::find(loads.begin(), loads.end(), "otopln"), loads.end());
    EXPECT_EQ(std::find(loads.begin(), loads.end(), "otoplz"), loads.end());
    // The objects are scheme 3's: its heat exchanger is among them.
    EXPECT_GT(count("SELECT COUNT(*) FROM [Теплообменник] WHERE uzel_p = 'П1'"), 0);
}

// A consumer as the node tool leaves it: no scheme, so no equipment and no
// rows until the user chooses; the picker starts from its own values, and
// the chosen scheme brings its objects and the rows of every page.
TEST_F(SchemeChange, AConsumerWithoutASchemeTakesTheOneChosen) {
    // The loads are cleared together with the number and the mark, so none of the fixture's values
    // remain for the chosen scheme to take over.
    execute({"UPDATE [Потребитель реальный] SET cxema = NULL, pr_avtomat = NULL, otoplz = NULL, gvpr = NULL "
             "WHERE nomer = 1"});
    // No answer is scripted, because this scheme change is expected to ask nothing.
    auto owned = std::make_unique<prompt::ScriptedPrompter>();
    prompt::ScriptedPrompter& script = *owned;
    prompt::ScopedPrompter scoped(std::move(owned));
    CRealPotrebMain window(&set(), 1);
    auto* mainPage = window.findChild<CMainDlg_REPOTREB*>();
    ASSERT_NE(mainPage, nullptr);
    // Without a scheme the main page has no field rows and the tree no scheme number, yet the
    // window must open all the same.
    EXPECT_TRUE(gridFields(*mainPage->grid()).empty());
    EXPECT_TRUE(window.equipmentPage()->GetTree()->schemeNumber().empty());
    bool asked = false;
    // The start value tells a hook that received an empty number from one that never ran; the Null
    // cxema must arrive as "".
    std::string presetFrom = "untouched";
    setConnectionSchemePickerHook([&](const RealConsumerLayoutRow& current) -> std::optional<std::string> {
        asked = true;
        presetFrom = current.cxema;
        return "2";
    });
    window.OnPickScheme();
    // No objects to replace: no question.
    EXPECT_TRUE(script.finished()) << ::testing::PrintToString(script.problems());
    EXPECT_TRUE(asked);
    EXPECT_EQ(presetFrom, "");
    EXPECT_EQ(stored(kConsumer, "cxema", 1), "2");
    EXPECT_EQ(stored(kConsumer, "pr_avtomat", 1), "Н");
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.control(CRealPotrebMain::kSchemeNumber))->text(), "2");
    EXPECT_EQ(window.equipmentPage()->GetTree()->schemeNumber(), "2");
    EXPECT_GT(count("SELECT COUNT(*) FROM [Теплообменник] WHERE uzel_p = 'П1'"), 0);
    // Scheme 2's fields on the main page and its loads on theirs.
    const std::vector<std::string> main = gridFields(*mainPage->grid());
    // The grids are read again after the choice: the main page was empty before and must now hold
    // the fields of scheme 2.
    EXPECT_NE(std::find(main.begin(), main.end(), "kodtr"), main.end());
    const std::vector<std::string> loads = gridFields(*window.loadsPage()->grid());
    EXPECT_NE(std::find(loads.begin(), loads.end(), "otoplz"), loads.end());
    EXPECT_NE(std::find(loads.begin(), loads.end(), "gvpr"), loads.end());
}

TEST_F(SchemeChange, CancelAnywhereAndAFailedLoadLeaveTheDatabase) {
    auto owned = std::make_unique<prompt::ScriptedPrompter>();
    prompt::ScriptedPrompter& script = *owned;
    prompt::ScopedPrompter scoped(std::move(owned));
    CRealPotrebMain window(&set(), 1);
    // After the pages made what they make on opening (the consumer's building).
    const std::string before = dump();
    // Cancel in the picker.
    setConnectionSchemePickerHook([](const RealConsumerLayoutRow&) { return std::optional<std::string>(); });
    window.OnPickScheme();
    EXPECT_EQ(changedLines(before, dump()), "");
    // Cancel on the question.
    script.expectMessageBox(prompt::Answer::Cancel, "При смене номера схемы");
    // The picker would return scheme 2, so only the Cancel given to the question can keep the
    // database unchanged.
    setConnectionSchemePickerHook(
        [](const RealConsumerLayoutRow&) { return std::optional<std::string>("2"); });
    window.OnPickScheme();
    EXPECT_EQ(changedLines(before, dump()), "");
    // A scheme without structure rows: the objects went, the load fails, all comes back.
    script.expectMessageBox(prompt::Answer::Ok, "При смене номера схемы")
        .expectMessageBox(prompt::Answer::Ok, "Невозможна работа со схемой :77");
    setConnectionSchemePickerHook(
        [](const RealConsumerLayoutRow&) { return std::optional<std::string>("77"); });
    // Inside the window's transaction, as the show worker runs it: a nested savepoint.
    set().BeginTrans();
    // The test commits its outer transaction afterwards, so whatever the inner savepoint failed to
    // undo would reach the file and appear in the comparison.
    window.OnPickScheme();
    set().CommitTrans();
    EXPECT_TRUE(script.finished()) << ::testing::PrintToString(script.problems());
    EXPECT_EQ(changedLines(before, dump()), "");
    // The window must return to scheme 1 along with the database, with its number, tree and list
    // filled as before.
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.control(CRealPotrebMain::kSchemeNumber))->text(), "1");
    EXPECT_EQ(window.equipmentPage()->GetTree()->schemeNumber(), "1");
    EXPECT_GT(window.equipmentPage()->typeList()->count(), 5);
    // A load field that cannot be reset: the objects, the number and the mark all come back.
    auto raw = [this](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(scheme_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    };
    // ABORT makes any update that sets f_gvpw on the consumer fail, which breaks the scheme change
    // at the loads, after objects have already been made.
    raw("CREATE TRIGGER refuse_f_gvpw BEFORE UPDATE OF f_gvpw ON [Потребитель реальный] "
        "BEGIN SELECT RAISE(ABORT, 'f_gvpw refused'); END");
    // A fresh starting point, taken with the trigger in place so that the trigger itself cannot
    // count as a change.
    const std::string withTrigger = dump();
    script.expectMessageBox(prompt::Answer::Ok, "При смене номера схемы");
    setConnectionSchemePickerHook(
        [](const RealConsumerLayoutRow&) { return std::optional<std::string>("3"); });
    set().BeginTrans();
    window.OnPickScheme();
    set().CommitTrans();
    EXPECT_TRUE(script.finished()) << ::testing::PrintToString(script.problems());
    // Counters never go back: the numbers the undone objects took stay given.
    std::string changed = changedLines(withTrigger, dump());
    // Takes out each added counter line, from its "+" through its newline; changedLines ends every
    // line with one, so the inner find succeeds. Any other difference stays and fails the check.
    for (std::size_t at; (at = changed.find("+ pelta_counters|")) != std::string::npos;)
        changed.erase(at, changed.find('\n', at) + 1 - at);
    EXPECT_EQ(changed, "");
    EXPECT_EQ(window.equipmentPage()->GetTree()->schemeNumber(), "1");
    raw("DROP TRIGGER refuse_f_gvpw");
    // A scheme number without a layout row never opens the picker.
    execute({"UPDATE [Потребитель реальный] SET cxema = '99' WHERE nomer = 1"});
    bool asked = false;
    setConnectionSchemePickerHook([&](const RealConsumerLayoutRow&) {
        asked = true;
        return std::optional<std::string>();
    });
    // The open window still shows scheme 1, so the missing layout is noticed only because the
    // number is read from the database again at this moment.
    window.OnPickScheme();
    EXPECT_FALSE(asked);
}

} // namespace
} // namespace pelta::dialogs::testing
