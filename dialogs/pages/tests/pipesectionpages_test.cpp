// The pipe-section window and its risk-factor and construction pages: tab
// order, the key of a new section, the list codes old and new databases
// hold, the row locks, the pickers and the heat-test dialog.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <set>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/equipment/heattestdialog.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/passportpages.h"
#include "dialogs/pages/pipesectionpages.h"
#include "dialogs/pages/tests/cataloguefixture.h"

namespace pelta::dialogs::testing {
namespace {

constexpr const char* kSection = "Участок теплопровода";

// Runs on one section, number 1, with channel laying 'К', the blank mode ' ' and insulation 3.
// Tests open the real window on it, commit values into the grids and compare the grid text with
// the stored field.
class PipeSectionPages : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // The section stores only the laying code; its text comes from this catalogue. Code 'К' in
        // name_typ is therefore shown as "Канальная".
        for (const auto& [code, name] : {std::pair{"К", "Канальная"}, std::pair{"Б", "Бесканальная"},
                                         std::pair{"Н", "Надземная"}, std::pair{"П", "Подвальная"}})
            addCatalogueRow("Вспомогат.mdb", "A2_Тип прокладки теплопровода",
                            {{"name_typ", code}, {"krat_name", name}});
        addCatalogueRow("Справочная.mdb", "07_Теплоизоляционный материал",
                        {{"kod_izol", 3.0}, {"name", "Минвата"}});
        execute(
            {"INSERT INTO [Участок теплопровода] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, diametr, tol, "
             "diametr_usl, dlina, name_typ, name_calctpr, kolwork, kti, kod_izol) VALUES (1, '1', 'a', ' ', "
             "'1', 'b', ' ', 150, 4.5, 150, 250, 'К', ' ', '1', 1.1, 3)"});
    }
    void TearDown() override {
        // The runners installed by the tests capture local variables by reference, so one left in
        // place would refer to variables of a finished test.
        generic::setModalRunner({});
        CatalogueTest::TearDown();
    }
    std::unique_ptr<CPagedElementWindow> open(int key = 1) {
        // Each call builds a new window from the database. Tests open a second one after a commit
        // to see what was really stored, not what the first grid still holds.
        return std::make_unique<CPagedElementWindow>(*findWindowLayout("CUTP_Main"), &set(), key);
    }
    template <typename Page> static Page& pageOf(CPagedElementWindow& window) {
        // The search goes by C++ type through the window's whole object tree, so the caller needs
        // no tab index.
        auto* page = window.findChild<Page*>();
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // Reads section 1 back from the database, whereas shown() reads the text in the grid. The two
    // differ wherever a list stores a code and shows a text.
    std::string field(const std::string& name) const { return stored(kSection, name, 1); }
    static std::string shown(const CDeclaredPage& page, const std::string& field) {
        return cell(page, page.rowOf(field));
    }
};

TEST_F(PipeSectionPages, TheWindowShowsItsTabsAndBuildsEveryPageOnTheNewKey) {
    // The scheme now has sections 1 and 3. Key 42 matches neither, so the window creates a
    // section, and it gets 4, one above the highest number: neither the requested 42 nor the free
    // 2.
    execute({"INSERT INTO [Участок теплопровода] (nomer) VALUES (3)"});
    auto window = open(42);
    QStringList tabs;
    for (int index = 0; index < window->tabs()->count(); ++index)
        tabs << window->tabs()->tabText(index);
    EXPECT_EQ(tabs, (QStringList{"Основные", "Конструкция", "Факторы риска", "Архив"}));
    EXPECT_EQ(window->GetResultKey(), 4);
    EXPECT_EQ(stored(kSection, "nomer", 4), "4");
    // A page still bound to another number would write its fields into the wrong section, so each
    // page is asked for its record separately.
    EXPECT_EQ(pageOf<CIzolDlg_UTP>(*window).recordNumber(), 4);
    EXPECT_EQ(pageOf<CDopoln_UTP>(*window).recordNumber(), 4);
    EXPECT_EQ(pageOf<CArchivePage>(*window).recordNumber(), 4);
    EXPECT_EQ(pageOf<CArchivePage>(*window).objectName(), QStringLiteral("CArchive_UTP"));
}

TEST_F(PipeSectionPages, RiskFactorsShowStoredTextsAndStoreTheirCodes) {
    // Neither value is a code of its list: the first is a whole text stored in place of a code,
    // the second a letter the list does not know. Both must be shown as they are.
    execute({"UPDATE [Участок теплопровода] SET f_elektropotenz = 'Опасный (более 0,4В)', f_vnu_korroz = 'Q' "
             "WHERE nomer = 1"});
    auto window = open();
    auto& page = pageOf<CDopoln_UTP>(*window);
    // Row 0 is the header, so 43 rows mean 42 fields, and the cover row is the last one at index
    // 42.
    EXPECT_EQ(page.grid()->Rows(), 43);
    EXPECT_EQ(page.rowOf("f_elektropotenz"), 22);
    EXPECT_EQ(page.rowOf("f_ucherb_gorod"), 41);
    EXPECT_EQ(page.rowOf("cover"), 42);
    EXPECT_EQ(shown(page, "f_elektropotenz"), "Опасный (более 0,4В)");
    EXPECT_EQ(field("f_elektropotenz"), "Опасный (более 0,4В)"); // kept until a choice
    EXPECT_EQ(shown(page, "f_vnu_korroz"), "Q");
    // Committing a list choice passes the text for the grid and the code for the database. From
    // here on the field holds "З" instead of the old full text.
    commit(page, page.rowOf("f_elektropotenz"), "Значительный (0,04В и менее)", "З");
    EXPECT_EQ(field("f_elektropotenz"), "З");
    // Rows sharing a list pair write only their own fields.
    commit(page, page.rowOf("f_pavod_water"), "Периодическое", "П");
    commit(page, page.rowOf("f_st_islom"), "Да", "1");
    EXPECT_EQ(field("f_pavod_water"), "П");
    EXPECT_EQ(field("f_st_islom"), "1");
    // Water and joint rows with the same kind of choices must stay empty after their neighbours
    // were written.
    for (const char* other :
         {"f_grund_water", "f_vod_water", "f_fek_water", "f_st_stik", "f_st_otkl", "f_st_nes", "f_st_opor"})
        EXPECT_EQ(field(other), "") << other;
    // This list stores the text itself, so text and code are the same string. The double space
    // belongs to it: with a single one the stored value would no longer match.
    const std::string walk = "С движением средней  интенсивности (50-200 чел/час)";
    commit(page, page.rowOf("f_tratuar"), walk, walk);
    EXPECT_EQ(field("f_tratuar"), walk);
    auto again = open();
    EXPECT_EQ(shown(pageOf<CDopoln_UTP>(*again), "f_tratuar"), walk);
    EXPECT_EQ(shown(pageOf<CDopoln_UTP>(*again), "f_pavod_water"), "Периодическое");
}

TEST_F(PipeSectionPages, TheOpenListPairsRoundTripAndOldStoresKeepTheirMeaning) {
    const std::string road1 = "Под квартальными а/дорогами, парковками и стоянками а/машин";
    const std::string road4 = CDopoln_UTP::kOldRoadStore;
    const std::string harm1 = "Подвалам домов";
    struct Choice {
        const char* field;
        std::string text;
        const char* code;
    };
    // Each entry gives the text chosen and the code that must be stored for it; the loop then
    // checks that the code leads back to the same text in a new window.
    const Choice choices[] = {
        {"f_nar_korroz", "Средняя, утонение от 10% до 30%", "1"},
        {"f_nar_korroz", "Сильная, утонение более 30%", "2"},
        {"f_doroga", road1, "К"},
        {"f_doroga", road4, "Ж"},
        {"f_ucherb_narod", harm1, "Д"},
        {"f_ucherb_narod", "Частный сектор", "Ч"},
    };
    for (const Choice& c : choices) {
        {
            // The inner block closes this window before the next one opens, so the second check
            // depends on the database alone.
            auto window = open();
            auto& page = pageOf<CDopoln_UTP>(*window);
            commit(page, page.rowOf(c.field), c.text, c.code);
            EXPECT_EQ(field(c.field), c.code) << c.text;
        }
        auto window = open();
        EXPECT_EQ(shown(pageOf<CDopoln_UTP>(*window), c.field), c.text) << c.code;
    }
    // What the old three-entry lists stored for their first three texts.
    const Choice old[] = {
        {"f_doroga", road1, "ПОд ж/д и трайвайными путями"},
        {"f_doroga", "Под а/дорогами с интенсивным движением", "П"},
        {"f_doroga", "Под проспектами и магистралями", "Д"},
        {"f_ucherb_narod", harm1, "Частный сектор"},
        {"f_ucherb_narod", "Благоустроенным территоям", "Б"},
        {"f_ucherb_narod", "Организациям в подвалах", "П"},
    };
    // An old store can look like a text of the present list and still mean another entry. In
    // f_ucherb_narod the stored words "Частный сектор" must show "Подвалам домов", while the
    // present code 'Ч' shows "Частный сектор". The lookup therefore has to treat old stores
    // separately from the texts on display.
    for (const Choice& c : old) {
        execute({std::string("UPDATE [Участок теплопровода] SET [") + c.field + "] = '" + c.code +
                 "' WHERE nomer = 1"});
        auto window = open();
        EXPECT_EQ(shown(pageOf<CDopoln_UTP>(*window), c.field), c.text) << c.code;
    }
}

TEST_F(PipeSectionPages, TheCoverPickerStoresTheChosenCode) {
    addCatalogueRow("Справочная.mdb", "11_Материал покровного слоя изоляции",
                    {{"kod_Sloil", 4.0}, {"Sloi", "Стеклопластик"}, {"Name_Sloi", "СП"}});
    // The scheme template has no such column, so it is added before the window opens and the page
    // reads its fields.
    execute({"ALTER TABLE [Участок теплопровода] ADD COLUMN cover LONG"});
    int pickers = 0;
    // Takes the place of the dialog's modal loop: it fills the picker, clicks the first data row
    // and accepts. The value it returns is what the page sees as the dialog's result.
    generic::setModalRunner([&](QDialog& dialog) {
        auto* picker = qobject_cast<CFromInfo*>(&dialog);
        EXPECT_NE(picker, nullptr);
        ++pickers;
        picker->start(); // as showing it does
        EXPECT_EQ(pickerGrid(picker).GetCellText(1, 1), "Стеклопластик");
        clickPickerRow(*picker, 1);
        picker->accept();
        return picker->result();
    });
    auto window = open();
    auto& page = pageOf<CDopoln_UTP>(*window);
    // Argument order differs between the grid calls: GetCellEditor, GetCellAction, IsCellLocked
    // and GetCellFieldName take the column first, GetCellText the row first.
    EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf("cover")), EditorAction);
    EXPECT_EQ(page.grid()->GetCellAction(2, page.rowOf("cover")), CDopoln_UTP::kCoverAction);
    EXPECT_TRUE(page.ChooseCover());
    EXPECT_EQ(pickers, 1);
    // The catalogue key is the number 4.0, and it must reach both the LONG column and the grid as
    // plain "4".
    EXPECT_EQ(field("cover"), "4");
    EXPECT_EQ(shown(page, "cover"), "4");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(PipeSectionPages, WithoutACoverColumnNoPickerOpens) {
    int pickers = 0;
    generic::setModalRunner([&](QDialog& dialog) {
        ++pickers;
        return static_cast<int>(dialog.result());
    });
    // The template has no cover column: the row stays empty and nothing is stored.
    auto window = open();
    auto& page = pageOf<CDopoln_UTP>(*window);
    // The dump is compared after the refused call, so a write to another field would be noticed as
    // well.
    const std::string before = dump();
    EXPECT_EQ(shown(page, "cover"), "");
    EXPECT_FALSE(page.ChooseCover());
    EXPECT_EQ(pickers, 0);
    EXPECT_EQ(dump(), before);
}

