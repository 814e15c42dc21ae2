// The pump unit, regulator and heat-exchanger pages in their windows: the
// pump's switch-off rule, its catalogue and characteristic steps over
// scripted pump dialogs and a scripted approximation page, the drive and
// impeller texts, the regulators' lists, titles and resistance rows, and the
// heat exchanger's detail window and type change.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/heatexchangerpages.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/pumpcharacteristicdialog.h"
#include "dialogs/pages/pumpextrapages.h"
#include "dialogs/pages/pumppage.h"
#include "dialogs/pages/regulatorpages.h"
#include "dialogs/pages/standardpumpdialog.h"
#include "dialogs/pages/tests/cataloguefixture.h"
#include "dialogs/pages/tests/pipepagesfixture.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs::testing {
namespace {

using prompt::Answer;

// Both the stored() checks and ScriptedFitsPage use this name. The INSERT statements of the tests
// spell the table out again, so a change here has to be made there too.
constexpr const char* kPump = "Насосный агрегат";

// The pump dialogs as a test scripts them (nothing: Cancel).
struct ScriptedPumpDialogs : PumpDialogs {
    // Handed back unchanged at each catalogue call until a test changes it. The empty optional
    // plays Cancel.
    std::optional<StandardPumpChoice> pump;
    std::optional<PumpCharacteristic> result;
    // One log for both dialogs, so that a test can check their order as well as their number. The
    // catalogue entry carries the type the page passed in; a pump without a type gives "catalogue
    // " with the space at its end.
    std::vector<std::string> calls;
    // Copies of what the page passed in, one for each characteristic call, so that a test can look
    // at them after the step has returned.
    std::vector<PumpCharacteristic> inputs;
    std::optional<StandardPumpChoice> standardPump(CDatabaseSet*, const std::string& type,
                                                   QWidget*) override {
        calls.push_back("catalogue " + type);
        return pump;
    }
    std::optional<PumpCharacteristic> characteristic(CDatabaseSet*, const PumpCharacteristic& input,
                                                     QWidget*) override {
        calls.push_back("characteristic");
        inputs.push_back(input);
        return result;
    }
};

// An approximation page: nominal coefficients in column 2, real ones in
// column 3, the texts given; SetField stores like any page.
class ScriptedFitsPage : public CPageDialog {
public:
    // Both lists need at least nine texts, since OnInitDialog reads the indexes 0 to 8 without a
    // check. The table and key field set here are the pump's own, so a coefficient stored through
    // this page lands in the pump's row, where stored(kPump, ...) finds it.
    ScriptedFitsPage(CDatabaseSet* databases, int key, std::vector<std::string> nominal,
                     std::vector<std::string> real)
        : CPageDialog(databases, key), nominal_(std::move(nominal)), real_(std::move(real)) {
        tableName = kPump;
        keyFieldName = "nomer";
    }

protected:
    // Coefficient i goes into grid row i + 1, the nominal one in column 2 and the real one in
    // column 3, so the ten rows are row 0 and nine coefficients. The texts are set after the field
    // rows exist, because the cells must be there first.
    void OnInitDialog() override {
        grid()->SetupGrid(4, 10, combo(), &strovaApp().gridColours(), 1, nullptr);
        for (int i = 0; i < 9; ++i) {
            grid()->AddFieldRow(2, i + 1, EditorNumber, nominalCoefficientFields()[i], 0);
            grid()->AddFieldRow(3, i + 1, EditorNumber, realCoefficientFields()[i], 0);
            grid()->SetCellText(i + 1, 2, nominal_[i]);
            grid()->SetCellText(i + 1, 3, real_[i]);
        }
    }

private:
    std::vector<std::string> nominal_, real_;
};

// Fixture for the tests below. They insert a record, build its window with kindWindow or
// pagedWindow, then edit through commit or call OnCellAction, and compare the database (stored)
// with the grid (shown). The pump dialogs are replaced for each test by a scripted pair, so a pump
// step runs through without a modal window.
class PumpRegulatorPages : public PipePagesTest {
protected:
    // The base fixture is set up first. The raw pointer is taken before the move, because
    // afterwards the local unique_ptr is empty and the tests could no longer reach the script.
    void SetUp() override {
        PipePagesTest::SetUp();
        registerElementWindows(windowClasses());
        auto dialogs = std::make_unique<ScriptedPumpDialogs>();
        pumps_ = dialogs.get();
        setPumpDialogs(std::move(dialogs));
    }
    // The page factory and the pump dialogs are registered outside the fixture and would otherwise
    // reach into the next test. They are taken back before the base fixture goes, in the reverse
    // order of SetUp.
    void TearDown() override {
        registerKindPage("CExtrParam_NASOS", {});
        setPumpDialogs(nullptr);
        PipePagesTest::TearDown();
    }
    // Links a scripted approximation page with these cell texts.
    void scriptFits(std::vector<std::string> nominal, std::vector<std::string> real) {
        // Has to run before kindWindow, as the factory is called while a window gets its pages.
        // That is after this function has returned, so the lambda holds its own copies of both
        // lists.
        registerKindPage("CExtrParam_NASOS", [nominal, real](const PageContext& context) {
            auto page = std::make_unique<ScriptedFitsPage>(context.databases, context.key, nominal, real);
            // The main page gets a plain pointer for reading and writing coefficients, while the
            // page itself goes to the caller of the factory as a unique_ptr. The cast is used
            // unchecked, so this factory is fit just for windows whose main page is the pump's.
            qobject_cast<CMainDlg_NASOS*>(context.mainPage)->SetExtraPage(page.get());
            return page;
        });
    }
    // The class name must be one that has a layout, because the result of the lookup is
    // dereferenced directly. The layout also supplies the kind, so a test names just the window
    // class and the record key.
    std::unique_ptr<CKindElementWindow> kindWindow(const char* windowClass, int key) {
        const KindWindowLayout* layout = findKindWindowLayout(windowClass);
        return std::make_unique<CKindElementWindow>(*layout, layout->kind, &set(), key);
    }
    // The main page is the first of the window's pages. A wrong Page type is reported by EXPECT,
    // not ASSERT, because gtest's fatal checks need a function that returns void.
    template <typename Page> static Page& pageOf(CKindElementWindow& window) {
        auto* page = qobject_cast<Page*>(window.pages().front());
        EXPECT_NE(page, nullptr);
        return *page;
    }
    std::unique_ptr<CPagedElementWindow> pagedWindow(const char* windowClass, int key) {
        return std::make_unique<CPagedElementWindow>(*findWindowLayout(windowClass), &set(), key);
    }
    // Reads the text in the value column, not the database. The two can differ on purpose: a state
    // stored as "*" is shown as "Закрыто", so many tests check shown and stored side by side.
    static std::string shown(const CDeclaredPage& page, const char* field) {
        return page.grid()->GetTextByName(field, 2);
    }
    // Locked means that the user can't edit the value cell. The pump page locks the switch-off
    // reason this way while the pump is open.
    static bool locked(const CDeclaredPage& page, const char* field) {
        return page.grid()->IsCellLocked(2, page.rowOf(field));
    }
    // The rule is put in by dropping the table and creating it again from its changed definition.
    // The rows are lost with the old table, so this has to be called before the test inserts its
    // record.
    void addValidationRule(const std::string& table, const std::string& field, const std::string& rule) {
        dao::Database db;
        db.open(scheme_);
        dao::TableDef def = db.tableDef(table);
        for (dao::FieldDef& f : def.fields)
            if (f.name == field)
                f.validationRule = rule;
        dao::TableDef copy = def;
        db.execute("DROP TABLE [" + table + "]");
        db.createTable(copy);
    }

