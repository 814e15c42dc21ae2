// The heat-supply system window with its monthly tab, the calculation-scheme
// and operation-district pages, and the heat-source pages in a stand-in
// window that accepts or refuses new keys: rows, lists, captions, the climate
// and water-volume pickers, and the temperatures both "Установить
// температуры" set, checked against values worked out in the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/heatsourcepages.h"
#include "dialogs/pages/monthlygrid.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/schemepages.h"
#include "dialogs/pages/systempages.h"
#include "dialogs/pages/tests/cataloguefixture.h"
#include "dialogs/reference/heatsupplytables.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/scriptedprompter.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs::testing {
namespace {

using prompt::Answer;

constexpr const char* kSystem = "Система теплоснабжения";
constexpr const char* kMonthly = "GT_Месячные температуры воздуха и грунта";
constexpr const char* kSchedule = "GO_Месячный график работы источника";

class HeatSupplyPages : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        registerElementWindows(windowClasses());
        resetHeatSupplyTables();
    }
    // The prompter goes first: a message box that was expected but not shown fails the test at
    // this point, while the test is still the current one. The heat-supply tables are dropped on
    // both ends, so no test sees what another one loaded.
    void TearDown() override {
        prompter_.reset();
        resetHeatSupplyTables();
        CatalogueTest::TearDown();
    }
    // The message boxes the next steps answer, in order.
    void expectBoxes(const std::vector<std::pair<Answer, std::string>>& boxes) {
        prompter_.reset(); // a box the last script still expected fails the test here
        auto script = std::make_unique<prompt::ScriptedPrompter>(
            [](const std::string& problem) { ADD_FAILURE() << problem; });
        for (const auto& [answer, text] : boxes)
            script->expectMessageBox(answer, text);
        // The script answers boxes for as long as this object lives, so it has to be in place
        // before the action that raises them.
        prompter_ = std::make_unique<prompt::ScopedPrompter>(std::move(script));
    }
    std::unique_ptr<CKindElementWindow> systemWindow(int key) {
        const KindWindowLayout* layout = findKindWindowLayout("CSysemTMain");
        return std::make_unique<CKindElementWindow>(*layout, layout->kind, &set(), key);
    }
    // Index 0 is the property page and index 1 the monthly page below. The reference is good only
    // as long as the window lives.
    static CMainDlg_SYSTEMT& systemPage(CKindElementWindow& window) {
        return *qobject_cast<CMainDlg_SYSTEMT*>(window.pages().at(0));
    }
    static CWorkGraph_SYSTEMT& monthlyPage(CKindElementWindow& window) {
        return *qobject_cast<CWorkGraph_SYSTEMT*>(window.pages().at(1));
    }
    // Column 2 holds the values. The text is what the user sees, for example "Да" for a stored 1,
    // while stored() reads the table.
    static std::string value(const CDeclaredPage& page, const std::string& field) {
        return page.grid()->GetTextByName(field, 2);
    }
    // A second system with its own monthly row: air = month number, ground = twice that.
    void addSecondSystem() {
        // Both strings grow in step, so the n-th value belongs to the n-th column: after month 1
        // they read "nomer, tn_long_1, tgr_long_1" and "2, 1, 2".
        std::string columns = "nomer";
        std::string values = "2";
        for (int m = 1; m <= 12; ++m) {
            columns += ", tn_long_" + std::to_string(m) + ", tgr_long_" + std::to_string(m);
            values += ", " + std::to_string(m) + ", " + std::to_string(2 * m);
        }
        // The UPDATE has no WHERE clause, so system 1 gets the same season as system 2 and both
        // can be checked with the same dates. The table is given dates as year-month-day, the
        // cells show them as day.month.year.
        execute(
            {"INSERT INTO [" + std::string(kSystem) +
                 "] (nomer_sys, name_sys, year, t_or, t_vnew, begin_year, end_year) "
                 "VALUES (2, 'Вторая', '2030', -30, 10, '2006-10-15', '2007-04-15')",
             "UPDATE [" + std::string(kSystem) + "] SET begin_year = '2006-10-15', end_year = '2007-04-15'",
             "INSERT INTO [" + std::string(kMonthly) + "] (" + columns + ") VALUES (" + values + ")"});
    }

    std::unique_ptr<prompt::ScopedPrompter> prompter_;
};

// --- The heat-supply system --------------------------------------------------------------

