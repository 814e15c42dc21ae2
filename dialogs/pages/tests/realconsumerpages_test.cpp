// The real consumer's main page with its field layout, the orifice, point and
// passport pages it declares, and the building pages of a consumer and a heat
// source, in a recording stand-in window: rows in the table's order, row
// locks, the state, the scheme change, the pickers, the building name and
// the buildings made for owners without one. Expected rows and values are
// written out by hand from the layouts and the rules.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <sqlite3.h>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/buildingpages.h"
#include "dialogs/pages/consumerpages.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/heatsourcewindow.h"
#include "dialogs/pages/realconsumerpages.h"
#include "dialogs/pages/realconsumerwindow.h"
#include "dialogs/pages/tests/cataloguefixture.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/database.h"

namespace pelta::dialogs::testing {
namespace {

using Rows = std::vector<std::string>;

// The table's name contains a space, so the SQL built from it below puts it in square brackets.
constexpr const char* kConsumer = "Потребитель реальный";
// The layout table: one row per scheme (cxema), and in each field's column the number of the tab
// that shows the field.
constexpr const char* kLayout = "Исходные данные реального потребителя по вкладкам";

// The fields bound in the value column of a grid, row by row.
Rows fieldsOf(const CEditGrid& grid, int column = CEditGrid::kValueColumn) {
    // Row 0 of the grid is its heading, so the fields start at row 1. A row bound to no field
    // gives an empty string and still takes its place in the list.
    Rows fields;
    for (int row = 1; row < grid.Rows(); ++row)
        fields.push_back(grid.GetCellFieldName(column, row));
    return fields;
}

// Edits a cell as a user would: text is what the cell shows, code is what a drop-down stores for
// it, left empty for plain fields. It returns void because a gtest ASSERT can only leave a void
// function.
void commitCell(CPageDialog& page, const std::string& field, const std::string& text,
                const std::string& code = {}) {
    const int row = page.grid()->FindFieldRow(field, page.valueColumn());
    ASSERT_GT(row, 0) << field;
    // FindFieldRow counts the heading as row 0, while setCurrentCell counts data rows from 0: a
    // field found in row 3 is the widget's row 2.
    page.grid()->setCurrentCell(row - 1, page.valueColumn());
    page.grid()->CommitEditorText(text, code);
}

std::string shown(const CPageDialog& page, const std::string& field) {
    return page.grid()->GetTextByName(field, page.valueColumn());
}

// A field the grid does not show counts as not locked, because the row test comes first. An
// expectation that a field is open therefore does not prove that it is on the page.
bool locked(const CPageDialog& page, const std::string& field) {
    const int row = page.grid()->FindFieldRow(field, page.valueColumn());
    return row > 0 && page.grid()->IsCellLocked(page.valueColumn(), row);
}

// The consumer window as the pages see it: records the group states.
class RecordingConsumerWindow : public CMainPageDialog, public RealConsumerWindow {
public:
    RecordingConsumerWindow(CDatabaseSet* set, int key, bool withBuilding = true)
        : CMainPageDialog(set, key) {
        // The main page is made first because the orifice, point and passport pages take a pointer
        // to it. The building page stands on its own and gets just the set and the key.
        main = new CMainDlg_REPOTREB(set, key);
        orifices = new CCalc_REPOTREB(main, set, key);
        points = new CCharPoints_POTREB(main, set, key);
        passport = new CArchive_REPOTREB(main, set, key);
        if (withBuilding)
            building = new CBuilding_REPOTREB(set, key);
        AddPages(main, nullptr, passport,
                 {{orifices, QStringLiteral("Дроссели")},
                  {building, QStringLiteral("Здание")},
                  {points, QStringLiteral("Точки")}});
    }
    void ApplyToGroup(int group, int state) override {
        // Keeps the call as text in place of changing a drawing: group 0 with state 0 becomes
        // "0:0".
        groups.push_back(std::to_string(group) + ":" + std::to_string(state));
    }
    // Null when the window was made without a building, so a caller has to check it.
    CBuilding* consumerBuildingPage() override { return building; }
    CMainDlg_REPOTREB* consumerMainPage() override { return main; }
    // Sums the steps the pages report while they load; the layout test compares the total with 45.
    void StepProgress(int delta) override { progress += delta; }

    CMainDlg_REPOTREB* main;
    CCalc_REPOTREB* orifices;
    CCharPoints_POTREB* points;
    CArchive_REPOTREB* passport;
    CBuilding_REPOTREB* building = nullptr;
    Rows groups;
    int progress = 0;
};

// A main page that records its stores in order.
class RecordingMainPage : public CMainDlg_REPOTREB {
public:
    using CMainDlg_REPOTREB::CMainDlg_REPOTREB;
    bool StoreField(const std::string& value, const std::string& field) override {
        // Noted before the base class runs, so a store that the base refuses is in the list as
        // well.
        stores.push_back(field + "=" + value);
        return CMainDlg_REPOTREB::StoreField(value, field);
    }
    Rows stores;
};

// On the shipped layouts.
class RealConsumerLayout : public PagesTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since execute() needs the tables it prepares.
        PagesTest::SetUp();
        execute({std::string("INSERT INTO [") + kConsumer +
                 "] (nomer, kod, uzel, pr, cxema, sost, name_building, h, k_akkuml, geodz, nomer_building, "
                 "otoplz, otopln, gvpr, gvop, uf, rez, ventil, f_otoplz, f_gvpr, pr_avar_TP, gszpr) VALUES "
                 "(1, '1', 'П1', ' ', '1', ' ', 'Дом 1', 12.5, 30, 140, 0, 0.5, 0, 0.2, 0, 1.8, 7, 0.3, 0.1, "
                 "0.05, 'Ш', 'С')"});
    }
};

