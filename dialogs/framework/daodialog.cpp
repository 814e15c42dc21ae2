/*
 * Supplies a base dialog that reports no row help until a derived one overrides GetRowHelp, and
 * small helpers that build control names and the closing button row. The button row is wired to
 * the dialog's own accept and reject slots.
 */
#include "dialogs/framework/daodialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>

#include "dialogs/controls/coolcontrols.h"

namespace pelta::dialogs {

CDaoDialog::CDaoDialog(CDatabaseSet* databases, int templateId, QWidget* parent)
    : CAutoCreateDialog(templateId, parent), CDaoWork(databases) {}

bool CDaoDialog::GetRowHelp(std::string&, std::string&) {
    return false;
}

QString controlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

QPushButton* addOkCancelButtons(QDialog& dialog, QBoxLayout& layout, const QString& ok,
                                const QString& cancel) {
    auto* buttons = new QDialogButtonBox(&dialog);
    auto* accept = new CCoolButton(ok, &dialog);
    accept->setObjectName(QStringLiteral("ok"));
    auto* reject = new CCoolButton(cancel, &dialog);
    reject->setObjectName(QStringLiteral("cancel"));
    // The role given here decides which signal of the box a click raises, so it ties each button
    // to accept or reject below.
    buttons->addButton(accept, QDialogButtonBox::AcceptRole);
    buttons->addButton(reject, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(buttons);
    return accept;
}

} // namespace pelta::dialogs
