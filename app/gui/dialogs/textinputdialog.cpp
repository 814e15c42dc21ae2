/*
 * Asks for one line of text, shown openly or masked, and offers a ready-made password question on
 * top of it. The text is copied out of the edit only in accept(), so until then inputText() still
 * returns the initial text.
 */
#include "app/gui/dialogs/textinputdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelta::app {

TextInputDialog::TextInputDialog(QWidget* parent, const QString& caption, const QString& prompt,
                                 const QString& initial, int templateId)
    : QDialog(parent), prompt_(new QLabel(prompt, this)), edit_(new QLineEdit(initial, this)),
      input_(initial) {
    setWindowTitle(caption);
    prompt_->setObjectName(QStringLiteral("c103"));
    edit_->setObjectName(QStringLiteral("c101"));
    // Only this template number changes behaviour; any other value leaves the typed text visible.
    if (templateId == Password)
        edit_->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(this);
    // Being the default button, OK is also pressed by Enter in the edit.
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TextInputDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    resize(270, 110);
}

void TextInputDialog::accept() {
    input_ = edit_->text();
    QDialog::accept();
}

std::optional<QString> askPassword(QWidget* mainWindow) {
    TextInputDialog dialog(mainWindow, QString(), QStringLiteral("Введите пароль"), QString(),
                           TextInputDialog::Password);
    // Cancel gives no value, which the caller can tell apart from an empty password confirmed with
    // OK.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.inputText();
}

} // namespace pelta::app