TEST_F(HeatSupplyPages, SystemPageRowsListsAndCaption) {
    auto window = systemWindow(1);
    CMainDlg_SYSTEMT& page = systemPage(*window);
    std::vector<std::string> fields;
    for (int row = 1; row < page.grid()->Rows(); ++row)
        fields.push_back(page.grid()->GetCellFieldName(2, row));
    EXPECT_EQ(fields, (std::vector<std::string>{"name_sys", "nasel_point", "sezon", "year", "begin_year",
                                                "end_year", "t_or", "t_vr", "t_vnew", "tx", "tx_leto",
                                                "tn_god", "tn_god_leto", "tg_god", "tg_god_leto", "a",
                                                "year_audit", "phone_manager", "tip_Qgvs"}));
    EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf("nasel_point")), EditorAction);
    // The editor of tn_god takes a sign because a winter mean can lie below zero, and the cell can
    // start an action too. Action 1 on t_vr opens the climate picker; tg_god_leto, one of the
    // season means, carries action 2.
    EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf("tn_god")), EditorSignedCall);
    EXPECT_EQ(page.grid()->GetCellAction(2, page.rowOf("tg_god_leto")), 2);
    EXPECT_EQ(page.grid()->GetCellAction(2, page.rowOf("t_vr")), 1);
    EXPECT_EQ(value(page, "sezon"), "Зимний");
    EXPECT_EQ(value(page, "begin_year"), "01.10.2025");
    EXPECT_EQ(window->windowTitle().toStdString(),
              "Система теплоснабжения ( Система теплоснабжения ) : Свойства ");
    // The name is stored at once and the caption follows it.
    commit(page, page.rowOf("name_sys"), "Северная");
    EXPECT_EQ(window->windowTitle().toStdString(), "Система теплоснабжения ( Северная ) : Свойства ");
    EXPECT_EQ(value(page, "name_sys"), "Северная");
    // stored() looks a row up by nomer unless told otherwise; this table is keyed by nomer_sys.
    EXPECT_EQ(stored(kSystem, "name_sys", 1, "nomer_sys"), "Северная");
}

TEST_F(HeatSupplyPages, SetTemperaturesUsesTheSystemsOwnMonthlyRow) {
    addSecondSystem();
    {
        // The shipped Moscow row of system 1, 15.10.2006 to 15.04.2007: by hand.
        auto window = systemWindow(1);
        CMainDlg_SYSTEMT& page = systemPage(*window);
        expectBoxes({{Answer::Yes, "Установить температуры"}});
        page.OnCellAction(kCellActionCode, CMainDlg_SYSTEMT::kTemperaturesAction);
        EXPECT_EQ(value(page, "tn_god"), "-2.3");
        EXPECT_EQ(value(page, "tn_god_leto"), "14.0");
        EXPECT_EQ(value(page, "tg_god"), "5.0");
        EXPECT_EQ(value(page, "tg_god_leto"), "10.1");
        EXPECT_EQ(stored(kSystem, "tn_god", 1, "nomer_sys"), "-2.3");
        EXPECT_EQ(stored(kSystem, "tg_god_leto", 1, "nomer_sys"), "10.1");
    }
    // System 2's row (air = month, ground = 2 month): January to mid-April and
    // mid-October to December heat, the rest is summer.
    const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    double heating = 0, summer = 0;
    for (int m = 1; m <= 12; ++m) {
        // April gives 15 days, the 1st to the 15th; October gives 31 - 15 = 16, so the starting
        // day itself is not counted. With the full months that makes 31 + 28 + 31 + 15 + 16 + 30 +
        // 31 = 182 heating days and leaves 365 - 182 = 183 for summer, the divisors below.
        const int heatingDays = m <= 3 || m >= 11 ? days[m - 1] : m == 4 ? 15 : m == 10 ? 16 : 0;
        heating += heatingDays * m;
        summer += (days[m - 1] - heatingDays) * m;
    }
    auto window = systemWindow(2);
    CMainDlg_SYSTEMT& page = systemPage(*window);
    expectBoxes({{Answer::Yes, "Установить температуры"}});
    page.OnCellAction(kCellActionCode, CMainDlg_SYSTEMT::kTemperaturesAction);
    // heating is 1102 and summer 1280, so the air means are 1102 / 182 = 6.05, shown as 6.1, and
    // 1280 / 183 = 6.99, shown as 7.0. The ground doubles the sums before rounding: 12.1 and 14.0.
    // The row of system 1 would give none of these in their cells.
    EXPECT_EQ(value(page, "tn_god"), text::formatC("%.1f", heating / 182));
    EXPECT_EQ(value(page, "tn_god_leto"), text::formatC("%.1f", summer / 183));
    EXPECT_EQ(value(page, "tg_god"), text::formatC("%.1f", 2 * heating / 182));
    EXPECT_EQ(value(page, "tg_god_leto"), text::formatC("%.1f", 2 * summer / 183));
    EXPECT_EQ(stored(kSystem, "tn_god", 1, "nomer_sys"), "-2.3"); // system 1 as it was
}

