#pragma once
// How the scheme view's report dialogs are shown: modally, or through a
// runner the tests install (they grab the dialog and close it).

#include <QDialog>

#include <functional>

namespace pelta::app {

using ReportDialogRunner = std::function<void(QDialog& dialog)>;
// Empty: exec().
void setReportDialogRunner(ReportDialogRunner runner);
void runReportDialog(QDialog& dialog);

} // namespace pelta::app
