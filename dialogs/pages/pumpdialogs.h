#pragma once
// The pump dialogs the pump unit page opens: the standard-pump catalogue
// dialog and the pump characteristic dialog. Both are reached through one
// replaceable object: by default CStandard_NASOS (standardpumpdialog.h) and
// CNasChar (pumpcharacteristicdialog.h); tests script their own.

#include <array>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace pelta::dialogs {

class CDatabaseSet;

// The chosen standard pump: its type and nominal data.
struct StandardPumpChoice {
    std::string type;
    double d_nomin = 0;
    double h_nomin = 0;
    double h_max = 0;
    double h_min = 0;
    double k_nomin = 0;
    double q_nomin = 0;
    double q_max = 0;
    double q_min = 0;
    double rate_nomin = 0;
};

// The characteristic dialog's record: what the page hands it, and after OK
// what it hands back. Coefficients in the order r0, r1, r2, e0, e1, e2, k0, k1, k2.
struct PumpCharacteristic {
    std::string type;
    int pumps = 0;
    double speed = 0;
    double diameter = 0;
    bool unregulatedDrive = false;
    bool nominalImpeller = false;
    std::array<double, 9> nominal{};
    std::array<double, 9> real{};
    int mode = 0;
};

// The names of the nine coefficients, nominal ("r0") and real ("r0_z").
const std::array<const char*, 9>& nominalCoefficientFields();
const std::array<const char*, 9>& realCoefficientFields();

class PumpDialogs {
public:
    virtual ~PumpDialogs() = default;
    // The standard-pump catalogue with the element's current type; nothing on Cancel.
    virtual std::optional<StandardPumpChoice> standardPump(CDatabaseSet* databases, const std::string& type,
                                                           QWidget* parent);
    // The characteristic dialog over `input`; nothing on Cancel.
    virtual std::optional<PumpCharacteristic>
    characteristic(CDatabaseSet* databases, const PumpCharacteristic& input, QWidget* parent);
};

// Replaces the dialogs (null: the real ones).
void setPumpDialogs(std::unique_ptr<PumpDialogs> dialogs);
PumpDialogs& pumpDialogs();

} // namespace pelta::dialogs