TEST_F(HeatSupplyPages, RefusedSeasonsAndNoWriteNothing) {
    execute({"UPDATE [" + std::string(kSystem) + "] SET begin_year = '2006-10-15', end_year = '2007-04-15'"});
    auto window = systemWindow(1);
    CMainDlg_SYSTEMT& page = systemPage(*window);
    const std::string before = dump();
    struct Case {
        const char* begin;
        const char* end;
        std::vector<std::pair<Answer, std::string>> boxes;
    };
    // The first case stops at No. An empty start and the date 31.04.2007, which no calendar has,
    // both count as not set. The last is refused with the message that the start is later than the
    // end although 2006 comes before 2007, so the order of the full dates alone does not decide.
    const Case cases[] = {
        {"15.10.2006", "15.04.2007", {{Answer::No, "Установить температуры"}}},
        {"",
         "15.04.2007",
         {{Answer::Yes, "Установить температуры"},
          {Answer::Ok, "Не задана дата начала отопительного сезона"}}},
        {"15.10.2006",
         "31.04.2007",
         {{Answer::Yes, "Установить температуры"},
          {Answer::Ok, "Не задана дата конца отопительного сезона"}}},
        {"15.04.2006",
         "15.10.2007",
         {{Answer::Yes, "Установить температуры"},
          {Answer::Ok, "Дата начала отопительного сезона позже даты его окончания"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + " " + c.end);
        // The dates go into the cells only. The unchanged dump after the loop shows that they are
        // not stored, so the check works on what the page shows and not on the record.
        page.grid()->SetTextByName("begin_year", 2, c.begin);
        page.grid()->SetTextByName("end_year", 2, c.end);
        expectBoxes(c.boxes);
        EXPECT_FALSE(page.SetSeasonTemperatures());
        EXPECT_EQ(value(page, "tn_god"), "-2.2");
    }
    EXPECT_EQ(dump(), before);
    // A system whose monthly row the database does not hold writes nothing either.
    execute({"DELETE FROM [" + std::string(kMonthly) + "]"});
    page.grid()->SetTextByName("begin_year", 2, "15.10.2006");
    page.grid()->SetTextByName("end_year", 2, "15.04.2007");
    expectBoxes({{Answer::Yes, "Установить температуры"}, {Answer::Ok, kNoMonthlyTemperatures}});
    EXPECT_FALSE(page.SetSeasonTemperatures());
    EXPECT_EQ(stored(kSystem, "tn_god", 1, "nomer_sys"), "-2.2");
}

TEST_F(HeatSupplyPages, MonthlyPageCreatesItsRowAndCancelTakesItAway) {
    execute({"DELETE FROM [" + std::string(kMonthly) + "]"});
    auto window = systemWindow(1);
    CWorkGraph_SYSTEMT& monthly = monthlyPage(*window);
    EXPECT_EQ(monthly.recordNumber(), 1); // the next free nomer of an empty table
    EXPECT_EQ(stored(kMonthly, "nomer", 1), "1");
    CEditGrid& grid = *monthly.grid();
    // Column 0 comes before the name column, then twelve months, then the unit: 1 + 1 + 12 + 1 =
    // 15. Month m therefore stands in column m + 1. Rows() is 5 because it counts the heading
    // along with the four data rows.
    ASSERT_EQ(grid.columnCount(), 15);
    ASSERT_EQ(grid.Rows(), 5);
    std::vector<std::string> headers;
    for (int column = 1; column < 15; ++column)
        headers.push_back(grid.horizontalHeaderItem(column)->text().toStdString());
    EXPECT_EQ(headers, (std::vector<std::string>{"Наименование                       ", " Январь ",
                                                 " Февраль", "  Март  ", "  Апрель", "  Май   ", "  Июнь  ",
                                                 "  Июль  ", " Август ", "Сентябрь", " Октябрь", "Ноябрь  ",
                                                 "Декабрь ", "Ед.изм."}));
    const char* prefixes[] = {"tn_long_", "tgr_long_", "tn_fakt_", "tgr_fakt_"};
    for (int row = 1; row <= 4; ++row)
        for (int month = 1; month <= 12; ++month) {
            EXPECT_EQ(grid.GetCellFieldName(month + 1, row), prefixes[row - 1] + std::to_string(month));
            EXPECT_EQ(grid.GetCellEditor(month + 1, row), EditorSignedNumber);
        }
    // A minus in a month cell is stored.
    grid.setCurrentCell(0, 3);
    // setCurrentCell counts data rows from 0, so (0, 3) is the grid's row 1 and the column of
    // February, field tn_long_2. The second argument is empty because the cell is no list with
    // codes.
    grid.CommitEditorText("-7.5", {});
    EXPECT_EQ(stored(kMonthly, "tn_long_2", 1), "-7.5");
    window.reset();

    // Through the export: the window's transaction; Cancel takes the new row away.
    execute({"DELETE FROM [" + std::string(kMonthly) + "]"});
    // With only row 5 present the new row gets 6, one above the highest number, and not the free 1
    // that would match the system's key.
    execute({"INSERT INTO [" + std::string(kMonthly) + "] (nomer) VALUES (5)"});
    const std::string before = dump();
    int key = 1;
    bool made = false;
    // showObjectFromName does not return until the window closes, so the checks are queued
    // beforehand; the zero timer fires once the window's own event loop runs.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<CKindElementWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        // made is set only here, so a window that did not come up fails the check after the call.
        made = monthlyPage(*shown).recordNumber() == 6 && stored(kMonthly, "nomer", 6) == "<none>";
        shown->done(kEndCancel);
    });
    EXPECT_EQ(showObjectFromName(kSystem, base_.c_str(), scheme_.c_str(), &key, 0, nullptr), kEndCancel);
    EXPECT_TRUE(made); // row 6 inside the window's transaction, not yet in the file
    EXPECT_EQ(dump(), before);
}

