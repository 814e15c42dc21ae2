#include "dialogs/framework/daodialog.h"

namespace pelta::dialogs {

CDaoDialog::CDaoDialog(CDatabaseSet* databases, int templateId, QWidget* parent)
    : CAutoCreateDialog(templateId, parent), CDaoWork(databases) {}

bool CDaoDialog::GetRowHelp(std::string&, std::string&) {
    return false;
}

QString controlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

} // namespace pelta::dialogs
