// The thermal-test coefficient dialog over the fixture norm tables: what it
// shows above ground and underground, the radio choice, OK and "Сохранить",
// and fields that hold no number.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/equipment/heattestdialog.h"
#include "dialogs/equipment/tests/heattestfixture.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/tests/gridfixture.h"

namespace pelta::dialogs::testing {
namespace {

class HeatTestDialog : public HeatTestTables {
protected:
    void SetUp() override {
        gridApplication();
        HeatTestTables::SetUp();
        setMessageSink([this](const std::string& text) { messages.push_back(text); });
    }
    void TearDown() override {
        setMessageSink({});
        HeatTestTables::TearDown();
    }
    // The above-ground section of the core test: k1 2.5, k2 2.4.
    std::unique_ptr<CKti> aboveGround() {
        return std::make_unique<CKti>(nullptr, nullptr, 1000, 150, 150, 5, 1995, "Надземная", false, -10, 3,
                                      48.75, 65, 2.5, 1.2, 75, 50);
    }
    static QString shown(const CKti& dialog, int id) { return dialog.edit(id)->text(); }
    // A coefficient as shown: the bisection's last mid (within 0.00001 of the
    // factor) written with "%g", which may add 0.00001 more.
    static double coefficient(const CKti& dialog, int id) { return dialog.edit(id)->text().toDouble(); }
    static void type(CKti& dialog, int id, const char* text) {
        QLineEdit* edit = dialog.edit(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text)); // the first key replaces the selection
    }
    std::vector<std::string> messages;
};

TEST_F(HeatTestDialog, AboveGroundShowsOneCoefficientPerPipeAndTheRadioChoosesTheLosses) {
    auto dialog = aboveGround();
    dialog->show();
    EXPECT_EQ(dialog->layingList()->currentIndex(), 2);
    EXPECT_FALSE(dialog->layingList()->isEnabled());
    EXPECT_FALSE(dialog->helpButton()->isVisible());
    EXPECT_NEAR(coefficient(*dialog, CKti::kAboveSupply), 2.5, 2e-5);
    EXPECT_NEAR(coefficient(*dialog, CKti::kAboveReturn), 2.4, 2e-5);
    EXPECT_EQ(shown(*dialog, CKti::kNormLoss), QStringLiteral("37.5"));
    EXPECT_EQ(shown(*dialog, CKti::kActualLoss), QStringLiteral("93.75"));
    EXPECT_TRUE(dialog->edit(CKti::kOutdoor)->isEnabled());
    EXPECT_FALSE(dialog->edit(CKti::kGround)->isEnabled());
    // The return pipe: its losses and its coefficient as the result; the coefficients stay.
    QTest::mouseClick(dialog->pipeButton(1), Qt::LeftButton);
    EXPECT_EQ(shown(*dialog, CKti::kNormLoss), QStringLiteral("25"));
    EXPECT_EQ(shown(*dialog, CKti::kActualLoss), QStringLiteral("60"));
    EXPECT_NEAR(coefficient(*dialog, CKti::kAboveSupply), 2.5, 2e-5);
    EXPECT_NEAR(coefficient(*dialog, CKti::kAboveReturn), 2.4, 2e-5);
    // A cooling of 6 °C per 0.5 °C per unit is beyond 10.
    type(*dialog, CKti::kReturnCooling, "6");
    EXPECT_EQ(shown(*dialog, CKti::kAboveReturn), QStringLiteral("10")); // exactly 10
    type(*dialog, CKti::kReturnCooling, "1.2");
    dialog->accept();
    EXPECT_NEAR(std::stod(dialog->resultText()), 2.4, 2e-5);
    EXPECT_EQ(dialog->resultText(), shown(*dialog, CKti::kAboveReturn).toStdString());
    EXPECT_TRUE(messages.empty());
}

TEST_F(HeatTestDialog, UndergroundShowsTheMeanOrTheOnePipeTested) {
    CKti dialog(nullptr, nullptr, 1000, 100, 100, 5, 2000, "Канальная", false, -10, 3, 36, 12, 1.2, 3, 90,
                50);
    dialog.show();
    EXPECT_NEAR(coefficient(dialog, CKti::kUnderground), 2.7, 2e-5);
    EXPECT_EQ(shown(dialog, CKti::kNormLoss), QStringLiteral("12.5"));
    EXPECT_EQ(shown(dialog, CKti::kActualLoss), QStringLiteral("33"));
    EXPECT_FALSE(dialog.edit(CKti::kOutdoor)->isEnabled());
    EXPECT_TRUE(dialog.edit(CKti::kGround)->isEnabled());
    type(dialog, CKti::kReturnFlow, "0");
    EXPECT_NEAR(coefficient(dialog, CKti::kUnderground), 2.4, 2e-5);
    dialog.accept();
    EXPECT_NEAR(std::stod(dialog.resultText()), 2.4, 2e-5);
}

TEST_F(HeatTestDialog, SaveEndsWith221AndTheNextShowingKeepsTheTypedValues) {
    auto dialog = aboveGround();
    dialog->show();
    // Twice the flow: 1.3·1000·37.5·10⁻³ / 97.5 = 0.5 °C per unit, and 2.5 °C needs k = 5.
    type(*dialog, CKti::kSupplyFlow, "97.5");
    EXPECT_NEAR(coefficient(*dialog, CKti::kAboveSupply), 5, 2e-5);
    dialog->OnSave();
    EXPECT_EQ(dialog->result(), CKti::kSaveResult);
    EXPECT_EQ(dialog->values().supplyFlow, 97.5);
    EXPECT_EQ(dialog->values().outdoor, -10);
    dialog->show();
    EXPECT_EQ(shown(*dialog, CKti::kSupplyFlow), QStringLiteral("97.5"));
    EXPECT_NEAR(coefficient(*dialog, CKti::kAboveSupply), 5, 2e-5);
}

TEST_F(HeatTestDialog, AFieldWithoutANumberSaysSoOnceAndKeepsThePreviousValues) {
    auto dialog = aboveGround();
    dialog->show();
    // A lone "-" in the outdoor temperature: one message, nothing recalculated.
    type(*dialog, CKti::kSupplyCooling, "5");
    EXPECT_NEAR(coefficient(*dialog, CKti::kAboveSupply), 5, 2e-5);
    type(*dialog, CKti::kOutdoor, "-");
    EXPECT_EQ(messages, std::vector<std::string>{"Введите число."});
    // The values from the outdoor temperature on keep what they held.
    EXPECT_EQ(dialog->values().outdoor, -10);
    EXPECT_EQ(dialog->values().supplyCooling, 5);
    QTest::keyClicks(dialog->edit(CKti::kOutdoor), QStringLiteral("20"));
    EXPECT_EQ(dialog->values().outdoor, -20);
    EXPECT_EQ(messages.size(), 1u);
    // An empty flow: one message for that edit; the earlier fields still count.
    type(*dialog, CKti::kSupplyCooling, "2.5");
    dialog->edit(CKti::kSupplyFlow)->setFocus();
    dialog->edit(CKti::kSupplyFlow)->selectAll();
    QTest::keyClick(dialog->edit(CKti::kSupplyFlow), Qt::Key_Delete);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(dialog->values().supplyCooling, 2.5);
    EXPECT_EQ(dialog->values().supplyFlow, 48.75);
    EXPECT_NEAR(coefficient(*dialog, CKti::kAboveSupply), 2.5, 2e-5);
    // An edit of another field says nothing about the empty one.
    type(*dialog, CKti::kReturnCooling, "1.2");
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(HeatTestDialog, ANonFiniteActualLossShowsADash) {
    CKti dialog(nullptr, nullptr, 0, 150, 150, 5, 1995, "Надземная", false, -10, 3, 48.75, 65, 2.5, 1.2, 75,
                50);
    dialog.show();
    EXPECT_EQ(shown(dialog, CKti::kActualLoss), QStringLiteral("—"));
    // A laying outside the four computes nothing; OK gives the last underground coefficient, 0.
    CKti other(nullptr, nullptr, 1000, 150, 150, 5, 1995, "Тоннель", false, -10, 3, 48.75, 65, 2.5, 1.2, 75,
               50);
    other.show();
    EXPECT_EQ(other.layingList()->currentIndex(), -1);
    EXPECT_EQ(shown(other, CKti::kUnderground), QString());
    other.accept();
    EXPECT_EQ(other.resultText(), "0");
}

} // namespace
} // namespace pelta::dialogs::testing
