// The pump dialogs over the shipped pump catalogue: the characteristic
// dialog's checks, resistance helper, flags and fits; the catalogue dialog's
// type list, grids, units, help and chart record; the motor and coefficient
// pages; and the whole pump window from catalogue to stored coefficients.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/pumpcharacteristicdialog.h"
#include "dialogs/pages/pumpextrapages.h"
#include "dialogs/pages/pumppage.h"
#include "dialogs/pages/standardpumpdialog.h"
#include "dialogs/pages/tests/cataloguefixture.h"
#include "dialogs/pages/tests/pipepagesfixture.h"
#include "dialogs/pumps/pumpcharts.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs::testing {
namespace {

using prompt::Answer;
namespace stdfs = std::filesystem;

// The first table belongs to the scheme and holds the placed pumps, the second to the catalogue
// database and holds the standard types. stored() is used on the first, catalogueValue() on the
// second.
constexpr const char* kPump = "Насосный агрегат";
constexpr const char* kCatalogue = "NC_Насос стандартный";

// Builds on the pipe fixture for its scripted boxes and its private catalogue copy. The pump
// tables in that copy start as shipped, and a test may change or delete rows without touching the
// shared program folder.
class PumpDialogsTest : public PipePagesTest {
protected:
    void SetUp() override {
        PipePagesTest::SetUp();
        // showPump() reaches its window through the element's name, which works only once the
        // window classes are registered.
        registerElementWindows(windowClasses());
        // Clears any substitute for the pump dialogs, so the pages open the real CNasChar and
        // CStandard_NASOS, and the tests meet those in the modal runner.
        setPumpDialogs(nullptr);
    }
    void TearDown() override {
        generic::setModalRunner({});
        PipePagesTest::TearDown();
    }
    // One value of the catalogue as text ("" for Null).
    std::string catalogueValue(const std::string& field, const std::string& where,
                               const dao::Params& params) {
        dao::Database db;
        db.open(base_ + "СтандОбор.mdb");
        dao::Recordset rows(db);
        // Field and condition are pasted into the SQL, while values go through "?" parameters. A
        // pump type containing quotes or brackets therefore needs no escaping.
        rows.open("SELECT [" + field + "] FROM [" + kCatalogue + "] WHERE " + where, params,
                  dao::RecordsetType::Snapshot);
        // A missing row and a Null both give "". Since atofC then yields 0, tests that compare
        // numbers this way also check some values against fixed figures.
        if (rows.isEOF() || rows.value(0).isNullish())
            return {};
        return rows.value(0).toText();
    }
    // Runs the pump window of `key`; `inside` runs in it before it ends with `end`.
    void showPump(int key, int end, const std::function<void(CKindElementWindow&)>& inside) {
        // showObjectFromName() returns only after its window has closed, so the work inside must
        // be queued beforehand. The timer fires in the window's own event loop, when it is already
        // the active modal widget.
        QTimer::singleShot(0, [end, inside] {
            auto* window = qobject_cast<CKindElementWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            inside(*window);
            // `inside` may have ended the window itself; a second done() would then replace the
            // result it chose.
            if (window->isVisible())
                window->done(end);
        });
        showObjectFromName(kPump, base_.c_str(), scheme_.c_str(), &key, 0, nullptr);
    }
};

// Gives valid data whose 18 coefficients all differ: nominal runs from 0.25 to 8.25, real from
// -0.5 to -8.5. A shifted or swapped array shows up at once, and since the values are exact in
// binary, they can be compared with EXPECT_EQ.
PumpCharacteristic characteristicInput(const std::string& type) {
    PumpCharacteristic input;
    input.type = type;
    input.pumps = 1;
    input.speed = 3000;
    input.diameter = 0;
    input.unregulatedDrive = true;
    input.nominalImpeller = true;
    for (int i = 0; i < 9; ++i) {
        input.nominal[i] = i + 0.25;
        input.real[i] = -i - 0.5;
    }
    return input;
}

// --- Characteristic dialog -------------------------------------------------------

TEST_F(PumpDialogsTest, CountOutsideOneToFifteenIsRefusedAndTheDialogStays) {
    std::vector<std::string> opened;
    // Records the class of each chart that would open and cancels it, so that the test sees which
    // calculation was started without running it.
    generic::setModalRunner([&](QDialog& dialog) {
        opened.push_back(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    // 1 and 15 are the accepted limits, 0 and 16 the first refused values on either side. Each
    // case expects either a message or a chart, never both.
    const struct {
        const char* count;
        int function;
        const char* box;    // the message; "" none
        const char* opened; // the calculation; "" none
    } cases[] = {
        {"15", CNasChar::kApproximation, "", "pelta::dialogs::pumps::CGraphApr"},
        {"15", CNasChar::kTrimming, "", "pelta::dialogs::pumps::CGraphR"},
        {"1", CNasChar::kApproximation, "", "pelta::dialogs::pumps::CGraphApr"},
        {"16", CNasChar::kApproximation, kTooManyPumpsMessage, ""},
        {"0", CNasChar::kTrimming, kTooFewPumpsMessage, ""},
    };
    for (const auto& c : cases) {
        // A new script for every case. Replacing the previous one also fails the test if a message
        // expected in the case before did not come.
        auto& script = expectBoxes();
        if (*c.box)
            script.expectMessageBox(Answer::Ok, c.box);
        opened.clear();
        CNasChar dialog(&set(), characteristicInput("СЭ 500-70"));
        dialog.radio(c.function)->click();
        dialog.edit(CNasChar::kPumps)->setText(c.count);
        // True means that the input was accepted and the chart was shown. The runner cancels the
        // chart, and the call still returns true.
        EXPECT_EQ(dialog.OnCalculate(), *c.box == 0) << c.count;
        EXPECT_EQ(opened, *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
            << c.count;
        EXPECT_EQ(dialog.result(), 0) << c.count; // still open
        if (*c.box)
            EXPECT_EQ(script.asked().at(0), std::string("messageBox: ") + kDataErrorCaption + ": " + c.box);
    }
}

TEST_F(PumpDialogsTest, ResistanceHelperDividesByTheSquaredFlow) {
    CNasChar dialog(&set(), characteristicInput("СЭ 500-70"));
    // Only with "Учитывать при расчете" the helper is there.
    EXPECT_FALSE(dialog.button(CNasChar::kResistanceButton)->isEnabled());
    EXPECT_TRUE(dialog.edit(CNasChar::kResistance)->isReadOnly());
    dialog.radio(CNasChar::kPipingUsed)->click();
    ASSERT_TRUE(dialog.button(CNasChar::kResistanceButton)->isEnabled());
    dialog.edit(CNasChar::kHead)->setText("10");
    dialog.edit(CNasChar::kFlow)->setText("2");
    dialog.button(CNasChar::kResistanceButton)->click();
    EXPECT_EQ(dialog.edit(CNasChar::kResistance)->text(), "2.5"); // 10 / 2^2
    dialog.edit(CNasChar::kFlow)->setText("0");
    // The message must be scripted before the click, since the click shows it at once.
    expectBoxes({{Answer::Ok, kZeroFlowMessage}});
    dialog.button(CNasChar::kResistanceButton)->click();
    // A refused division leaves the earlier 2.5 in place, so the user does not lose a valid
    // resistance to a zero flow.
    EXPECT_EQ(dialog.edit(CNasChar::kResistance)->text(), "2.5");
    EXPECT_EQ(script_->asked().at(0),
              std::string("messageBox: ") + kDataErrorCaption + ": " + kZeroFlowMessage);
    // The resistance reaches the calculation only while it is used.
    EXPECT_EQ(dialog.calculationRecord().pipingResistance, 2.5);
    EXPECT_EQ(dialog.calculationRecord().pipingResistanceUsed, 1);
    // Switching the piping off must clear both the value and the flag in the record.
    dialog.radio(CNasChar::kPipingIgnored)->click();
    EXPECT_EQ(dialog.calculationRecord().pipingResistance, 0);
    EXPECT_EQ(dialog.calculationRecord().pipingResistanceUsed, 0);
}

TEST_F(PumpDialogsTest, SaveWithoutApproximationHandsBackTheInputUnchanged) {
    // The two flags are given opposite values, and both combinations are run. If the dialog mixed
    // up drive and impeller, one of the rounds would fail.
    for (const bool unregulated : {true, false}) {
        PumpCharacteristic input = characteristicInput("СЭ 500-70");
        input.unregulatedDrive = unregulated;
        input.nominalImpeller = !unregulated;
        input.pumps = 3;
        input.speed = 2950.5;
        input.diameter = 312.25;
        CNasChar dialog(&set(), input);
        EXPECT_EQ(dialog.radio(CNasChar::kUnregulated)->isChecked(), unregulated);
        EXPECT_EQ(dialog.radio(CNasChar::kRegulated)->isChecked(), !unregulated);
        EXPECT_EQ(dialog.radio(CNasChar::kNominalImpeller)->isChecked(), !unregulated);
        // OnCalculate() was not called, so the dialog has no fits to hand over. The 18
        // coefficients must then be exactly the ones it was opened with, not zeros.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const PumpCharacteristic& out = dialog.params();
        EXPECT_EQ(out.unregulatedDrive, unregulated);
        EXPECT_EQ(out.nominalImpeller, !unregulated);
        EXPECT_EQ(out.pumps, 3);
        EXPECT_EQ(out.speed, 2950.5);
        EXPECT_EQ(out.diameter, 312.25);
        EXPECT_EQ(out.nominal, input.nominal);
        EXPECT_EQ(out.real, input.real);
    }
}

TEST_F(PumpDialogsTest, AcceptedApproximationComesBackAsTheEighteenCoefficients) {
    // The catalogue's СЭ 500-70 follows H = 1.25*70*(1 - 0.2*(Q/500)^2) and
    // k = 82*(2x - x^2), x = Q/500 (values rounded to 0.1 m and 0.1 %).
    PumpCharacteristic input = characteristicInput("СЭ 500-70");
    CNasChar dialog(&set(), input);
    EXPECT_TRUE(dialog.catalogueRead());
    EXPECT_EQ(dialog.windowTitle(), "Характеристики насоса : СЭ 500-70 ( СЭ 500-70 )");
    EXPECT_FALSE(dialog.notFoundNotice()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.edit(CNasChar::kNominalSpeed)->text(), "3000");
    pumps::ApproximationFits accepted;
    generic::setModalRunner([&](QDialog& shown) {
        auto* chart = qobject_cast<pumps::CGraphApr*>(&shown);
        EXPECT_NE(chart, nullptr);
        if (!chart)
            return int(QDialog::Rejected);
        accepted = chart->fits();
        return int(QDialog::Accepted);
    });
    // The runner accepts the chart, and that acceptance is what lets the fitted coefficients
    // replace the input in params().
    ASSERT_TRUE(dialog.OnCalculate());
    dialog.accept();
    const PumpCharacteristic& out = dialog.params();
    // The core's fits of the same record, in the order r0 r1 r2 e0 e1 e2 k0 k1 k2.
    const pumps::ApproximationFits fits = pumps::approximate(dialog.calculationRecord());
    using pumps::CurveKind;
    const CurveKind kinds[] = {CurveKind::Head, CurveKind::Power, CurveKind::Efficiency};
    // Each curve takes three consecutive places, at 3 * k + a. Efficiency is the third curve, so k
    // = 2 fills places 6 to 8.
    for (int k = 0; k < 3; ++k) {
        const double nominal[] = {fits.nominal(kinds[k]).a0, fits.nominal(kinds[k]).a1,
                                  fits.nominal(kinds[k]).a2};
        const double given[] = {fits.given(kinds[k]).a0, fits.given(kinds[k]).a1, fits.given(kinds[k]).a2};
        for (int a = 0; a < 3; ++a) {
            EXPECT_DOUBLE_EQ(out.nominal[3 * k + a], nominal[a]) << k << a;
            EXPECT_DOUBLE_EQ(out.real[3 * k + a], given[a]) << k << a;
        }
    }
    // By hand: head 87.5 + 0*Q - 7e-5*Q^2; efficiency 0 + 0.328*Q - 3.28e-4*Q^2.
    EXPECT_NEAR(out.nominal[0], 87.5, 0.1);
    EXPECT_NEAR(out.nominal[1], 0.0, 1e-3);
    EXPECT_NEAR(out.nominal[2], -7e-5, 2e-6);
    EXPECT_NEAR(out.nominal[6], 0.0, 0.1);
    EXPECT_NEAR(out.nominal[7], 0.328, 1e-3);
    EXPECT_NEAR(out.nominal[8], -3.28e-4, 2e-6);
}

// Trimming, and the recalculation for a trimmed impeller, scale by the
// nominal diameter: without one in the catalogue both are refused with a
// message and no chart opens; the nominal impeller needs none.
TEST_F(PumpDialogsTest, APumpWithoutANominalDiameterRefusesTrimmingAndTheTrimmedImpeller) {
    catalogue({"UPDATE [NC_Насос стандартный] SET d_nomin = NULL WHERE tip_nas = 'К 80-50-200'"});
    std::vector<std::string> opened;
    generic::setModalRunner([&](QDialog& dialog) {
        opened.push_back(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    // Trimming is refused whatever the impeller setting. Approximation is refused only for the
    // trimmed impeller, so the last case is the one that may open a chart.
    const struct {
        int mode; // 0 approximation, 1 trimming
        bool nominalImpeller;
        bool refused;
    } cases[] = {{1, true, true}, {1, false, true}, {0, false, true}, {0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.nominalImpeller ? " nominal" : " trimmed"));
        auto& script = expectBoxes();
        if (c.refused)
            script.expectMessageBox(Answer::Ok, kNoNominalDiameterMessage);
        PumpCharacteristic input = characteristicInput("К 80-50-200");
        input.mode = c.mode;
        input.nominalImpeller = c.nominalImpeller;
        input.diameter = 180;
        CNasChar dialog(&set(), input);
        opened.clear();
        // The return value and the list of opened windows must agree: a refusal returns false and
        // opens nothing.
        EXPECT_EQ(dialog.OnCalculate(), !c.refused);
        EXPECT_EQ(opened.empty(), c.refused);
        // The diameter the user entered has to survive both the refusal and the cancelled chart.
        EXPECT_EQ(dialog.edit(CNasChar::kDiameter)->text(), "180");
    }
}

// Every pump of the shipped catalogue has its nominal impeller diameter: a
// К pump the third number of its designation, and every pump one whose head
// coefficient g·H/u² (u = π·D·n/60) is that of a centrifugal impeller.
TEST_F(PumpDialogsTest, EveryShippedCataloguePumpHasItsNominalDiameter) {
    dao::Database db;
    db.open(base_ + "СтандОбор.mdb");
    dao::Recordset rows(db);
    rows.open(std::string("SELECT [tip_nas], [d_nomin], [h_nomin], [rate_nomin] FROM [") + kCatalogue + "]",
              dao::RecordsetType::Snapshot);
    // Counted so that the checks in the loop cannot pass merely because the table returned no
    // rows.
    int count = 0;
    for (; !rows.isEOF(); rows.moveNext(), ++count) {
        const std::string type = rows.value(0).toText();
        SCOPED_TRACE(type);
        ASSERT_FALSE(rows.value(1).isNullish());
        const double d = rows.value(1).toDouble();
        // rfind() with position 0 tests for the prefix. The diameter is whatever follows the last
        // hyphen: "К 80-50-200" gives 200.
        if (type.rfind("К ", 0) == 0)
            EXPECT_EQ(d, std::stod(type.substr(type.rfind('-') + 1)));
        // The diameter is in millimetres and the speed in turns per minute, hence the divisions by
        // 1000 and 60. For example, 200 mm at 3000 turns gives u = 31.4 m/s, and with a head of 50
        // m psi is 9.81 * 50 / 31.4^2, about 0.50, which lies inside the limits.
        const double u = M_PI * d / 1000.0 * rows.value(3).toDouble() / 60.0;
        const double psi = 9.81 * rows.value(2).toDouble() / (u * u);
        EXPECT_GT(psi, 0.45);
        EXPECT_LT(psi, 0.65);
    }
    EXPECT_GT(count, 10);
}

TEST_F(PumpDialogsTest, AcceptedTrimmingWritesTheDiameterToTwoDecimals) {
    // Fixes the full diameter at a known value, so that the trimmed one can be checked against 200
    // whatever the catalogue holds.
    catalogue({"UPDATE [NC_Насос стандартный] SET d_nomin = 200 WHERE tip_nas = 'К 80-50-200'"});
    PumpCharacteristic input = characteristicInput("К 80-50-200");
    input.mode = 1;
    input.nominalImpeller = false;
    input.diameter = 200;
    CNasChar dialog(&set(), input);
    // The mode in the input must select the function by itself, without a click.
    ASSERT_TRUE(dialog.radio(CNasChar::kTrimming)->isChecked());
    EXPECT_EQ(dialog.edit(CNasChar::kNominalDiameter)->text(), "200");
    double trimmed = 0;
    generic::setModalRunner([&](QDialog& shown) {
        auto* chart = qobject_cast<pumps::CGraphR*>(&shown);
        EXPECT_NE(chart, nullptr);
        if (!chart)
            return int(QDialog::Rejected);
        // A duty point below the head curve: 40 t/h at 30 m.
        chart->pickPoint(chart->plotPoint(40, 30).toPoint());
        // The picked point must be one the trimming can reach; otherwise there would be no
        // diameter to hand back.
        EXPECT_TRUE(chart->result().met);
        // Read while the chart is still open, in full precision, for comparison with the rounded
        // text in the dialog.
        trimmed = chart->trimmedDiameter();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(dialog.OnCalculate());
    ASSERT_GT(trimmed, 0);
    ASSERT_LT(trimmed, 200);
    const double shown = text::atofC(dialog.edit(CNasChar::kDiameter)->text().toStdString());
    // Rounding to two decimals moves a value by at most 0.005; the tiny addition allows for
    // floating-point error at exactly that limit.
    EXPECT_NEAR(shown, trimmed, 0.005 + 1e-12);
    EXPECT_NEAR(shown * 100, std::round(shown * 100), 1e-6); // two decimals at most
    dialog.accept();
    // The stored diameter is the rounded one shown in the edit, not the chart's full value, so
    // what the user sees is what is saved.
    EXPECT_EQ(dialog.params().diameter, shown);
    EXPECT_EQ(dialog.params().mode, 1);
}

TEST_F(PumpDialogsTest, TypeMissingFromTheCatalogueShowsRowOneAndSaysSo) {
    // The type name contains double quotes, an apostrophe and a bracket, each of which would upset
    // a query put together as text. The doubled apostrophe is SQL's way of writing one, so the C++
    // string below has a single one.
    catalogue({"INSERT INTO [NC_Насос стандартный] (nomer, name, tip_nas, h1) VALUES (99, 'С кавычкой', "
               "'Д \"32''0\" ]50', 7)"});
    const std::string quoted = "Д \"32'0\" ]50";
    // Found by its exact name, the row must supply the key 99 and the head of 7, and no notice may
    // appear.
    CNasChar withQuote(&set(), characteristicInput(quoted));
    EXPECT_EQ(withQuote.catalogueKey(), 99);
    EXPECT_EQ(withQuote.catalogue().head[0], 7);
    EXPECT_FALSE(withQuote.notFoundNotice()->isVisibleTo(&withQuote));

    CNasChar missing(&set(), characteristicInput("Нет такого"));
    // An unknown type falls back to the catalogue row numbered 1. The notice must name the type
    // that was asked for, as the data on display belong to another pump.
    EXPECT_EQ(missing.catalogueKey(), 1);
    EXPECT_EQ(missing.catalogue().pumpType, catalogueValue("tip_nas", "[nomer] = ?", {1}));
    EXPECT_TRUE(missing.notFoundNotice()->isVisibleTo(&missing));
    EXPECT_TRUE(missing.notFoundNotice()->text().contains("Нет такого"));

    // Without row 1 either: caption and nominal edits as they were, the record zeroed.
    catalogue({"DELETE FROM [NC_Насос стандартный] WHERE [nomer] = 1"});
    CNasChar none(&set(), characteristicInput("Нет такого"));
    EXPECT_FALSE(none.catalogueRead());
    EXPECT_EQ(none.windowTitle(), "Характеристики насосов");
    EXPECT_EQ(none.edit(CNasChar::kNominalDiameter)->text(), "");
    EXPECT_EQ(none.catalogue().head, pumps::PointValues{});
    EXPECT_EQ(none.catalogue().flow, pumps::PointValues{});
    // With all points zero there are no different flows to fit a curve through, so the
    // approximation must report this instead of returning coefficients.
    EXPECT_TRUE(pumps::approximate(none.calculationRecord()).singular);
}

TEST_F(PumpDialogsTest, EnablingFollowsFunctionDriveAndImpeller) {
    CNasChar dialog(&set(), characteristicInput("СЭ 500-70"));
    // Approximation, unregulated, nominal: the speed is fixed, the impeller group off.
    EXPECT_TRUE(dialog.edit(CNasChar::kSpeed)->isReadOnly());
    EXPECT_FALSE(dialog.radio(CNasChar::kNominalImpeller)->isEnabled());
    EXPECT_TRUE(dialog.edit(CNasChar::kDiameter)->isReadOnly());
    // A regulated drive makes the speed an input, so its field opens.
    dialog.radio(CNasChar::kRegulated)->click();
    EXPECT_FALSE(dialog.edit(CNasChar::kSpeed)->isReadOnly());
    // Trimming overrides the regulated drive chosen just before: the speed closes again, and the
    // drive and piping choices are disabled. The mode in params() changes with the click, without
    // waiting for a calculation.
    dialog.radio(CNasChar::kTrimming)->click();
    EXPECT_EQ(dialog.params().mode, 1);
    EXPECT_TRUE(dialog.edit(CNasChar::kSpeed)->isReadOnly());
    EXPECT_FALSE(dialog.radio(CNasChar::kRegulated)->isEnabled());
    EXPECT_FALSE(dialog.radio(CNasChar::kPipingUsed)->isEnabled());
    EXPECT_TRUE(dialog.edit(CNasChar::kDiameter)->isReadOnly());
    // The diameter can be typed only for a trimmed impeller; the number of pumps stays open in
    // both functions.
    dialog.radio(CNasChar::kTrimmedImpeller)->click();
    EXPECT_FALSE(dialog.edit(CNasChar::kDiameter)->isReadOnly());
    EXPECT_FALSE(dialog.edit(CNasChar::kPumps)->isReadOnly());
}

// --- Catalogue dialog --------------------------------------------------------------

TEST_F(PumpDialogsTest, CatalogueShowsTheTypeItsPointsAndCaption) {
    CStandard_NASOS dialog(&set(), "СЭ 800-100");
    EXPECT_EQ(dialog.typeList()->currentText(), "СЭ 800-100");
    EXPECT_EQ(dialog.windowTitle(), "Насос :  СЭ 800-100 ( СЭ 800-100 )");
    CEditGrid& points = *dialog.pointsGrid();
    // Row 0 and column 0 are headings, so point 3 stands in column 3, and the four quantities take
    // rows 1 to 4.
    EXPECT_EQ(points.GetCellText(0, 0), "№ точки       ");
    EXPECT_EQ(points.GetCellText(0, 3), "   3   ");
    EXPECT_EQ(points.GetCellText(1, 0), "Напор, м");
    EXPECT_EQ(points.GetCellText(4, 0), "Расход, т/ч");
    const char* prefixes[] = {"h", "n", "k", "q"};
    for (int row = 1; row <= 4; ++row)
        for (const int point : {1, 10}) {
            // The field name is the row's prefix and the point number, so row 3 with point 10
            // gives "k10". Checking the first and last point of each row would reveal a shift by
            // one column.
            const std::string field = prefixes[row - 1] + std::to_string(point);
            EXPECT_EQ(points.GetCellFieldName(point, row), field);
            // Compared as numbers, because the grid and the database may write the same value
            // differently.
            EXPECT_EQ(text::atofC(points.GetCellText(row, point)),
                      text::atofC(catalogueValue(field, "[tip_nas] = ?", {"СЭ 800-100"})))
                << field;
        }
    EXPECT_EQ(points.GetCellText(1, 1), "124");
    CEditGrid& parameters = *dialog.parameterGrid();
    EXPECT_EQ(parameters.GetCellText(0, 2), "Значение");
    EXPECT_EQ(parameters.GetTextByName("q_nomin", 2), "800");
    EXPECT_EQ(parameters.GetTextByName("h_nomin", 2), "100");
    // FindFieldRow() looks for the field in the value column 2 and gives the row, from which the
    // name in column 1 and the unit in column 3 are read.
    EXPECT_EQ(parameters.GetCellText(parameters.FindFieldRow("q_nomin", 2), 1), "Номинальный расход, т/ч");
    EXPECT_EQ(parameters.GetCellText(parameters.FindFieldRow("q_nomin", 2), 3), "т/ч");
    EXPECT_EQ(parameters.GetCellFieldName(2, 16), "massa");

    // Choosing another type shows its row.
    const int index = dialog.typeList()->findText("СЭ 500-70");
    ASSERT_GE(index, 0);
    dialog.typeList()->setCurrentIndex(index);
    // QComboBox does not emit its activated signal when the index is set from code, so the handler
    // is called directly, as a user's choice would do.
    dialog.OnTypeChosen(index);
    EXPECT_EQ(dialog.windowTitle(), "Насос :  СЭ 500-70 ( СЭ 500-70 )");
    EXPECT_EQ(parameters.GetTextByName("q_nomin", 2), "500");

    // "Далее": the nine nominal values of the row.
    dialog.accept();
    const StandardPumpChoice& choice = dialog.choice();
    EXPECT_EQ(choice.type, "СЭ 500-70");
    // Pairs every member with the column it must come from. Values that were exchanged, such as
    // h_min and h_max, would fail under their own field name.
    const std::pair<double, const char*> values[] = {
        {choice.d_nomin, "d_nomin"}, {choice.h_nomin, "h_nomin"}, {choice.h_max, "h_max"},
        {choice.h_min, "h_min"},     {choice.k_nomin, "k_nomin"}, {choice.q_nomin, "q_nomin"},
        {choice.q_max, "q_max"},     {choice.q_min, "q_min"},     {choice.rate_nomin, "rate_nomin"}};
    for (const auto& [value, field] : values)
        EXPECT_EQ(value, text::atofC(catalogueValue(field, "[tip_nas] = ?", {"СЭ 500-70"}))) << field;
    // Fixed figures besides the comparison: had both sides been read as empty, they would be 0 and
    // still equal.
    EXPECT_EQ(choice.q_nomin, 500);
    EXPECT_EQ(choice.rate_nomin, 3000);
}

TEST_F(PumpDialogsTest, CatalogueFallsBackToRowOneAndKeepsItsGridsWithoutARow) {
    CStandard_NASOS missing(&set(), "Нет такого");
    // The list, the type and the key must all move to the fallback row together, otherwise the
    // dialog would show one pump and hand over another.
    EXPECT_EQ(missing.catalogueKey(), 1);
    const std::string first = catalogueValue("tip_nas", "[nomer] = ?", {1});
    EXPECT_EQ(missing.typeList()->currentText().toStdString(), first);
    EXPECT_EQ(missing.type(), first);
    // A row that no longer comes back leaves the grids and the caption.
    const QString caption = missing.windowTitle();
    const std::string h1 = missing.pointsGrid()->GetCellText(1, 1);
    catalogue({"DELETE FROM [NC_Насос стандартный] WHERE [nomer] = 1"});
    // The row on display is gone by now. Refresh() finds nothing and must leave the old content
    // standing, not blank the grids.
    missing.Refresh();
    EXPECT_EQ(missing.windowTitle(), caption);
    EXPECT_EQ(missing.pointsGrid()->GetCellText(1, 1), h1);
}

TEST_F(PumpDialogsTest, CatalogueHelpFollowsTheFocusedCell) {
    CStandard_NASOS dialog(&set(), "СЭ 500-70");
    // Before a cell has been entered there is no help to open, and the help field names the type
    // itself.
    EXPECT_FALSE(dialog.helpButton()->isEnabled());
    EXPECT_EQ(dialog.helpField(), "tip_nas");
    GridCellInfo point;
    point.column = 3;
    point.row = 2;
    // Row 2 has the prefix n and column 3 is point 3, hence the field n3. The handler is called
    // directly with the cell, without moving the real focus.
    dialog.OnGridEnter(*dialog.pointsGrid(), point);
    EXPECT_TRUE(dialog.helpButton()->isEnabled());
    EXPECT_EQ(dialog.helpField(), "n3");
    GridCellInfo parameter;
    parameter.column = 1; // the name column: the row's value field counts
    parameter.row = 5;
    dialog.OnGridEnter(*dialog.parameterGrid(), parameter);
    EXPECT_EQ(dialog.helpField(), "q_nomin");
    // The help window shows HelpShiftF1 of the field's help row.
    std::string expected;
    {
        // The expected text is read straight from the help database. The enclosing block closes it
        // again before the help window opens.
        dao::Database db;
        db.open(base_ + "Help_СтандОбор.mdb");
        dao::Recordset rows(db);
        rows.open("SELECT [HelpShiftF1] FROM [Help_NC_Насос стандартный] WHERE [English] = 'q_nomin'");
        if (!rows.isEOF() && !rows.value(0).isNullish())
            expected = rows.value(0).toText();
    }
    // A field without a help text shows a standard sentence, so the test holds whether or not the
    // help table has an entry for q_nomin.
    if (expected.empty())
        expected = kNoHelp;
    std::string first, second;
    // OnHelp() blocks while its window is open. The second function runs during that time and
    // copies the texts out, because the window may be gone once the call returns.
    whileModal([&] { dialog.OnHelp(); },
               [&](QDialog* window) {
                   auto* help = qobject_cast<CHelpWnd*>(window);
                   ASSERT_NE(help, nullptr);
                   first = help->page(0)->text()->toPlainText().toStdString();
                   second = help->page(1)->text()->toPlainText().toStdString();
               });
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    // The list getting the focus clears the focused cell.
    QFocusEvent focus(QEvent::FocusIn);
    // The dialog is not shown here, and a hidden widget gets no keyboard focus, so the event is
    // delivered by hand. sendEvent() handles it before returning, which is why an event on the
    // stack is enough.
    QApplication::sendEvent(dialog.typeList(), &focus);
    EXPECT_FALSE(dialog.helpButton()->isEnabled());
    EXPECT_EQ(dialog.helpField(), "tip_nas");
}

TEST_F(PumpDialogsTest, CatalogueChartsEmptyPointsAsZeros) {
    catalogue(
        {"UPDATE [NC_Насос стандартный] SET h9 = NULL, h10 = NULL, q10 = NULL WHERE tip_nas = 'СЭ 500-70'"});
    CStandard_NASOS dialog(&set(), "СЭ 500-70");
    // The arrays count from 0, so the emptied points 9 and 10 are at places 8 and 9. An empty
    // point becomes 0 for the chart, while headGiven still tells it from a measured zero: false at
    // place 9, true at place 7.
    const pumps::PumpDataRecord record = dialog.chartRecord();
    EXPECT_EQ(record.head[8], 0);
    EXPECT_EQ(record.head[9], 0);
    EXPECT_EQ(record.flow[9], 0);
    EXPECT_FALSE(record.headGiven[9]);
    EXPECT_TRUE(record.headGiven[7]);
    EXPECT_EQ(record.head[0], 86.8);
    EXPECT_EQ(record.flowMin, 350);
    EXPECT_EQ(record.flowMax, 600);
    EXPECT_EQ(record.pumpCount, 1);
    std::string charted;
    // Captures the title and the last head of the record the chart really received; to_string()
    // writes six decimals, hence "0.000000" in the check below.
    generic::setModalRunner([&](QDialog& shown) {
        if (auto* chart = qobject_cast<pumps::CGraph*>(&shown))
            charted = chart->windowTitle().toStdString() + "|" + std::to_string(chart->shownRecord().head[9]);
        return int(QDialog::Rejected);
    });
    dialog.chartButton()->click();
    EXPECT_NE(charted.find("СЭ 500-70"), std::string::npos) << charted;
    EXPECT_NE(charted.find("|0.000000"), std::string::npos) << charted;
}

TEST_F(PumpDialogsTest, CatalogueUnitOfAnEmptyStandardUnitIsTheUsersUnit) {
    // A help database of our own in which q_nomin has no fixed unit.
    const std::string help = base_ + "Help_СтандОбор.mdb";
    // In the fixture's folder only the equipment catalogue is a copy, and this file is a link. Its
    // target has to be read before the link is removed; an UPDATE through the link would change
    // the shared help database.
    const stdfs::path target = stdfs::read_symlink(help);
    stdfs::remove(help);
    stdfs::copy_file(target, help);
    // copy_file() carries over the permissions of the source, so a read-only original would give a
    // copy that cannot be updated.
    stdfs::permissions(help, stdfs::perms::owner_write, stdfs::perm_options::add);
    std::string quantity;
    {
        dao::Database db;
        db.open(help);
        db.execute("UPDATE [Help_NC_Насос стандартный] SET [Stand_Razmer] = '' WHERE [English] = 'q_nomin'");
        dao::Recordset rows(db);
        rows.open("SELECT [Velichina] FROM [Help_NC_Насос стандартный] WHERE [English] = 'q_nomin'");
        // Remembers which quantity the field measures, as this is the key to the user's unit.
        quantity = rows.value(0).toText();
    }
    std::string expected;
    {
        dao::Database db;
        db.open(base_ + "Единицы.mdb");
        dao::Recordset rows(db);
        // Goes from the quantity's name to its code in the user's table, and from that code to the
        // unit's text, to obtain the expected unit without help from the dialog.
        rows.open(
            "SELECT u.[Razmer] FROM [ЕдиницыПользователя] p, [Единицы_Измерения] u WHERE p.[Velichina] = ? "
            "AND u.[KodVelichini] = p.[KodVelichini]",
            dao::Params{quantity}, dao::RecordsetType::Snapshot);
        ASSERT_FALSE(rows.isEOF()) << quantity;
        expected = rows.value(0).toText();
    }
    // Created only after the help row was changed, so that it reads the empty standard unit.
    CStandard_NASOS dialog(&set(), "СЭ 500-70");
    CEditGrid& parameters = *dialog.parameterGrid();
    EXPECT_EQ(parameters.GetCellText(parameters.FindFieldRow("q_nomin", 2), 3), expected);
    EXPECT_FALSE(expected.empty());
    // A field that still has a fixed unit must keep it; the user's unit steps in only where the
    // standard one is empty.
    EXPECT_EQ(parameters.GetCellText(parameters.FindFieldRow("h_nomin", 2), 3), "м");
}

// --- Motor and coefficient pages ------------------------------------------------------

std::unique_ptr<CKindElementWindow> pumpWindow(CDatabaseSet& set, int key) {
    // Builds the window without running it modally, so a test can work on its pages directly. The
    // pages used below are 0 for the main data, 1 for the motor and 2 for the coefficients.
    const KindWindowLayout* layout = findKindWindowLayout("CNasosMain");
    return std::make_unique<CKindElementWindow>(*layout, layout->kind, &set, key);
}

TEST_F(PumpDialogsTest, MotorPickerWritesTheThreeFieldsTogether) {
    execute({"INSERT INTO [Насосный агрегат] (nomer, tip_el, n_el_nomin, k_el_nomin) VALUES (1, 'Старый', 1, "
             "2)"});
    auto window = pumpWindow(set(), 1);
    auto* page = qobject_cast<CElDvig_NASOS*>(window->pages()[1]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->grid()->GetCellEditor(2, page->rowOf("tip_el")), EditorAction);
    EXPECT_EQ(page->grid()->GetCellEditor(2, page->rowOf("n_el_nomin")), EditorCallFirst);
    EXPECT_EQ(page->grid()->GetCellAction(2, page->rowOf("k_el_nomin")), 1);
    // A return of 0 means that the page did not act on the call; the calls with 10 as first
    // argument below return 1.
    EXPECT_EQ(page->OnCellAction(3, 1), 0);

    // Cancel leaves all three.
    const std::string before = dump();
    std::string title;
    generic::setModalRunner([&](QDialog& dialog) {
        if (auto* picker = qobject_cast<CFromInfo*>(&dialog))
            picker->start();
        title = dialog.windowTitle().toStdString();
        return int(QDialog::Rejected);
    });
    // The return value says that the action was handled, not that a motor was chosen: it is 1 here
    // although the picker is cancelled and the database stays the same.
    EXPECT_EQ(page->OnCellAction(10, 7), 1);
    EXPECT_EQ(title, "Электродвигатели стандартные");
    EXPECT_EQ(dump(), before);

    // OK on a row: the three fields of the element and the grid.
    std::string chosen;
    generic::setModalRunner([&](QDialog& dialog) {
        auto* picker = qobject_cast<CFromInfo*>(&dialog);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return int(QDialog::Rejected);
        // The runner never shows the dialog, so the picker has to be started by hand before it has
        // rows to click.
        picker->start();
        clickPickerRow(*picker, 3);
        picker->accept();
        chosen = picker->resultKey();
        return int(QDialog::Accepted);
    });
    // The call button of n_el_nomin opens the same picker.
    EXPECT_EQ(page->OnCellAction(10, 1), 1);
    // Without a key the lookup below would find no motor, so the test stops here with the clearer
    // failure.
    ASSERT_FALSE(chosen.empty());
    dao::Database db;
    db.open(base_ + "СтандОбор.mdb");
    dao::Recordset motor(db);
    // The expected rating and efficiency come from the catalogue by the chosen type, so the test
    // does not depend on which motor stands in row 3.
    motor.open("SELECT n_el_nomin, k_el_nomin FROM [EL_Электродвигатель стандартный] WHERE tip_el = ?",
               dao::Params{chosen}, dao::RecordsetType::Snapshot);
    ASSERT_FALSE(motor.isEOF());
    // Type, rating and efficiency must be those of one motor, in the database as well as in the
    // grid.
    EXPECT_EQ(stored(kPump, "tip_el", 1), chosen);
    EXPECT_EQ(text::atofC(stored(kPump, "n_el_nomin", 1)), motor.value(0).toDouble());
    EXPECT_EQ(text::atofC(stored(kPump, "k_el_nomin", 1)), motor.value(1).toDouble());
    EXPECT_EQ(page->grid()->GetTextByName("tip_el", 2), chosen);
    EXPECT_EQ(text::atofC(page->grid()->GetTextByName("k_el_nomin", 2)), motor.value(1).toDouble());
}

TEST_F(PumpDialogsTest, RefusedMotorWriteLeavesAllThreeFields) {
    // The scheme refuses a motor efficiency of 50 % and more.
    {
        dao::Database db;
        db.open(scheme_);
        // The rule is added by rebuilding the table: the definition is read first, then changed,
        // and the table is dropped and created from it. Its rows are lost on the way, so the pump
        // is inserted only afterwards.
        dao::TableDef def = db.tableDef(kPump);
        for (dao::FieldDef& f : def.fields)
            if (f.name == "k_el_nomin")
                f.validationRule = "<50";
        db.execute(std::string("DROP TABLE [") + kPump + "]");
        db.createTable(def);
    }
    execute({"INSERT INTO [Насосный агрегат] (nomer, tip_el, n_el_nomin, k_el_nomin) VALUES (1, 'Старый', 1, "
             "2)"});
    auto window = pumpWindow(set(), 1);
    auto* page = qobject_cast<CElDvig_NASOS*>(window->pages()[1]);
    ASSERT_NE(page, nullptr);
    generic::setModalRunner([&](QDialog& dialog) {
        auto* picker = qobject_cast<CFromInfo*>(&dialog);
        if (!picker)
            return int(QDialog::Rejected);
        picker->start();
        clickPickerRow(*picker, 3);
        picker->accept();
        return int(QDialog::Accepted);
    });
    // The motor in row 3 has an efficiency that breaks the rule. Although the other two fields
    // would be accepted, none of the three may change, or the pump would be left with a type and
    // figures of different motors.
    EXPECT_FALSE(page->RunMotorPicker());
    // One refused choice gives one message, not one for every field.
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(stored(kPump, "tip_el", 1), "Старый");
    EXPECT_EQ(stored(kPump, "n_el_nomin", 1), "1");
    EXPECT_EQ(stored(kPump, "k_el_nomin", 1), "2");
    EXPECT_EQ(page->grid()->GetTextByName("tip_el", 2), "Старый");
    EXPECT_EQ(page->grid()->GetTextByName("n_el_nomin", 2), "1");
}

TEST_F(PumpDialogsTest, CoefficientPageShowsBothColumnsAndLinksTheMainPage) {
    std::string values = "1";
    std::string sql = "INSERT INTO [Насосный агрегат] (nomer";
    // Adds one nominal and one real column per round with opposite values: the first pair is 1 and
    // -1, the last 9 and -9. The sign tells the columns apart, the figure tells the rows.
    for (int i = 0; i < 9; ++i) {
        sql += std::string(", ") + nominalCoefficientFields()[i] + ", " + realCoefficientFields()[i];
        values += ", " + std::to_string(i + 1) + ", " + std::to_string(-(i + 1));
    }
    execute({sql + ") VALUES (" + values + ")"});
    auto window = pumpWindow(set(), 1);
    auto* main = qobject_cast<CMainDlg_NASOS*>(window->pages()[0]);
    auto* page = qobject_cast<CExtrParam_NASOS*>(window->pages()[2]);
    ASSERT_NE(page, nullptr);
    // The main page keeps a link to this page, through which SetExtraValue() below reaches its
    // grid.
    EXPECT_EQ(main->extraPage(), page);
    CEditGrid& grid = *page->grid();
    EXPECT_EQ(grid.GetCellText(0, 2), "     Номинальные     ");
    EXPECT_EQ(grid.GetCellText(0, 3), "      Реальные     ");
    EXPECT_EQ(grid.GetCellText(0, 4), "Ед.изм.");
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(grid.GetCellFieldName(2, i + 1), nominalCoefficientFields()[i]);
        EXPECT_EQ(grid.GetCellFieldName(3, i + 1), realCoefficientFields()[i]);
        EXPECT_EQ(grid.GetCellText(i + 1, 2), std::to_string(i + 1));
        EXPECT_EQ(grid.GetCellText(i + 1, 3), std::to_string(-(i + 1)));
        EXPECT_EQ(grid.GetCellEditor(3, i + 1), EditorCallFirst);
    }
    // The main page refreshes it; its call buttons open the characteristic dialog.
    EXPECT_TRUE(main->SetExtraValue(0.5, "r1_z", 3));
    EXPECT_EQ(grid.GetTextByName("r1_z", 3), "0.5");
    EXPECT_EQ(stored(kPump, "r1_z", 1), "0.5");
    std::vector<int> modes;
    generic::setModalRunner([&](QDialog& dialog) {
        if (auto* characteristic = qobject_cast<CNasChar*>(&dialog))
            modes.push_back(characteristic->params().mode);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(page->OnCellAction(9, 1), 0);
    EXPECT_EQ(page->OnCellAction(10, 2), 1);
    // Action 2 is reported as handled but opens no dialog; action 1 opens the characteristic
    // dialog, and it starts in mode 0, the approximation.
    EXPECT_TRUE(modes.empty());
    EXPECT_EQ(page->OnCellAction(10, 1), 1);
    EXPECT_EQ(modes, std::vector<int>{0});
}

// --- The whole pump window -------------------------------------------------------------

TEST_F(PumpDialogsTest, CatalogueCharacteristicAndApproximationReachTheElementRow) {
    execute(
        {"INSERT INTO [Насосный агрегат] (nomer, tip_nas, k_nas, pr_privod, pr_diametr) VALUES (1, 'Старый', "
         "2, 'Нерегулируемый', 'Номинальный')"});
    pumps::ApproximationFits accepted;
    bool approximated = false;
    // One runner serves three dialogs that follow from a single action: the catalogue, then the
    // characteristic, then its chart. The chart opens inside OnCalculate(), so the runner is
    // entered a second time before the first call has returned.
    generic::setModalRunner([&](QDialog& dialog) {
        if (auto* catalogue = qobject_cast<CStandard_NASOS*>(&dialog)) {
            const int index = catalogue->typeList()->findText("СЭ 800-100");
            catalogue->typeList()->setCurrentIndex(index);
            catalogue->OnTypeChosen(index);
            catalogue->accept();
            return int(QDialog::Accepted);
        }
        if (auto* characteristic = qobject_cast<CNasChar*>(&dialog)) {
            // The number of pumps stored in the element must reach the dialog, since the parallel
            // curve checked at the end depends on it.
            EXPECT_EQ(characteristic->edit(CNasChar::kPumps)->text(), "2");
            characteristic->OnCalculate();
            characteristic->accept();
            return int(QDialog::Accepted);
        }
        if (auto* chart = qobject_cast<pumps::CGraphApr*>(&dialog)) {
            accepted = chart->fits();
            approximated = true;
            return int(QDialog::Accepted);
        }
        // A dialog that is none of the three means that the chain has changed; it is reported by
        // class name and cancelled.
        ADD_FAILURE() << dialog.metaObject()->className();
        return int(QDialog::Rejected);
    });
    const std::string before = dump();
    const auto run = [&](CKindElementWindow& window) {
        auto* main = qobject_cast<CMainDlg_NASOS*>(window.pages()[0]);
        ASSERT_NE(main, nullptr);
        main->OnCellAction(10, CMainDlg_NASOS::kCatalogueAction);
    };
    // First the whole chain is run and the window cancelled. The flag proves that the dialogs were
    // really accepted, so the unchanged dump shows the cancel undoing their effect and not a chain
    // that never ran.
    showPump(1, kEndCancel, run);
    EXPECT_TRUE(approximated);
    EXPECT_EQ(dump(), before); // Cancel of the window: the row as before

    // Cleared so that the second run has to reach the chart itself; otherwise the flag from the
    // cancelled run would satisfy the check.
    approximated = false;
    showPump(1, kEndOk, run);
    ASSERT_TRUE(approximated);
    EXPECT_EQ(stored(kPump, "tip_nas", 1), "СЭ 800-100");
    EXPECT_EQ(stored(kPump, "q_nomin", 1), "800");
    EXPECT_EQ(stored(kPump, "h_nomin", 1), "100");
    EXPECT_EQ(stored(kPump, "rate_zad", 1), "3000");
    // Choosing another pump from the catalogue must not reset the number of pumps entered for this
    // element.
    EXPECT_EQ(stored(kPump, "k_nas", 1), "2");
    std::array<double, 9> nominal{};
    std::array<double, 9> real{};
    fitsToCoefficients(accepted, nominal, real);
    for (int i = 0; i < 9; ++i) {
        // The coefficients are compared as text with 15 significant digits, the form in which they
        // are expected back from the store, so even a small loss of precision would be noticed.
        EXPECT_EQ(stored(kPump, nominalCoefficientFields()[i], 1), text::formatC("%.15g", nominal[i]));
        EXPECT_EQ(stored(kPump, realCoefficientFields()[i], 1), text::formatC("%.15g", real[i]));
    }
    // Two pumps in parallel: H = 125 - 25*(Q/1600)^2, so r0 = 125 and r2 = -25/1600^2.
    EXPECT_NEAR(text::atofC(stored(kPump, "r0", 1)), 125, 0.15);
    EXPECT_NEAR(text::atofC(stored(kPump, "r2", 1)), -25.0 / (1600.0 * 1600.0), 3e-7);
}

} // namespace
} // namespace pelta::dialogs::testing