TEST_F(HeatSupplyPages, ClimatePickerFillsTheSettlementAndItsDesignTemperatures) {
    addCatalogueRow("Справочная.mdb", "13_Климатические данные",
                    {{"sity", "Москва"}, {"otopl_pr", -25.0}, {"vetn_pr", -14.0}, {"tag", 205.0}});
    addCatalogueRow("Справочная.mdb", "13_Климатические данные",
                    {{"sity", "Архангельск"}, {"otopl_pr", -33.0}, {"vetn_pr", -19.0}, {"tag", 251.0}});
    auto window = systemWindow(1);
    CMainDlg_SYSTEMT& page = systemPage(*window);
    const std::string before = dump();
    // Cancel changes nothing; the current settlement is the chosen row.
    whileModal([&] { page.OnCellAction(kCellActionCode, CMainDlg_SYSTEMT::kClimateAction); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   ASSERT_NE(picker, nullptr);
                   EXPECT_EQ(picker->windowTitle().toStdString(), "Климатические данные");
                   EXPECT_TRUE(picker->okButton()->isEnabled()); // "Москва" is selected
               });
    EXPECT_EQ(dump(), before);
    whileModal([&] { page.OnCellAction(kCellActionCode, CMainDlg_SYSTEMT::kClimateAction); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   ASSERT_NE(picker, nullptr);
                   clickPickerRow(*picker, 1); // ordered by settlement: "Архангельск" first
                   picker->accept();
               });
    // One choice fills three cells: sity goes to nasel_point, otopl_pr to t_or and vetn_pr to
    // t_vr. All three are stored at once, with -33.0 written as -33.
    EXPECT_EQ(value(page, "nasel_point"), "Архангельск");
    EXPECT_EQ(value(page, "t_or"), "-33");
    EXPECT_EQ(value(page, "t_vr"), "-19");
    EXPECT_EQ(stored(kSystem, "nasel_point", 1, "nomer_sys"), "Архангельск");
    EXPECT_EQ(stored(kSystem, "t_or", 1, "nomer_sys"), "-33");
    EXPECT_EQ(stored(kSystem, "t_vr", 1, "nomer_sys"), "-19");
    // A row that cannot be read opens no picker.
    execute({"DELETE FROM [" + std::string(kSystem) + "]"});
    bool opened = false;
    // The window is still open and its cells are still filled, but the record is gone. The action
    // returns 0 and opened stays false, so the page depends on the record and not on its cells.
    whileModal([&] { EXPECT_EQ(page.OnCellAction(kCellActionCode, 1), 0); },
               [&](QDialog*) { opened = true; });
    EXPECT_FALSE(opened);
}