TEST_F(RealConsumerLayout, ShippedTabsFollowTheTablesFieldOrder) {
    RecordingConsumerWindow window(&set(), 1);
    // Scheme 1 of the shipped layout: tab 1 main fields, 3 orifices, 7 passport.
    EXPECT_EQ(
        fieldsOf(*window.main->grid()),
        (Rows{"sost",          "kod_p", "uzel_p",   "pr_p",     "kod",      "uzel",  "pr",      "kod_cekz_p",
              "name_building", "h",     "k_akkuml", "geodz",    "kodur",    "kodtr", "kod_gvs", "kodkv",
              "pr_uchet",      "a24",   "a25",      "Tr_tv_co", "Tr_tv_cv", "Tr_gvs"}));
    EXPECT_EQ(fieldsOf(*window.orifices->grid()),
              (Rows{"pr_avar_TP", "uf",        "gsz",     "gszl",     "gszpr", "gsop", "gsoppr", "gsoo",
                    "gsoopr",     "prznz",     "prznp",   "przno",    "pP",    "pO",   "a13",    "a15",
                    "a14",        "a17",       "pr_sopr", "pr_teplo", "a18",   "a19",  "a19_co", "a7",
                    "a8",         "a9",        "a10",     "a11",      "a12",   "a22",  "a23",    "pr_per_PD",
                    "p_per_PD",   "pr_shaibi", "pP_fact", "pO_fact"}));
    EXPECT_EQ(
        fieldsOf(*window.passport->grid()),
        (Rows{"kod_owner", "otv", "nomer_regist", "contract", "datenew", "motiv1_date", "motiv1",
              "motiv2_date", "motiv2", "kol_remount", "vers", "date_archives", "apxiv", "operator", "memo"}));
    // Tab 2 (the load page) on a grid of its own: without "Все нагрузки" no f_ field.
    CEditGrid loads;
    // This window has no load page, so the test passes a grid and lists of its own to the function
    // that declares a tab's rows.
    CComboWindow lists;
    window.main->declareRealConsumerRows(2, &lists, &loads);
    const Rows withoutAll = {"otoplz", "otn_fs", "otopl_tp", "kondiz",   "txz",
                             "txop",   "txoo",   "gvpr",     "gvs_max",  "T_pot_rez",
                             "utechp", "utecho", "G_otoplz", "G_kondiz", "G_gvpr"};
    EXPECT_EQ(fieldsOf(loads), withoutAll);
    // The second declaration on the same grid replaces the rows instead of adding to them: 15
    // fields before, then 23, which are the same 15 with eight f_ fields put in after their
    // groups.
    setShowAllLoads(1);
    window.main->declareRealConsumerRows(2, &lists, &loads);
    EXPECT_EQ(fieldsOf(loads), (Rows{"otoplz", "otn_fs",   "otopl_tp", "f_otoplz", "f_otn_fs", "f_otopl_tp",
                                     "kondiz", "f_kondiz", "txz",      "txop",     "txoo",     "f_txz",
                                     "f_txop", "f_txoo",   "gvpr",     "f_gvpr",   "gvs_max",  "T_pot_rez",
                                     "utechp", "utecho",   "G_otoplz", "G_kondiz", "G_gvpr"}));
    // The setting outlives the window, so it is put back for the tests that follow.
    setShowAllLoads(0);
    // The copied lists show the codes as their texts; the known fields have their editors.
    EXPECT_EQ(shown(*window.main, "sost"), "Открыто");
    EXPECT_EQ(shown(*window.orifices, "pr_avar_TP"), "Шайбы");
    const CEditGrid& main = *window.main->grid();
    EXPECT_EQ(main.GetCellEditor(2, main.FindFieldRow("a24", 2)), EditorCallFirst);
    // Action 7 is the number a click on this cell hands to OnCellAction; the reference picker test
    // uses it to open the catalogue for k_akkuml.
    EXPECT_EQ(main.GetCellAction(2, main.FindFieldRow("k_akkuml", 2)), 7);
    EXPECT_EQ(main.GetCellEditor(2, main.FindFieldRow("geodz", 2)), EditorSignedNumber);
    // h has no entry among the known fields, as the next test shows, and still gets the plain
    // number editor. geodz has an entry, which gives it the editor that takes a sign.
    EXPECT_EQ(main.GetCellEditor(2, main.FindFieldRow("h", 2)), EditorNumber);
    const CEditGrid& passport = *window.passport->grid();
    EXPECT_EQ(passport.GetCellEditor(2, passport.FindFieldRow("operator", 2)), EditorNone);
    EXPECT_EQ(passport.GetCellEditor(2, passport.FindFieldRow("motiv1_date", 2)), EditorDate);
    EXPECT_EQ(window.main->nodeUzel(), "П1");
    // Three pages report 10 each and the building page 15, which makes 45.
    EXPECT_EQ(window.progress, 3 * 10 + 15); // orifices, points, passport; the building
}

