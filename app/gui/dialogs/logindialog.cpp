/*
 * Asks for a user name and a password in a modal window. WindowLoginDialog::ask fills a
 * LoginWindow through setEntries, runs it and reads entry() only after OK; a cancel gives an empty
 * optional. Text passes between std::string and QString as UTF-8.
 */
#include "app/gui/dialogs/logindialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/dialogs/dialogbuttons.h"
#include "app/gui/dialogs/icons.h"

namespace pelta::app {

LoginWindow::LoginWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("LoginWindow");
    setWindowTitle(QStringLiteral("Вход в систему"));
    setWindowIcon(programIcon());

    auto* picture = new QLabel(this);
    picture->setPixmap(commandIcon("login-picture").pixmap(72, 72));
    picture->setAlignment(Qt::AlignTop);

    auto* title = new QLabel(QStringLiteral("Автоматизированная система управления производством"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPointSize(12);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: rgb(127, 0, 0);"));

    userNames_ = new QComboBox(this);
    userNames_->setObjectName("UserName");
    userNames_->setEditable(true);
    // Without NoInsert, pressing Enter in the editable box would add the typed name to the list.
    userNames_->setInsertPolicy(QComboBox::NoInsert);
    password_ = new QLineEdit(this);
    password_->setObjectName("Password");
    password_->setEchoMode(QLineEdit::Password);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Пользователь:"), userNames_);
    fields->addRow(QStringLiteral("Пароль:"), password_);

    auto* buttons = okCancelButtons(this);

    auto* right = new QVBoxLayout;
    right->addWidget(title);
    right->addSpacing(8);
    right->addLayout(fields);
    right->addWidget(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(right, 1);
    setMinimumWidth(420);
}

void LoginWindow::setEntries(const std::vector<std::string>& userNames, const LoginEntry& preset) {
    userNames_->clear();
    QStringList names;
    for (const auto& name : userNames)
        names << QString::fromStdString(name);
    names.sort(); // the combo box is sorted
    userNames_->addItems(names);
    // Comes after addItems, which makes the first item current in an empty box. As the box is
    // editable, a preset name missing from the list is shown too.
    userNames_->setCurrentText(QString::fromStdString(preset.userName));
    password_->setText(QString::fromStdString(preset.password));
    // With the name preset, typing can start at the password.
    password_->setFocus();
}

LoginEntry LoginWindow::entry() const {
    return {userNames_->currentText().toStdString(), password_->text().toStdString()};
}

std::optional<LoginEntry> WindowLoginDialog::ask(const std::vector<std::string>& userNames,
                                                 const LoginEntry& preset) {
    // A new window for each call: nothing typed earlier survives unless the caller passes it in
    // `preset`.
    LoginWindow window(parent_);
    window.setEntries(userNames, preset);
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.entry();
}

} // namespace pelta::app
