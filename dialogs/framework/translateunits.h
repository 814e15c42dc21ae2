#pragma once
// CTranslateUnits, "Перевод единиц измерения : ": a value typed in any unit
// of a quantity, converted into the unit the user chose for it. "Выбрать"
// hands back the converted text; while a recompute fails ("Ошибка данных")
// the button is disabled, and the next recompute that succeeds enables it.

#include <optional>
#include <string>
#include <vector>

#include "dialogs/framework/daodialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace pelta::dialogs {

class CCoolComboBox;
class CCoolEdit;

class CTranslateUnits : public CDaoDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 234;
    static constexpr int kSource = 339;
    static constexpr int kSourceUnit = 110;
    static constexpr int kResult = 340;
    static constexpr int kResultUnit = 341;
    static constexpr int kFixResult = 113;

    CTranslateUnits(CDatabaseSet* databases, std::string quantity, std::string valueText, int valueKind,
                    QWidget* parent);

    // The dialog's result: the converted value's text.
    const std::string& valueText() const { return value_; }
    void Recompute();

    CCoolEdit* source() const { return source_; }
    CCoolComboBox* sourceUnit() const { return sourceUnit_; }
    QLineEdit* result() const { return result_; }
    QLineEdit* resultUnit() const { return resultUnit_; }
    QCheckBox* fixResult() const { return fix_; }
    QPushButton* chooseButton() const { return choose_; }

private:
    void fill();

    std::string quantity_;
    std::string value_;
    std::vector<double> sourceFactors_; // of each source unit
    std::optional<double> userFactor_;  // of the user's unit
    CCoolEdit* source_;
    CCoolComboBox* sourceUnit_;
    QLineEdit* result_;
    QLineEdit* resultUnit_;
    QCheckBox* fix_;
    QPushButton* choose_;
};

} // namespace pelta::dialogs
