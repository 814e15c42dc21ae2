#pragma once
// CUTP_MSoprAdd, "Установка местноых сопротивлений трубопроводов": the
// coefficient and the count of one local resistance and their product. A
// count below 1 (an empty one too) shows "Ошибка данных" and blocks
// "Выбрать". The coefficient is not checked against the reference range.

#include <QSpinBox>
#include <string>

#include "dialogs/framework/autocreatedialog.h"

class QLineEdit;

namespace pelta::dialogs {

class CCoolButton;
class CCoolEdit;

class CUTP_MSoprAdd : public CAutoCreateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 223;
    static constexpr int kName = 339;
    static constexpr int kMinimum = 340;
    static constexpr int kMaximum = 341;
    static constexpr int kCoefficient = 342;
    static constexpr int kCount = 343;
    static constexpr int kProduct = 105;
    static constexpr int kUpDown = 152;

    // Empty coefficient and count for a new installation: the coefficient
    // starts at the minimum and the count at 0.
    CUTP_MSoprAdd(const std::string& name, const std::string& minimum, const std::string& maximum,
                  const std::string& coefficient, const std::string& count, QWidget* parent = nullptr);

    QLineEdit* edit(int id) const;
    QSpinBox* upDown() const { return upDown_; }
    CCoolButton* chooseButton() const { return choose_; }

    const std::string& coefficient() const { return coefficient_; }
    const std::string& count() const { return count_; }
    const std::string& product() const { return product_; }

    void Recalculate();

private:
    CCoolButton* choose_;
    QSpinBox* upDown_;
    bool attached_ = false;
    std::string coefficient_;
    std::string count_;
    std::string product_;
};

} // namespace pelta::dialogs
