// The catalogue pickers over catalogues made from the schema: every member's
// statement, headings, written fields and shown key name, then the cases of
// one picker run (no key, a stale key, the same row again, Cancel, Null
// values, number texts under two locales, a refused write).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <clocale>

#include "data/schemacatalogue.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/pages/catalogpickers.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/tests/cataloguefixture.h"
#include "dialogs/pages/valvepages.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs::testing {
namespace {

// The key field of an element table the members write into.
std::string keyFieldOf(const std::string& kind) {
    // The same answer feeds the page declaration, the raw INSERT and DELETE and the stored()
    // reads, so an element table keyed by another field needs its case added here and nowhere
    // else.
    return kind == "Система теплоснабжения" ? "nomer_sys" : "nomer";
}

// A page of one element table with a call row per written field, its key
// pair on lists 0 and 1 and the tube page's design lists 4 and 5.
class MemberPage : public CCataloguePage {
public:
    // declare() runs in the initialiser list, before the base exists, so it has to stay static.
    // The key is taken by reference: the caller's variable must be declared before the page and
    // outlive it.
    MemberPage(CDatabaseSet* databases, int& key, const CatalogueMember& member)
        : CCataloguePage(databases, key, declare(member)) {
        bindPicker(member.id, 0, 1);
    }

protected:
    void FillLists(ComboLists& lists) override {
        // Texts and codes pair by position: "профилированные" with "П", "гладкие" with "Г". The
        // tube tests rely on this pairing when a chosen text is stored as its code.
        fillComboList(&lists, 5, 4, {"профилированные", "гладкие"}, {"П", "Г"});
        CCataloguePage::FillLists(lists);
    }

private:
    static PageDeclaration declare(const CatalogueMember& member) {
        PageDeclaration page;
        // Just the first kind is exercised for a member that serves several element tables, and
        // kinds must not be empty. The main test takes its table the same way, so both have to
        // change together.
        page.table = member.kinds.front();
        page.keyField = keyFieldOf(page.table);
        // Six because the highest list index used is 5: the key pair takes 0 and 1, the design
        // pair 4 and 5.
        page.listCount = 6;
        // Each written field gets its own row so that the test can look up its cell through
        // rowOf() after a pick. All rows carry the member's action code, so a call from any of
        // them means the same picker.
        for (const CatalogueTransfer& transfer : member.transfers)
            page.rows.push_back({transfer.field, EditorCallFirst, -1, -1, member.actionCode});
        // A member may have no key field, and then no key row is declared. The pointer has to be
        // tested before it becomes a row's field name.
        if (member.keyField)
            page.rows.push_back({member.keyField, EditorCallFirst, -1, -1, member.actionCode});
        return page;
    }
};

// What each member does, written out by hand.
struct MemberCase {
    // Passed to findCatalogueMember() and used as the trace label, so a failure inside the long
    // loop names its member.
    const char* id;
    // Compared as exact text: column order, brackets and the ORDER BY column all count. Adjacent
    // literals are joined without a separator, so a blank at a break must be inside the quotes.
    const char* statement;
    std::vector<std::pair<const char*, const char*>> written; // element field <- catalogue column
    const char* shownName;                                    // column of the key cell's text; null: the key
};

// The expectations are literals and not derived from catalogueMembers(), since a derived table
// would agree with any mistake in it. A new member needs a case here, or the size comparison in
// the main test fails. The key column comes first in a statement even when it is also shown, which
// is why [sity] or [krat_name] can appear twice.
const std::vector<MemberCase>& memberCases() {
    static const std::vector<MemberCase> cases = {
        {"KO_",
         "SELECT [nomer],[name_ok],[name_standard],[material],[producer],[d_usl],[massa],[p],[t] FROM "
         "[KO_Клапан обратный стандартный] ORDER BY [name_ok]",
         {},
         "name_ok"},
        {"ZC_",
         "SELECT "
         "[nomer],[name],[name_zc],[d],[p],[t],[tris],[kol_bolt],[tip_privod],[isp_privod],[end_privod],"
         "[napr_maxovik],[obor_maxovik],[stok],[kolza],[material],[macca],[producer] FROM [ZC_Задвижки "
         "стандартные] ORDER BY [name]",
         {{"diametr", "d"}},
         "name_zc"},
        {"A7_",
         "SELECT [name_zd],[naznach],[krat_name] FROM [A7_Назначение задвижки] ORDER BY [nomer]",
         {},
         nullptr},
        {"DC_",
         "SELECT [nomer],[name_rd],[typ_rd],[typ],[t],[d_usl],[kv],[otn_kv],[producer] FROM [DC_Регуляторы "
         "давления стандартные] ORDER BY [name_rd]",
         {{"kv", "kv"}, {"otn_kv", "otn_kv"}},
         "typ_rd"},
        {"RC_",
         "SELECT [nomer],[name_rr],[dp_max],[dp_min],[producer],[p],[tyip_rr],[d],[typ_drive],[typ_valve],"
         "[d_valve],[kv],[otn_kv] FROM [RC_Регуляторы расхода стандартные] ORDER BY [name_rr]",
         {{"kv", "kv"}, {"otn_kv", "otn_kv"}},
         "name_rr"},
        {"RP_",
         "SELECT [kod_perepad],[tip],[Du],[Kv],[Pmin_zad],[Pmax_zad],[Sreda],[Py],[Tmax_sreda],[Tmax_okru],"
         "[Pmax_klapan],[Protethka],[K_kavit],[Xp],[Zena],[Pr_ustanovki],[Proizvod],[Mail],[Web],[Demo] FROM "
         "[RP_Регулятор перепада стандартные] ORDER BY [tip]",
         {{"kv", "Kv"}, {"otn_kv", "Protethka"}, {"p_max", "Pmax_klapan"}},
         "tip"},
        {"MN_",
         "SELECT "
         "[nomer_mt],[name],[name_mt],[typ_mt],[usl],[producer],[toch],[p_nome],[p_end],[zena],[p_max],"
         "[t_nome],[t_end],[diapz_signl],[diametr] FROM [MN_Манометр стандартный] ORDER BY [name]",
         {},
         "name_mt"},
        {"TO_",
         "SELECT "
         "[nomer_mt],[name],[execution],[name_mt],[nomer],[operation],[typ_mt],[destination],[producer],"
         "[t_min],[t_max],[l_1],[l_2],[l],[d],[delta_t],[error] FROM [TO_Термометр стандартный] ORDER BY "
         "[name]",
         {},
         "name_mt"},
        {"EV_",
         "SELECT [nomer_elv],[name_elv],[typ_elv],[a5],[plan],[conditions],[producer],[material],[p_usl],"
         "[t_max],[d_chamber],[dlina],[massa],[d_entry],[d_exit],[d_infiltration] FROM [EV_Элеватор "
         "стандартный] ORDER BY [name_elv]",
         {{"material", "material"},
          {"dlina", "dlina"},
          {"d_entry", "d_entry"},
          {"d_exit", "d_exit"},
          {"d_infiltration", "d_infiltration"}},
         "name_elv"},
        {"PL_",
         "SELECT [kod_pl],[name_pl],[razmer_pl],[tip_pl],[p_pl],[ves],[d_pl],[s_pl],[p],[kal],[s_kal],[l_pl],"
         "[s_kol],[ds_pl],[r],[r_stuz],[dd_pl],[lamda_pl],[A_pl],[B_pl] FROM [PL_Теплообменники пластинчатые "
         "стандартные] ORDER BY [name_pl]",
         {{"tip_pl", "tip_pl"},
          {"p_pl", "p_pl"},
          {"d_pl", "d_pl"},
          {"s_pl", "s_pl"},
          {"l_pl", "l_pl"},
          {"ds_pl", "ds_pl"},
          {"dd_pl", "dd_pl"},
          {"lamda_pl", "lamda_pl"}},
         "name_pl"},
        {"TB_",
         "SELECT [kod_tr],[name_tb],[dn_tr],[kol],[s_m_tr],[s_t_tr],[d_m_tr],[l_tr],[p_tr],[ispol],[Q],[m1],"
         "[m2],[m3],[d_tr],[t_tr],[help] FROM [TB_Теплообменники трубчатые стандартные] ORDER BY [name_tb]",
         {{"d_korpus", "dn_tr"},
          {"s_m_tr", "s_m_tr"},
          {"s_t_tr", "s_t_tr"},
          {"d_m_tr", "d_m_tr"},
          {"l_tr", "l_tr"},
          {"p_tr", "p_tr"}},
         "name_tb"},
        {"KL_",
         "SELECT [nomer],[name_kl],[s],[s_vozd],[s_tepl],[a1],[n1],[m1],[a2],[n2],[m2] FROM [KL_Калориферы "
         "стандартные] ORDER BY [name_kl]",
         {},
         nullptr},
        {"A6_",
         "SELECT [name_mesto],[mesto],[krat_name] FROM [A6_Место установки шайбы] ORDER BY [mesto]",
         {},
         "krat_name"},
        {"A9_", "SELECT [krat_name],[name],[krat_name] FROM [A9_Тип канала] ORDER BY [name]", {}, nullptr},
        {"13_",
         "SELECT [sity],[sity],[tag],[otopl_pr],[vetn_pr],[t_sr],[t_sr_min] FROM [13_Климатические данные] "
         "ORDER BY [sity]",
         {{"t_or", "otopl_pr"}, {"t_vr", "vetn_pr"}},
         nullptr},
        {"24_",
         "SELECT [q_udel],[typ_co],[delta_t],[q_udel] FROM [24_Удельный объем воды в системе отопления] "
         "ORDER BY [typ_co]",
         {},
         nullptr},
        {"31_",
         "SELECT [q_udel],[typ_co],[delta_t],[q_udel] FROM [31_Удельный объем воды в системе вентиляции] "
         "ORDER BY [typ_co]",
         {},
         nullptr},
        {"43_",
         "SELECT "
         "[k_akkuml],[harakter],[serija],[utepl],[tol_stena],[tol_izol],[help],[pomechenie],[k_akkuml] "
         "FROM [43_Тепловая аккумуляция зданий] ORDER BY [harakter]",
         {},
         nullptr},
    };
    return cases;
}

const char* fileOf(const CatalogueMember& member) {
    // Any database value without its own case falls to the default file, so a member in a new
    // database needs a case here before its table can be found.
    switch (member.database) {
    case AuxiliaryDatabase:
        return "Вспомогат.mdb";
    case ReferenceDatabase:
        return "Справочная.mdb";
    default:
        return "СтандОбор.mdb";
    }
}

// Every type except Text and Memo counts as a number, dates and flags included. catalogueRow() and
// expectedText() both ask this function, so the value written and the text expected cannot
// disagree on it.
bool isNumber(dao::DataType type) {
    return type != dao::DataType::Text && type != dao::DataType::Memo;
}

// Row `r` of a catalogue: texts "<column>-<r>", numbers 10 * r + the column's position.
std::map<std::string, dao::Variant> catalogueRow(const data::TableInfo& table, int r) {
    // For r = 2 a text column "name_ok" gets "name_ok-2", and a number column at position 3 gets
    // 23. Within one column rows 1 and 2 always differ (13 and 23), so a value read from the wrong
    // row shows up. Across columns of a wide table values may coincide: position 12 of row 1 and
    // position 2 of row 2 are both 22.
    std::map<std::string, dao::Variant> row;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const data::ColumnInfo& column = table.columns[i];
        const std::string name(column.name);
        if (isNumber(column.type))
            row[name] = dao::Variant(static_cast<double>(10 * r + static_cast<int>(i)));
        else
            row[name] = dao::Variant(name + "-" + std::to_string(r));
    }
    return row;
}