TEST_F(RealConsumerLayout, KnownFieldsAndListsAsTables) {
    // Every list pair of a drop-down is filled, and a codes list has as many items as its texts.
    for (const RealConsumerKnownField& known : realConsumerKnownFields()) {
        SCOPED_TRACE(known.field);
        if (known.editor != EditorCombo)
            continue;
        // Codes and texts must stand together in one entry of the lookup lists. Finding each
        // number in a different entry would not fill the drop-down properly, so the pair is
        // compared as a whole.
        bool listed = false;
        for (const RealConsumerLookupList& list : realConsumerLookupLists())
            listed = listed || (list.codes == known.codes && list.texts == known.texts);
        EXPECT_TRUE(listed);
    }
    struct Case {
        const char* field;
        int editor, codes, texts, action;
    };
    // The numbers are the editor, the list of codes, the list of texts and the action. Fields
    // without a drop-down have -1 for both lists, and action 0 means that the cell has no button
    // action.
    const Case cases[] = {{"kod", 6, 2, 3, 0},          {"a13", 6, 12, 12, 0},
                          {"pr_avar_TP", 6, 26, 27, 0}, {"motiv2_date", 11, -1, -1, 0},
                          {"uf", 1, -1, -1, 4},         {"otopln", 1, -1, -1, 5},
                          {"ventil", 1, -1, -1, 6},     {"gvs_max", 1, -1, -1, 1},
                          {"geodz", 13, -1, -1, 0}};
    for (const Case& c : cases) {
        const RealConsumerKnownField* known = findRealConsumerKnownField(c.field);
        ASSERT_NE(known, nullptr) << c.field;
        EXPECT_EQ(known->editor, c.editor) << c.field;
        EXPECT_EQ(known->codes, c.codes) << c.field;
        EXPECT_EQ(known->texts, c.texts) << c.field;
        EXPECT_EQ(known->action, c.action) << c.field;
    }
    EXPECT_EQ(findRealConsumerKnownField("h"), nullptr);
    RecordingConsumerWindow window(&set(), 1);
    const CComboWindow& lists = *window.main->combo();
    std::string text;
    // List 27 holds the texts of pr_avar_TP and list 26 its codes, as in the cases above. The
    // ASSERT matters because a failed read could leave the previous text in the variable.
    ASSERT_TRUE(lists.GetListItem(27, 4, text));
    EXPECT_EQ(text, "Клапан трехходовой");
    ASSERT_TRUE(lists.GetListItem(12, 5, text));
    EXPECT_EQ(text, "6");
    ASSERT_TRUE(lists.GetListItem(16, 1, text));
    EXPECT_EQ(text, "Рассчитанное");
    EXPECT_EQ(lists.listSize(26), 5);
}

