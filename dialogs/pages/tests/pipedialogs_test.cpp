// The numbers of the pipe pages and their two dialogs: the section's
// resistance and the roughness found from a test, checked against values
// worked out here from the formula; the mixing ratio; the standard-pipe scan.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <cmath>

#include "dialogs/framework/daowork.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/tests/gridfixture.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/mixingratiodialog.h"
#include "dialogs/pages/pipecalc.h"
#include "dialogs/pages/roughnessdialog.h"

namespace pelta::dialogs::testing {
namespace {

// The resistance at k written out apart from the code: λ = 0.25/lg²(3.715·d/k),
// b = 6949880·λ/d⁵, S = (L + 0.001·d·ζ/λ)·b without a share s, L·(1 + s)·b with one.
double handResistance(double L, double d, double zeta, double s, double k) {
    // The lengths d and k are both in millimetres, so their ratio has no unit. The logarithm must
    // stay above 0: at 3.715·d/k = 1 it is 0 and λ divides by zero.
    const double lg = std::log10(3.715 * d / k);
    const double lambda = 0.25 / (lg * lg);
    // For d = 100 and k = 0.5, d⁵ is 1e10, so b = 6949880 · 0.0303302 / 1e10 = 2.10792e-5 per
    // metre, and 100 m give 2.10792e-3.
    const double b = 6949880.0 * lambda / (d * d * d * d * d);
    // The share s replaces ζ instead of adding to it. With s = 0.3 a 100 m pipe counts as 130 m,
    // whatever ζ is; s = 0 falls through to the form with ζ.
    return s > 0 ? L * (1 + s) * b : (L + 0.001 * d * zeta / lambda) * b;
}

// The first check compares with a number worked out on paper, which also anchors handResistance.
// Later tests can then use handResistance as their reference for other values of k.
TEST(PipeNumbers, ResistanceAgainstTheFormulaWorkedByHand) {
    // L = 100 m, d = 100 mm, k = 0.5 mm: lg(743) = 2.870989, λ = 0.0303302, S = 2.10792e-3.
    EXPECT_NEAR(sectionResistance(100, 100, 0, 0, 0.5), 2.10792e-3, 5e-9);
    // The rounded literal above allows an error of 5e-9; this comparison allows a few units in the
    // last place, so a slightly changed constant in either formula shows up here.
    EXPECT_DOUBLE_EQ(sectionResistance(100, 100, 0, 0, 0.5), handResistance(100, 100, 0, 0, 0.5));
    // ζ = 5 as an equivalent length: 0.001·100·5/λ = 16.4852 m more pipe, S = 2.45541e-3.
    EXPECT_NEAR(sectionResistance(100, 100, 5, 0, 0.5), 2.45541e-3, 5e-9);
    // With a share s the coefficients ζ do not count.
    EXPECT_DOUBLE_EQ(sectionResistance(100, 100, 5, 0.3, 0.5), sectionResistance(100, 100, 0, 0.3, 0.5));
    EXPECT_NEAR(sectionResistance(100, 100, 0, 0.3, 0.5), 1.3 * 2.10792e-3, 1e-8);
    // No meaning where 3.715·d/k is 1 or less.
    EXPECT_TRUE(std::isinf(sectionResistance(100, 0, 0, 0, 0.5)));
    // For d = 20 the limit lies at k = 3.715 · 20 = 74.3, where the logarithm reaches 0. At 74.2
    // the ratio is about 1.001, so λ is huge but still finite.
    EXPECT_TRUE(std::isinf(sectionResistance(100, 20, 0, 0, 74.3)));
    EXPECT_TRUE(std::isfinite(sectionResistance(100, 20, 0, 0, 74.2)));
}

// Goes the other way round: a head loss H = S·G² is made from a known k, and the search has to
// find that k again.
TEST(PipeNumbers, RoughnessFromTestData) {
    const double atHalf = handResistance(100, 100, 0, 0, 0.5);
    const double H = 21.0792; // 2.10792e-3 · 100²
    EXPECT_NEAR(atHalf * 100 * 100, H, 1e-4);
    // The order of the values is length, diameter, sum of the coefficients ζ, share s, the same as
    // the first four arguments of sectionResistance.
    const SectionValues pipe{100, 100, 0, 0};
    const double k = roughnessFromTest(pipe, 100, H);
    EXPECT_NEAR(k, 0.5, 1e-5);
    char shown[32];
    // %g keeps six significant digits. The RoughnessDialog tests expect this same text for the
    // same section, H and G, so a change in the search that moves the sixth digit breaks them too.
    std::snprintf(shown, sizeof shown, "%g", k);
    EXPECT_STREQ(shown, "0.500002");
    EXPECT_NEAR(resistanceRatioPercent(pipe, k), 100, 1e-3);

    struct Case {
        const char* name;
        SectionValues section;
        double G, H, expected;
    };
    // The heads that belong to the two ends of the search range, 0.05 and 99, at G = 100. The
    // cases step 1 % outside them, so no k within the range can match.
    const double at005 = handResistance(100, 100, 0, 0, 0.05) * 100 * 100;
    const double at99 = handResistance(100, 100, 0, 0, 99) * 100 * 100;
    // Two kinds of result without a match: a head outside the range gives the nearer end, while a
    // zero H, G or d gives 0, which lies outside the range and so cannot be mistaken for a found
    // roughness.
    const Case cases[] = {
        {"below the resistance at 0.05", pipe, 100, at005 * 0.99, 0.05},
        {"above the resistance at 99", pipe, 100, at99 * 1.01, 99},
        {"H = 0", pipe, 100, 0, 0},
        {"G = 0", pipe, 0, 21, 0},
        {"d = 0", {100, 0, 0, 0}, 100, 21, 0},
    };
    // The comparison is exact on purpose: the search must return the end of the range itself, not
    // a value that has merely come close to it.
    for (const Case& c : cases)
        EXPECT_EQ(roughnessFromTest(c.section, c.G, c.H), c.expected) << c.name;
    // With s > 0 the coefficients ζ have no influence.
    EXPECT_EQ(roughnessFromTest({100, 100, 3, 0.3}, 100, 25), roughnessFromTest({100, 100, 7, 0.3}, 100, 25));
    // ζ = 5 without s: the k found gives the hand resistance of the equivalent length.
    const double kz = roughnessFromTest({100, 100, 5, 0}, 100, 30);
    // With ζ in play there is no round k to expect, so the found k is put back into the formula.
    // The factor 1e4 is G² for G = 100, and the tolerance is 0.01 % of H.
    EXPECT_NEAR(handResistance(100, 100, 5, 0, kz) * 1e4, 30, 30 * 1e-4);
    // d = 20 mm: the range [0.05, 99] crosses 3.715·d/k = 1 at k = 74.3.
    const double k20 = roughnessFromTest({100, 20, 0, 0}, 10, 1e6);
    // The wanted S is 1e6 / 10² = 1e4. With d⁵ = 3.2e6 this needs λ ≈ 46 and so k ≈ 62.7. The
    // answer must come from below 74.3, because beyond it the formula has no meaning although the
    // range runs on to 99.
    EXPECT_LT(k20, 3.715 * 20);
    EXPECT_GT(k20, 0.05);
    EXPECT_NEAR(handResistance(100, 20, 0, 0, k20) * 100 / 1e6, 1, 1e-4);
}

TEST(PipeNumbers, MixingRatio) {
    // The ratio is (150 − 95) / (95 − 70). When the mixed temperature equals the return
    // temperature, as in the next check, the divisor is 0 and the result is empty rather than
    // infinite.
    EXPECT_DOUBLE_EQ(*mixingRatioFromTemperatures(150, 70, 95), 55.0 / 25.0);
    EXPECT_FALSE(mixingRatioFromTemperatures(150, 70, 70));
    EXPECT_DOUBLE_EQ(*mixingRatioFromFlows(10, 4), 2.5);
    EXPECT_FALSE(mixingRatioFromFlows(10, 0));
}

// Rows are zero-based indexes into the diameters as given. Ties are resolved differently on
// purpose: among equal exact matches the first row wins, among equal larger diameters the last one
// does.
TEST(PipeNumbers, StandardPipeScan) {
    struct Case {
        std::vector<double> diameters;
        double d;
        std::optional<std::size_t> row;
        bool exact;
    };
    // In the second case 150 stands at rows 2 and 3 and both beat 200, so row 3 is taken. A
    // missing row goes with exact = false, so a caller has to look at row before using it.
    const Case cases[] = {
        {{51, 100, 100, 150}, 100, 1, true},       // the first equal row
        {{51, 100, 150, 150, 200}, 120, 3, false}, // the smallest larger, the later of equals
        {{150, 51, 150, 100}, 120, 2, false},      // order of the rows does not matter
        {{51, 100}, 300, std::nullopt, false},     // nothing larger
        {{51, 0, 100}, 0, 1, true},                // d = 0 meets a row of 0
        {{51, 100}, 0, 0, false},
        {{}, 10, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const StandardPipeChoice choice = chooseStandardPipe(c.diameters, c.d);
        EXPECT_EQ(choice.row, c.row) << c.d;
        EXPECT_EQ(choice.exact, c.exact) << c.d;
    }
}

// Replaces the content of an edit through key events, as a user would, so the dialog's own
// reactions to typing run after every character and not just once at the end.
void typeInto(QLineEdit* edit, const char* text) {
    edit->selectAll();
    // Typing an empty string sends no key at all and would leave the selected text in place, so
    // clearing the edit needs a Delete.
    if (text[0] == '\0')
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, QString::fromUtf8(text));
}

TEST(RoughnessDialog, ShowsTheRoughnessAndTheRatioAndHandsItToThePicker) {
    gridApplication();
    CSherDial dialog(SectionValues{100, 100, 0, 0});
    dialog.show();
    EXPECT_EQ(dialog.edit(CSherDial::kLength)->text(), QStringLiteral("100"));
    EXPECT_TRUE(dialog.edit(CSherDial::kDiameter)->isReadOnly());
    EXPECT_FALSE(dialog.edit(CSherDial::kHead)->isReadOnly());
    // Until the flow is typed as well there is no complete test, so the result is checked after
    // both edits are filled. The values are those of RoughnessFromTestData.
    typeInto(dialog.edit(CSherDial::kHead), "21.0792");
    typeInto(dialog.edit(CSherDial::kFlow), "100");
    EXPECT_EQ(dialog.edit(CSherDial::kHead)->text(), QStringLiteral("21.0792"));
    EXPECT_EQ(dialog.edit(CSherDial::kFlow)->text(), QStringLiteral("100"));
    EXPECT_EQ(dialog.edit(CSherDial::kRoughness)->text(), QStringLiteral("0.500002"));
    EXPECT_EQ(dialog.edit(CSherDial::kRatio)->text(), QStringLiteral("100"));
    // A text that is no number keeps the last value; G = 0 shows 0 and keeps the ratio.
    typeInto(dialog.edit(CSherDial::kHead), "x2");
    EXPECT_EQ(dialog.edit(CSherDial::kRoughness)->text(), QStringLiteral("0.500002"));
    typeInto(dialog.edit(CSherDial::kFlow), "0");
    EXPECT_EQ(dialog.edit(CSherDial::kRoughness)->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.edit(CSherDial::kRatio)->text(), QStringLiteral("100"));
    EXPECT_EQ(dialog.roughness(), 0);
}

// As with d = 0 in the search itself, no roughness is found. The ratio also shows 0 here, because
// there is no earlier good value that it could keep.
TEST(RoughnessDialog, ZeroSectionGivesNoResult) {
    gridApplication();
    CSherDial dialog(SectionValues{});
    typeInto(dialog.edit(CSherDial::kHead), "10");
    typeInto(dialog.edit(CSherDial::kFlow), "5");
    EXPECT_EQ(dialog.edit(CSherDial::kRoughness)->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.edit(CSherDial::kRatio)->text(), QStringLiteral("0"));
}

TEST(RoughnessDialog, PickerTakesTheCalculatedRoughnessInTheCLocale) {
    gridApplication();
    setRoughnessCalculator(runRoughnessDialog);
    // setlocale returns a pointer into storage that a later call may overwrite, so the name is
    // copied into a string before the loop changes the locale.
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string previous = saved ? saved : "C";
    for (const char* locale : {"C", "ru_RU.UTF-8"}) {
        // A machine without the Russian locale skips that round. Where it exists its decimal sign
        // is a comma, and the picker must still write 0.500002 with a point.
        if (!std::setlocale(LC_ALL, locale))
            continue;
        SCOPED_TRACE(locale);
        MinMaxQuery query;
        query.value = "0.2";
        query.section = {100, 100, 0, 0};
        CFromMinMax picker(nullptr, CFromMinMax::kRoughnessTemplate, &query, std::nullopt, nullptr);
        // OnCalculate blocks in the calculator's own event loop, so the typing has to be queued
        // first. The timer fires inside that loop, when CSherDial is the active modal widget, and
        // accept() lets OnCalculate return.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CSherDial*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->edit(CSherDial::kDiameter)->text(), QStringLiteral("100"));
            typeInto(dialog->edit(CSherDial::kHead), "21.0792");
            typeInto(dialog->edit(CSherDial::kFlow), "100");
            dialog->accept();
        });
        picker.OnCalculate();
        EXPECT_EQ(query.value, "0.500002");
        // A calculated value closes the picker as accepted by itself; the user does not confirm a
        // second time.
        EXPECT_EQ(picker.result(), QDialog::Accepted);
    }
    // Locale and calculator are global to the process, so both are put back for the tests that run
    // later in the same program.
    std::setlocale(LC_ALL, previous.c_str());
    setRoughnessCalculator({});
}