    // Not owned: the object belongs to the registered pump dialogs. It must not be used once
    // setPumpDialogs has been called again, as the test of the real dialogs does.
    ScriptedPumpDialogs* pumps_ = nullptr;
};

// --- Pump ---------------------------------------------------------------------

TEST_F(PumpRegulatorPages, PumpPageShowsItsRowsListsAndTitle) {
    execute({"INSERT INTO [Насосный агрегат] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, sost, pr_otkl, "
             "pr_privod, pr_diametr) VALUES (1, '1', 'a', 'П', '1', 'b', 'П', '*', '2', 'Нерегулируемый', "
             "'Cрезанный')"});
    auto window = kindWindow("CNasosMain", 1);
    auto& page = pageOf<CMainDlg_NASOS>(*window);
    EXPECT_EQ(page.grid()->Rows(), 22);
    const char* fields[] = {"sost",
                            "pr_otkl",
                            "h",
                            "k_nas",
                            "name_nas_stanzii",
                            "nomer_nas_agregata",
                            "tip_nas",
                            "q_nomin",
                            "k_nomin",
                            "h_nomin",
                            "pr_privod",
                            "rate_nomin",
                            "rate_zad",
                            "pr_diametr",
                            "d_nomin",
                            "d_zad",
                            "hmin",
                            "hmax",
                            "qmin",
                            "qmax"};
    // Row 1 holds the pipe sign and is checked further down, so field i of the list stands in row
    // i + 2: "sost" in row 2 and "qmax" in row 21, the last of the 22 rows counted from 0.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(page.grid()->GetCellFieldName(2, i + 2), fields[i]);
    // The action numbers tell the page which step to run: 1 is the catalogue, 2 the characteristic
    // dialog. The later tests pass the same numbers straight to OnCellAction.
    EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf("tip_nas")), EditorAction);
    EXPECT_EQ(page.grid()->GetCellAction(2, page.rowOf("qmax")), 1);
    EXPECT_EQ(page.grid()->GetCellEditor(2, page.rowOf("d_zad")), EditorCallFirst);
    EXPECT_EQ(page.grid()->GetCellAction(2, page.rowOf("k_nas")), 2);
    EXPECT_EQ(cell(page, 1), "Подача");
    EXPECT_EQ(shown(page, "sost"), "Закрыто");
    EXPECT_EQ(shown(page, "pr_otkl"), "Ремонт");
    EXPECT_EQ(shown(page, "pr_diametr"), "Cрезанный");
    // The title is built from the code, node and pipe sign of both ends, with "--" between them.
    // Just its beginning is compared, so text after the second end does not matter here.
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Насосный агрегат ( 1 a П -- 1 b П")))
        << window->windowTitle().toStdString();
    // The motor page, and the coefficient page linked with the main page.
    EXPECT_NE(qobject_cast<CElDvig_NASOS*>(window->pages()[1]), nullptr);
    // The same pointer, not just the same class: the characteristic step works on the very page
    // the user sees in the window.
    EXPECT_EQ(page.extraPage(), window->pages()[2]);
    EXPECT_NE(qobject_cast<CExtrParam_NASOS*>(window->pages()[2]), nullptr);
}

