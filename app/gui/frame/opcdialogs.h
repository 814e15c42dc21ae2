#pragma once
// The windows of the telemetry link: the user dialog of a remote server,
// the item chooser over a server's address space, the tag dialog of a scheme
// element with its live values, and the settings command behind them.

#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "app/gui/schemeview/livetagsource.h"
#include "platform/opc/opcsession.h"

class QLineEdit;
class QTreeWidget;

namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::app {

// Dialog 207 "Пользователь": user name, domain and password of a remote server.
class COpcUserDlg : public QDialog {
    Q_OBJECT
public:
    COpcUserDlg(const opc::OpcUser& preset, QWidget* parent = nullptr);
    opc::OpcUser user() const;
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* domainEdit() const { return domain_; }
    QLineEdit* passwordEdit() const { return password_; }

private:
    QLineEdit* name_;
    QLineEdit* domain_;
    QLineEdit* password_;
};

// Dialog 208 "Выбор OPC-переменных": the server's address space as a tree,
// or why it could not be read; after OK the item id of the chosen variable.
class COpcItemsDlg : public QDialog {
    Q_OBJECT
public:
    COpcItemsDlg(QWidget* parent, opc::TelemetryServer& server);
    QString result() const { return result_; }
    QTreeWidget* tree() const { return tree_; }
    // The reason the address space could not be browsed, or "".
    QString browseError() const { return browseError_; }
    // Closes only on a variable (a leaf of the tree).
    void accept() override;

private:
    QTreeWidget* tree_;
    QString result_;
    QString browseError_;
};

// Where the tag dialog finds the reader and the item chooser.
struct OpcTagEnvironment {
    std::function<opc::COPCThread2*()> reader;
    // The chosen item; nothing on cancel. Null: no server, "..." does nothing.
    std::function<std::optional<QString>(QWidget*)> chooseItem;
};

// Dialog 230 "Параметры OPC": the two tags of one element, their factors and
// their current values, refreshed once a second.
class COpcTagDlg : public QDialog {
    Q_OBJECT
public:
    COpcTagDlg(const std::string& tag1, const std::string& tag2, OpcTagEnvironment environment,
               QWidget* parent = nullptr);
    // The tags after OK: item, or "item|factor" for a factor other than 1.
    std::string tag1() const { return tags_[0]; }
    std::string tag2() const { return tags_[1]; }
    void accept() override;
    // One timer tick: wake the reader and show both values.
    void OnTimer();
    QLineEdit* tagEdit(int index) const { return tagEdits_[index]; }
    QLineEdit* factorEdit(int index) const { return factorEdits_[index]; }
    QLineEdit* valueEdit(int index) const { return valueEdits_[index]; }
    QTimer& timer() { return timer_; }

private:
    // The tag of one row as the reader knows it.
    std::string formattedTag(int index) const;
    void OnTagEdited();
    void chooseTag(int index);

    OpcTagEnvironment environment_;
    std::string tags_[2];
    QLineEdit* tagEdits_[2];
    QLineEdit* factorEdits_[2];
    QLineEdit* valueEdits_[2];
    QTimer timer_;
};

// The settings windows over Qt: the choosers, the user dialog, message boxes.
class QtOpcSettingsUi : public opc::OpcSettingsUi {
public:
    QtOpcSettingsUi(QWidget* parent, prompt::Prompter& prompter) : parent_(parent), prompter_(prompter) {}
    std::optional<int> chooseComputer(const std::vector<std::string>& machines) override;
    std::optional<opc::OpcUser> askUser(const opc::OpcUser& preset) override;
    std::optional<int> chooseServer(const std::vector<std::string>& descriptions) override;
    void message(const std::string& text) override;
    void busy(bool on) override;

private:
    QWidget* parent_;
    prompt::Prompter& prompter_;
};

// The process's telemetry link, over the simulated network of the fixture
// file named by Settings/OPCsimulation, or the built-in one.
opc::OpcSession& opcSession();
// The scheme views' tag source: the current reader, or "" without one.
LiveTagSource& opcTagSource();
// Gives every scheme view under `root` the live values when a reader runs.
void attachLiveTelemetry(QWidget* root);
// Command 14001: the settings; true when a new reader runs.
bool runOpcSettingsCommand(profile::Profile& profile, prompt::Prompter& prompter, QWidget* parent);
// The tag dialog's environment over the process's link.
OpcTagEnvironment opcTagEnvironment();
// The item chooser over the process's server; nothing without a server or on cancel.
std::optional<QString> chooseOpcServerItem(QWidget* parent);

} // namespace pelta::app