std::string expectedText(const data::TableInfo& table, const std::string& column, int r) {
    // Mirrors the formula of catalogueRow(), so the two must change together. The column has to
    // exist in the table, because the position is used as an index without a check. Integer
    // formatting gives "23" with no decimal part, as the cells show whole numbers.
    const int position = table.columnIndex(column);
    if (isNumber(table.columns[static_cast<std::size_t>(position)].type))
        return std::to_string(10 * r + position);
    return column + "-" + std::to_string(r);
}

using CataloguePickers = CatalogueTest;

// For each member the test compares the statement, seeds two catalogue rows and one element row,
// opens the picker through the page's cell action, takes the row made with r = 2, and then
// compares cells and stored values with that row.
TEST_F(CataloguePickers, EveryMemberReadsWritesAndShowsAsItsTableSays) {
    ASSERT_EQ(catalogueMembers().size(), memberCases().size() + 1); // the pump's own dialog aside
    for (const MemberCase& c : memberCases()) {
        SCOPED_TRACE(c.id);
        // The pointer is dereferenced from here on, hence the fatal assertion after the lookup.
        // The same holds for the optional statement and the table description below.
        const CatalogueMember* member = findCatalogueMember(c.id);
        ASSERT_NE(member, nullptr);
        const auto statement = catalogueStatement(*member);
        ASSERT_TRUE(statement.has_value());
        EXPECT_EQ(statement->text(), c.statement);
        const data::TableInfo* table = data::findTable(fileOf(*member), member->table);
        ASSERT_NE(table, nullptr);
        // Rows 2 and 1 (so the first is not the row's own order) and the element's row.
        for (const int r : {2, 1})
            addCatalogueRow(fileOf(*member), member->table, catalogueRow(*table, r));
        const std::string kind = member->kinds.front();
        // One database serves the whole loop, so a row left by an earlier member of the same kind
        // has to go before number 1 is inserted again. The new row has nothing but its key, which
        // leaves the picker without a stored choice to preselect.
        execute({"DELETE FROM [" + kind + "]",
                 "INSERT INTO [" + kind + "] (" + keyFieldOf(kind) + ") VALUES (1)"});
        int key = 1;
        MemberPage page(&set(), key, *member);
        page.initialise();

        // Gathered while the dialog is open, because the grid belongs to it, and compared after it
        // has closed.
        std::vector<std::string> headings;
        // The first lambda opens the modal dialog and the second one acts on it while it is open.
        // A failed ASSERT inside a lambda leaves that lambda alone, not the test; the size check
        // on headings afterwards catches the case where they were never gathered.
        whileModal([&] { page.OnCellAction(kCellActionCode, member->actionCode); },
                   [&](QDialog* dialog) {
                       auto* picker = qobject_cast<CFromInfo*>(dialog);
                       ASSERT_NE(picker, nullptr);
                       EXPECT_EQ(picker->windowTitle().toStdString(), member->title);
                       CEditGrid& grid = pickerGrid(dialog);
                       // The heading row plus the two seeded catalogue rows.
                       ASSERT_EQ(grid.Rows(), 3);
                       // Grid column 0 is not a member column, so member column j stands at grid
                       // column j + 1 here and in the reads below.
                       ASSERT_EQ(grid.columnCount(), static_cast<int>(member->columns.size()) + 1);
                       for (std::size_t j = 0; j < member->columns.size(); ++j)
                           headings.push_back(
                               grid.horizontalHeaderItem(static_cast<int>(j) + 1)
                                   ? grid.horizontalHeaderItem(static_cast<int>(j) + 1)->text().toStdString()
                                   : std::string());
                       // The element has no stored key yet, so no row is preselected and OK must
                       // wait for a click.
                       EXPECT_FALSE(picker->okButton()->isEnabled());
                       // The row is found by its text, because its position depends on the
                       // member's ORDER BY and not on the order of insertion.
                       for (int row = 1; row < grid.Rows(); ++row)
                           if (grid.GetCellText(row, 1) == expectedText(*table, member->columns[0].name, 2))
                               clickPickerRow(*picker, row);
                       EXPECT_TRUE(picker->okButton()->isEnabled());
                       picker->accept();
                   });
        // Headings: the caption, else the column's help caption (the help row
        // names a column without a caption by its own name).
        ASSERT_EQ(headings.size(), member->columns.size());
        for (std::size_t j = 0; j < member->columns.size(); ++j) {
            const std::string caption = member->columns[j].caption;
            const std::string help(table->column(member->columns[j].name)->caption);
            const std::string name = member->columns[j].name;
            EXPECT_EQ(headings[j], !caption.empty() ? caption : !help.empty() ? help : name) << name;
        }
        // The page's cells must show the new values at once, without the page being loaded again.
        for (const auto& [field, column] : c.written)
            EXPECT_EQ(cell(page, page.rowOf(field)), expectedText(*table, column, 2)) << field;
        // For a member that does not write back, the pick must leave the key field empty; there is
        // then no shown key name to compare either.
        if (!member->writesBack) {
            EXPECT_EQ(stored(kind, member->keyField, 1, keyFieldOf(kind)), "");
            continue;
        }
        const std::string chosenKey = expectedText(*table, member->keyColumn, 2);
        EXPECT_EQ(stored(kind, member->keyField, 1, keyFieldOf(kind)), chosenKey);
        // Code and text differ here: the field stores the key while the cell shows the catalogue's
        // name for it. With a null shownName the cell shows the key itself.
        EXPECT_EQ(cell(page, page.rowOf(member->keyField)),
                  c.shownName ? expectedText(*table, c.shownName, 2) : chosenKey);
    }
    // PL_'s headings are blanks and A7_'s order is its own nomer (above); the
    // tube design: the shown text stored as the page's code.
    EXPECT_EQ(stored("Теплообменник трубчатый", "ispol", 1), ""); // "ispol-2" is too long for its field
    // The count covers the whole loop, so a refused write in any other member fails here too.
    // "ispol-2" matches no design text, so it reaches the field unchanged instead of becoming a
    // one-letter code.
    EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(CataloguePickers, TubeDesignTextsBecomeThePagesCodes) {
    const std::vector<std::string> codes = {"П", "Г"};
    const std::vector<std::string> texts = {"профилированные", "гладкие"};
    EXPECT_EQ(shownTextToCode(codes, texts, "профилированные"), "П");
    EXPECT_EQ(shownTextToCode(codes, texts, "гладкие"), "Г");
    // A text outside the list comes back unchanged, neither emptied nor replaced by a default
    // code.
    EXPECT_EQ(shownTextToCode(codes, texts, "оребренные"), "оребренные");
    // Through a run of the member.
    const CatalogueMember& member = *findCatalogueMember("TB_");
    // The design is stored in the catalogue as its long text, which is what makes the conversion
    // to "Г" visible in the element row.
    addCatalogueRow("СтандОбор.mdb", member.table,
                    {{"kod_tr", 7.0}, {"name_tb", "ВВП"}, {"ispol", "гладкие"}});
    execute({"INSERT INTO [Теплообменник трубчатый] (nomer) VALUES (1)"});
    int key = 1;
    MemberPage page(&set(), key, member);
    page.initialise();
    whileModal([&] { page.OnCellAction(kCellActionCode, 1); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   // Row 0 holds the headings, so row 1 is the single catalogue row.
                   clickPickerRow(*picker, 1);
                   picker->accept();
               });
    // The field holds the code, the cell shows the text: the transfer has to convert in one
    // direction for storage and keep the other for display.
    EXPECT_EQ(stored("Теплообменник трубчатый", "ispol", 1), "Г");
    EXPECT_EQ(cell(page, page.rowOf("ispol")), "гладкие");
    EXPECT_EQ(stored("Теплообменник трубчатый", "kod_tr", 1), "7");
}

// The gate valve with a small catalogue.
class GateValvePicker : public CatalogueTest {
protected:
    // The base set-up comes first, as the rows go into databases it prepares. Field name_zc means
    // two things: in the catalogue it is the valve's name, in the element table it holds the
    // catalogue's key. Elements 1, 2 and 3 therefore have a valid key, an empty key and a key (99)
    // that matches no row.
    void SetUp() override {
        CatalogueTest::SetUp();
        const char* table = "ZC_Задвижки стандартные";
        addCatalogueRow(
            "СтандОбор.mdb", table,
            {{"nomer", 1.0}, {"name", "А"}, {"name_zc", "30с41нж"}, {"d", 6.3}, {"material", "Сталь"}});
        // One third has no finite decimal form, which the locale test needs. Material is left out
        // on purpose of the Null test, which reads it from this row.
        addCatalogueRow("СтандОбор.mdb", table,
                        {{"nomer", 2.0}, {"name", "Б"}, {"name_zc", "30ч6бр"}, {"d", 1.0 / 3}});
        execute({"INSERT INTO [Задвижка] (nomer, name_zc, diametr, name_zd) VALUES (1, '1', 50, 'С')",
                 "INSERT INTO [Задвижка] (nomer, name_zc, diametr) VALUES (2, '', 80)",
                 "INSERT INTO [Задвижка] (nomer, name_zc, diametr) VALUES (3, '99', 80)"});
    }
    std::unique_ptr<CMainDlg_ZADV> page(int key) {
        // The page is already loaded when it is returned, so a test must make its changes to the
        // element row or the catalogue before calling this if the page is to show them.
        auto made = std::make_unique<CMainDlg_ZADV>(&set(), key);
        made->initialise();
        return made;
    }
    // Runs the ZC_ picker of the page's diametr row; `inside` answers it.
    void pick(CMainDlg_ZADV& valve, const std::function<void(CFromInfo&)>& inside) {
        // Action code 1 leads to the ZC_ picker on this page; code 2 leads to the purpose list.
        whileModal([&] { valve.OnCellAction(kCellActionCode, 1); },
                   [&](QDialog* dialog) {
                       auto* picker = qobject_cast<CFromInfo*>(dialog);
                       ASSERT_NE(picker, nullptr);
                       inside(*picker);
                   });
    }
    // Runs `member` (a variant of the gate valve's) and takes the catalogue's second row.
    static void chooseSecondRow(CMainDlg_ZADV& valve, const CatalogueMember& member) {
        // Calls the picker directly instead of through a cell action, because the page's own
        // binding would use the registered member and not the altered copy a test passes in.
        whileModal(
            [&] {
                runCataloguePicker(valve, member, {ValveLists::kValveCodes, ValveLists::kValveTexts});
            },
            [&](QDialog* dialog) {
                auto* picker = qobject_cast<CFromInfo*>(dialog);
                // Rows are ordered by name, so "А" is row 1 and "Б", key 2, is row 2.
                clickPickerRow(*picker, 2);
                picker->accept();
            });
    }
    // Returns the number that clickPickerRow() and GetCellText() use. The selection model counts
    // data rows from 0 without the heading, hence the added 1, and 0 is free to mean that nothing
    // is selected.
    static int selectedRow(CFromInfo& picker) {
        const auto rows = pickerGrid(&picker).selectionModel()->selectedRows();
        return rows.isEmpty() ? 0 : rows.front().row() + 1;
    }
};

TEST_F(GateValvePicker, EmptyAndStaleKeysPreselectNothingUntilAClick) {
    for (const int key : {2, 3}) {
        auto valve = page(key);
        const std::string shown = cell(*valve, valve->rowOf("name_zc"));
        EXPECT_EQ(shown, key == 2 ? "" : "99"); // a stale key shows as stored
        pick(*valve, [&](CFromInfo& picker) {
            EXPECT_EQ(selectedRow(picker), 0);
            EXPECT_FALSE(picker.okButton()->isEnabled());
            picker.accept(); // refused while no row is chosen
            EXPECT_TRUE(picker.isVisible());
            clickPickerRow(picker, 2);
            EXPECT_TRUE(picker.okButton()->isEnabled());
            // The refused accept() left the dialog open, so it is ended here by Cancel, which must
            // also discard the row just clicked.
            picker.reject();
        });
        EXPECT_EQ(cell(*valve, valve->rowOf("name_zc")), shown);
    }
}

TEST_F(GateValvePicker, TheChosenRowWritesDiameterAndKeyAndAgainTheSame) {
    auto valve = page(1);
    EXPECT_EQ(cell(*valve, valve->rowOf("name_zc")), "30с41нж");
    // The first run changes the diameter from 50 to 6.3; the second picks the same row over values
    // already equal to it and must give the same result. Neither run clicks, so the preselected
    // row alone has to be enough for OK to write.
    for (int run = 0; run < 2; ++run) {
        pick(*valve, [&](CFromInfo& picker) {
            EXPECT_EQ(selectedRow(picker), 1); // the stored key
            EXPECT_TRUE(picker.okButton()->isEnabled());
            picker.accept();
        });
        EXPECT_EQ(stored("Задвижка", "diametr", 1), "6.3");
        EXPECT_EQ(cell(*valve, valve->rowOf("diametr")), "6.3");
        EXPECT_EQ(stored("Задвижка", "name_zc", 1), "1");
        EXPECT_EQ(cell(*valve, valve->rowOf("name_zc")), "30с41нж");
    }
}

TEST_F(GateValvePicker, CancelAfterAnotherRowChangesNothing) {
    auto valve = page(1);
    // Taken after the page is loaded, so the comparison covers the picker run and nothing the
    // loading may do.
    const std::string before = dump();
    const std::string shown = cell(*valve, valve->rowOf("diametr"));
    pick(*valve, [&](CFromInfo& picker) {
        clickPickerRow(picker, 2);
        picker.reject();
    });
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(cell(*valve, valve->rowOf("diametr")), shown);
    EXPECT_EQ(cell(*valve, valve->rowOf("name_zc")), "30с41нж");
}

TEST_F(GateValvePicker, NumbersTravelAsShortestTextsUnderEveryLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale() call may overwrite the buffer its result
    // points to.
    const std::string previous = saved ? saved : "C";
    for (const char* locale : {"C", "ru_RU.UTF-8"}) {
        // A locale that is not installed is skipped, so on such a machine the decimal-comma case
        // is not exercised.
        if (!std::setlocale(LC_NUMERIC, locale))
            continue;
        SCOPED_TRACE(locale);
        // Without this reset the second pass would start with the value the first one stored, and
        // a write that failed under the second locale would go unnoticed.
        execute({"UPDATE [Задвижка] SET diametr = 50 WHERE nomer = 1"});
        auto valve = page(1);
        pick(*valve, [&](CFromInfo& picker) {
            // One third is shown with 15 significant digits and a decimal point, whatever
            // LC_NUMERIC says.
            EXPECT_EQ(pickerGrid(&picker).GetCellText(2, 3), "0.333333333333333");
            clickPickerRow(picker, 2);
            picker.accept();
        });
        EXPECT_EQ(cell(*valve, valve->rowOf("diametr")), "0.333333333333333");
        EXPECT_DOUBLE_EQ(text::atofC(stored("Задвижка", "diametr", 1)), 0.333333333333333);
        EXPECT_EQ(cell(*valve, valve->rowOf("name_zc")), "30ч6бр");
    }
    // The locale belongs to the whole process and would leak into later tests. A fatal assertion
    // added directly to the loop would return before this line.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST_F(GateValvePicker, NullEmptiesATextFieldAndKeepsANumber) {
    // A member whose transfers go into a text field and a number field.
    CatalogueMember member = *findCatalogueMember("ZC_");
    // The member is a copy, so replacing its transfers leaves the shared table untouched for other
    // tests. The text field is fed from material, which catalogue row 2 does not have, and the
    // number field from d, which the next statement sets to Null.
    member.transfers = {{"name", "material"}, {"diametr", "d"}};
    executeOn("СтандОбор.mdb", "UPDATE [ZC_Задвижки стандартные] SET d = NULL WHERE nomer = 2");
    // A non-empty start value is needed, or an emptied field could not be told from one never
    // written.
    execute({"UPDATE [Задвижка] SET name = 'Старое' WHERE nomer = 1"});
    auto valve = page(1);
    chooseSecondRow(*valve, member);
    EXPECT_EQ(stored("Задвижка", "name", 1), "");
    // Null would have no number text to write, so the 50 from the set-up stays, while the text
    // field above becomes empty. The key is written in both cases.
    EXPECT_EQ(stored("Задвижка", "diametr", 1), "50");
    EXPECT_EQ(stored("Задвижка", "name_zc", 1), "2");
}

TEST_F(GateValvePicker, ARefusedWriteKeepsItsCellAndTheKeyIsStillWritten) {
    CatalogueMember member = *findCatalogueMember("ZC_");
    // The failing transfer stands first, so the test also shows that the ones after it still run.
    member.transfers = {{"sost", "name_zc"}, {"diametr", "d"}}; // "30ч6бр" does not fit a TEXT(1)
    auto valve = page(1);
    const std::string state = cell(*valve, valve->rowOf("sost"));
    chooseSecondRow(*valve, member);
    // One refused statement gives one message; the successful writes add none.
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(cell(*valve, valve->rowOf("sost")), state);
    EXPECT_EQ(stored("Задвижка", "diametr", 1), "0.333333333333333");
    EXPECT_EQ(stored("Задвижка", "name_zc", 1), "2");
}

TEST_F(GateValvePicker, BadKeysAndCataloguesOpenNoPickerOrAnEmptyOne) {
    // No element row: nothing is shown, the action answers 0.
    {
        auto valve = page(1);
        // The row is removed after the page has loaded it, so the page still shows an element that
        // no longer exists when the action arrives.
        execute({"DELETE FROM [Задвижка] WHERE nomer = 1"});
        // Set from inside the dialog callback, so it stays false unless a dialog really appears.
        bool opened = false;
        int answer = -1;
        whileModal([&] { answer = valve->OnCellAction(kCellActionCode, 1); },
                   [&](QDialog*) { opened = true; });
        EXPECT_FALSE(opened);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(valve->OnCellAction(11, 1), 0);
        EXPECT_EQ(valve->OnCellAction(kCellActionCode, 9), 1); // bound to nothing
    }
    // A catalogue without rows, then without the table, then without most columns.
    const std::string before = dump();
    // The changes build on one another: the table is emptied, then dropped, then made again with
    // two columns. Reordering them would break the CREATE, which needs the old table gone.
    for (const char* change :
         {"DELETE FROM [ZC_Задвижки стандартные]", "DROP TABLE [ZC_Задвижки стандартные]",
          "CREATE TABLE [ZC_Задвижки стандартные] (nomer COUNTER, name TEXT(100))"}) {
        executeOn("СтандОбор.mdb", change);
        // A new page is made after each change so that it loads against the altered catalogue.
        // Element 2 is used because element 1 was deleted above.
        auto valve = page(2);
        bool opened = false;
        pick(*valve, [&](CFromInfo& picker) {
            opened = true;
            // At most the heading row is left, and none at all is accepted too.
            EXPECT_LE(pickerGrid(&picker).Rows(), 1);
            EXPECT_FALSE(picker.okButton()->isEnabled());
            picker.accept();
            EXPECT_TRUE(picker.isVisible());
        });
        EXPECT_TRUE(opened) << change;
    }
    // The catalogue itself was changed in the loop, so equality here speaks for the element data:
    // opening and refusing the picker wrote nothing to it.
    EXPECT_EQ(dump(), before);
}

TEST_F(GateValvePicker, ThePurposeListIsOrderedByItsOwnNumber) {
    // The rows are added in the reverse of alphabetical order, both by code and by purpose, so a
    // list sorted by either text would come out as "Воздушник", "Дренажная", "Секционирующая" and
    // fail the comparison.
    for (const auto& [code, name, purpose] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"С", "Секц.", "Секционирующая"}, {"Д", "Дренаж", "Дренажная"}, {"В", "Возд.", "Воздушник"}})
        addCatalogueRow("Вспомогат.mdb", "A7_Назначение задвижки",
                        {{"name_zd", code}, {"krat_name", name}, {"naznach", purpose}});
    auto valve = page(1);
    EXPECT_EQ(cell(*valve, valve->rowOf("name_zd")), "С"); // shown as stored
    std::vector<std::string> order;
    whileModal([&] { valve->OnCellAction(kCellActionCode, 2); },
               [&](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   EXPECT_EQ(picker->windowTitle(), QStringLiteral("Назначение задвижки"));
                   CEditGrid& grid = pickerGrid(dialog);
                   for (int row = 1; row < grid.Rows(); ++row)
                       order.push_back(grid.GetCellText(row, 1));
                   // The element's stored code "С" matches the first row, which is therefore
                   // preselected.
                   EXPECT_EQ(selectedRow(*picker), 1);
                   clickPickerRow(*picker, 3);
                   picker->accept();
               });
    EXPECT_EQ(order, (std::vector<std::string>{"Секционирующая", "Дренажная", "Воздушник"}));
    EXPECT_EQ(stored("Задвижка", "name_zd", 1), "В");
    // This list has no separate shown name, so the cell repeats the stored code and not the
    // purpose text.
    EXPECT_EQ(cell(*valve, valve->rowOf("name_zd")), "В");
}