// The lock depends on the state being exactly one space, which stands for an open pump. An empty
// or unknown state counts as not open and leaves the reason free. Closing the pump sets the reason
// to "1", while opening it locks the cell and keeps the reason that was there.
TEST_F(PumpRegulatorPages, SwitchOffReasonFollowsTheState) {
    const struct {
        const char* stored;
        bool lockedAtStart;
        const char* edited;
        bool lockedAfter;
        const char* reasonAfter;
        const char* reasonShown;
    } cases[] = {
        {" ", true, "*", false, "1", "Резерв"},
        {"*", false, " ", true, "3", "Авария"},
        {"", false, " ", true, "3", "Авария"},
        {"x", false, "*", false, "1", "Резерв"},
    };
    int key = 0;
    for (const auto& c : cases) {
        ++key;
        // Each case has its own record, and each starts with reason "3". A "1" after the edit can
        // therefore come from the edit alone, and a "3" shows that the reason was left as it was.
        execute({"INSERT INTO [Насосный агрегат] (nomer, sost, pr_otkl) VALUES (" + std::to_string(key) +
                 ", '" + c.stored + "', '3')"});
        auto window = kindWindow("CNasosMain", key);
        auto& page = pageOf<CMainDlg_NASOS>(*window);
        EXPECT_EQ(locked(page, "pr_otkl"), c.lockedAtStart) << "'" << c.stored << "'";
        // commit takes the text the user sees and the code to be stored. The state is wrapped in
        // std::string because == between two char pointers would compare addresses, not
        // characters.
        commit(page, page.rowOf("sost"), std::string(c.edited) == " " ? "Открыто" : "Закрыто", c.edited);
        EXPECT_EQ(stored(kPump, "sost", key), c.edited) << "'" << c.stored << "'";
        EXPECT_EQ(locked(page, "pr_otkl"), c.lockedAfter) << "'" << c.stored << "'";
        EXPECT_EQ(shown(page, "pr_otkl"), c.reasonShown) << "'" << c.stored << "'";
        EXPECT_EQ(stored(kPump, "pr_otkl", key), c.reasonAfter) << "'" << c.stored << "'";
    }
    // Reopening a pump opened again: greyed, the stored reason kept.
    auto again = kindWindow("CNasosMain", 1);
    auto& page = pageOf<CMainDlg_NASOS>(*again);
    // Record 1 left the loop closed, with reason "1". If opening it keeps the reason, "1" is found
    // afterwards, and not the "3" from the INSERT.
    commit(page, page.rowOf("sost"), "Открыто", " ");
    EXPECT_TRUE(locked(page, "pr_otkl"));
    EXPECT_EQ(stored(kPump, "pr_otkl", 1), "1");
    auto reopened = kindWindow("CNasosMain", 1);
    EXPECT_TRUE(locked(pageOf<CMainDlg_NASOS>(*reopened), "pr_otkl"));
    EXPECT_EQ(shown(pageOf<CMainDlg_NASOS>(*reopened), "pr_otkl"), "Резерв");
}

TEST_F(PumpRegulatorPages, DriveAndImpellerTexts) {
    // The two checks differ in how they treat case: the drive text has to match with its capital
    // letter, while the impeller text matches in upper, lower and mixed case. Empty text is
    // neither unregulated nor nominal.
    const struct {
        const char* text;
        bool unregulated;
        bool nominal;
    } cases[] = {
        {"Нерегулируемый", true, false},
        {"нерегулируемый", false, false},
        {"Номинальный", false, true},
        {"НОМИНАЛЬНЫЙ", false, true},
        {"номинальный", false, true},
        {"Cрезанный", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUnregulatedDrive(c.text), c.unregulated) << c.text;
        EXPECT_EQ(isNominalImpeller(c.text), c.nominal) << c.text;
    }
    // A Cyrillic letter takes two bytes in UTF-8, so one byte equal to "C" proves the Latin
    // letter. The word looks the same with either, but retyping it with a Cyrillic first letter
    // would no longer match records that hold this one.
    EXPECT_EQ(std::string(kTrimmedImpeller).substr(0, 1), "C"); // Latin, one byte
}

TEST_F(PumpRegulatorPages, CatalogueStepWritesTwelveFieldsThenOpensTheCharacteristic) {
    execute({"INSERT INTO [Насосный агрегат] (nomer, tip_nas, d_zad, rate_zad, k_nas) "
             "VALUES (1, 'Старый', 10, 20, 2)"});
    // The values go by position, with the maximum before the minimum: head 50, then 60 and 35,
    // efficiency field 78.5, flow 320, then 400 and 200. The speed 1/3 has no exact decimal form
    // and so shows that numbers are written with 15 significant digits.
    pumps_->pump = StandardPumpChoice{"Д 320-50", 405, 50, 60, 35, 78.5, 320, 400, 200, 1.0 / 3};
    auto window = kindWindow("CNasosMain", 1);
    auto& page = pageOf<CMainDlg_NASOS>(*window);
    EXPECT_EQ(page.OnCellAction(kCellActionCode, 1), 1);
    EXPECT_EQ(pumps_->calls, (std::vector<std::string>{"catalogue Старый", "characteristic"}));
    // Ten chosen values fill twelve fields, because the diameter goes to d_nomin and d_zad and the
    // speed to rate_nomin and rate_zad. The 10 and 20 from the INSERT are thus overwritten, while
    // k_nas is not among the fields and stays 2.
    const std::pair<const char*, const char*> written[] = {{"tip_nas", "Д 320-50"},
                                                           {"d_nomin", "405"},
                                                           {"d_zad", "405"},
                                                           {"h_nomin", "50"},
                                                           {"hmax", "60"},
                                                           {"hmin", "35"},
                                                           {"k_nomin", "78.5"},
                                                           {"q_nomin", "320"},
                                                           {"qmax", "400"},
                                                           {"qmin", "200"},
                                                           {"rate_nomin", "0.333333333333333"},
                                                           {"rate_zad", "0.333333333333333"}};
    for (const auto& [field, value] : written) {
        EXPECT_EQ(stored(kPump, field, 1), value) << field;
        EXPECT_EQ(shown(page, field), value) << field;
    }
    // The characteristic dialog was cancelled: the catalogue values stay.
    ASSERT_EQ(pumps_->inputs.size(), 1u);
    EXPECT_EQ(pumps_->inputs[0].type, "Д 320-50");
    EXPECT_EQ(pumps_->inputs[0].diameter, 405);
    EXPECT_EQ(pumps_->inputs[0].pumps, 2);

    // Cancel in the catalogue writes nothing and opens nothing more.
    const std::string before = dump();
    // The log is emptied so that it holds just the second run. The catalogue is then asked with
    // the type written by the first run, and the equal dumps show that Cancel left the whole
    // database as it was.
    pumps_->calls.clear();
    pumps_->pump.reset();
    page.OnCellAction(kCellActionCode, 1);
    EXPECT_EQ(pumps_->calls, std::vector<std::string>{"catalogue Д 320-50"});
    EXPECT_EQ(dump(), before);
}

