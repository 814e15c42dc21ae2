#pragma once
// CNasChar, "Характеристики насосов": the pump count, drive, impeller and
// piping resistance of one pump unit, and from them either the approximation
// of its characteristic (CGraphApr) or the impeller trimming (CGraphR). The
// catalogue row of the pump's type is read once at start (the row with nomer
// 1 when the type is not in the catalogue; a zeroed record when no row can
// be read). "Сохранить" hands back the count, speed, diameter, the two flags
// and, after an accepted approximation, the six fits as the eighteen
// coefficients.

#include <QPointer>
#include <functional>
#include <map>
#include <optional>

#include "dialogs/framework/daodialog.h"
#include "dialogs/pages/pumpdialogs.h"
#include "dialogs/pumps/pumpcurves.h"

class QGroupBox;
class QLabel;
class QRadioButton;

namespace pelta::dialogs {

class CCoolEdit;

inline constexpr const char* kDataErrorCaption = "Ошибка в данных!";
inline constexpr const char* kZeroFlowMessage = "Значение расхода не может равнятся 0";
inline constexpr const char* kTooManyPumpsMessage = "Количество насосов не может быть больше 15";
inline constexpr const char* kTooFewPumpsMessage = "Количество насосов не может быть меньше 1";
inline constexpr const char* kNoNominalDiameterMessage =
    "У насоса не задан номинальный диаметр рабочего колеса: обточка и пересчет на срезанное колесо "
    "невозможны";

class CNasChar : public CDaoDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 76;
    static constexpr int kApproximation = 170;
    static constexpr int kTrimming = 171;
    static constexpr int kPipingUsed = 172;
    static constexpr int kPipingIgnored = 173;
    static constexpr int kUnregulated = 174;
    static constexpr int kRegulated = 175;
    static constexpr int kNominalImpeller = 176;
    static constexpr int kTrimmedImpeller = 177;
    static constexpr int kHead = 127;
    static constexpr int kFlow = 128;
    static constexpr int kResistance = 129;
    static constexpr int kResistanceButton = 99;
    static constexpr int kPumps = 108;
    static constexpr int kNominalDiameter = 138;
    static constexpr int kDiameter = 111;
    static constexpr int kNominalSpeed = 139;
    static constexpr int kSpeed = 114;
    static constexpr int kHelp = 124;
    static constexpr int kCalculate = 178;

    CNasChar(CDatabaseSet* databases, const PumpCharacteristic& params, QWidget* parent = nullptr);

    CCoolEdit* edit(int id) const;
    QRadioButton* radio(int id) const;
    QPushButton* button(int id) const;

    // The copy of the parameters; after "Сохранить" the values handed back.
    const PumpCharacteristic& params() const { return params_; }
    int catalogueKey() const { return key_; }
    // The catalogue data of the pump (zeroed when its row could not be read).
    const pumps::PumpDataRecord& catalogue() const { return catalogue_; }
    bool catalogueRead() const { return catalogueRead_; }
    // Says which type the catalogue lacks; hidden when the type was found.
    QLabel* notFoundNotice() const { return notice_; }
    // The six fits of the last accepted approximation.
    const std::optional<pumps::ApproximationFits>& acceptedFits() const { return fits_; }
    // The record the calculation gets (from the catalogue and the controls).
    pumps::PumpDataRecord calculationRecord() const;

    void OnResistance();
    // Checks the count and opens the chosen calculation; false when the count is refused.
    bool OnCalculate();
    void OnHelp();
    void accept() override;

private:
    void loadCatalogue();
    void updateEnabling();
    int countFromEdit() const;

    PumpCharacteristic params_;
    pumps::PumpDataRecord catalogue_;
    bool catalogueRead_ = false;
    int key_ = 1;
    std::optional<pumps::ApproximationFits> fits_;
    std::map<int, CCoolEdit*> edits_;
    std::map<int, QRadioButton*> radios_;
    std::map<int, QPushButton*> buttons_;
    QGroupBox* pipingGroup_ = nullptr;
    QGroupBox* driveGroup_ = nullptr;
    QGroupBox* impellerGroup_ = nullptr;
    QPointer<QWidget> lastEdit_;
    QLabel* notice_ = nullptr;
};

// The characteristic values of a pump's six fits in the element's order
// r0 r1 r2 e0 e1 e2 k0 k1 k2 (nominal) and r0_z ... k2_z (given).
void fitsToCoefficients(const pumps::ApproximationFits& fits, std::array<double, 9>& nominal,
                        std::array<double, 9>& real);

} // namespace pelta::dialogs