// --- The calculation scheme and the operation district -----------------------------------

TEST_F(HeatSupplyPages, SchemePageListsAndCaption) {
    const std::string mag = folder_ + "/mag.mdb";
    makeDatabase(mag, {"CREATE TABLE [Источник тепла] (nomer LONG, kod_ist TEXT(5))",
                       "INSERT INTO [Источник тепла] VALUES (1, 'М1')",
                       "INSERT INTO [Источник тепла] VALUES (2, 'М2')"});
    execute({"UPDATE [Расчетная схема] SET pr_show = 1 WHERE nomer = 1",
             "INSERT INTO [Расчетная схема] (nomer, kod_rs, pr_show) VALUES (2, '2', 0)"});
    struct Case {
        std::string magPath;
        bool schemeHasSource;
        std::vector<std::string> sources;
    };
    // The scheme's own sources come first: with 'И9' present the two of mag.mdb are left out. Only
    // an empty scheme table falls back on mag.mdb, and a path without a file gives an empty list
    // while the page still opens.
    const Case cases[] = {
        {mag, false, {"М1", "М2"}},
        {mag, true, {"И9"}},
        {folder_ + "/missing.mdb", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magPath + (c.schemeHasSource ? " with a source" : ""));
        // The table is cleared on each pass, otherwise 'И9' of the second case would show up in
        // the third.
        execute({"DELETE FROM [Источник тепла]"});
        if (c.schemeHasSource)
            execute({"INSERT INTO [Источник тепла] (nomer, kod_ist) VALUES (1, 'И9')"});
        CDatabaseSet databases;
        databases.Open("Расчетная схема", base_, scheme_, c.magPath);
        CPagedElementWindow window(*findWindowLayout("CCalcShemeMain"), &databases, 1);
        auto& page = *qobject_cast<CMainDlg_CALCSHEME*>(window.mainPage());
        std::vector<std::string> sources;
        std::string item;
        // GetListItem returns false past the last entry, which ends the loop. The sort afterwards
        // takes the order of the list out of the comparison.
        for (int i = 0; page.combo()->GetListItem(CMainDlg_CALCSHEME::kSourceCodes, i, item); ++i)
            sources.push_back(item);
        std::sort(sources.begin(), sources.end());
        EXPECT_EQ(sources, c.sources);
        EXPECT_EQ(value(page, "pr_show"), "Да");
        databases.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/missing.mdb"));

    int key = 2;
    // Record 2 has pr_show 0, shown as "Нет". Its caption follows kod_rs and not nomer, as the
    // change to 7 shows.
    CPagedElementWindow window(*findWindowLayout("CCalcShemeMain"), &set(), key);
    auto& page = *qobject_cast<CMainDlg_CALCSHEME*>(window.mainPage());
    EXPECT_EQ(value(page, "pr_show"), "Нет");
    EXPECT_EQ(window.windowTitle().toStdString(), "Расчетная схема ( 2 ) : Свойства");
    commit(page, page.rowOf("kod_rs"), "7");
    EXPECT_EQ(window.windowTitle().toStdString(), "Расчетная схема ( 7 ) : Свойства");
    EXPECT_EQ(value(page, "kod_rs"), "7");
    EXPECT_EQ(stored("Расчетная схема", "kod_rs", 2), "7");
    EXPECT_EQ(stored("Расчетная схема", "kod_rs", 1), "1"); // only this row
}

TEST_F(HeatSupplyPages, DistrictCaptionFollowsItsName) {
    CPagedElementWindow window(*findWindowLayout("CExRegionMain"), &set(), 1);
    auto& page = *qobject_cast<CMainDlg_EXREGION*>(window.mainPage());
    EXPECT_EQ(window.windowTitle().toStdString(), "Район эксплуатации : Район 1");
    EXPECT_EQ(value(page, "nomer_sys"), "Система теплоснабжения");
    commit(page, page.rowOf("name_rn"), "Северный");
    EXPECT_EQ(window.windowTitle().toStdString(), "Район эксплуатации : Северный");
    EXPECT_EQ(stored("Район эксплуатации", "name_rn", 1, "nomer_rn"), "Северный");
}

// --- The heat source ---------------------------------------------------------------------

// The heat-source window as the main page sees it: it accepts or refuses new
// keys and re-keys its schedule page when it accepts.
class StandInSourceWindow : public CMainPageDialog, public HeatSourceKeyWindow {
public:
    // The main page comes first because the year and the code are read from it, and the schedule
    // page needs both in its constructor. Once AddPages has taken the pages in, the keys are read
    // again and the schedule is set to them, so the two pages agree before a test looks at them.
    StandInSourceWindow(CDatabaseSet* databases, int key) : CMainPageDialog(databases, key) {
        main = new CMainDlg_HEATSOURCE(databases, key);
        std::string year, code;
        main->GetKeyStrings(year, code);
        schedule = new CWorkGraph_HEATSOURCE(databases, year, code);
        AddPages(main, nullptr, nullptr, {{schedule, QStringLiteral("График работы")}});
        main->GetKeyStrings(year, code);
        schedule->Rekey(year, code);
    }
    // The main page calls this when its system or code has changed, and GetKeyStrings already
    // gives the new keys here. 0 refuses, and the page then puts its row, cell and keys back; 1
    // accepts. A schedule that cannot be moved to the new keys counts as a refusal too.
    int OnKeysChanged(CMainDlg_HEATSOURCE& page) override {
        ++asked;
        if (!accept)
            return 0;
        std::string year, code;
        page.GetKeyStrings(year, code);
        return schedule->Rekey(year, code) ? 1 : 0;
    }

    CMainDlg_HEATSOURCE* main;
    CWorkGraph_HEATSOURCE* schedule;
    bool accept = true;
    // Counts the calls, refused ones included, so a test sees that the page asked at all.
    int asked = 0;
};

class HeatSourcePages : public HeatSupplyPages {
protected:
    void SetUp() override {
        HeatSupplyPages::SetUp();
        // System 2 has no year and system 3 the year 2031, so that changing nomer_sys changes the
        // season key. The source starts at system 1; its 70 and 40 are the summer temperatures the
        // schedule test expects for warm months.
        execute(
            {"INSERT INTO [" + std::string(kSystem) +
                 "] (nomer_sys, name_sys, year) VALUES (2, 'Без года', NULL)",
             "INSERT INTO [" + std::string(kSystem) +
                 "] (nomer_sys, name_sys, year) VALUES (3, 'Третья', '2031')",
             "INSERT INTO [Источник тепла] (nomer, kod_ist, nomer_sys, kod, uzel, pr, a24, t1_leto, t2_leto) "
             "VALUES (1, 'И1', 1, '1', 'ТЭЦ-1', ' ', 19.5, 70, 40)"});
    }
    // Reads over a connection of its own, so it counts what is in the file and not what a page
    // holds. The comparison with = finds no NULL, so a count of 1 for the year "" means that the
    // row holds an empty string.
    int countSchedule(const std::string& year, const std::string& code) {
        dao::Database db;
        db.open(scheme_);
        dao::Recordset rs(db);
        rs.open("SELECT COUNT(*) FROM [" + std::string(kSchedule) + "] WHERE year = ? AND kod_ist = ?",
                {dao::Variant(year), dao::Variant(code)});
        return static_cast<int>(rs.value(0).toDouble());
    }
};

TEST_F(HeatSourcePages, CaptionsAndKeysFromTheSystem) {
    struct Case {
        const char* nomerSys;
        const char* year;
    };
    // System 1 has the year 2025. System 2 has none, which gives an empty key. No system has the
    // number 99, and then the number itself takes the place of the year.
    const Case cases[] = {{"1", "2025"}, {"2", ""}, {"99", "99"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nomerSys);
        execute({std::string("UPDATE [Источник тепла] SET nomer_sys = ") + c.nomerSys});
        StandInSourceWindow window(&set(), 1);
        std::string year, code;
        window.main->GetKeyStrings(year, code);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(code, "И1");
        EXPECT_TRUE(window.windowTitle().toStdString().ends_with(
            std::string(" : Свойства [ Отопительный сезон - ") + c.year + " ]"))
            << window.windowTitle().toStdString();
        EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Источник тепла  ( 1 ТЭЦ-1")));
        EXPECT_EQ(window.schedule->firstKey(), c.year);
        // Exactly one: the constructor sets the keys twice, and the second time has to find the
        // row and not add another.
        EXPECT_EQ(countSchedule(c.year, "И1"), 1);
    }
}

TEST_F(HeatSourcePages, SystemAndCodeChangesReKeyOnlyWhenTheWindowAccepts) {
    StandInSourceWindow window(&set(), 1);
    CMainDlg_HEATSOURCE& page = *window.main;
    const int systemRow = page.rowOf("nomer_sys");
    EXPECT_EQ(value(page, "nomer_sys"), "Система теплоснабжения");

    // Refused: row, cell and keys as before, nothing stored.
    window.accept = false;
    const std::string before = dump();
    commit(page, systemRow, "Третья", "3");
    EXPECT_EQ(window.asked, 1);
    EXPECT_EQ(value(page, "nomer_sys"), "Система теплоснабжения");
    EXPECT_EQ(stored("Источник тепла", "nomer_sys", 1), "1");
    std::string year, code;
    page.GetKeyStrings(year, code);
    EXPECT_EQ(year + "|" + code, "2025|И1");
    EXPECT_EQ(window.schedule->firstKey(), "2025");
    // The whole database is compared, so a schedule row made for 2031 before the refusal would be
    // noticed.
    EXPECT_EQ(dump(), before);

    // Accepted: the schedule moves to a new row of the new year and the same code.
    window.accept = true;
    commit(page, systemRow, "Третья", "3");
    EXPECT_EQ(stored("Источник тепла", "nomer_sys", 1), "3");
    EXPECT_EQ(value(page, "nomer_sys"), "Третья");
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("[ Отопительный сезон - 2031 ]")));
    EXPECT_EQ(window.schedule->firstKey() + "|" + window.schedule->secondKey(), "2031|И1");
    EXPECT_EQ(countSchedule("2031", "И1"), 1);
    // Back to system 1: its row is found, not made again; its values are read again.
    execute({"UPDATE [" + std::string(kSchedule) + "] SET length_1 = 700 WHERE year = '2025'"});
    commit(page, systemRow, "Система теплоснабжения", "1");
    EXPECT_EQ(countSchedule("2025", "И1"), 1);
    // Row 1, column 2 is January's length_1. The 700 was written straight into the table, so the
    // page can show it only by reading the row again.
    EXPECT_EQ(window.schedule->grid()->GetCellText(1, 2), "700");

    // A new code with no schedule row: made when accepted.
    commit(page, page.rowOf("kod_ist"), "И2");
    EXPECT_EQ(stored("Источник тепла", "kod_ist", 1), "И2");
    EXPECT_EQ(value(page, "kod_ist"), "И2");
    EXPECT_EQ(countSchedule("2025", "И2"), 1);
    EXPECT_EQ(window.schedule->secondKey(), "И2");
}

