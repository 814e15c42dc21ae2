#pragma once
// The users who may edit one scheme database ("Выберите файл"): names taken
// from the password file, written back to the scheme's table "users" in one
// transaction when the window closes with OK.

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

namespace pelta::dao {
class Database;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::app {

class PasswordFile;

class SchemeUsersDialog : public QDialog {
    Q_OBJECT
public:
    // `scheme` is open for writing and outlives the window.
    SchemeUsersDialog(dao::Database& scheme, const PasswordFile& passwordFile, prompt::Prompter& prompter,
                      QWidget* parent = nullptr);

    std::vector<std::string> names() const;
    // Lets the user pick a name of the password file and adds it unless listed.
    void addFromPasswordFile();
    // Removes the selected name; the selection moves to the one before it.
    void removeSelected();
    // Writes the list; on a failure says why and keeps the window open.
    void accept() override;

private:
    dao::Database& scheme_;
    const PasswordFile& passwordFile_;
    prompt::Prompter& prompter_;
    QListWidget* list_;
};

} // namespace pelta::app
