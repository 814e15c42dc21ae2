// The generalised consumer's pages on a layout of the test's own: the ten
// tabs, the rows of a tab in the table's order with and without "Все
// нагрузки", the greying of the scheme-dependent rows, the mixing ratio and
// the three reference pickers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QTabWidget>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/generalconsumerpage.h"
#include "dialogs/pages/tests/cataloguefixture.h"
#include "dialogs/reference/referencedata.h"

namespace pelta::dialogs::testing {
namespace {

using Rows = std::vector<std::string>;

constexpr const char* kTable = "Потребитель обобщенный";
// Goes into SQL in brackets, so it has to match the table of Вспомогат.mdb letter for letter, the
// doubled one near the end included.
constexpr const char* kLayout = "Исходные данные обобщенного потребителя по вкладкаам";

// Rows() counts the heading as row 0, so the fields start at row 1. A row whose layout entry has
// no column in the table comes back as an empty string and still takes its place in the result.
Rows fieldsOf(const CEditGrid& grid) {
    Rows fields;
    for (int row = 1; row < grid.Rows(); ++row)
        fields.push_back(grid.GetCellFieldName(CEditGrid::kValueColumn, row));
    return fields;
}

// A field that is not on the page fails the test through EXPECT_GT and then returns false, so
// EXPECT_FALSE(enabled(...)) cannot pass just because the row is missing.
bool enabled(const CPageDialog& page, const std::string& field) {
    const int row = page.grid()->FindFieldRow(field, page.valueColumn());
    EXPECT_GT(row, 0) << field;
    return row > 0 && !page.grid()->IsCellLocked(page.valueColumn(), row);
}

// Ends an edit as a user would: text is what the cell shows, code is what a list cell stores. A
// missing field leaves only this helper, not the calling test.
void commitCell(CPageDialog& page, const std::string& field, const std::string& text,
                const std::string& code) {
    const int row = page.grid()->FindFieldRow(field, page.valueColumn());
    ASSERT_GT(row, 0) << field;
    // The grid numbers its rows from 1 because of the heading, while setCurrentCell counts data
    // rows from 0, hence row - 1.
    page.grid()->setCurrentCell(row - 1, page.valueColumn());
    page.grid()->CommitEditorText(text, code);
}

class GeneralConsumer : public CatalogueTest {
protected:
    // The layout rows are written first, then the library tables are dropped and loaded so that
    // they hold those rows; the consumer itself follows before a test opens a page. A layout
    // column bears a field's name and its value is the number of the tab that shows the field, so
    // the 2 under cx_zco puts that list on tab 2.
    void SetUp() override {
        CatalogueTest::SetUp();
        setShowAllLoads(0);
        // The template and the layout have the design temperatures of the heating groups.
        executeOn("Вспомогат.mdb", std::string("ALTER TABLE [") + kLayout + "] ADD COLUMN [absent] SHORT");
        // Tab 2: the dependent heating; tab 3: the independent one, Tr_co_3_zco and a
        // field the table lacks; tab 5: the parallel hot water.
        executeOn(
            "Вспомогат.mdb",
            std::string("INSERT INTO [") + kLayout +
                "] (sost, kod, geodz, a24, a25, k_akkuml, otopl_zco, f_otopl_zco, Tr_tv_co_zco, cx_zco, "
                "uf_zco, uf_nco, Tr_co_3_zco, absent, cx_co_pr, uf_zco_pr, Tr_co_1_zco_pr, Tr_co_2_zco_pr, "
                "Tr_co_3_zco_pr, Tr_to_1_pr, Tr_to_2_pr, Tr_co_1m_nco_pr, Tr_co_2m_nco_pr, "
                "Tr_co_3m_nco_pr) VALUES (1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, "
                "5, 5)");
        resetLibraryTables();
        loadLibraryTables("Узел", base_, scheme_);
        setLibraryPaths("Узел", base_, scheme_);
        registerGeneralConsumerPage();
        // The pages open on this record. Its codes cx_zco 'У' and cx_co_pr 'Н' decide which rows
        // are grey at the start, and 1.5, 0.5 and 19.5 are values that the tests expect to see or
        // to find unchanged.
        execute({std::string("INSERT INTO [") + kTable +
                 "] (nomer, kod, uzel, pr, sost, otopl_zco, f_otopl_zco, cx_zco, cx_co_pr, uf_zco, a24, a25, "
                 "k_akkuml) VALUES (1, '1', 'П1', ' ', ' ', 1.5, 0.5, 'У', 'Н', 2.2, 19.5, 7, 20)"});
    }
    // The switch outlives a window, so a test that ends between its two kShowAllLoads commands
    // would otherwise leave it on for the next one.
    void TearDown() override {
        setShowAllLoads(0);
        CatalogueTest::TearDown();
    }