TEST_F(RealConsumerLayout, RowLocksFollowTheValues) {
    RecordingConsumerWindow window(&set(), 1);
    CCalc_REPOTREB& page = *window.orifices;
    // As loaded: gszpr "С" locks gsz; "Ш" opens the orifice rows and locks the pressure rows.
    EXPECT_TRUE(locked(page, "gsz"));
    // Fields that must be open and fields that must be locked after the code is committed. A field
    // named in neither list is not checked.
    struct Case {
        const char* field;
        const char* code;
        Rows open;
        Rows closed;
    };
    // All cases run on one window, so each starts from the locks the case before it left. "Ш"
    // followed by "Д" therefore proves that the rule both opens and closes rows: a7 goes from open
    // to locked, p_per_PD the other way.
    const Case cases[] = {
        {"gszpr", " ", {"gsz"}, {}},
        {"gszpr", "С", {}, {"gsz"}},
        {"pr_avar_TP", "Ш", {"a7", "a13", "a23", "a19_co", "pr_shaibi"}, {"p_per_PD", "pr_per_PD"}},
        {"pr_avar_TP", "Д", {"p_per_PD", "pr_per_PD"}, {"a7", "a13", "a23", "a19_co", "pr_shaibi"}},
        {"pr_avar_TP", "Н", {}, {"a7", "pr_shaibi", "p_per_PD", "pr_per_PD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.code);
        // The code is passed as the text too, because this test looks at the stored code and the
        // locks and not at what the cell shows.
        commitCell(page, c.field, c.code, c.code);
        EXPECT_EQ(stored(kConsumer, c.field, 1), c.code);
        for (const std::string& field : c.open)
            EXPECT_FALSE(locked(page, field)) << field;
        for (const std::string& field : c.closed)
            EXPECT_TRUE(locked(page, field)) << field;
    }
    // A rule for a field the grid does not show changes nothing.
    window.main->realConsumerRowVisibility("gszpr", " ", 1, nullptr, window.main->grid());
    // A result below 1 means that the field is not in the grid: the rule neither failed on the
    // missing row nor added one.
    EXPECT_LT(window.main->grid()->FindFieldRow("gsz", 2), 1);
}

TEST_F(RealConsumerLayout, StateIsStoredAtOnceAndSwitchesTheDrawing) {
    RecordingConsumerWindow window(&set(), 1);
    // The two values part here: the code "*" goes into the table, while the cell keeps the text
    // "Закрыто".
    commitCell(*window.main, "sost", "Закрыто", "*");
    EXPECT_EQ(stored(kConsumer, "sost", 1), "*");
    EXPECT_EQ(window.groups, (Rows{"0:0"}));
    EXPECT_EQ(shown(*window.main, "sost"), "Закрыто");
    EXPECT_TRUE(window.main->isConsumerClosed());
    // The setter stores the state and refreshes the cell but does not call ApplyToGroup: after it
    // the recorded list still holds the one "0:0" from the edit above.
    ASSERT_TRUE(window.main->setConsumerClosed(false));
    EXPECT_EQ(shown(*window.main, "sost"), "Открыто");
    EXPECT_FALSE(window.main->isConsumerClosed());
    // A refused store sends nothing and keeps the cell.
    sqlite3* raw = nullptr;
    // A second connection to the scheme file puts a trigger into the database itself, so the page
    // goes through its ordinary store and meets a real refusal.
    ASSERT_EQ(sqlite3_open(scheme_.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER refuse BEFORE UPDATE OF sost ON [Потребитель реальный] "
                           "BEGIN SELECT RAISE(ABORT, 'нет'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the edit, so that the extra connection holds nothing that could disturb the
    // page's own update.
    sqlite3_close(raw);
    commitCell(*window.main, "sost", "Закрыто", "*");
    EXPECT_EQ(window.groups, (Rows{"0:0"}));
    EXPECT_EQ(shown(*window.main, "sost"), "Открыто");
    EXPECT_EQ(stored(kConsumer, "sost", 1), " ");
}

TEST_F(RealConsumerLayout, SchemeChangeCarriesTheLoadsInOrder) {
    // Editing has to be switched on for stores to reach the table; with isEdit at 0
    // applyConnectionScheme returns false, as the read-only test shows.
    exportSession().isEdit = 1;
    {
        RecordingMainPage page(&set(), 1);
        page.initialise();
        // The heating 0.5 moves from otoplz to otopln and its f_ value 0.1 moves along with it.
        // ventil 0.3 and uf 1.8 are set to 0, since scheme 3 has neither, and gvpr keeps 0.2.
        // Fields without a value are written as 0 as well, so nothing of the old scheme stays
        // behind.
        ASSERT_TRUE(page.applyConnectionScheme("3", "Н"));
        // Scheme 1 (otoplz, uf, gvpr) to 3 (otopln, gvpr): in the order of the rule.
        EXPECT_EQ(page.stores,
                  (Rows{"cxema=3",     "pr_avtomat=Н", "otoplz=0",     "otopln=0.5", "ventil=0", "uf=0",
                        "rez=0",       "gvop=0",       "gvoo=0",       "gvpr=0.2",   "gvsm=0",   "gvps=0",
                        "gvpw=0",      "f_otoplz=0",   "f_otopln=0.1", "f_ventil=0", "f_gvop=0", "f_gvoo=0",
                        "f_gvpr=0.05", "f_gvsm=0",     "f_gvps=0",     "f_gvpw=0"}));
    }
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::pair<const char*, const char*>> after;
    };
    // What the old scheme has decides, not what the row still holds. From 3 to 1 the row has uf
    // 1.8, but scheme 3 does not use it, so the result is 2.2. From 2 to 5 the row has rez 7 and
    // the result is 10, while from 5 to 5 the same 7 is kept.
    const Case cases[] = {
        // Back to an elevator scheme: heating into otoplz, uf from a scheme without it "2.2".
        {"3", "1", {{"otoplz", "0.5"}, {"otopln", "0"}, {"uf", "2.2"}, {"rez", "0"}, {"gvpr", "0.2"}}},
        // To a scheme with recirculation from one without: "10"; the hot water moves to gvop.
        {"2", "5", {{"rez", "10"}, {"gvop", "0.2"}, {"gvpr", "0"}, {"ventil", "0.3"}, {"uf", "0"}}},
        // Between two schemes with recirculation rez keeps its value.
        {"5", "5", {{"rez", "7"}, {"gvop", "0.2"}}},
        // An elevator scheme keeps its own mixing ratio.
        {"1", "4", {{"uf", "1.8"}, {"gvop", "0.2"}, {"gvpr", "0"}, {"otoplz", "0.5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // Each case starts from the same row: heating in otoplz and hot water in gvpr, whatever
        // the case before it stored.
        execute({std::string("UPDATE [") + kConsumer + "] SET cxema = '" + c.from +
                 "', otoplz = 0.5, otopln = 0, gvpr = 0.2, gvop = 0, uf = 1.8, rez = 7, ventil = 0.3"});
        // Scheme 3 keeps its heating in otopln, so the value is moved there; left in otoplz, the
        // row would not fit its own scheme.
        if (std::string(c.from) == "3")
            execute({std::string("UPDATE [") + kConsumer + "] SET otoplz = 0, otopln = 0.5"});
        // Scheme 5 takes hot water through gvop, so the 0.2 has to start there.
        if (std::string(c.from) == "5")
            execute({std::string("UPDATE [") + kConsumer + "] SET gvpr = 0, gvop = 0.2"});
        // A new page for each case, made after the updates, so that it loads the row as they left
        // it.
        RecordingMainPage page(&set(), 1);
        page.initialise();
        ASSERT_TRUE(page.applyConnectionScheme(c.to, "А"));
        EXPECT_EQ(stored(kConsumer, "cxema", 1), c.to);
        EXPECT_EQ(stored(kConsumer, "pr_avtomat", 1), "А");
        for (const auto& [field, value] : c.after)
            EXPECT_EQ(stored(kConsumer, field, 1), value) << field;
    }
    // A scheme without layout: only the number and the mark are stored.
    RecordingMainPage page(&set(), 1);
    page.initialise();
    page.applyConnectionScheme("99", " ");
    // The whole list is compared, which shows that no load field was touched, not even with a 0.
    EXPECT_EQ(page.stores, (Rows{"cxema=99", "pr_avtomat= "}));
}

TEST_F(RealConsumerLayout, BuildingNameGoesBothWays) {
    execute(
        {std::string("INSERT INTO [") + kConsumer +
             "] (nomer, kod, uzel, pr, cxema, nomer_building, name_building) VALUES (2, '1', 'П2', ' ', '1', "
             "5, 'Старое')",
         "INSERT INTO [Здание] (nomer_building, name_building) VALUES (5, 'Старое')",
         std::string("UPDATE [") + kConsumer + "] SET nomer_building = 5 WHERE nomer = 1"});
    RecordingConsumerWindow window(&set(), 1);
    // Both consumers are linked to building 5. If the page had made a new building instead, the
    // checks below would read the wrong record, so the test stops here.
    ASSERT_EQ(window.building->recordNumber(), 5);
    commitCell(*window.main, "name_building", "Школа");
    // The last argument names the key column, because buildings are found by nomer_building and
    // not by nomer.
    EXPECT_EQ(stored("Здание", "name_building", 5, "nomer_building"), "Школа");
    EXPECT_EQ(shown(*window.building, "name_building"), "Школа");
    EXPECT_EQ(stored(kConsumer, "name_building", 2), "Школа"); // the other consumer of the building
    // Now the other way: the edit starts on the building page and must reach its own record, both
    // consumers and the open main page.
    commitCell(*window.building, "name_building", "Гимназия");
    EXPECT_EQ(stored("Здание", "name_building", 5, "nomer_building"), "Гимназия");
    EXPECT_EQ(stored(kConsumer, "name_building", 1), "Гимназия");
    EXPECT_EQ(stored(kConsumer, "name_building", 2), "Гимназия");
    EXPECT_EQ(shown(*window.main, "name_building"), "Гимназия");
}

TEST_F(RealConsumerLayout, BuildingsMadeForConsumersWithoutOne) {
    execute({"INSERT INTO [Здание] (nomer_building, name_building) VALUES (3, 'Чужое')"});
    // No building 0: a new one numbered max + 1, filled from the consumer and linked at once.
    {
        // The window lives in its own block, so the tables are read after it is gone and the next
        // window starts from what was stored. Building 3 is the highest number, so the new one is
        // 4.
        RecordingConsumerWindow window(&set(), 1);
        EXPECT_TRUE(window.building->createdBuilding());
        EXPECT_EQ(window.building->recordNumber(), 4);
    }
    EXPECT_EQ(stored(kConsumer, "nomer_building", 1), "4");
    EXPECT_EQ(stored("Здание", "name_building", 4, "nomer_building") + "|" +
                  stored("Здание", "h", 4, "nomer_building") + "|" +
                  stored("Здание", "k_akkuml", 4, "nomer_building") + "|" +
                  stored("Здание", "geodz", 4, "nomer_building"),
              "Дом 1|12.5|30|140");
    {
        // Found again at the next opening: nothing new.
        RecordingConsumerWindow again(&set(), 1);
        // The consumer now carries number 4 and that building exists, so opening the window again
        // must not add another.
        EXPECT_FALSE(again.building->createdBuilding());
        EXPECT_EQ(again.building->recordNumber(), 4);
        EXPECT_EQ(shown(*again.building, "name_building"), "Дом 1");
    }
    // A link to a building that is gone: the next free number (not the old one), linked; geodz "0" not
    // copied.
    execute({std::string("UPDATE [") + kConsumer + "] SET nomer_building = 9, geodz = 0"});
    {
        RecordingConsumerWindow window(&set(), 1);
        // Buildings 3 and 4 are in the table, so the next number is 5. The dead link 9 plays no
        // part in the choice.
        EXPECT_EQ(window.building->recordNumber(), 5);
    }
    EXPECT_EQ(stored(kConsumer, "nomer_building", 1), "5");
    EXPECT_EQ(stored("Здание", "geodz", 5, "nomer_building"), "");
    EXPECT_EQ(stored("Здание", "name_building", 5, "nomer_building"), "Дом 1");
    // An edit on the page goes into the consumer; a building geodz of "0" leaves the consumer's.
    execute({std::string("UPDATE [") + kConsumer + "] SET geodz = 150"});
    {
        RecordingConsumerWindow window(&set(), 1);
        // Two edits with different outcomes: h 20 is stored for the building and copied to the
        // consumer, while geodz 0 is stored for the building alone and the consumer keeps its 150.
        commitCell(*window.building, "h", "20");
        commitCell(*window.building, "geodz", "0");
    }
    EXPECT_EQ(stored(kConsumer, "h", 1), "20");
    EXPECT_EQ(stored("Здание", "geodz", 5, "nomer_building"), "0");
    EXPECT_EQ(stored(kConsumer, "geodz", 1), "150");
}

TEST_F(RealConsumerLayout, FirstBuildingIsOneAndAHeatSourcesIsLinked) {
    execute({"INSERT INTO [Источник тепла] (nomer, kod_ist, kod, uzel, pr, name_building, geodz) VALUES "
             "(7, 'И7', '1', 'ТЭЦ', ' ', 'Котельная', 120)"});
    {
        CHeatSourceMain window(&set(), 7);
        auto* building = qobject_cast<CBuilding_HEATSOURCE*>(window.buildingPage());
        ASSERT_NE(building, nullptr);
        EXPECT_EQ(building->recordNumber(), 1);
        EXPECT_EQ(window.tabs()->tabText(window.tabs()->indexOf(building)), QStringLiteral("Здание"));
        // Rows() counts the heading too: 18 fields and one heading row.
        EXPECT_EQ(building->grid()->Rows(), 19);
        EXPECT_EQ(building->grid()->GetCellFieldName(2, 6), "street");
        commitCell(*building, "name_building", "Котельная 2");
        commitCell(*building, "geodz", "125");
    }
    // Linked at once; the new building's empty name did not blank the source's.
    EXPECT_EQ(stored("Источник тепла", "nomer_building", 7), "1");
    EXPECT_EQ(stored("Источник тепла", "name_building", 7), "Котельная 2");
    EXPECT_EQ(stored("Источник тепла", "geodz", 7), "125");
}

TEST_F(RealConsumerLayout, ReadOnlyWindowsWriteNothing) {
    exportSession().isEdit = 0;
    execute(
        {"INSERT INTO [Источник тепла] (nomer, kod_ist, kod, uzel, pr) VALUES (7, 'И7', '1', 'ТЭЦ', ' ')"});
    // The whole content is kept as text, so a write to any table it covers shows up, not just one
    // to the fields edited below.
    const std::string before = dump();
    {
        // The consumer has building number 0, which in an editable session would make a building
        // on opening. Opening and each edit after it must leave the tables as they were.
        RecordingConsumerWindow window(&set(), 1);
        EXPECT_FALSE(window.building->createdBuilding());
        commitCell(*window.main, "sost", "Закрыто", "*");
        commitCell(*window.main, "name_building", "Школа");
        commitCell(*window.orifices, "pr_avar_TP", "Д", "Д");
        EXPECT_FALSE(window.main->setConsumerClosed(true));
        EXPECT_FALSE(window.main->applyConnectionScheme("3", "Н"));
        // No handler waits for a dialog here, so the picker for k_akkuml must stay shut; a modal
        // one would hold up the test.
        window.main->OnCellAction(kCellActionCode, 7);
        // The runner offers a ratio that an editable session would store, so the refusal comes
        // from the read-only state and not from a missing result.
        window.orifices->setMixingRatioRunner([] { return 1.5; });
        EXPECT_FALSE(window.orifices->applyMixingRatio());
        EXPECT_TRUE(window.groups.empty());
        // A source without a building is opened as well, since making and linking the building is
        // a write of its own.
        CHeatSourceMain source(&set(), 7);
    }
    EXPECT_EQ(dump(), before);
    // The refusals are silent: no message is shown to the user for them.
    EXPECT_TRUE(messages_.empty());
}

TEST_F(RealConsumerLayout, OrificeAndPointPagesWithoutAMainPage) {
    // These pages take their rows from the main page, so with a null one they must stay empty
    // instead of failing.
    CCalc_REPOTREB orifices(nullptr, &set(), 1);
    orifices.initialise();
    EXPECT_EQ(orifices.grid()->rowCount(), 0);
    // There is no row to commit an edit through, so the cell is filled by hand and passed straight
    // to the handler, which refuses it. uf stays at 1.8 from the fixture's row.
    GridCellInfo cell;
    cell.fieldName = "uf";
    cell.text = "3";
    EXPECT_FALSE(orifices.OnFieldEdited(cell));
    CCharPoints_POTREB points(nullptr, &set(), 1);
    points.initialise();
    EXPECT_EQ(points.grid()->rowCount(), 0);
    EXPECT_EQ(stored(kConsumer, "uf", 1), "1.8");
}

TEST_F(RealConsumerLayout, PickerOfAnUnreadableRowDoesNotOpen) {
    // No consumer has number 99, so there is no record for the picker to write into.
    CMainDlg_REPOTREB page(&set(), 99);
    page.initialise();
    EXPECT_EQ(page.grid()->rowCount(), 0);
    bool opened = false;
    // whileModal runs the first function and passes the dialog that opens meanwhile to the second.
    // The action still returns 1, handled, although no picker appears.
    whileModal([&] { EXPECT_EQ(page.OnCellAction(kCellActionCode, 2), 1); },
               [&](QDialog*) { opened = true; });
    EXPECT_FALSE(opened);
}

TEST_F(RealConsumerLayout, MixingRatioStoredWithOneDecimal) {
    RecordingConsumerWindow window(&set(), 1);
    CCalc_REPOTREB& page = *window.orifices;
    struct Case {
        double ratio;
        const char* stored;
    };
    // 1.27 to one decimal is 1.3; a cancelled (-1) or zero ratio leaves uf.
    const Case cases[] = {{1.27, "1.3"}, {-1, "1.3"}, {0, "1.3"}, {2.46, "2.5"}};
    for (const Case& c : cases) {
        // The runner stands in for the calculation dialog and returns the case's ratio. The cases
        // depend on their order: -1 and 0 must leave the 1.3 of the first case in place until 2.46
        // makes it 2.5.
        page.setMixingRatioRunner([&c] { return c.ratio; });
        EXPECT_EQ(page.OnCellAction(kCellActionCode, CCalc_REPOTREB::kMixingRatio), 1);
        EXPECT_EQ(stored(kConsumer, "uf", 1), c.stored) << c.ratio;
        EXPECT_EQ(shown(page, "uf"), c.stored) << c.ratio;
    }
    // Any code but kCellActionCode is not a click on the cell's button; 0 says that the page did
    // not handle it.
    EXPECT_EQ(page.OnCellAction(11, CCalc_REPOTREB::kMixingRatio), 0);
}

TEST_F(RealConsumerLayout, ShowObjectFromNameOpensTheConsumerPages) {
    int key = 1;
    bool seen = false;
    whileModal([&] { showObjectFromName(kConsumer, base_.c_str(), scheme_.c_str(), &key, 0, nullptr); },
               [&](QDialog* dialog) {
                   auto* window = qobject_cast<CRealPotrebMain*>(dialog);
                   // Inside the lambda an ASSERT leaves just the lambda. seen is set after it, so
                   // a dialog of the wrong class also fails the final check.
                   ASSERT_NE(window, nullptr);
                   seen = true;
                   QStringList tabs;
                   for (int tab = 0; tab < window->tabs()->count(); ++tab)
                       tabs << window->tabs()->tabText(tab);
                   // The titles are joined into one string, so that a missing, extra or misplaced
                   // tab shows up in a single comparison.
                   EXPECT_EQ(tabs.join(QLatin1Char('|')),
                             QStringLiteral("Основные|Нагрузки|Дроссели|Оборудование|Здание|Архив|Расчет "
                                            "оборудования"));
                   EXPECT_EQ(window->consumerMainPage()->grid()->GetTextByName("name_building", 2), "Дом 1");
               });
    EXPECT_TRUE(seen);
}

// On layouts of the test's own.
class RealConsumerOwnLayout : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // Point fields and two names that order differently in 1251 and in UTF-8.
        for (const char* column :
             {"otoplz1", "otoplz2", "ventil1", "ventil3", "gvop5", "ёмкость", "емкость"}) {
            // Each field needs a column in two tables: here for the consumer's value, and below in
            // the layout for the number of its tab.
            execute({std::string("ALTER TABLE [") + kConsumer + "] ADD COLUMN [" + column + "] DOUBLE"});
            executeOn("Вспомогат.mdb",
                      std::string("ALTER TABLE [") + kLayout + "] ADD COLUMN [" + column + "] SHORT");
        }
        // This column goes into the layout alone, so the layout asks for a field that the consumer
        // table does not have.
        executeOn("Вспомогат.mdb", std::string("ALTER TABLE [") + kLayout + "] ADD COLUMN [absent] SHORT");
        // Scheme 8 puts the plain fields on tab 1, the two similar names on tab 2 and the point
        // fields on tab 6.
        executeOn("Вспомогат.mdb",
                  std::string("INSERT INTO [") + kLayout +
                      "] (cxema, sost, name_building, h, otoplz1, otoplz2, ventil1, ventil3, gvop5, ёмкость, "
                      "емкость, absent, a24, a25, k_akkuml) VALUES ('8', 1, 1, 1, 6, 6, 6, 6, 6, 2, 2, 1, 1, "
                      "1, 1)");
        // The library tables are dropped and loaded again after the layout was changed, so that
        // the pages see the added columns and scheme 8.
        resetLibraryTables();
        loadLibraryTables("Узел", base_, scheme_);
        setLibraryPaths("Узел", base_, scheme_);
        execute(
            {std::string("INSERT INTO [") + kConsumer +
             "] (nomer, kod, uzel, pr, cxema, name_building, h, a24, a25, k_akkuml, otoplz1, ventil3) VALUES "
             "(1, '1', 'П1', ' ', '8', 'Дом', 9, 19.5, 7, 20, 0.4, 0.7)"});
    }
};

TEST_F(RealConsumerOwnLayout, MissingFieldPointsAndOrder) {
    // The rows follow the consumer table's field order and not the order in which the layout row
    // was written: k_akkuml comes last in that INSERT but stands after h in the grid.
    RecordingConsumerWindow window(&set(), 1);
    // "absent" is not in the table: an empty last row.
    EXPECT_EQ(fieldsOf(*window.main->grid()),
              (Rows{"sost", "name_building", "h", "k_akkuml", "a24", "a25", ""}));
    // Points side by side: each point field in column 2 + point - 1.
    const CEditGrid& points = *window.points->grid();
    ASSERT_EQ(points.columnCount(), 8);
    // Three rows and the heading. Point fields with the same name and a different digit share a
    // row, so five fields take three rows.
    ASSERT_EQ(points.Rows(), 4); // otoplz, ventil and gvop rows
    EXPECT_EQ(points.GetCellFieldName(2, 1) + "|" + points.GetCellFieldName(3, 1), "otoplz1|otoplz2");
    // ventil3 belongs to point 3 and so stands in column 2 + 3 - 1 = 4. Column 3 of that row has
    // no field, as there is no ventil2.
    EXPECT_EQ(points.GetCellFieldName(2, 2) + "|" + points.GetCellFieldName(4, 2), "ventil1|ventil3");
    // GetCellText takes the row first, while GetCellFieldName takes the column first. This is row
    // 1, column 2, the value of otoplz1; the next is row 2, column 4, the value of ventil3.
    EXPECT_EQ(points.GetCellText(1, 2), "0.4");
    EXPECT_EQ(points.GetCellText(2, 4), "0.7");
    EXPECT_EQ(points.GetCellText(0, 4), "    3   ");
    // gvop5 alone on point 5 still gets its row.
    EXPECT_EQ(points.GetCellFieldName(6, 3), "gvop5");
    // ё ranks before е in 1251, after it in UTF-8.
    Rows order;
    // In 1251 ё is B8 and е is E5, while in UTF-8 they are D1 91 and D0 B5, so sorting the UTF-8
    // strings by their bytes would turn the pair around.
    for (const auto& [field, tab] : window.main->realConsumerTabMap())
        if (field == "ёмкость" || field == "емкость")
            order.push_back(field);
    EXPECT_EQ(order, (Rows{"ёмкость", "емкость"}));
}

TEST_F(RealConsumerOwnLayout, SchemeWithoutLayoutShowsNothing) {
    execute({std::string("UPDATE [") + kConsumer + "] SET cxema = '77'"});
    RecordingConsumerWindow window(&set(), 1);
    // The layout has no row for scheme 77. The load reports this with false, and the pages that
    // depend on the main page stay empty along with it.
    EXPECT_FALSE(window.main->loadConsumerLayout());
    for (const CPageDialog* page : std::initializer_list<const CPageDialog*>{window.main, window.orifices,
                                                                             window.points, window.passport})
        EXPECT_EQ(page->grid()->rowCount(), 0) << page->objectName().toStdString();
    // The drop-down lists are not filled either when there is no layout.
    EXPECT_EQ(window.main->combo()->listSize(27), 0);
}

TEST_F(RealConsumerOwnLayout, ReferencePickersWriteTheChoice) {
    addCatalogueRow("Справочная.mdb", "24_Удельный объем воды в системе отопления",
                    {{"typ_co", "Радиаторы"}, {"delta_t", 25.0}, {"q_udel", 19.5}});
    addCatalogueRow("Справочная.mdb", "24_Удельный объем воды в системе отопления",
                    {{"typ_co", "Конвекторы"}, {"delta_t", 25.0}, {"q_udel", 7.0}});
    addCatalogueRow("Справочная.mdb", "31_Удельный объем воды в системе вентиляции",
                    {{"typ_co", "Калориферы"}, {"delta_t", 30.0}, {"q_udel", 4.5}});
    addCatalogueRow("Справочная.mdb", "43_Тепловая аккумуляция зданий",
                    {{"harakter", "Кирпичный"}, {"k_akkuml", 40.0}});
    RecordingConsumerWindow window(&set(), 1);
    CMainDlg_REPOTREB& page = *window.main;
    // One visit to a picker: the action that opens it, the field it writes, the expected title,
    // the row to click and the value expected afterwards.
    struct Case {
        int action;
        const char* field;
        const char* title;
        int row; // 0: cancel
        const char* after;
    };
    // Row 1 is the first data row, as the catalogues with a single entry show. For a24 it is
    // "Конвекторы" with 7, although "Радиаторы" was added first. Each cancel comes before the
    // choice for the same field, so it is checked against the value from the fixture.
    const Case cases[] = {
        {2, "a24", "Удельный объем воды в системе отопления", 0, "19.5"},
        {2, "a24", "Удельный объем воды в системе отопления", 1, "7"},
        {3, "a25", "Удельный объем воды в системе вентиляции", 1, "4.5"},
        {7, "k_akkuml", "Тепловая аккумуляция зданий", 0, "20"},
        {7, "k_akkuml", "Тепловая аккумуляция зданий", 1, "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.row));
        const std::string before = dump();
        whileModal([&] { EXPECT_EQ(page.OnCellAction(kCellActionCode, c.action), 1); },
                   [&](QDialog* dialog) {
                       auto* picker = qobject_cast<CFromInfo*>(dialog);
                       ASSERT_NE(picker, nullptr);
                       EXPECT_EQ(picker->windowTitle().toStdString(), c.title);
                       // Leaving without a click or accept() is the cancel case: the dump must be
                       // the same as before and the field must keep its value.
                       if (c.row == 0)
                           return;
                       clickPickerRow(*picker, c.row);
                       picker->accept();
                   });
        if (c.row == 0) {
            EXPECT_EQ(dump(), before);
        }
        // The value must be in the table and in the open cell, so that the page does not go on
        // showing the old number.
        EXPECT_EQ(stored(kConsumer, c.field, 1), c.after);
        EXPECT_EQ(shown(page, c.field), c.after);
    }
}

TEST_F(RealConsumerOwnLayout, BuildingTypePickerFillsTheBuilding) {
    // The catalogue gives a range of volumes, 5000 to 10000, while the building has a single
    // volume field v; the test shows which end is taken.
    addCatalogueRow("Справочная.mdb", "10_Тепловые характеристики зданий",
                    {{"сategory", "Жилые"},
                     {"name_zd", "Жилой дом"},
                     {"Tr_tv_co", 18.0},
                     {"Vmin", 5000.0},
                     {"Vmax", 10000.0},
                     {"pr_year", "Н"},
                     {"q_ot", 0.38},
                     {"q_vt", 0.1}});
    RecordingConsumerWindow window(&set(), 1);
    CBuilding_REPOTREB& page = *window.building;
    // The consumer has no building, so opening the window has just made one. Its number is kept to
    // read the record afterwards.
    const int building = page.recordNumber();
    // The first visit checks the title and chooses nothing; the empty name_zd below proves that
    // opening the picker writes nothing by itself.
    whileModal([&] { EXPECT_EQ(page.OnCellAction(kCellActionCode, CBuilding::kBuildingType), 1); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   ASSERT_NE(picker, nullptr);
                   EXPECT_EQ(picker->windowTitle().toStdString(), "Тепловые характеристики зданий");
               });
    EXPECT_EQ(stored("Здание", "name_zd", building, "nomer_building"), "");
    whileModal([&] { page.OnCellAction(kCellActionCode, CBuilding::kBuildingType); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   clickPickerRow(*picker, 1);
                   picker->accept();
               });
    // Reads a field of the building made above, keyed by nomer_building.
    auto building_ = [&](const char* field) { return stored("Здание", field, building, "nomer_building"); };
    // One choice fills five fields, and v gets the lower end of the range: 5000, not 10000 or a
    // mean of 7500.
    EXPECT_EQ(building_("name_zd") + "|" + building_("v") + "|" + building_("q_ot") + "|" +
                  building_("q_vt") + "|" + building_("Tr_tv_co"),
              "Жилой дом|5000|0.38|0.1|18");
    EXPECT_EQ(shown(page, "v"), "5000");
    // Action 2 opens the heating catalogue on the main page. The building page does not know it
    // and returns 0, where its own picker returned 1.
    EXPECT_EQ(page.OnCellAction(kCellActionCode, 2), 0);
}

} // namespace
} // namespace pelta::dialogs::testing