TEST_F(HeatSourcePages, WaterVolumePickerCancelLeavesTheValue) {
    addCatalogueRow("Справочная.mdb", "24_Удельный объем воды в системе отопления",
                    {{"typ_co", "Радиаторы чугунные"}, {"delta_t", 25.0}, {"q_udel", 19.5}});
    addCatalogueRow("Справочная.mdb", "24_Удельный объем воды в системе отопления",
                    {{"typ_co", "Конвекторы"}, {"delta_t", 25.0}, {"q_udel", 7.0}});
    StandInSourceWindow window(&set(), 1);
    CMainDlg_HEATSOURCE& page = *window.main;
    const std::string before = dump();
    whileModal([&] { page.OnCellAction(kCellActionCode, 2); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   ASSERT_NE(picker, nullptr);
                   EXPECT_EQ(picker->windowTitle().toStdString(), "Удельный объем воды в системе отопления");
               });
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(value(page, "a24"), "19.5");
    whileModal([&] { page.OnCellAction(kCellActionCode, 2); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   clickPickerRow(*picker, 1); // "Конвекторы"
                   picker->accept();
               });
    EXPECT_EQ(value(page, "a24"), "7");
    EXPECT_EQ(stored("Источник тепла", "a24", 1), "7");
}

// The graph of the fixture, tabulated at whole degrees from -7 to 6: not a
// straight line, so an interpolation differs from the curve between rows.
double fixtureSupply(int tn) {
    // The parabola has its lowest point at 8 degrees, where it gives 70 here and 40 in the return,
    // the source's summer values. At -7 it gives 70 + 0.11 * 225 = 94.75.
    return 70 + 0.11 * (8 - tn) * (8 - tn);
}
double fixtureReturn(int tn) {
    return 40 + 0.047 * (8 - tn) * (8 - tn);
}