TEST_F(PipeSectionPages, TheConstructionRowsLockByModeAndLaying) {
    // These four rows stay editable in every combination below, since mode and laying themselves
    // have to remain changeable.
    const std::vector<std::string> always = {"name_typ", "name_calctpr", "dateend", "dateend_izol"};
    const std::vector<std::string> insulation = {"k_izol", "kod_izol", "thickizol"};
    struct Case {
        const char* mode;
        const char* laying;
        std::vector<std::string> editable; // besides `always`
    };
    // Outside mode "И" the laying does not matter and just kolwork and kti open. In mode "И" the
    // insulation rows open, plus those the laying needs. For "И" with "Б" that makes 4 + 3 + 3 =
    // 10 editable rows out of 17. The unknown laying "Х" adds none.
    const Case cases[] = {
        {" ", "К", {"kolwork", "kti"}},
        {"", "Б", {"kolwork", "kti"}},
        {"X", "Н", {"kolwork", "kti"}},
        {"И", "К", {"depth", "izol_air", "air_ground", "tpground", "chanwidth", "chanheight"}},
        {"И", "Б", {"depth", "tpground", "distance"}},
        {"И", "Н", {"izoloutair"}},
        {"И", "П", {"izoloutair"}},
        {"И", "Х", {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> editable(always.begin(), always.end());
        editable.insert(c.editable.begin(), c.editable.end());
        if (std::string(c.mode) == "И")
            editable.insert(insulation.begin(), insulation.end());
        execute({std::string("UPDATE [Участок теплопровода] SET name_calctpr = '") + c.mode +
                 "', name_typ = '" + c.laying + "' WHERE nomer = 1"});
        auto window = open();
        auto& page = pageOf<CIzolDlg_UTP>(*window);
        // Header plus 17 fields. The loop below reads rows 1 to 17, so a different count ends the
        // test here.
        ASSERT_EQ(page.grid()->Rows(), 18);
        for (int row = 1; row < 18; ++row) {
            const std::string name = page.grid()->GetCellFieldName(2, row);
            EXPECT_EQ(page.grid()->IsCellLocked(2, row), !editable.count(name))
                << c.mode << '/' << c.laying << ' ' << name;
        }
        // The function the page uses says the same.
        for (const auto& [name, on] : constructionRowStates(c.mode, c.laying))
            EXPECT_EQ(on, editable.count(name) == 1) << c.mode << '/' << c.laying << ' ' << name;
    }
}

TEST_F(PipeSectionPages, SwitchingTheModeStoresItBeforeTheLocksFollow) {
    auto window = open();
    auto& page = pageOf<CIzolDlg_UTP>(*window);
    EXPECT_EQ(shown(page, "name_typ"), "Канальная");
    EXPECT_EQ(shown(page, "kod_izol"), "Минвата");
    // The section starts in the blank mode, where insulation rows are locked and kti is open; the
    // commit below must turn both round in the open window.
    EXPECT_TRUE(page.grid()->IsCellLocked(2, page.rowOf("k_izol")));
    commit(page, page.rowOf("name_calctpr"), "Изоляция", "И");
    EXPECT_EQ(field("name_calctpr"), "И");
    EXPECT_FALSE(page.grid()->IsCellLocked(2, page.rowOf("k_izol")));
    EXPECT_FALSE(page.grid()->IsCellLocked(2, page.rowOf("chanwidth")));
    EXPECT_TRUE(page.grid()->IsCellLocked(2, page.rowOf("kti")));
    // Changing only the laying must move the locks too: the channel sizes close and izoloutair
    // opens, while the mode stays "И".
    commit(page, page.rowOf("name_typ"), "Надземная", "Н");
    EXPECT_EQ(field("name_typ"), "Н");
    EXPECT_TRUE(page.grid()->IsCellLocked(2, page.rowOf("chanwidth")));
    EXPECT_FALSE(page.grid()->IsCellLocked(2, page.rowOf("izoloutair")));
    // Back in the normal mode izoloutair closes again although the laying is still "Н", so the
    // mode outranks the laying. The code stored for it is a single space, not an empty string.
    commit(page, page.rowOf("name_calctpr"), "Норма", " ");
    EXPECT_EQ(field("name_calctpr"), " ");
    EXPECT_FALSE(page.grid()->IsCellLocked(2, page.rowOf("kti")));
    EXPECT_TRUE(page.grid()->IsCellLocked(2, page.rowOf("izoloutair")));
}

TEST_F(PipeSectionPages, TheHeatTestDialogGetsTheSectionAndSavesInTurn) {
    // The year is read from a full date in day.month.year form. An empty text or a bare "1987"
    // gives 0, which the dialog later receives as its year.
    EXPECT_EQ(CIzolDlg_UTP::yearOfShownDate("15.06.1987"), 1987);
    EXPECT_EQ(CIzolDlg_UTP::yearOfShownDate(""), 0);
    EXPECT_EQ(CIzolDlg_UTP::yearOfShownDate("1987"), 0);
    execute({"UPDATE [Участок теплопровода] SET dateend = '1987-06-15', tn_isp_tep = -5, G1_isp_tep = 120 "
             "WHERE nomer = 1"});
    // The window is opened after the UPDATE, because the dialog's year is taken from the date the
    // page shows.
    auto window = open();
    auto& page = pageOf<CIzolDlg_UTP>(*window);
    ASSERT_EQ(CIzolDlg_UTP::yearOfShownDate(shown(page, "dateend")), 1987);
    int calls = 0;
    // RunHeatTest opens the dialog again after each save and ends when it is cancelled. The runner
    // therefore sees three calls: the first changes the outdoor value from -5 to -20, the second
    // from -20 to -25, and the third cancels.
    generic::setModalRunner([&](QDialog& dialog) {
        auto* kti = qobject_cast<CKti*>(&dialog);
        EXPECT_NE(kti, nullptr);
        ++calls;
        if (calls == 1) {
            EXPECT_EQ(kti->values().year, 1987);
            EXPECT_EQ(kti->values().length, 250);
            EXPECT_EQ(kti->values().innerDiameter, 150);
            EXPECT_EQ(kti->values().wall, 4.5);
            EXPECT_EQ(kti->values().outdoor, -5);
            EXPECT_EQ(kti->values().supplyFlow, 120);
            EXPECT_TRUE(kti->values().over5000Hours);
            kti->edit(CKti::kOutdoor)->setText(QStringLiteral("-20"));
        } else if (calls == 2) {
            EXPECT_EQ(field("tn_isp_tep"), "-20"); // the first save, written at once
            EXPECT_EQ(kti->values().outdoor, -20); // shown again with the saved values
            kti->edit(CKti::kOutdoor)->setText(QStringLiteral("-25"));
        } else {
            EXPECT_EQ(field("tn_isp_tep"), "-25");
            // Returning before OnSave() is what ends the repetition; a runner that saved every
            // time would be called again and again.
            return static_cast<int>(QDialog::Rejected);
        }
        kti->OnSave();
        return kti->result();
    });
    // False means that no coefficient was taken over. The two saves made on the way remain stored.
    EXPECT_FALSE(page.RunHeatTest());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(field("tn_isp_tep"), "-25");
    EXPECT_EQ(field("G1_isp_tep"), "120");
    EXPECT_EQ(field("kti"), "1.1"); // Cancel leaves the coefficient
    // An empty date hands 0; OK stores the dialog's coefficient.
    execute({"UPDATE [Участок теплопровода] SET dateend = NULL WHERE nomer = 1"});
    // The date was changed by SQL behind the first window, so a new window is needed to read the
    // empty value.
    auto second = open();
    auto& other = pageOf<CIzolDlg_UTP>(*second);
    std::string result;
    generic::setModalRunner([&](QDialog& dialog) {
        auto* kti = qobject_cast<CKti*>(&dialog);
        EXPECT_EQ(kti->values().year, 0);
        kti->accept();
        result = kti->resultText();
        return kti->result();
    });
    EXPECT_TRUE(other.RunHeatTest());
    EXPECT_FALSE(result.empty());
    EXPECT_EQ(shown(other, "kti"), result);
    // Stored and returned coefficient are compared as numbers, since the database may write the
    // same value with other digits than the dialog; the grid must show the dialog's text exactly.
    EXPECT_EQ(std::stod(field("kti")), std::stod(result));
}

} // namespace
} // namespace pelta::dialogs::testing