TEST(MixingRatioDialog, ComputesFromTemperaturesOrFlows) {
    gridApplication();
    CUf dialog;
    dialog.show();
    // The opening values already give a result, the 55 / 25 of the MixingRatio test, so the dialog
    // can be accepted without any typing.
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("2.2"));
    EXPECT_DOUBLE_EQ(dialog.ratio(), 2.2);
    EXPECT_FALSE(dialog.edit(CUf::kFlow)->isEnabled());
    EXPECT_FALSE(dialog.edit(CUf::kOwnFlow)->isEnabled());
    EXPECT_TRUE(dialog.edit(CUf::kT3)->isEnabled());

    typeInto(dialog.edit(CUf::kT3), "70");
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("Ошибка"));
    EXPECT_EQ(dialog.ratio(), -1.0);
    // Text that is no number counts as an error here, unlike in the roughness dialog, which goes
    // on with the last number it could read.
    typeInto(dialog.edit(CUf::kT3), "9a");
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("Ошибка"));
    typeInto(dialog.edit(CUf::kT3), "95");
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("2.2"));
    // The edits keep what the user typed.
    EXPECT_EQ(dialog.edit(CUf::kT3)->text(), QStringLiteral("95"));

    // Switching the mode enables its edits and recomputes with its values.
    QTest::mouseClick(dialog.modeButton(MixingMode::Flows), Qt::LeftButton);
    EXPECT_EQ(dialog.mode(), MixingMode::Flows);
    EXPECT_FALSE(dialog.edit(CUf::kT1)->isEnabled());
    EXPECT_TRUE(dialog.edit(CUf::kFlow)->isEnabled());
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("Ошибка")); // G0 is 0
    // The label rounds to one decimal but ratio() does not: 10 / 4 shows 2.5, and 1.27 / 1 shows
    // 1.3 while 1.27 is returned. Errors give −1.
    const struct {
        const char* g;
        const char* g0;
        const char* shown;
        double ratio;
    } cases[] = {{"10", "4", "2.5", 2.5},
                 {"10", "0", "Ошибка", -1.0},
                 {"1.27", "1", "1.3", 1.27},
                 {"", "1", "Ошибка", -1.0}};
    for (const auto& c : cases) {
        typeInto(dialog.edit(CUf::kFlow), c.g);
        typeInto(dialog.edit(CUf::kOwnFlow), c.g0);
        EXPECT_EQ(dialog.resultLabel()->text(), QString::fromUtf8(c.shown)) << c.g << '/' << c.g0;
        EXPECT_DOUBLE_EQ(dialog.ratio(), c.ratio) << c.g << '/' << c.g0;
    }
    // The temperatures typed earlier survive the time spent in the other mode, so going back
    // yields 2.2 at once.
    QTest::mouseClick(dialog.modeButton(MixingMode::Temperatures), Qt::LeftButton);
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("2.2"));
    EXPECT_FALSE(dialog.edit(CUf::kFlow)->isEnabled());
}

