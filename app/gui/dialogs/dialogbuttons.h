#pragma once
// The OK and "Отменить" buttons of the shell's windows, wired to accept and reject.

class QDialog;
class QDialogButtonBox;

namespace pelta::app {

QDialogButtonBox* okCancelButtons(QDialog* dialog);

} // namespace pelta::app
