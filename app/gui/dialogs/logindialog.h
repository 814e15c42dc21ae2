#pragma once
// The login window "Вход в систему": a user name chosen from the password
// file's users (or typed) and a password.

#include <QDialog>

#include "app/shell/login.h"

class QComboBox;
class QLineEdit;

namespace pelta::app {

class LoginWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent = nullptr);
    void setEntries(const std::vector<std::string>& userNames, const LoginEntry& preset);
    LoginEntry entry() const;

private:
    QComboBox* userNames_;
    QLineEdit* password_;
};

// The login dialog of the program: shows the window modally each time.
class WindowLoginDialog : public LoginDialog {
public:
    explicit WindowLoginDialog(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<LoginEntry> ask(const std::vector<std::string>& userNames,
                                  const LoginEntry& preset) override;

private:
    QWidget* parent_;
};

} // namespace pelta::app