TEST_F(PumpRegulatorPages, RefusedCatalogueWriteEndsTheStepThere) {
    // The catalogue's hmin of 35 breaks the rule "<30", while the 5 in the record keeps it. The
    // rule comes before the INSERT because adding it rebuilds the table.
    addValidationRule(kPump, "hmin", "<30");
    execute({"INSERT INTO [Насосный агрегат] (nomer, hmin, k_nomin, q_nomin) VALUES (1, 5, 6, 7)"});
    pumps_->pump = StandardPumpChoice{"Д 320-50", 405, 50, 60, 35, 78.5, 320, 400, 200, 1450};
    auto window = kindWindow("CNasosMain", 1);
    auto& page = pageOf<CMainDlg_NASOS>(*window);
    page.OnCellAction(kCellActionCode, 1);
    EXPECT_EQ(pumps_->calls, std::vector<std::string>{"catalogue "}); // no characteristic dialog
    EXPECT_EQ(messages_.size(), 1u);                                  // the refusal
    // The fields are written one after another, with no way back: these five come before hmin and
    // keep their new values. What follows hmin is not reached, so k_nomin and q_nomin still hold 6
    // and 7 and rate_zad stays empty.
    for (const char* field : {"tip_nas", "d_nomin", "d_zad", "h_nomin", "hmax"})
        EXPECT_FALSE(stored(kPump, field, 1).empty()) << field;
    EXPECT_EQ(stored(kPump, "hmax", 1), "60");
    EXPECT_EQ(stored(kPump, "hmin", 1), "5");
    // The cell shows the stored value again, not the refused 35, so grid and record agree after
    // the refusal.
    EXPECT_EQ(shown(page, "hmin"), "5");
    EXPECT_EQ(stored(kPump, "k_nomin", 1), "6");
    EXPECT_EQ(stored(kPump, "q_nomin", 1), "7");
    EXPECT_EQ(stored(kPump, "rate_zad", 1), "");
}