TEST(MixingRatioDialog, RunReturnsTheRatioOrMinusOne) {
    gridApplication();
    // Runs the dialog with a scripted user. The action is copied into the timer and queued before
    // the blocking call; it has to end by closing the dialog, or runMixingRatioDialog does not
    // return.
    const auto answer = [](const std::function<void(CUf&)>& act) {
        QTimer::singleShot(0, [act] {
            auto* dialog = qobject_cast<CUf*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
        return runMixingRatioDialog();
    };
    EXPECT_DOUBLE_EQ(answer([](CUf& d) { d.acceptButton()->click(); }), 2.2);
    // Accepting an invalid state returns −1, the same value as Cancel in the last check, so
    // callers cannot tell the two apart and need just one test for "no ratio".
    EXPECT_EQ(answer([](CUf& d) {
                  typeInto(d.edit(CUf::kT3), "70");
                  d.acceptButton()->click();
              }),
              -1.0);
    EXPECT_DOUBLE_EQ(answer([](CUf& d) {
                         d.setMode(MixingMode::Flows);
                         typeInto(d.edit(CUf::kFlow), "1.27");
                         typeInto(d.edit(CUf::kOwnFlow), "1");
                         d.acceptButton()->click();
                     }),
                     1.27);
    EXPECT_EQ(answer([](CUf& d) { d.cancelButton()->click(); }), -1.0);
}

// The text-described windows: their mixing-ratio field takes a ratio above 0
// with one decimal; their roughness picker hands the calculator no section.
TEST(MixingRatioDialog, GenericFieldsTakeTheRatioWithOneDecimal) {
    gridApplication();
    CDaoWork work(nullptr);
    const struct {
        double ratio;
        bool taken;
        const char* value;
    } cases[] = {{1.27, true, "1.3"}, {2.2, true, "2.2"}, {-1.0, false, "7"}, {0.0, false, "7"}};
    // The starting "7" shows whether the field was written. A ratio of 1.27 is taken and stored as
    // "1.3", while −1 and 0 both count as no answer and leave "7" alone.
    for (const auto& c : cases) {
        generic::setMixingRatioDialog([&c](QWidget*) { return c.ratio; });
        std::string value = "7";
        EXPECT_EQ(generic::runFieldDialog("u", work, nullptr, nullptr, value), c.taken) << c.ratio;
        EXPECT_EQ(value, c.value) << c.ratio;
    }
    generic::setMixingRatioDialog({});

    std::optional<SectionValues> handed;
    setRoughnessCalculator([&](QWidget*, const SectionValues& section) {
        handed = section;
        return std::optional<double>(0.25);
    });
    // Replaces the modal loop: the picker is never shown, its calculation is called directly, and
    // its result code is returned as if the user had closed it.
    generic::setModalRunner([](QDialog& dialog) {
        auto& picker = static_cast<CFromMinMax&>(dialog);
        picker.OnCalculate();
        return picker.result();
    });
    std::string roughness = "0.5";
    EXPECT_TRUE(generic::runFieldDialog("scher", work, nullptr, nullptr, roughness));
    // The calculator's 0.25 comes back with six decimals, since the picker writes its value as
    // fixed-point text.
    EXPECT_EQ(roughness, "0.250000");
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->length, 0);
    EXPECT_EQ(handed->diameter, 0);
    EXPECT_EQ(handed->localSum, 0);
    EXPECT_EQ(handed->localShare, 0);
    // The calculator holds a reference to the local variable handed, so it must be removed before
    // this test returns.
    generic::setModalRunner({});
    setRoughnessCalculator({});
}

} // namespace
} // namespace pelta::dialogs::testing