    // Opens one tab on its own, without the window around it, so initialise() is called by hand
    // before the grid is used. Record 1 is the consumer that SetUp inserts, and the caller owns
    // the page.
    std::unique_ptr<CMainDlg_OBOBPOTREB> page(int tab) {
        int key = 1;
        auto made = std::make_unique<CMainDlg_OBOBPOTREB>(tab, &set(), &key);
        made->initialise();
        return made;
    }
};

TEST_F(GeneralConsumer, TenTabsAndTheRowsOfATabInTableOrder) {
    const KindWindowLayout* layout = findKindWindowLayout("CObobPotrebMain");
    ASSERT_NE(layout, nullptr);
    CObobPotrebMain window(*layout, kTable, &set(), 1);
    QStringList tabs;
    for (int tab = 0; tab < window.tabs()->count() && tab < 10; ++tab)
        tabs << window.tabs()->tabText(tab);
    EXPECT_EQ(tabs.join(QLatin1Char('|')),
              QStringLiteral("Основные|Зависимое|Независимое|Вентиляция|Паралл.ГВС|Смешанная ГВС|Послед.ГВС|"
                             "Предвкл.ГВС|Открытая ГВС|Перспектива"));
    // pages() counts from 0 and tab() from 1: index 1 is tab 2, and further down index 9 is the
    // tenth tab.
    auto* dependent = qobject_cast<CMainDlg_OBOBPOTREB*>(window.pages()[1]);
    ASSERT_NE(dependent, nullptr);
    EXPECT_EQ(dependent->tab(), 2);
    // "Все нагрузки" off: no f_ field.
    EXPECT_EQ(fieldsOf(*dependent->grid()), (Rows{"otopl_zco", "Tr_tv_co_zco", "cx_zco", "uf_zco"}));
    EXPECT_EQ(dependent->grid()->GetTextByName("otopl_zco", 2), "1.5");
    EXPECT_EQ(dependent->grid()->GetTextByName("cx_zco", 2), "элеваторная зависимая");
    // On: the f_ field in its place of the table, on every page of the window.
    window.OnSysCommand(CObobPotrebMain::kShowAllLoads);
    // The command flips the switch: the first call takes it from 0 to 1, and the same command
    // below takes it back. The page was already open, so its rows have to be rebuilt in place.
    EXPECT_EQ(getShowAllLoads(), 1);
    EXPECT_EQ(fieldsOf(*dependent->grid()),
              (Rows{"otopl_zco", "f_otopl_zco", "Tr_tv_co_zco", "cx_zco", "uf_zco"}));
    EXPECT_EQ(dependent->grid()->GetTextByName("f_otopl_zco", 2), "0.5");
    window.OnSysCommand(CObobPotrebMain::kShowAllLoads);
    EXPECT_EQ(fieldsOf(*dependent->grid()), (Rows{"otopl_zco", "Tr_tv_co_zco", "cx_zco", "uf_zco"}));
    // The layout's entry missing from the table: an empty last row.
    auto* independent = qobject_cast<CMainDlg_OBOBPOTREB*>(window.pages()[2]);
    ASSERT_NE(independent, nullptr);
    EXPECT_EQ(fieldsOf(*independent->grid()), (Rows{"uf_nco", "Tr_co_3_zco", ""}));
    // A tab without fields has no rows.
    EXPECT_EQ(qobject_cast<CPageDialog*>(window.pages()[9])->grid()->rowCount(), 0);
    window.reject();
}

// The shipped layout with the shipped template: the registry tab offers the
// masters' district and the master as lists, the heating tab the design
// temperatures that the scheme codes grey.
TEST_F(GeneralConsumer, TheShippedLayoutShowsTheMastersAndTheDesignTemperatures) {
    // The copy replaces the small layout from SetUp, and the library tables have to be dropped and
    // loaded again afterwards, since they still hold the old one. The consumer's record stays,
    // with its codes.
    std::filesystem::copy_file(std::filesystem::path(PELTA_PROGRAM_DIR) / "Вспомогат.mdb",
                               base_ + "Вспомогат.mdb", std::filesystem::copy_options::overwrite_existing);
    resetLibraryTables();
    loadLibraryTables("Узел", base_, scheme_);
    auto registry = page(5);
    const Rows registryRows = fieldsOf(*registry->grid());
    for (const char* field : {"kvartal", "master"})
        EXPECT_NE(std::find(registryRows.begin(), registryRows.end(), field), registryRows.end()) << field;
    auto heating = page(2);
    const Rows heatingRows = fieldsOf(*heating->grid());
    for (const char* field :
         {"Tr_co_3_zco", "Tr_co_1_zco_pr", "Tr_to_1_pr", "Tr_co_3m_nco_ps", "Tr_co_1_zco_pw"})
        EXPECT_NE(std::find(heatingRows.begin(), heatingRows.end(), field), heatingRows.end()) << field;
    // The stored code "Н" of cx_co_pr greys the dependent rows of its group.
    EXPECT_FALSE(enabled(*heating, "Tr_co_1_zco_pr"));
    EXPECT_TRUE(enabled(*heating, "Tr_to_1_pr"));
}

TEST_F(GeneralConsumer, ListsAreTheTablesOfThePage) {
    execute({"INSERT INTO [Квартальные сети] (nomer, name) VALUES (3, 'Северная')",
             "INSERT INTO [Квартальные сети] (nomer, name) VALUES (7, 'Восточная')"});
    auto main = page(1);
    const CComboWindow& lists = *main->combo();
    EXPECT_EQ(lists.listSize(14), 3);
    std::string item;
    // The first argument picks the list and the second the item, counted from 0: item 3 of list 20
    // is its fourth entry.
    ASSERT_TRUE(lists.GetListItem(15, 2, item));
    EXPECT_EQ(item, "независимое");
    ASSERT_TRUE(lists.GetListItem(20, 3, item));
    EXPECT_EQ(item, "3");
    // The networks ordered by name, shown by name and stored by number.
    EXPECT_EQ(lists.listSize(32), 2);
    // Lists 33 and 32 run in step: 33 holds the names and 32 the numbers. Item 0 is "Восточная" in
    // one and "7" in the other, although number 3 was inserted first, so both follow the order of
    // names.
    ASSERT_TRUE(lists.GetListItem(33, 0, item));
    EXPECT_EQ(item, "Восточная");
    ASSERT_TRUE(lists.GetListItem(32, 0, item));
    EXPECT_EQ(item, "7");
    // Without the "100" layout no rows.
    executeOn("Вспомогат.mdb", std::string("DELETE FROM [") + kLayout + "]");
    resetLibraryTables();
    loadLibraryTables("Узел", base_, scheme_);
    auto bare = page(2);
    EXPECT_EQ(bare->grid()->rowCount(), 0);
}

TEST_F(GeneralConsumer, SchemeCodesGreyTheRowsTheyDoNotUse) {
    auto parallel = page(5);
    auto dependent = page(2);
    // Opened from the stored codes: cx_zco "У", cx_co_pr "Н".
    EXPECT_TRUE(enabled(*dependent, "uf_zco"));
    EXPECT_FALSE(enabled(*parallel, "Tr_co_1_zco_pr"));
    EXPECT_TRUE(enabled(*parallel, "Tr_to_1_pr"));

    // The rows in on have to be editable after the code is applied, those in off locked; a row in
    // neither is not checked.
    struct Case {
        const char* field;
        const char* code;
        Rows on;
        Rows off;
    };
    const Rows dependentRows = {"Tr_co_1_zco_pr", "Tr_co_2_zco_pr", "Tr_co_3_zco_pr", "uf_zco_pr"};
    const Rows independentRows = {"Tr_to_1_pr", "Tr_to_2_pr", "Tr_co_1m_nco_pr", "Tr_co_2m_nco_pr",
                                  "Tr_co_3m_nco_pr"};
    auto join = [](Rows a, const Rows& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // "У" keeps the four dependent rows and locks the five independent ones. "Н" keeps the
    // independent rows together with uf_zco_pr. A blank keeps just Tr_co_1_zco_pr and
    // Tr_co_2_zco_pr. An empty code locks nothing, which sets it apart from the blank.
    const Case cases[] = {
        {"cx_co_pr", "У", dependentRows, independentRows},
        {"cx_co_pr",
         "Н",
         join({"uf_zco_pr"}, independentRows),
         {"Tr_co_1_zco_pr", "Tr_co_2_zco_pr", "Tr_co_3_zco_pr"}},
        {"cx_co_pr",
         " ",
         {"Tr_co_1_zco_pr", "Tr_co_2_zco_pr"},
         join({"Tr_co_3_zco_pr", "uf_zco_pr"}, independentRows)},
        {"cx_co_pr", "", join(dependentRows, independentRows), {}},
        {"cx_co_sm", "Н", dependentRows, {}}, // another scheme's rows: none here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.code + "'");
        // The empty code unlocks the whole group first, so a case cannot pass on what the previous
        // one left behind. For cx_co_sm this also means that the dependent rows are open before
        // the call and have to stay open.
        parallel->updateSchemeDependentRows("cx_co_pr", "");
        parallel->updateSchemeDependentRows(c.field, c.code);
        for (const std::string& row : c.on)
            EXPECT_TRUE(enabled(*parallel, row)) << row;
        for (const std::string& row : c.off)
            EXPECT_FALSE(enabled(*parallel, row)) << row;
    }
    // Here the empty code locks uf_zco just as the blank does; only "У" leaves it editable. The
    // empty code of cx_co_pr above works the other way round.
    const std::pair<const char*, bool> zco[] = {{"У", true}, {" ", false}, {"Н", false}, {"", false}};
    for (const auto& [code, on] : zco) {
        dependent->updateSchemeDependentRows("cx_zco", code);
        EXPECT_EQ(enabled(*dependent, "uf_zco"), on) << code;
    }
}

TEST_F(GeneralConsumer, AnEditedCodeGreysOnlyItsOwnPage) {
    auto dependent = page(2);
    auto independent = page(3); // shows Tr_co_3_zco
    EXPECT_TRUE(enabled(*dependent, "uf_zco"));
    EXPECT_TRUE(enabled(*independent, "Tr_co_3_zco"));
    commitCell(*dependent, "cx_zco", "безэлеваторная зависимая", " ");
    EXPECT_EQ(stored(kTable, "cx_zco", 1), " ");
    EXPECT_FALSE(enabled(*dependent, "uf_zco"));
    EXPECT_TRUE(enabled(*independent, "Tr_co_3_zco"));
    // Opened again, the page greys from the stored code: a blank reads back as
    // it is stored and "У" is not it.
    auto reopened = page(3);
    // Tab 3 has no cx_zco row of its own, so the code can only come from the record.
    EXPECT_FALSE(enabled(*reopened, "Tr_co_3_zco"));
}

TEST_F(GeneralConsumer, MixingRatioGoesIntoTheFieldOfItsAction) {
    auto dependent = page(2);
    struct Case {
        int action;
        double ratio;
        const char* field;
        const char* stored;
    };
    // The result is stored rounded to one decimal: 1.27 gives 1.3 and 1.96 gives 2. The last two
    // cases depend on the first: -1 and 0 write nothing, so uf_zco still holds its 1.3.
    const Case cases[] = {
        {1, 1.27, "uf_zco", "1.3"},  {2, 2.44, "uf_nco", "2.4"}, {3, 3.06, "uf_zco_pr", "3.1"},
        {6, 1.96, "uf_zco_pw", "2"}, {1, -1, "uf_zco", "1.3"},   {1, 0, "uf_zco", "1.3"},
    };
    for (const Case& c : cases) {
        // The runner supplies the ratio in place of the real calculation. It refers to c, so it is
        // replaced on each pass and once more after the loop, when c is gone.
        dependent->setMixingRatioRunner([&c] { return c.ratio; });
        EXPECT_EQ(dependent->OnCellAction(kCellActionCode, c.action), 0);
        EXPECT_EQ(stored(kTable, c.field, 1), c.stored) << c.action << " " << c.ratio;
    }
    EXPECT_EQ(dependent->grid()->GetTextByName("uf_zco", 2), "1.3");
    // Not code 10, or an action outside 1..9: nothing.
    int runs = 0;
    dependent->setMixingRatioRunner([&runs] { return ++runs, 5.0; });
    dependent->OnCellAction(11, 1);
    dependent->OnCellAction(kCellActionCode, 10);
    EXPECT_EQ(runs, 0);
}

TEST_F(GeneralConsumer, ReferencePickersWriteTheirFields) {
    addCatalogueRow("Справочная.mdb", "24_Удельный объем воды в системе отопления",
                    {{"typ_co", "Конвекторы"}, {"delta_t", 25.0}, {"q_udel", 7.0}});
    addCatalogueRow("Справочная.mdb", "31_Удельный объем воды в системе вентиляции",
                    {{"typ_co", "Калориферы"}, {"delta_t", 30.0}, {"q_udel", 4.5}});
    addCatalogueRow("Справочная.mdb", "43_Тепловая аккумуляция зданий",
                    {{"harakter", "Кирпичный"}, {"k_akkuml", 40.0}});
    auto main = page(1);
    struct Case {
        int action;
        const char* field;
        const char* title;
        bool choose;
        const char* after;
    };
    // The cancelled case has to come first: it expects the 19.5 from SetUp, which the next case
    // replaces with 7. Action 7 belongs to a24, 8 to a25 and 9 to k_akkuml.
    const Case cases[] = {
        {7, "a24", "Удельный объем воды в системе отопления", false, "19.5"},
        {7, "a24", "Удельный объем воды в системе отопления", true, "7"},
        {8, "a25", "Удельный объем воды в системе вентиляции", true, "4.5"},
        {9, "k_akkuml", "Тепловая аккумуляция зданий", true, "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string before = dump();
        whileModal([&] { main->OnCellAction(kCellActionCode, c.action); },
                   [&](QDialog* dialog) {
                       auto* picker = qobject_cast<CFromInfo*>(dialog);
                       ASSERT_NE(picker, nullptr);
                       EXPECT_EQ(picker->windowTitle().toStdString(), c.title);
                       if (!c.choose)
                           return;
                       clickPickerRow(*picker, 1);
                       picker->accept();
                   });
        if (!c.choose)
            EXPECT_EQ(dump(), before);
        EXPECT_EQ(stored(kTable, c.field, 1), c.after);
        EXPECT_EQ(main->grid()->GetTextByName(c.field, 2), c.after);
    }
}

} // namespace
} // namespace pelta::dialogs::testing
