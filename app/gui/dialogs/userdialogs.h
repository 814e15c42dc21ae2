#pragma once
// The small windows of user administration: registering a user ("Ввод
// пароля"), a user's rights ("Ввод прав доступа") and the own password
// ("Смена пароля"). Each checks its entries in OK and stays open with a
// message when they do not hold.

#include <QDialog>

#include "app/shell/passwordfile.h"
#include "app/shell/userrights.h"

class QCheckBox;
class QLineEdit;

namespace pelta::app {

// The four rights boxes shared by the register and rights windows.
class RightsBoxes {
public:
    explicit RightsBoxes(QWidget* parent);
    void set(const UserRights& rights);
    UserRights get() const;
    QCheckBox* administrator;
    QCheckBox* modeGroup;
    QCheckBox* geobase;
    QCheckBox* sectionActs;
};

class UserRegisterDialog : public QDialog {
    Q_OBJECT
public:
    explicit UserRegisterDialog(QWidget* parent = nullptr);
    std::string userName() const;
    std::string password() const;
    UserRights rights() const { return boxes_.get(); }
    void accept() override;

private:
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* repeated_;
    RightsBoxes boxes_;
};

class UserRightsDialog : public QDialog {
    Q_OBJECT
public:
    UserRightsDialog(const std::string& userName, int rightsWord, QWidget* parent = nullptr);
    UserRights rights() const { return boxes_.get(); }

private:
    RightsBoxes boxes_;
};

class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    ChangePasswordDialog(UserAccount account, QWidget* parent = nullptr);
    std::string newPassword() const;
    void accept() override;

private:
    UserAccount account_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* repeated_;
};

} // namespace pelta::app