TEST_F(HeatSourcePages, ScheduleTemperaturesFromTheSourcesGraph) {
    // kod_tg 7 ties the two tables together: the first names the graph for the year and the
    // source, the second holds its rows. Both are emptied so that no other graph can be found.
    std::vector<std::string> statements = {
        "DELETE FROM [TN_График нормативных температур]", "DELETE FROM [TG_Развернутый температурный график]",
        "INSERT INTO [TN_График нормативных температур] (year, kod_ist, name, kod_tg) "
        "VALUES ('2025', 'И1', 'График 150/70', 7)"};
    // The lowest mean, -6.7, needs the row -7, and October's 5.6 needs the row 6. April's 6.7
    // would need a row 7, and there is none.
    for (int tn = -7; tn <= 6; ++tn)
        statements.push_back(
            "INSERT INTO [TG_Развернутый температурный график] (kod_tg, tn, t1, t2, t3) VALUES "
            "(7, " +
            std::to_string(tn) + ", " + text::formatC("%.15g", fixtureSupply(tn)) + ", " +
            text::formatC("%.15g", fixtureReturn(tn)) + ", 0)");
    execute(statements);
    StandInSourceWindow window(&set(), 1);
    CWorkGraph_HEATSOURCE& schedule = *window.schedule;
    ASSERT_EQ(schedule.grid()->columnCount(), 15);
    ASSERT_EQ(schedule.grid()->Rows(), 13);
    // GetCellFieldName and GetCellEditor take the column first, GetCellText below takes the row
    // first. Column 5, row 3 is April's t1; the months start at column 2.
    EXPECT_EQ(schedule.grid()->GetCellFieldName(5, 3), "t1_4");
    EXPECT_EQ(schedule.grid()->GetCellFieldName(13, 12), "Gakt_avarija_12_fakt");
    EXPECT_EQ(schedule.grid()->GetCellEditor(2, 4), EditorCallFirst);
    // April's marks: it lies outside the graph's rows.
    schedule.SetField("11", "t1_4", 5);
    // 5 is April's column, 4 + 1. The marks 11 and 12 lie below anything the graph or the summer
    // values could give, so they show that the month was left alone.
    schedule.SetField("12", "t2_4", 5);

    // No writes nothing.
    const std::string before = dump();
    expectBoxes({{Answer::No, "Установить температуры"}});
    schedule.OnCellAction(kCellActionCode, 1);
    EXPECT_EQ(dump(), before);

    expectBoxes({{Answer::Yes, "Установить температуры"}});
    schedule.OnCellAction(kCellActionCode, 1);
    // The shipped Moscow means of system 1; its heating limit is t_vnew = 8.
    const double air[12] = {-6.5, -6.7, -1.0, 6.7, 13.2, 17.0, 19.2, 17.0, 11.3, 5.6, -1.2, -5.2};
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        const double t = air[month - 1];
        // Kept for a month whose mean is above 8, for example May with 13.2.
        std::string supply = "70.0", ret = "40.0"; // the source's summer values
        if (month == 4) {
            supply = "11"; // ceil(6.7) = 7 has no row: kept
            ret = "12";
        } else if (t <= 8) {
            // Interpolates between the whole degrees on either side. November's -1.2 lies between
            // -2 (81.00) and -1 (78.91) with k = 0.8: 81 - 0.8 * 2.09 = 79.33, shown as 79.3.
            // March's -1.0 gives low = high and k = 0, so the row itself counts: 78.9.
            const int low = static_cast<int>(std::floor(t));
            const int high = static_cast<int>(std::ceil(t));
            const double k = t - low;
            supply =
                text::formatC("%.1f", fixtureSupply(low) + k * (fixtureSupply(high) - fixtureSupply(low)));
            ret = text::formatC("%.1f", fixtureReturn(low) + k * (fixtureReturn(high) - fixtureReturn(low)));
        }
        EXPECT_EQ(schedule.grid()->GetCellText(3, month + 1), supply);
        EXPECT_EQ(schedule.grid()->GetCellText(4, month + 1), ret);
        dao::Database db;
        db.open(scheme_);
        dao::Recordset rs(db);
        rs.open("SELECT [t1_" + std::to_string(month) + "] FROM [" + std::string(kSchedule) +
                "] WHERE year = '2025' AND kod_ist = 'И1'");
        // The cell text is rounded to one decimal and the stored number may carry more digits, so
        // both sides are brought to one decimal before they are compared.
        EXPECT_EQ(text::formatC("%.1f", rs.value(0).toDouble()), text::formatC("%.1f", text::atofC(supply)));
    }
    // January by hand: -6.5 lies halfway between the rows -7 (94.75) and -6 (91.56): 93.155.
    EXPECT_EQ(schedule.grid()->GetCellText(3, 2), "93.2");
}

} // namespace
} // namespace pelta::dialogs::testing