TEST_F(PumpRegulatorPages, CharacteristicStepReadsAndWritesTheApproximationPage) {
    // The impeller text is in lower case on purpose, and the input must still say nominal. The
    // INSERT leaves the coefficients out, so those the dialog gets come from the approximation
    // page.
    execute({"INSERT INTO [Насосный агрегат] (nomer, tip_nas, k_nas, rate_zad, d_zad, pr_privod, pr_diametr) "
             "VALUES (1, 'К 90', 3, 1450, 250.5, 'Нерегулируемый', 'номинальный')"});
    scriptFits({"1", "2", "3", "4", "5", "6", "7", "8", "x"},
               {"11", "12", "13", "14", "15", "16", "17", "18", "19"});
    PumpCharacteristic answer;
    answer.pumps = 4;
    answer.speed = 1200.25;
    answer.diameter = 240;
    answer.unregulatedDrive = false;
    answer.nominalImpeller = false;
    // Halves and eighths are exact in binary, so their text is short and certain: nominal runs
    // from 0.5 to 8.5, real from -0.125 to -1.125. All eighteen differ, which would show a swap of
    // two coefficients or of the two columns.
    for (int i = 0; i < 9; ++i) {
        answer.nominal[i] = 0.5 + i;
        answer.real[i] = -(i + 1) / 8.0;
    }
    pumps_->result = answer;
    auto window = kindWindow("CNasosMain", 1);
    auto& page = pageOf<CMainDlg_NASOS>(*window);
    ASSERT_NE(page.extraPage(), nullptr);
    EXPECT_EQ(page.OnCellAction(kCellActionCode, 2), 1);
    ASSERT_EQ(pumps_->inputs.size(), 1u);
    const PumpCharacteristic& input = pumps_->inputs[0];
    EXPECT_EQ(input.type, "К 90");
    EXPECT_EQ(input.pumps, 3);
    EXPECT_EQ(input.speed, 1450);
    EXPECT_EQ(input.diameter, 250.5);
    EXPECT_TRUE(input.unregulatedDrive);
    EXPECT_TRUE(input.nominalImpeller);
    EXPECT_EQ(input.nominal, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 7, 8, 0})); // "x" is 0
    EXPECT_EQ(input.real, (std::array<double, 9>{11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // The dialog's answer replaces the count, speed and diameter. The two flags go back as text:
    // false for the drive becomes "Частотно регулируемый", and false for the impeller becomes the
    // trimmed text with its Latin first letter.
    EXPECT_EQ(stored(kPump, "k_nas", 1), "4");
    EXPECT_EQ(stored(kPump, "rate_zad", 1), "1200.25");
    EXPECT_EQ(stored(kPump, "d_zad", 1), "240");
    EXPECT_EQ(stored(kPump, "pr_privod", 1), "Частотно регулируемый");
    EXPECT_EQ(stored(kPump, "pr_diametr", 1), "Cрезанный");
    EXPECT_EQ(shown(page, "pr_diametr"), "Cрезанный");
    // The coefficients back into the approximation page, in the same order.
    CEditGrid& fits = *page.extraPage()->grid();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(fits.GetTextByName(nominalCoefficientFields()[i], 2), text::formatC("%.15g", 0.5 + i));
        EXPECT_EQ(stored(kPump, nominalCoefficientFields()[i], 1), text::formatC("%.15g", 0.5 + i));
        EXPECT_EQ(stored(kPump, realCoefficientFields()[i], 1), text::formatC("%.15g", -(i + 1) / 8.0));
    }
    // The loop takes its field names from the same lists as the page, so it can't notice a wrong
    // order in them. Naming the last real field outright does: index 8 gives -(8 + 1) / 8 =
    // -1.125.
    EXPECT_EQ(stored(kPump, "k2_z", 1), "-1.125");
}

TEST_F(PumpRegulatorPages, WithoutApproximationPageTheStepRunsOnZeroCoefficients) {
    execute(
        {"INSERT INTO [Насосный агрегат] (nomer, k_nas, rate_zad, d_zad, r0) VALUES (1, 2, 1450, 250, 7)"});
    // A coefficient page that does not link itself.
    registerKindPage("CExtrParam_NASOS", [](const PageContext&) { return std::make_unique<QWidget>(); });
    PumpCharacteristic answer;
    answer.pumps = 2;
    // If the nines were written back, r0 would change from 7 to 9. The zeros in the input also
    // show that the step does not fall back on the r0 stored in the record when no page is linked.
    answer.nominal.fill(9);
    pumps_->result = answer;
    auto window = kindWindow("CNasosMain", 1);
    auto& page = pageOf<CMainDlg_NASOS>(*window);
    page.OnCellAction(kCellActionCode, 2);
    ASSERT_EQ(pumps_->inputs.size(), 1u);
    EXPECT_EQ(pumps_->inputs[0].nominal, (std::array<double, 9>{}));
    EXPECT_EQ(pumps_->inputs[0].real, (std::array<double, 9>{}));
    EXPECT_EQ(stored(kPump, "r0", 1), "7"); // no coefficient written back
    // With no linked page there is nowhere to put a coefficient, and the caller is told so by
    // false.
    EXPECT_FALSE(page.SetExtraValue(1, "r0", 2));
}

TEST_F(PumpRegulatorPages, CallButtonOfTheCountOpensTheDialogWithoutStoringTheTypedText) {
    execute({"INSERT INTO [Насосный агрегат] (nomer, k_nas, rate_zad, d_zad) VALUES (1, 2, 1450, 250)"});
    auto window = kindWindow("CNasosMain", 1);
    auto& page = pageOf<CMainDlg_NASOS>(*window);
    window->show();
    // This call takes the row less one, whereas rowOf and the other grid methods use the number as
    // it is.
    page.grid()->setCurrentCell(page.rowOf("k_nas") - 1, 2);
    // Starts the editor as if the user had typed 7 over the count of 2. The typed text is still
    // uncommitted when the call button is pressed.
    page.grid()->EditCell('7');
    page.grid()->PostCellAction(); // the call button
    // The button's action is posted and runs when events are handled, so the checks have to wait
    // for some rounds of the event loop.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(pumps_->calls, std::vector<std::string>{"characteristic"});
    // The dialog gets the stored count 2, not the typed 7, so the input is read from before the
    // edit.
    EXPECT_EQ(pumps_->inputs.at(0).pumps, 2);
    EXPECT_EQ(stored(kPump, "k_nas", 1), "2");
    // Cancel kept everything.
    EXPECT_EQ(stored(kPump, "d_zad", 1), "250");
}

TEST_F(PumpRegulatorPages, DefaultPumpDialogsAreTheCatalogueAndCharacteristicDialogs) {
    // A null pointer brings the real dialogs back. From here on the scripted pair is gone, so this
    // test works with modal windows and leaves pumps_ alone.
    setPumpDialogs(nullptr); // the real dialogs
    PumpDialogs& dialogs = pumpDialogs();
    std::optional<StandardPumpChoice> choice;
    std::string type;
    // The first lambda blocks in the modal dialog while the second acts on it. An ASSERT in the
    // second leaves just that lambda, which is why the outcome is checked again with has_value
    // afterwards.
    whileModal([&] { choice = dialogs.standardPump(&set(), "", nullptr); },
               [&](QDialog* dialog) {
                   auto* catalogue = qobject_cast<CStandard_NASOS*>(dialog);
                   ASSERT_NE(catalogue, nullptr);
                   catalogue->typeList()->setCurrentIndex(2);
                   // Qt does not send activated for an index set from code, so the handler that a
                   // user's choice would reach is called by hand.
                   catalogue->OnTypeChosen(2);
                   type = catalogue->type();
                   catalogue->accept();
               });
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->type, type);
    // The chosen row as the catalogue holds it.
    dao::Database db;
    db.open(base_ + "СтандОбор.mdb");
    dao::Recordset row(db);
    // The columns stand in the same order as the values array below, because the two are compared
    // by index. Moving one means moving the other.
    row.open("SELECT d_nomin, h_nomin, h_max, h_min, k_nomin, q_nomin, q_max, q_min, rate_nomin FROM "
             "[NC_Насос стандартный] WHERE tip_nas = ?",
             dao::Params{choice->type}, dao::RecordsetType::Snapshot);
    ASSERT_FALSE(row.isEOF()) << choice->type;
    const double values[] = {choice->d_nomin, choice->h_nomin, choice->h_max,
                             choice->h_min,   choice->k_nomin, choice->q_nomin,
                             choice->q_max,   choice->q_min,   choice->rate_nomin};
    // A null in the catalogue has to arrive as 0. The check on h_nomin after the loop makes sure
    // that the chosen row holds real data, since a row of nulls would also pass as nine zeros.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(values[i], row.value(i).isNullish() ? 0.0 : row.value(i).toDouble()) << i;
    EXPECT_GT(choice->h_nomin, 0);
    // Cancel: nothing chosen.
    whileModal([&] { choice = dialogs.standardPump(&set(), "", nullptr); }, [](QDialog*) {});
    EXPECT_FALSE(choice.has_value());
    // The characteristic dialog: Cancel gives nothing, "Сохранить" the values.
    std::optional<PumpCharacteristic> result;
    PumpCharacteristic input;
    // Accepting without an edit must give back what was passed in, so the count of 3 comes out
    // again.
    input.type = type;
    input.pumps = 3;
    whileModal([&] { result = dialogs.characteristic(&set(), input, nullptr); },
               [](QDialog* dialog) { EXPECT_NE(qobject_cast<CNasChar*>(dialog), nullptr); });
    EXPECT_FALSE(result.has_value());
    whileModal([&] { result = dialogs.characteristic(&set(), input, nullptr); },
               [](QDialog* dialog) { dialog->accept(); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->pumps, 3);
    EXPECT_TRUE(messages_.empty());
}

// --- Regulators ---------------------------------------------------------------

TEST_F(PumpRegulatorPages, RegulatorStatesPeriodsAndLists) {
    // The three regulators share the state codes but word them for themselves: 'Н' is shown as
    // "Неактивен", '*' as "Закрыт" and a space as "Открыт". The periods are stored as the text
    // that is shown.
    execute({"INSERT INTO [Регулятор давления] (nomer, sost, pr_raboti) VALUES (1, 'Н', 'Зимний')",
             "INSERT INTO [Регулятор расхода] (nomer, sost, pr_raboti) VALUES (1, '*', 'Летний')",
             "INSERT INTO [Регулятор перепада давления] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, sost, "
             "pr_raboti) VALUES (1, '1', 'a', 'П', '1', 'b', 'П', ' ', 'Круглогодичный')"});
    auto pressure = kindWindow("CPressRegMain", 1);
    auto& pressurePage = pageOf<CMainDlg_PRESSREG>(*pressure);
    EXPECT_EQ(pressurePage.grid()->Rows(), 15);
    EXPECT_EQ(shown(pressurePage, "sost"), "Неактивен");
    EXPECT_EQ(shown(pressurePage, "pr_raboti"), "Зимний"); // shown as stored
    // Text and code are the same here because the period has no separate code, unlike the state.
    commit(pressurePage, pressurePage.rowOf("pr_raboti"), "Отопительный", "Отопительный");
    EXPECT_EQ(stored("Регулятор давления", "pr_raboti", 1), "Отопительный");
    EXPECT_EQ(shown(pressurePage, "pr_raboti"), "Отопительный");

    auto flow = kindWindow("CRashRegMain", 1);
    auto& flowPage = pageOf<CMainDlg_RASHREG>(*flow);
    EXPECT_EQ(flowPage.grid()->Rows(), 12);
    EXPECT_EQ(shown(flowPage, "sost"), "Закрыт");
    // The state needs two lists, one with the stored codes and one with the shown texts. An
    // entry's position links them, so both must keep the same order.
    EXPECT_EQ(flowPage.grid()->GetCellCodesList(2, flowPage.rowOf("sost")), 5);
    EXPECT_EQ(flowPage.grid()->GetCellTextsList(2, flowPage.rowOf("sost")), 4);
    EXPECT_EQ(shown(flowPage, "pr_raboti"), "Летний");

    auto difference = kindWindow("CRegPerepMain", 1);
    auto& differencePage = pageOf<CMainDlg_REGPEREP>(*difference);
    EXPECT_EQ(differencePage.grid()->Rows(), 14);
    EXPECT_EQ(shown(differencePage, "sost"), "Открыт");
    CComboWindow& lists = *differencePage.combo();
    // GetListItem returns false past the last item, which ends the loop. The list numbers belong
    // to the page's combo window.
    const auto listOf = [&lists](int list) {
        std::vector<std::string> items;
        std::string item;
        for (int i = 0; lists.GetListItem(list, i, item); ++i)
            items.push_back(item);
        return items;
    };
    // The periods and the pipe signs are both three-item lists in one combo window, so they need
    // different numbers. The period list is read again after the sign has been changed, to show
    // that using one list leaves the other alone.
    const int periods = differencePage.grid()->GetCellTextsList(2, differencePage.rowOf("pr_raboti"));
    EXPECT_EQ(listOf(periods), (std::vector<std::string>{"Отопительный", "Летний", "Круглогодичный"}));
    EXPECT_EQ(listOf(differencePage.pipeSignTexts()),
              (std::vector<std::string>{"Общий", "Подача", "Обратка"}));
    EXPECT_NE(periods, differencePage.pipeSignTexts());
    // A pipe-sign change titles the window like the other regulators.
    commit(differencePage, 1, "Обратка", "О");
    EXPECT_EQ(stored("Регулятор перепада давления", "pr1", 1), "О");
    EXPECT_TRUE(difference->windowTitle().startsWith(QStringLiteral("Регулятор перепада давления ( 1 a О")))
        << difference->windowTitle().toStdString();
    EXPECT_EQ(listOf(periods), (std::vector<std::string>{"Отопительный", "Летний", "Круглогодичный"}));
}

TEST_F(PumpRegulatorPages, PressureRegulatorResistanceRowsAndTheFlowRegulatorsPlainOnes) {
    execute({"INSERT INTO [Регулятор давления] (nomer, min_sm, max_sm) VALUES (1, 0.5, 2)",
             "INSERT INTO [Регулятор расхода] (nomer, min_sm, max_sm) VALUES (1, 0.5, 2)"});
    auto pressure = kindWindow("CPressRegMain", 1);
    auto& page = pageOf<CMainDlg_PRESSREG>(*pressure);
    // The scripted calculator answers with this text until it is reset, and the empty optional
    // then plays Cancel. Action 2 belongs to min_sm and action 3 to max_sm.
    calculators_->resistance = "0.0025";
    EXPECT_EQ(page.OnCellAction(kCellActionCode, 2), 1);
    EXPECT_EQ(stored("Регулятор давления", "min_sm", 1), "0.0025");
    EXPECT_EQ(shown(page, "min_sm"), "0.0025");
    calculators_->resistance.reset(); // Cancel
    page.OnCellAction(kCellActionCode, 3);
    EXPECT_EQ(stored("Регулятор давления", "max_sm", 1), "2");
    EXPECT_EQ(shown(page, "max_sm"), "2");
    // The calculator is opened with the stored resistance: 0.5 is the value before 0.0025 replaced
    // it, and 2 is the one that Cancel then leaves in place.
    EXPECT_EQ(calculators_->calls, (std::vector<std::string>{"resistance 0.5", "resistance 2"}));

    auto flow = kindWindow("CRashRegMain", 1);
    auto& flowPage = pageOf<CMainDlg_RASHREG>(*flow);
    // The flow regulator has the same two fields as plain numbers without an action. Sending the
    // actions 2 and 3 anyway must do nothing, so the call log keeps the two entries from the
    // pressure regulator.
    for (const char* field : {"min_sm", "max_sm"}) {
        EXPECT_EQ(flowPage.grid()->GetCellEditor(2, flowPage.rowOf(field)), EditorNumber);
        EXPECT_EQ(flowPage.grid()->GetCellAction(2, flowPage.rowOf(field)), 0);
    }
    flowPage.OnCellAction(kCellActionCode, 2);
    flowPage.OnCellAction(kCellActionCode, 3);
    EXPECT_EQ(calculators_->calls.size(), 2u);
}

TEST_F(PumpRegulatorPages, DifferentialPressureRegulatorTakesItsDataFromTheCatalogue) {
    execute({"INSERT INTO [Регулятор перепада давления] (nomer, kv, otn_kv, p_max) VALUES (1, 1, 1, 1)"});
    auto window = kindWindow("CRegPerepMain", 1);
    auto& page = pageOf<CMainDlg_REGPEREP>(*window);
    whileModal([&] { EXPECT_EQ(page.OnCellAction(kCellActionCode, 1), 1); },
               [](QDialog* dialog) {
                   auto* picker = qobject_cast<CFromInfo*>(dialog);
                   ASSERT_NE(picker, nullptr);
                   clickPickerRow(*picker, 1);
                   picker->accept();
               });
    // "typ" stores the key of the catalogue row, while its cell shows the name from the "tip"
    // column. The check for empty comes first because std::stol throws on a text without a number.
    const std::string key = stored("Регулятор перепада давления", "typ", 1);
    ASSERT_FALSE(key.empty());
    // The chosen row as the catalogue holds it: Kv, Protethka and Pmax_klapan go over.
    dao::Database db;
    db.open(base_ + "СтандОбор.mdb");
    dao::Recordset row(db);
    row.open("SELECT tip, Kv, Protethka, Pmax_klapan FROM [RP_Регулятор перепада стандартные] WHERE "
             "kod_perepad = ?",
             dao::Params{std::stol(key)}, dao::RecordsetType::Snapshot);
    ASSERT_FALSE(row.isEOF());
    // The fields have other names in the catalogue: Protethka goes to otn_kv and Pmax_klapan to
    // p_max. Numbers are compared, not texts, so that a different way of writing the same value
    // does not matter.
    EXPECT_EQ(text::parseDouble(stored("Регулятор перепада давления", "otn_kv", 1)), row.value(2).toDouble());
    EXPECT_EQ(text::parseDouble(stored("Регулятор перепада давления", "p_max", 1)), row.value(3).toDouble());
    EXPECT_EQ(text::parseDouble(stored("Регулятор перепада давления", "kv", 1)), row.value(1).toDouble());
    EXPECT_EQ(shown(page, "typ"), row.value(0).toText());
}

// --- Heat exchangers --------------------------------------------------------------

class HeatExchangerPages : public PumpRegulatorPages {
protected:
    // The element window of exchanger `key`, run through the show worker.
    int showExchanger(int key, int end, const std::function<void(CMainDlg_HEATCHANGE&)>& inside) {
        // Unlike pagedWindow, which just builds a window, this runs it through the show worker.
        // The end code therefore decides what becomes of the edits made inside.
        int shownKey = key;
        return show("Теплообменник", shownKey, end, [&](CPagedElementWindow& window) {
            inside(*qobject_cast<CMainDlg_HEATCHANGE*>(window.mainPage()));
        });
    }
    // Opens the detail window from `page`; `inside` runs in it before it ends with `end`.
    bool openDetail(CMainDlg_HEATCHANGE& page, int end,
                    const std::function<void(CPagedElementWindow&)>& inside) {
        bool opened = false;
        // OpenDetail blocks until the detail window ends, so the work inside has to be queued
        // beforehand. The timer fires in the event loop of the modal window, when that window is
        // the active one.
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<CPagedElementWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            opened = true;
            if (inside)
                inside(*window);
            // `inside` may have closed the window itself, and then it must not be ended a second
            // time.
            if (window->isVisible())
                window->done(end);
        });
        // The order matters: `opened` is set while OpenDetail runs, so it has to be read after it.
        // The result is true when a window came up and OpenDetail reported success; Cancel gives
        // false.
        return page.OpenDetail() && opened;
    }
};

