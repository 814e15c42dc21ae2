/*
 * Keeps a dialog's full template id and exposes its low 16 bits as a property.
 */
#include "dialogs/framework/autocreatedialog.h"

namespace pelta::dialogs {

CAutoCreateDialog::CAutoCreateDialog(int templateId, QWidget* parent)
    : QDialog(parent), templateId_(templateId) {
    setProperty("templateId", templateId & 0xFFFF);
}

} // namespace pelta::dialogs