// Every picker reads its shipped catalogue: rows, each with its key (shown
// columns may be empty where the sources give no value).
TEST(ShippedCatalogues, EveryMemberReadsItsRowsWithTheirKeys) {
    // Works without the fixture: each member's installed file is opened directly and its own
    // statement is run against the real tables, so a column renamed in a shipped catalogue fails
    // here even though the seeded tests still pass.
    for (const CatalogueMember& member : catalogueMembers()) {
        SCOPED_TRACE(member.id);
        dao::Database db;
        db.open(std::string(PELTA_PROGRAM_DIR) + "/" + fileOf(member));
        const auto statement = catalogueStatement(member);
        ASSERT_TRUE(statement.has_value());
        dao::Recordset rs(db);
        rs.open(*statement, dao::RecordsetType::Snapshot);
        int rows = 0;
        // Column 0 is the key because the statements select it first. A row without one could be
        // picked but would leave nothing to store.
        for (; !rs.isEOF(); rs.moveNext(), ++rows)
            EXPECT_FALSE(rs.value(0).isNullish()) << "key of row " << rows + 1;
        // The loop checks nothing when the catalogue has no rows, so an empty table has to be
        // failed separately.
        EXPECT_GT(rows, 0);
    }
}

} // namespace
} // namespace pelta::dialogs::testing
