#pragma once
// CUTP_diam_rasch, "Расчет внутреннего диаметра труб на участке
// теплопровода": the inner diameter of a pipe from the design flow and the
// allowed specific pressure drop (innerdiameter.h), recalculated on every
// change. "Выбрать" is enabled only while a diameter is shown. The dialog
// keeps its texts and list choices between showings of one object; it
// touches no database.

#include <array>

#include "dialogs/framework/autocreatedialog.h"

class QLineEdit;

namespace pelta::dialogs {

class CDatabaseSet;
class CCoolButton;
class CCoolComboBox;
class CCoolEdit;

class CUTP_diam_rasch : public CAutoCreateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 222;
    // Controls by id.
    static constexpr int kFlow = 339;
    static constexpr int kDrop = 340;
    static constexpr int kVelocity = 341;
    static constexpr int kDiameter = 342;
    static constexpr int kRoughness = 343;
    static constexpr int kFlowUnit = 345;
    static constexpr int kDropUnit = 346;
    static constexpr int kDensity = 347;
    static constexpr int kViscosity = 348;

    CUTP_diam_rasch(CDatabaseSet* databases, QWidget* parent = nullptr);

    QLineEdit* edit(int id) const;
    CCoolComboBox* list(int id) const;
    CCoolButton* chooseButton() const { return choose_; }
    // The accepted diameter, mm (0 until one is accepted in this showing).
    double diameter() const { return diameter_; }
    CDatabaseSet* databases() const { return databases_; }

    void Recalculate();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Start-up of a showing: the kept state back into the controls.
    void restore();
    void keep();
    void followList(int changed, int other);

    CDatabaseSet* databases_;
    CCoolButton* choose_;
    double diameter_ = 0;
    // Kept between showings: texts of 339, 340, 341, 342, 343 and items of 345..348.
    std::array<QString, 5> texts_;
    std::array<int, 4> items_{0, 0, 0, 0};
    bool restoring_ = false;
};

} // namespace pelta::dialogs
