/*
 * Opens the pump pages' modal dialogs through one replaceable object, so a page needs only
 * pumpDialogs() and not the dialog classes. The default methods build the dialog on the stack, run
 * it, and copy its answer out before it is destroyed; a dialog left without OK becomes an empty
 * optional. The two name lists share one index order with the arrays of PumpCharacteristic, so
 * index 3 means e0 and e0_z.
 */
#include "dialogs/pages/pumpdialogs.h"

#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/pumpcharacteristicdialog.h"
#include "dialogs/pages/standardpumpdialog.h"

namespace pelta::dialogs {

namespace {

std::unique_ptr<PumpDialogs>& dialogsSlot() {
    static std::unique_ptr<PumpDialogs> dialogs = std::make_unique<PumpDialogs>();
    return dialogs;
}

} // namespace

const std::array<const char*, 9>& nominalCoefficientFields() {
    static const std::array<const char*, 9> fields = {"r0", "r1", "r2", "e0", "e1", "e2", "k0", "k1", "k2"};
    return fields;
}

const std::array<const char*, 9>& realCoefficientFields() {
    static const std::array<const char*, 9> fields = {"r0_z", "r1_z", "r2_z", "e0_z", "e1_z",
                                                      "e2_z", "k0_z", "k1_z", "k2_z"};
    return fields;
}

std::optional<StandardPumpChoice> PumpDialogs::standardPump(CDatabaseSet* databases, const std::string& type,
                                                            QWidget* parent) {
    CStandard_NASOS dialog(databases, type, parent);
    if (generic::runModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<PumpCharacteristic>
PumpDialogs::characteristic(CDatabaseSet* databases, const PumpCharacteristic& input, QWidget* parent) {
    CNasChar dialog(databases, input, parent);
    if (generic::runModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.params();
}

void setPumpDialogs(std::unique_ptr<PumpDialogs> dialogs) {
    // Null is replaced by a default object, which lets pumpDialogs() dereference the slot
    // unchecked. The previous object dies here, so a reference taken from pumpDialogs() must not
    // be kept across this call.
    dialogsSlot() = dialogs ? std::move(dialogs) : std::make_unique<PumpDialogs>();
}

PumpDialogs& pumpDialogs() {
    return *dialogsSlot();
}

} // namespace pelta::dialogs
