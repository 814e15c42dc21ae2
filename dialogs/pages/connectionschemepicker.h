#pragma once
// The connection-scheme picker "Системы теплопотребления": the consumer's
// heat-consumption systems described by check boxes and radios, and the
// number of the first standard scheme that serves them.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "dialogs/pages/connectionsystems.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QShowEvent;

namespace pelta::dialogs {

struct RealConsumerLayoutRow;

// CPotrCx: the caller sets `systems`, runs the dialog modally and reads
// `systems` after OK. Every click re-reads the controls, enables them and
// shows the number of the first matching scheme.
class CPotrCx : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 162;
    static constexpr int kSchemeNumber = 184;
    static constexpr int kDependent = 349;
    static constexpr int kIndependent = 350;
    static constexpr int kFromSupply = 353;
    static constexpr int kFromReturn = 354;
    static constexpr int kMixed = 355;
    static constexpr int kSequential = 356;
    static constexpr int kParallel = 357;
    static constexpr int kElevator = 358;
    static constexpr int kNoElevator = 359;
    static constexpr int kHeating = 360;
    static constexpr int kHotWater = 361;
    static constexpr int kRecirculation = 362;
    static constexpr int kVentilation = 363;
    static constexpr int kPreConnected = 364;

    explicit CPotrCx(QWidget* parent = nullptr);

    // The members the controls are bound to.
    ConnectionSystems systems;
    std::string schemeNumber;

    // The check box or radio of a control id; null for another id.
    QAbstractButton* button(int id) const;
    QLabel* schemeNumberLabel() const { return schemeNumberLabel_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Runs once when the dialog is first shown: the number, the members into
    // the controls, the enabling.
    void OnInitDialog();
    // Reads the controls, then enables the radios their check boxes govern.
    void UpdateEnabling();
    // The number of the first scheme serving the members.
    void UpdateSchemeNumber();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnCommand();
    void readControls();
    void showMembers();

    bool initialized_ = false;
    QButtonGroup* connectionGroup_;
    QButtonGroup* elevatorGroup_;
    QButtonGroup* hotWaterGroup_;
    QLabel* schemeNumberLabel_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Runs the picker preset from the layout row of the consumer's current
// scheme, or from the picker's own values for a consumer that has none yet
// (null): the scheme number of the final choice on OK (empty when no scheme
// matches), nothing on Cancel.
std::optional<std::string> runConnectionSchemePicker(const RealConsumerLayoutRow* current, QWidget* parent);

// Tests script the picker: while a hook is set it answers in place of the
// dialog; a consumer without a scheme comes as a row with an empty cxema.
using ConnectionSchemePickerHook =
    std::function<std::optional<std::string>(const RealConsumerLayoutRow& current)>;
void setConnectionSchemePickerHook(ConnectionSchemePickerHook hook);

} // namespace pelta::dialogs