TEST_F(HeatExchangerPages, RowsAndTheDetailKeyShownAsDots) {
    execute({"INSERT INTO [Теплообменник] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, tip_to, kod_to) "
             "VALUES (1, '1', 'a', 'О', '1', 'b', 'О', 'T', 42)"});
    auto window = pagedWindow("CHeatChangeMain", 1);
    auto& page = *qobject_cast<CMainDlg_HEATCHANGE*>(window->mainPage());
    EXPECT_EQ(page.grid()->Rows(), 5);
    EXPECT_EQ(cell(page, 1), "Обратка");
    EXPECT_EQ(shown(page, "tip_to"), "Трубчатый");
    EXPECT_EQ(shown(page, "kod_to"), "...");
    // Just the Latin "T" leads to the tube table. Everything else tried here, an empty or unknown
    // code included, leads to the plate table, so a new type would need its own case.
    EXPECT_EQ(detailTableOf("T"), std::string(kTubeExchanger));
    for (const char* code : {"P", "", "Т", "t", "x"}) // the Cyrillic Т is not the Latin T
        EXPECT_EQ(detailTableOf(code), std::string(kPlateExchanger)) << code;
    auto tube = pagedWindow("CHeatChangeTrMain", 1);
    auto& tubePage = *qobject_cast<CMainDlg_HEATCHANGETR*>(tube->mainPage());
    EXPECT_EQ(tubePage.grid()->Rows(), 19);
    commit(tubePage, tubePage.rowOf("pr2_"), "Трубках", "Т");
    EXPECT_EQ(stored(kTubeExchanger, "pr2_", 1), "Т");
    auto plate = pagedWindow("CHeatChangePLMain", 1);
    EXPECT_EQ(qobject_cast<CDeclaredPage*>(plate->mainPage())->grid()->Rows(), 17);
}

