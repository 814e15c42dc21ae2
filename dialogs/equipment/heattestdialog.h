#pragma once
// CKti, "Определение коэффициента тепловых испытаний": the thermal-test
// coefficient of a pipe section (heattestcoefficient.h) from the test flows
// and coolings the user types, recalculated on every change. It ends with OK
// (the chosen coefficient as result), Cancel, or kSaveResult after
// "Сохранить", when the caller stores the typed test values and may show the
// same object again.
//
// A field that does not hold a number gives the message "Введите число."
// once for the edit that made it so; the values from that field on keep
// what they held, and a lone "-" in the outdoor temperature stops the
// recalculation. The help button has no action and is hidden.

#include <array>
#include <string>

#include "dialogs/equipment/heattestcoefficient.h"
#include "dialogs/framework/autocreatedialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace pelta::dialogs {

class CDatabaseSet;
class CCoolButton;

class CKti : public CAutoCreateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 282;
    static constexpr int kSaveResult = 221;
    // Controls by id.
    static constexpr int kLaying = 212;
    static constexpr int kOutdoor = 216;
    static constexpr int kGround = 217;
    static constexpr int kSupply = 187;
    static constexpr int kReturn = 188;
    static constexpr int kSupplyCooling = 210;
    static constexpr int kReturnCooling = 214;
    static constexpr int kSupplyFlow = 197;
    static constexpr int kReturnFlow = 198;
    static constexpr int kLength = 200;
    static constexpr int kInnerDiameter = 211;
    static constexpr int kNominalDiameter = 203;
    static constexpr int kWall = 205;
    static constexpr int kYear = 207;
    static constexpr int kOver5000 = 213;
    static constexpr int kUnderground = 218;
    static constexpr int kAboveSupply = 209;
    static constexpr int kAboveReturn = 215;
    static constexpr int kSupplyPipe = 170;
    static constexpr int kReturnPipe = 171;
    static constexpr int kNormLoss = 220;
    static constexpr int kActualLoss = 219;
    static constexpr int kSave = 221;
    static constexpr int kHelp = 88;

    // The message of a field that does not hold a number.
    static constexpr const char* kParseMessage = "Введите число.";

    // The section's values (m, mm), its year of laying and laying text, the
    // more-than-5000-hours flag and the stored test values.
    CKti(CDatabaseSet* databases, QWidget* parent, double length, double innerDiameter,
         double nominalDiameter, double wall, int year, const std::string& laying, bool over5000Hours,
         double outdoor, double ground, double supplyFlow, double returnFlow, double supplyCooling,
         double returnCooling, double supply, double ret);

    QLineEdit* edit(int id) const;
    QComboBox* layingList() const { return laying_; }
    QCheckBox* over5000() const { return over5000_; }
    QRadioButton* pipeButton(int pipe) const;
    CCoolButton* helpButton() const { return help_; }

    // The values as last taken from the controls.
    const HeatTestValues& values() const { return values_; }
    // The coefficient after OK.
    const std::string& resultText() const { return result_; }

    void Recalculate();
    void accept() override;
    void OnSave();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The controls' values into values_; false when a field held no number
    // (`edited`: the control whose change asked, 0 for none).
    bool takeValues(int edited);
    void putValues();
    void recalculateAfter(int edited);

    CDatabaseSet* databases_;
    HeatTestValues values_;
    std::string result_;
    double lastUnderground_ = 0;
    QComboBox* laying_;
    QCheckBox* over5000_;
    std::array<QRadioButton*, 2> pipes_{};
    CCoolButton* help_;
    bool putting_ = false;
};

} // namespace pelta::dialogs
