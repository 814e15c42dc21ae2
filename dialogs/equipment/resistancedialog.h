#pragma once
// CUTP_Dav_Resist, "Расчет гидравлического сопротивления": S = P / G² from
// a head loss P (m) and a flow G (t/h). Any change of P or G writes S with
// "%4g", or "Деление на ноль" with OK disabled when G is 0; a resistance
// typed by the user enables OK only when it is at least 0. OK keeps the
// resistance as "%.15g".

#include <string>

#include "dialogs/framework/autocreatedialog.h"

namespace pelta::dialogs {

class CCoolButton;
class CCoolEdit;

class CUTP_Dav_Resist : public CAutoCreateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 224;
    static constexpr int kHead = 336;
    static constexpr int kFlow = 337;
    static constexpr int kResistance = 338;

    // `value`: the caller's current resistance text.
    explicit CUTP_Dav_Resist(std::string value, QWidget* parent = nullptr);

    CCoolEdit* edit(int id) const;
    CCoolButton* okButton() const { return ok_; }
    // The constructor's value until OK, the resistance after it.
    const std::string& resultText() const { return result_; }

    void Recalculate();
    void accept() override;

private:
    void resistanceTyped();

    std::string result_;
    CCoolButton* ok_;
};

} // namespace pelta::dialogs
