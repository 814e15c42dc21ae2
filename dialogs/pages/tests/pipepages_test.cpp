// The pipe-section and bypass pages on a fixture catalogue: the standard
// search with its questions and writes, the call rows and what they store,
// the bypass's control mode, and a read-only window that opens nothing.

#include <gtest/gtest.h>

#include <QApplication>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/pages/bypasspage.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/pipepages.h"
#include "dialogs/pages/tests/pipepagesfixture.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"

namespace pelta::dialogs::testing {
namespace {

using prompt::Answer;

constexpr const char* kSection = "Участок теплопровода";

// The lines of the scripted prompter: "messageBox: " + caption + ": " + text.
std::string box(const std::string& caption, const std::string& text) {
    // The texts are compared whole, so caption, separators and line breaks must match what the
    // prompter records.
    return "messageBox: " + caption + ": " + text;
}

// The diameter is passed as text because the message shows it as the page does: 120.5 stays
// "120.5", and an empty field appears as "0".
std::string question(const std::string& standard, const std::string& d) {
    return "Согласно выбранному стандарту (" + standard + "), \nтрубы с внутренним диаметром " + d +
           " нет.\nВыбрать ближайший больший диаметр?";
}

std::string noLarger(const std::string& standard, const std::string& d) {
    return "Согласно выбранному стандарту (" + standard + "), \nтрубы с внутренним диаметром, большим " + d +
           " нет.\n";
}

// Adds shortcuts for opening a window on one record, reaching its main page, and reading a stored
// field. Tests read stored fields and grid cells separately, because a page could update one and
// forget the other.
class PipePages : public PipePagesTest {
protected:
    std::unique_ptr<CPagedElementWindow> window(const char* windowClass, int key) {
        return std::make_unique<CPagedElementWindow>(*findWindowLayout(windowClass), &set(), key);
    }
    template <typename Page> static Page& mainOf(CPagedElementWindow& window) {
        auto* page = qobject_cast<Page*>(window.mainPage());
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns something.
        EXPECT_NE(page, nullptr);
        return *page;
    }
    static std::string field(CDeclaredPage& page, const char* name) {
        std::string value;
        EXPECT_TRUE(page.ReadTextField(value, name)) << name;
        return value;
    }
};

TEST_F(PipePages, StandardSearchOverTheFixtureCatalogue) {
    // The inner diameter 69 and the wall 3.5 add up to the 76 in the middle: 69 + 2 · 3.5. After
    // the Cancel case 42, 65, 69 and 3.5 are found in the record; 76 is in none of the compared
    // fields.
    const generic::TubeChoice dialogPipe{42, 65, 76, 69, 3.5};
    // One run of the search: the state before it, the boxes it may show with the answer to each,
    // the pipe the standard-pipe dialog would return, and the record afterwards. An empty tube
    // means that the dialog is cancelled.
    struct Case {
        const char* name;
        const char* diametr; // SQL literal
        const char* standard;
        std::vector<std::pair<Answer, std::string>> boxes; // answer, exact text
        std::optional<generic::TubeChoice> tube;
        // After: the standard cell, stored standard, diametr, tol, diametr_usl, kod_truba.
        std::vector<std::string> after;
    };
    // Two rules run through the expected values. An automatic choice leaves kod_truba at 9, and
    // just the dialog's pipe replaces it. A search that ends without a pipe puts back "Старый" and
    // leaves the diameter, wall and code as they were.
    const Case cases[] = {
        {"exact: the first row of that diameter, no question",
         "100",
         "ГОСТ А",
         {},
         {},
         {"ГОСТ А", "ГОСТ А", "100", "4", "100", "9"}},
        {"between: OK takes the smallest larger, the later of equals",
         "120.5",
         "ГОСТ А",
         {{Answer::Ok, question("ГОСТ А", "120.5")}},
         {},
         {"ГОСТ А", "ГОСТ А", "150", "5", "125", "9"}},
        {"Cancel: the standard-pipe dialog's pipe",
         "120.5",
         "ГОСТ А",
         {{Answer::Cancel, question("ГОСТ А", "120.5")}},
         dialogPipe,
         {"ГОСТ А", "ГОСТ А", "69", "3.5", "65", "42"}},
        {"Cancel, then the dialog cancelled: nothing",
         "120.5",
         "ГОСТ А",
         {{Answer::Cancel, question("ГОСТ А", "120.5")}},
         {},
         {"Старый", "Старый", "120.5", "3", "100", "9"}},
        {"above every diameter: both messages, standard restored",
         "300",
         "ГОСТ А",
         {{Answer::Ok, question("ГОСТ А", "300")}, {Answer::Ok, noLarger("ГОСТ А", "300")}},
         {},
         {"Старый", "Старый", "300", "3", "100", "9"}},
        {"empty diametr: d is 0, the smallest diameter offered",
         "NULL",
         "ГОСТ А",
         {{Answer::Ok, question("ГОСТ А", "0")}},
         {},
         {"ГОСТ А", "ГОСТ А", "51", "3", "50", "9"}},
        {"a standard with a quote is data",
         "26",
         "ГОСТ \"Б\"",
         {},
         {},
         {"ГОСТ \"Б\"", "ГОСТ \"Б\"", "26", "3", "20", "9"}},
        {"a standard without pipes: second message after OK",
         "100",
         "Нет такого",
         {{Answer::Ok, question("Нет такого", "100")}, {Answer::Ok, noLarger("Нет такого", "100")}},
         {},
         {"Старый", "Старый", "100", "3", "100", "9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes record 1, so all its relevant fields are set afresh before the window
        // is opened and reads them. diametr is pasted in as SQL, which is how NULL gets there.
        execute({std::string("UPDATE [") + kSection +
                 "] SET standard = 'Старый', tol = 3, diametr_usl = 100, " +
                 "kod_truba = 9, diametr = " + c.diametr + " WHERE nomer = 1"});
        prompt::ScriptedPrompter& script = expectBoxes(c.boxes);
        calculators_->tube = c.tube;
        // The recorded calls pile up over the cases of the loop, and the check at its end expects
        // those of the current case alone.
        calculators_->calls.clear();
        auto section = window("CUTP_Main", 1);
        auto& page = mainOf<CMainDlg_UTP>(*section);
        const int row = page.rowOf("standard");
        ASSERT_EQ(row, 4);
        // commit takes the text shown in the cell and then the value to store. For a standard they
        // are the same; for coded fields such as uzu_pr they differ.
        commit(page, row, c.standard, c.standard);
        std::vector<std::string> shown;
        for (const auto& [answer, text] : c.boxes)
            shown.push_back(box(kSection, text));
        // Compares the boxes in order, so a missing, extra or swapped question fails, not just a
        // wrong text.
        EXPECT_EQ(script.asked(), shown);
        EXPECT_TRUE(script.finished());
        const std::vector<std::string> after = {
            cell(page, row),    field(page, "standard"),    field(page, "diametr"),
            field(page, "tol"), field(page, "diametr_usl"), field(page, "kod_truba")};
        EXPECT_EQ(after, c.after);
        // The cells show what is stored.
        EXPECT_EQ(cell(page, page.rowOf("diametr")), after[2]);
        EXPECT_EQ(cell(page, page.rowOf("tol")), after[3]);
        // The pipe dialog opens in the Cancel cases alone. It is handed the newly chosen standard,
        // not the old one still to be restored, together with the diameter searched for.
        if (c.boxes.size() == 1 && c.boxes[0].first == Answer::Cancel)
            EXPECT_EQ(calculators_->calls, std::vector<std::string>{"tube ГОСТ А|120.5"});
        else
            EXPECT_TRUE(calculators_->calls.empty());
    }
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

// Makes the data layer refuse a write halfway through the search, to pin down which changes are
// undone and which stay.
TEST_F(PipePages, RefusedWriteFailsTheSearchAndRestoresTheStandard) {
    {
        // The block gives this database object a short life: it is gone before the table is filled
        // and the window is opened.
        dao::Database db;
        db.open(scheme_);
        // The rule is added by rebuilding the table: take its definition, change the one field,
        // drop the table and create it again under the same name. The drop has to come first,
        // since the name is still taken until then.
        dao::TableDef def = db.tableDef(kSection);
        for (dao::FieldDef& f : def.fields)
            if (f.name == "tol")
                f.validationRule = "<5";
        dao::TableDef copy = def;
        db.execute(std::string("DROP TABLE [") + kSection + "]");
        db.createTable(copy);
    }
    // Dropping the table also removed its records, so record 1 is written again with a wall of 3,
    // which the new rule accepts.
    execute({std::string("INSERT INTO [") + kSection +
             "] (nomer, kod1, uzel1, kod2, uzel2, standard, diametr, " +
             "tol, diametr_usl) VALUES (1, '1', 'a', '1', 'b', 'Старый', 120.5, 3, 100)"});
    // OK leads to the 150 mm pipe with a wall of 5, as in the second case of the previous test. 5
    // is not below 5, so writing tol is refused after diametr has been written.
    prompt::ScriptedPrompter& script = expectBoxes({{Answer::Ok, question("ГОСТ А", "120.5")}});
    auto section = window("CUTP_Main", 1);
    auto& page = mainOf<CMainDlg_UTP>(*section);
    commit(page, page.rowOf("standard"), "ГОСТ А", "ГОСТ А");
    EXPECT_EQ(script.asked(), std::vector<std::string>{box(kSection, question("ГОСТ А", "120.5"))});
    EXPECT_EQ(messages_.size(), 1u); // the data layer's refusal
    EXPECT_EQ(cell(page, page.rowOf("standard")), "Старый");
    EXPECT_EQ(field(page, "standard"), "Старый");
    EXPECT_EQ(field(page, "tol"), "3");
    EXPECT_EQ(cell(page, page.rowOf("tol")), "3");
    // The write before the refused one stays with the window.
    EXPECT_EQ(field(page, "diametr"), "150");
}

// The table goes away after the window has opened, so the failure happens during the search
// itself. No box may appear, the standard returns to its old value, and the data stay as they
// were.
TEST_F(PipePages, CatalogueThatCannotBeReadFailsTheSearch) {
    auto section = window("CUTP_Main", 1);
    auto& page = mainOf<CMainDlg_UTP>(*section);
    catalogue({"DROP TABLE [TP_Трубы стандартные]"});
    const std::string before = dump();
    commit(page, page.rowOf("standard"), "ГОСТ А", "ГОСТ А");
    EXPECT_EQ(script_->asked(), std::vector<std::string>{});
    EXPECT_EQ(cell(page, page.rowOf("standard")), "Старый");
    EXPECT_EQ(dump(), before);
}

TEST_F(PipePages, SectionPageShowsItsRowsListsAndTitle) {
    // Gives two rows something to decode: '*' has to appear as "Закрыто" in row 3, and the code К1
    // needs a record to refer to before row 13 can show it.
    execute({"INSERT INTO [Коэффициенты вариации] (nomer, kodkv) VALUES (99, 'К1')",
             "UPDATE [Участок теплопровода] SET kodkvp = 'К1', key_ut_o = '*' WHERE nomer = 1"});
    auto section = window("CUTP_Main", 1);
    auto& page = mainOf<CMainDlg_UTP>(*section);
    ASSERT_EQ(page.grid()->Rows(), 20);
    // The names stand in grid order starting at row 2, hence the offset of 2 in the loop. Moving a
    // row in the page also moves the fixed row numbers used below and in the read-only test.
    const char* fields[] = {"key_ut_p", "key_ut_o",  "standard", "diametr_usl", "diametr", "tol",
                            "truba",    "dlina",     "scher",    "mestnoe",     "dolja",   "kodkvp",
                            "kodkvo",   "magistral", "master",   "nach_mag",    "sopr",    "opc"};
    for (int row = 2; row <= 19; ++row)
        EXPECT_EQ(page.grid()->GetCellFieldName(2, row), fields[row - 2]);
    // The nominal diameter, inner diameter and wall all open the same dialog, because one chosen
    // pipe sets the three together.
    for (const int row : {5, 6, 7})
        EXPECT_EQ(page.grid()->GetCellAction(2, row), CPipeRowsPage::kStandardPipeAction);
    EXPECT_EQ(page.grid()->GetCellAction(2, 10), CPipeRowsPage::kRoughnessAction);
    EXPECT_EQ(page.grid()->GetCellAction(2, 11), CPipeRowsPage::kLocalResistanceAction);
    EXPECT_EQ(page.grid()->GetCellAction(2, 18), CPipeRowsPage::kResistanceAction);
    EXPECT_EQ(page.grid()->GetCellEditor(2, 19), EditorOpcItem);
    EXPECT_EQ(cell(page, 3), "Закрыто");
    EXPECT_EQ(cell(page, 13), "К1");
    EXPECT_EQ(cell(page, 6, 1), "Внутренний диаметр, мм");
    EXPECT_EQ(cell(page, 6, 3), "мм");
    // The standards of the catalogue, each once.
    std::vector<std::string> standards;
    std::string item;
    // The list is read until the combo has no further item. Being compared as a vector and not a
    // set, a standard that appears twice would fail the test.
    for (int i = 0; page.combo()->GetListItem(CMainDlg_UTP::kStandards, i, item); ++i)
        standards.push_back(item);
    // Sorting makes the check independent of the order in the list. The quotation mark sorts
    // before the Cyrillic letters, so \"Б\" comes ahead of А.
    std::sort(standards.begin(), standards.end());
    EXPECT_EQ(standards, (std::vector<std::string>{"ГОСТ \"Б\"", "ГОСТ А"}));
    EXPECT_TRUE(section->windowTitle().startsWith(QStringLiteral("Участок теплопровода ( 1 a   -- 1 b   )")));
    ASSERT_GE(section->tabs()->count(), 4);
    EXPECT_EQ(section->tabs()->tabText(1), QStringLiteral("Конструкция"));
    EXPECT_EQ(section->tabs()->tabText(2), QStringLiteral("Факторы риска"));
    EXPECT_EQ(section->tabs()->tabText(3), QStringLiteral("Архив"));
}

TEST_F(PipePages, CallRowsStoreWhatTheirDialogsReturn) {
    auto section = window("CUTP_Main", 1);
    auto& page = mainOf<CMainDlg_UTP>(*section);
    CEditGrid& grid = *page.grid();
    // Cancelled dialogs change nothing.
    const std::string before = dump();
    // Actions 1, 3 and 4 open the pipe, local-resistance and resistance dialogs, as the recorded
    // calls below show in that order. The roughness row goes through a picker and has its own
    // test.
    for (const int action : {1, 3, 4})
        page.OnGridAction(grid, EditorAction, action);
    EXPECT_EQ(dump(), before);
    // The calls show what each dialog is given: the stored standard and diameter for the pipe, and
    // the current value for the resistance.
    EXPECT_EQ(calculators_->calls,
              (std::vector<std::string>{"tube Старый|120.5", "local", "resistance 0.001"}));
    // The order is code, nominal, outer and inner diameter, then wall: 82.5 + 2 · 3.25 = 89. The
    // checks below follow these numbers to their fields.
    calculators_->tube = generic::TubeChoice{7, 80, 89, 82.5, 3.25};
    calculators_->localSum = "4.5";
    calculators_->resistance = "0.002";
    for (const int action : {1, 3, 4})
        page.OnGridAction(grid, EditorAction, action);
    EXPECT_EQ(field(page, "kod_truba"), "7");
    EXPECT_EQ(field(page, "diametr"), "82.5");
    EXPECT_EQ(cell(page, page.rowOf("diametr")), "82.5");
    EXPECT_EQ(field(page, "tol"), "3.25");
    EXPECT_EQ(field(page, "diametr_usl"), "80");
    EXPECT_EQ(field(page, "mestnoe"), "4.5");
    EXPECT_EQ(cell(page, page.rowOf("mestnoe")), "4.5");
    EXPECT_EQ(field(page, "sopr"), "0.002");
    EXPECT_EQ(cell(page, page.rowOf("sopr")), "0.002");
    // A pipe dialog that chose no row writes nothing.
    calculators_->tube = generic::TubeChoice{};
    page.OnGridAction(grid, EditorAction, 1);
    EXPECT_EQ(field(page, "kod_truba"), "7");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(PipePages, RoughnessPickerGetsTheSectionValuesAndStoresTheCalculatedValue) {
    std::vector<SectionValues> handed;
    setRoughnessCalculator([&](QWidget*, const SectionValues& section) {
        handed.push_back(section);
        return std::optional<double>(0.75);
    });
    int pickers = 0;
    // Runs in place of the modal loop for both pages. It checks that the picker opens with the
    // stored 0.5, calculates at once, and returns the picker's own result.
    generic::setModalRunner([&](QDialog& dialog) {
        auto* picker = qobject_cast<CFromMinMax*>(&dialog);
        EXPECT_NE(picker, nullptr);
        ++pickers;
        EXPECT_EQ(picker->valueEdit()->text(), QStringLiteral("0.5"));
        picker->OnCalculate();
        return picker->result();
    });
    auto section = window("CUTP_Main", 1);
    auto& page = mainOf<CMainDlg_UTP>(*section);
    page.OnGridAction(*page.grid(), EditorAction, CPipeRowsPage::kRoughnessAction);
    // The same value has two forms: the field reads back as a plain 0.75, while the cell keeps the
    // picker's text with six decimals.
    EXPECT_EQ(field(page, "scher"), "0.75");
    EXPECT_EQ(cell(page, page.rowOf("scher")), "0.750000");
    auto bypass = window("CBaypasMain", 1);
    auto& bypassPage = mainOf<CManDlg_BAYPAS>(*bypass);
    bypassPage.OnGridAction(*bypassPage.grid(), EditorAction, CPipeRowsPage::kRoughnessAction);
    EXPECT_EQ(field(bypassPage, "scher"), "0.75");
    // Both counts must hold before handed is indexed, so these are ASSERTs: a picker that failed
    // to calculate ends the test here instead of reading past the vector.
    ASSERT_EQ(pickers, 2);
    ASSERT_EQ(handed.size(), 2u);
    // The section's dlina, diametr, mestnoe and dolja; the bypass's dln, diam and sum_m_s.
    EXPECT_EQ(handed[0].length, 250);
    EXPECT_EQ(handed[0].diameter, 120.5);
    EXPECT_EQ(handed[0].localSum, 2);
    EXPECT_EQ(handed[0].localShare, 0.3);
    EXPECT_EQ(handed[1].length, 3);
    EXPECT_EQ(handed[1].diameter, 120);
    EXPECT_EQ(handed[1].localSum, 1.5);
    EXPECT_EQ(handed[1].localShare, 0);
}

TEST_F(PipePages, ReadOnlyWindowOpensNoDialogFromItsCallRows) {
    // The flag is set before the windows are created, so the pages are read-only from the moment
    // they open.
    exportSession().isEdit = 0;
    int opened = 0;
    generic::setModalRunner([&](QDialog&) {
        ++opened;
        return static_cast<int>(QDialog::Rejected);
    });
    // With a pipe ready to be returned, a dialog that did open would also change the record, so
    // the comparison of the dumps catches it as well as the counters do.
    calculators_->tube = generic::TubeChoice{7, 80, 89, 82.5, 3.25};
    const std::string before = dump();
    auto section = window("CUTP_Main", 1);
    auto& page = mainOf<CMainDlg_UTP>(*section);
    for (const int row : {5, 6, 7, 10, 11, 18}) {
        // Grid rows count from 1 in the page's own calls, but setCurrentCell is Qt's and counts
        // from 0. The row is made current first, as it would be after a click.
        page.grid()->setCurrentCell(row - 1, 2);
        page.OnGridAction(*page.grid(), EditorAction, page.grid()->GetCellAction(2, row));
    }
    auto bypass = window("CBaypasMain", 1);
    auto& bypassPage = mainOf<CManDlg_BAYPAS>(*bypass);
    for (const char* name : {"diam", "scher", "sum_m_s"}) {
        const int row = bypassPage.rowOf(name);
        bypassPage.grid()->setCurrentCell(row - 1, 2);
        bypassPage.OnGridAction(*bypassPage.grid(), EditorAction, bypassPage.grid()->GetCellAction(2, row));
    }
    // A dialog might be opened by a queued event rather than directly, so pending events get a
    // chance to run before the counters are read.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(calculators_->calls.empty());
    EXPECT_EQ(dump(), before);
}

TEST_F(PipePages, BypassModeGreysTheRowsOfTheOtherMode) {
    auto bypass = window("CBaypasMain", 1);
    auto& page = mainOf<CManDlg_BAYPAS>(*bypass);
    const char* headRows[] = {"uzu_k", "uzu", "przu", "h", "delta_h"};
    const char* flowRows[] = {"q", "delta_q"};
    // Tells whether a row is greyed and insists that its four columns agree. With columns 0 to 2
    // locked and 3 open, all and none are both false, so the check fails.
    const auto locked = [&](const char* name) {
        const int row = page.rowOf(name);
        bool all = true, none = true;
        for (int column = 0; column < 4; ++column) {
            all = all && page.grid()->IsCellLocked(column, row);
            none = none && !page.grid()->IsCellLocked(column, row);
        }
        EXPECT_TRUE(all || none) << name << ": greyed over part of the row";
        return all;
    };
    // The two groups are opposites: flow control locks the head rows and frees the flow rows, and
    // head control does the reverse. Checking both catches a switch that locks one group but
    // forgets to free the other.
    const auto expectMode = [&](bool flow) {
        for (const char* name : headRows)
            EXPECT_EQ(locked(name), flow) << name;
        for (const char* name : flowRows)
            EXPECT_EQ(locked(name), !flow) << name;
    };
    // Stored "0": flow control from the start.
    expectMode(true);
    EXPECT_EQ(cell(page, page.rowOf("uzu_pr")), "Расход");
    // Just "0" means flow control. An empty or unknown value falls to head control, the same as
    // "1".
    const std::pair<const char*, bool> values[] = {{"0", true}, {"1", false}, {"", false}, {"x", false}};
    for (const auto& [value, flow] : values) {
        SCOPED_TRACE(value);
        std::string read = value;
        page.OnFieldRead("uzu_pr", read);
        expectMode(flow);
    }
    // The loop ended in head control, so flow control is brought back first; otherwise the commit
    // below would change nothing that can be seen.
    std::string flow = "0";
    page.OnFieldRead("uzu_pr", flow);
    // This goes the way of a user's choice in the cell, while the loop above went through reading
    // the field. Both must lead to the same greying.
    commit(page, page.rowOf("uzu_pr"), "Напор", "1");
    expectMode(false);
    EXPECT_EQ(field(page, "uzu_pr"), "1");
    EXPECT_EQ(cell(page, page.rowOf("uzu_pr")), "Напор");
}

TEST_F(PipePages, BypassStateTitleAndStandardSearch) {
    auto bypass = window("CBaypasMain", 1);
    auto& page = mainOf<CManDlg_BAYPAS>(*bypass);
    EXPECT_TRUE(bypass->windowTitle().startsWith(QStringLiteral("Байпас")))
        << bypass->windowTitle().toStdString();
    EXPECT_EQ(cell(page, 1), "Подача");
    EXPECT_EQ(cell(page, page.rowOf("sost")), "Установлен");
    // The state is stored as the one-letter code but shown as a word, so both are checked after
    // the commit.
    commit(page, page.rowOf("sost"), "Неактивен", "Н");
    EXPECT_EQ(field(page, "sost"), "Н");
    EXPECT_EQ(cell(page, page.rowOf("sost")), "Неактивен");
    // diam 120 lies between 100 and 150.
    prompt::ScriptedPrompter& script = expectBoxes({{Answer::Ok, question("ГОСТ А", "120")}});
    commit(page, page.rowOf("standard"), "ГОСТ А", "ГОСТ А");
    // The search is the same as on the section page, but the box carries the bypass's caption and
    // the diameter comes from diam instead of diametr.
    EXPECT_EQ(script.asked(), std::vector<std::string>{box("Байпас", question("ГОСТ А", "120"))});
    EXPECT_EQ(field(page, "standard"), "ГОСТ А");
    EXPECT_EQ(field(page, "diam"), "150");
    EXPECT_EQ(cell(page, page.rowOf("diam")), "150");
    // As on the section page, a pipe found by the search leaves the code alone; the dialog's pipe
    // below does replace it.
    EXPECT_EQ(field(page, "kod_truba"), "9");
    // The dialog's pipe writes its code and inner diameter.
    calculators_->tube = generic::TubeChoice{5, 125, 160, 150.5, 5};
    page.OnGridAction(*page.grid(), EditorAction, CPipeRowsPage::kStandardPipeAction);
    EXPECT_EQ(field(page, "kod_truba"), "5");
    EXPECT_EQ(field(page, "diam"), "150.5");
    calculators_->localSum = "2.5";
    // The sum lands in sum_m_s, the bypass's counterpart of the section's mestnoe, although both
    // pages use the same action number.
    page.OnGridAction(*page.grid(), EditorAction, CPipeRowsPage::kLocalResistanceAction);
    EXPECT_EQ(field(page, "sum_m_s"), "2.5");
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

} // namespace
} // namespace pelta::dialogs::testing