TEST_F(HeatExchangerPages, TypeChangeAsksBeforeDeletingTheDetailRow) {
    // Three starting points: exchanger 1 has a detail row to lose, 2 has no key, and 3 has the key
    // 99, for which there is no row. The question is due in the first case alone.
    execute({"INSERT INTO [Теплообменник] (nomer, tip_to, kod_to) VALUES (1, 'P', 7)",
             "INSERT INTO [Теплообменник] (nomer, tip_to) VALUES (2, 'P')",
             "INSERT INTO [Теплообменник] (nomer, tip_to, kod_to) VALUES (3, 'P', 99)",
             "INSERT INTO [Теплообменник пластинчатый] (nomer, tip_pl) VALUES (7, 'А')"});
    const std::string question = kChangeTypeQuestion;
    EXPECT_EQ(question, "Изменить тип теплообменника?\nПри изменении типа удалятся сведения о "
                        "теплообменнике прежнего типа.\nПродолжить?");
    auto window = pagedWindow("CHeatChangeMain", 1);
    auto& page = *qobject_cast<CMainDlg_HEATCHANGE*>(window->mainPage());
    const int typeRow = page.rowOf("tip_to");
    // Cancel has to undo the edit in the cell as well as leave the record alone. The same change
    // is then made again with OK, so both answers start from the same state.
    prompt::ScriptedPrompter& cancel = expectBoxes({{Answer::Cancel, question}});
    commit(page, typeRow, "Трубчатый", "T");
    EXPECT_TRUE(cancel.finished());
    EXPECT_EQ(stored("Теплообменник", "tip_to", 1), "P");
    EXPECT_EQ(shown(page, "tip_to"), "Пластинчатый");
    EXPECT_EQ(stored(kPlateExchanger, "tip_pl", 7), "А");

    prompt::ScriptedPrompter& ok = expectBoxes({{Answer::Ok, question}});
    commit(page, typeRow, "Трубчатый", "T");
    EXPECT_TRUE(ok.finished());
    EXPECT_EQ(stored("Теплообменник", "tip_to", 1), "T");
    EXPECT_EQ(stored("Теплообменник", "kod_to", 1), "");
    EXPECT_EQ(stored(kPlateExchanger, "tip_pl", 7), "<none>");
    EXPECT_EQ(shown(page, "tip_to"), "Трубчатый");

    // Empty kod_to, or one naming no row of the previous type: no question.
    for (int key : {2, 3}) {
        expectBoxes();
        auto other = pagedWindow("CHeatChangeMain", key);
        auto& otherPage = *qobject_cast<CMainDlg_HEATCHANGE*>(other->mainPage());
        commit(otherPage, otherPage.rowOf("tip_to"), "Трубчатый", "T");
        EXPECT_EQ(stored("Теплообменник", "tip_to", key), "T") << key;
        EXPECT_TRUE(script_->asked().empty()) << key;
    }
    // With no row to delete, the old key is left as it was, unlike in exchanger 1.
    EXPECT_EQ(stored("Теплообменник", "kod_to", 3), "99");
}

