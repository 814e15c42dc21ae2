/*
 * Builds the windows for registering a user, setting rights and changing a password. They only
 * collect and check input: the results are read through getters after OK, and nothing is stored
 * here. The register and rights windows share RightsBoxes, which converts between four check boxes
 * and a UserRights value. Where entries need checking, accept() shows a message and returns before
 * the base accept(), which keeps the window open.
 */
#include "app/gui/dialogs/userdialogs.h"

#include "app/gui/dialogs/dialogbuttons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace pelta::app {

namespace {
QLineEdit* passwordEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

void addBoxes(QFormLayout* layout, const RightsBoxes& boxes) {
    layout->addRow(boxes.administrator);
    layout->addRow(boxes.modeGroup);
    layout->addRow(boxes.geobase);
    layout->addRow(boxes.sectionActs);
}
} // namespace

// The boxes are children of `parent`, which deletes them; this object only points at them and must
// not be used after the window is gone.
RightsBoxes::RightsBoxes(QWidget* parent)
    : administrator(new QCheckBox(QStringLiteral("Администратор"), parent)),
      modeGroup(new QCheckBox(QStringLiteral("Группа режимов"), parent)),
      geobase(new QCheckBox(QStringLiteral("Геобаза"), parent)),
      sectionActs(new QCheckBox(QStringLiteral("Акты раздела"), parent)) {}

void RightsBoxes::set(const UserRights& rights) {
    administrator->setChecked(rights.administrator);
    modeGroup->setChecked(rights.modeGroup);
    geobase->setChecked(rights.geobase);
    sectionActs->setChecked(rights.sectionActs);
}

UserRights RightsBoxes::get() const {
    // The values are matched to the members of UserRights by position, so the order here has to
    // follow its declaration.
    return {administrator->isChecked(), modeGroup->isChecked(), geobase->isChecked(),
            sectionActs->isChecked()};
}

UserRegisterDialog::UserRegisterDialog(QWidget* parent)
    : QDialog(parent), name_(new QLineEdit(this)), password_(passwordEdit(this)),
      repeated_(passwordEdit(this)), boxes_(this) {
    setWindowTitle(QStringLiteral("Ввод пароля"));
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Имя пользователя:"), name_);
    addBoxes(layout, boxes_);
    layout->addRow(QStringLiteral("Пароль:"), password_);
    layout->addRow(QStringLiteral("Повторите пароль:"), repeated_);
    layout->addRow(okCancelButtons(this));
}

std::string UserRegisterDialog::userName() const {
    return name_->text().toStdString();
}
std::string UserRegisterDialog::password() const {
    return password_->text().toStdString();
}

// Checks the name first, then the two passwords, and reports only the first failure. Two empty
// passwords are equal and therefore pass.
void UserRegisterDialog::accept() {
    if (name_->text().isEmpty()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Имя пользователя не введено"));
        return;
    }
    if (password_->text() != repeated_->text()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Пароли должны быть одинаковыми"));
        return;
    }
    QDialog::accept();
}

UserRightsDialog::UserRightsDialog(const std::string& userName, int rightsWord, QWidget* parent)
    : QDialog(parent), boxes_(this) {
    setWindowTitle(QStringLiteral("Ввод прав доступа"));
    auto* name = new QLineEdit(QString::fromStdString(userName), this);
    // The name is shown for information only; the caller already knows whose rights are edited.
    name->setReadOnly(true);
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Имя пользователя:"), name);
    addBoxes(layout, boxes_);
    // Unpacks the rights word into the boxes; rights() later returns the boxes as flags, not as a
    // word.
    boxes_.set(decodeRights(rightsWord));
    layout->addRow(okCancelButtons(this));
}

// Keeps its own account to check passwords against. It is not updated on OK; the caller takes
// newPassword() and applies it.
ChangePasswordDialog::ChangePasswordDialog(UserAccount account, QWidget* parent)
    : QDialog(parent), account_(std::move(account)), old_(passwordEdit(this)), new_(passwordEdit(this)),
      repeated_(passwordEdit(this)) {
    setWindowTitle(QStringLiteral("Смена пароля"));
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Старый пароль:"), old_);
    layout->addRow(QStringLiteral("Новый пароль:"), new_);
    layout->addRow(QStringLiteral("Повторите пароль:"), repeated_);
    layout->addRow(okCancelButtons(this));
}

std::string ChangePasswordDialog::newPassword() const {
    return new_->text().toStdString();
}

void ChangePasswordDialog::accept() {
    // The old password is checked before the new ones are compared, so a wrong one is reported
    // even if the new pair differs too.
    if (!account_.passwordMatches(old_->text().toStdString())) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Неправильный пароль"));
        return;
    }
    if (new_->text() != repeated_->text()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Пароли должны быть одинаковыми"));
        return;
    }
    // A new password that matches the current one closes the window silently. Otherwise an empty
    // one is announced as cancelled and any other as changed.
    if (!account_.passwordMatches(new_->text().toStdString()))
        QMessageBox::information(this, windowTitle(),
                                 new_->text().isEmpty() ? QStringLiteral("Пароль отменен")
                                                        : QStringLiteral("Пароль изменен"));
    QDialog::accept();
}

} // namespace pelta::app
