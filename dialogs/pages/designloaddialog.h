#pragma once
// CNagruz, "Расчет расчетных тепловых нагрузок": the design heating or
// ventilation load of a building from its purpose, year, outer volume and
// the design temperatures (dialogs/consumers/designload.h). The caller sets
// the inputs before showing it and takes `load` after "Сохранить".
//
// The specific characteristic is looked up by purpose (bound, never spliced
// into the statement), age class and volume in "Справочная.mdb"; a purpose
// or volume without a row keeps the characteristic given. Numbers are read
// and shown in the C locale; a value outside its range gives the framework's
// message and keeps the dialog open.

#include <optional>
#include <string>
#include <vector>

#include "dialogs/consumers/designload.h"
#include "dialogs/framework/autocreatedialog.h"

class QComboBox;
class QLineEdit;

namespace pelta::dialogs {

class CDatabaseSet;

class CNagruz : public CAutoCreateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 168;
    static constexpr int kPurpose = 110;
    static constexpr int kYear = 340;
    static constexpr int kVolume = 341;
    static constexpr int kOutdoor = 343;
    static constexpr int kIndoor = 105;
    static constexpr int kCorrection = 344;
    static constexpr int kCharacteristic = 342;
    static constexpr int kLoad = 369;
    static constexpr int kHelp = 88;

    static constexpr const char* kCharacteristicsTable = "10_Тепловые характеристики зданий";
    static constexpr const char* kCorrectionTable =
        "40_Поправочный коэффициент к тепловым характеристикам зданий";

    // heating: 1 heating (q_ot), 0 ventilation (q_vt).
    CNagruz(int heating, CDatabaseSet* databases, QWidget* parent = nullptr);

    // The inputs, set before the dialog is shown; `load` is the result.
    std::string purpose;
    int year = 0;
    double volume = 0;
    double outdoor = 0;
    double indoor = 0;
    double correction = 0;
    double characteristic = 0;
    double load = 0;

    QLineEdit* edit(int id) const;
    QComboBox* purposeList() const { return purpose_; }
    bool heating() const { return heating_ != 0; }

    // Reads the controls with their range checks; false (with the message)
    // at the first control out of range, the earlier ones read.
    bool readControls();
    void Recalculate();
    void OnHelp();
    void accept() override;

    // The reference rows (empty or missing when they cannot be read).
    std::optional<std::vector<consumers::CharacteristicRow>> characteristicRows(const std::string& purpose,
                                                                                int year) const;
    std::optional<std::vector<consumers::CorrectionRow>> correctionRows() const;
    double correctionFactor(double t) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void putControls();
    void showResults();
    std::vector<std::string> purposes() const;

    int heating_;
    CDatabaseSet* databases_;
    QComboBox* purpose_;
    bool started_ = false;
    bool putting_ = false;
};

// The message of a number outside [low, high].
std::string rangeMessage(double low, double high);

} // namespace pelta::dialogs