TEST_F(HeatExchangerPages, DetailWindowKeepsItsKeyOrLeavesNothing) {
    // Plate row 5 is the highest, so a new detail row gets the key 6. The tests below look for
    // that number.
    execute({"INSERT INTO [Теплообменник] (nomer, mesto, tip_to) VALUES (1, 'A', '')",
             "INSERT INTO [Теплообменник пластинчатый] (nomer, tip_pl) VALUES (5, 'Старый')"});
    // Cancel in the detail window: no new detail row, kod_to as it was.
    showExchanger(1, kEndOk, [&](CMainDlg_HEATCHANGE& page) {
        // The element window itself ends with OK, so the missing row 6 and the empty kod_to are
        // the work of the detail window's Cancel.
        EXPECT_TRUE(!openDetail(page, kEndCancel, [](CPagedElementWindow& detail) {
            EXPECT_EQ(detail.objectName(), "CHeatChangePLMain"); // an empty type is a plate
        }));
    });
    EXPECT_EQ(stored("Теплообменник", "kod_to", 1), "");
    EXPECT_EQ(stored(kPlateExchanger, "nomer", 6), "<none>");
    // OK: the new row's key goes into kod_to.
    showExchanger(1, kEndOk, [&](CMainDlg_HEATCHANGE& page) {
        EXPECT_TRUE(openDetail(page, kEndOk, [](CPagedElementWindow& detail) {
            auto* plate = qobject_cast<CDeclaredPage*>(detail.mainPage());
            commit(*plate, plate->rowOf("usl_pl"), "Новое");
        }));
        EXPECT_EQ(page.grid()->GetTextByName("kod_to", 2), "...");
    });
    // The key is still 6, so the cancelled attempt did not use one up.
    EXPECT_EQ(stored("Теплообменник", "kod_to", 1), "6");
    EXPECT_EQ(stored(kPlateExchanger, "usl_pl", 6), "Новое");
    // A kod_to naming no row opens a new row, whose key replaces it.
    execute({"UPDATE [Теплообменник] SET kod_to = 40 WHERE nomer = 1"});
    showExchanger(1, kEndOk, [&](CMainDlg_HEATCHANGE& page) { EXPECT_TRUE(openDetail(page, kEndOk, {})); });
    // The new key follows the highest row in the table, which is 6 by now, and not the 40 that was
    // in the field.
    EXPECT_EQ(stored("Теплообменник", "kod_to", 1), "7");
}

TEST_F(HeatExchangerPages, ElementCancelAfterTheDetailWindowKeepsWhatWasEditedBefore) {
    execute({"INSERT INTO [Теплообменник] (nomer, mesto, tip_to, kod_to) VALUES (1, 'A', 'T', 3)",
             "INSERT INTO [Теплообменник трубчатый] (nomer, name) VALUES (3, 'Т-1')"});
    // Taken inside the detail window, after "B" was entered for mesto but before the name is
    // changed. It marks the state that the element window's Cancel must come back to.
    std::string beforeDetail;
    showExchanger(1, kEndCancel, [&](CMainDlg_HEATCHANGE& page) {
        commit(page, page.rowOf("mesto"), "B");
        EXPECT_TRUE(openDetail(page, kEndOk, [&](CPagedElementWindow& detail) {
            EXPECT_EQ(detail.objectName(), "CHeatChangeTrMain");
            beforeDetail = dump(); // what the element window had written when it opened
            auto* tube = qobject_cast<CDeclaredPage*>(detail.mainPage());
            commit(*tube, tube->rowOf("name"), "Т-2");
        }));
    });
    // Opening the detail window makes the earlier edits final, so "B" outlives the Cancel. The
    // name goes back to its old value although the detail window ended with OK, because that edit
    // came after this point.
    EXPECT_EQ(stored("Теплообменник", "mesto", 1), "B");
    EXPECT_EQ(stored(kTubeExchanger, "name", 3), "Т-1");
    // Compares the whole database, so a stray change in a third table would show up as well.
    EXPECT_EQ(dump(), beforeDetail);
}

} // namespace
} // namespace pelta::dialogs::testing
