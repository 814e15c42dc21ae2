/*
 * Edits the list of users of a scheme database. The list widget is the working copy: it is filled
 * once from the scheme, changed by the two side buttons, and read back through names() when OK
 * writes it. Nothing reaches the scheme before accept(), so leaving the window another way drops
 * the edits.
 */
#include "app/gui/dialogs/schemeusersdialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/dialogs/dialogbuttons.h"
#include "app/shell/passwordfile.h"
#include "app/shell/schemeusers.h"
#include "platform/dao/daoexception.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

SchemeUsersDialog::SchemeUsersDialog(dao::Database& scheme, const PasswordFile& passwordFile,
                                     prompt::Prompter& prompter, QWidget* parent)
    : QDialog(parent), scheme_(scheme), passwordFile_(passwordFile), prompter_(prompter),
      list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Выберите файл"));
    list_->setObjectName("SchemeUsers");
    for (const std::string& name : readSchemeUsers(scheme_))
        list_->addItem(QString::fromStdString(name));

    auto* add = new QPushButton(QStringLiteral("Добавить"), this);
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    connect(add, &QPushButton::clicked, this, &SchemeUsersDialog::addFromPasswordFile);
    connect(remove, &QPushButton::clicked, this, &SchemeUsersDialog::removeSelected);
    auto* buttons = okCancelButtons(this);

    auto* side = new QVBoxLayout;
    side->addWidget(add);
    side->addWidget(remove);
    side->addStretch();
    side->addWidget(buttons);
    auto* layout = new QHBoxLayout(this);
    // The stretch of 1 gives the list the extra width when the window grows.
    layout->addWidget(list_, 1);
    layout->addLayout(side);
}

std::vector<std::string> SchemeUsersDialog::names() const {
    std::vector<std::string> names;
    for (int row = 0; row < list_->count(); ++row)
        names.push_back(list_->item(row)->text().toStdString());
    return names;
}

void SchemeUsersDialog::addFromPasswordFile() {
    std::vector<std::string> candidates;
    for (const auto& [name, account] : passwordFile_.loadUsers())
        candidates.push_back(name);
    const std::optional<int> chosen = prompter_.chooseItem("Выберите пользователя", candidates, 0);
    // A cancelled choice and an index outside the candidates both leave the list as it was, so the
    // indexing below stays in range.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(candidates.size()))
        return;
    std::vector<std::string> listed = names();
    // addSchemeUser decides on a temporary copy of the rows; the widget gets its row only when
    // that call returns true.
    if (addSchemeUser(listed, candidates[*chosen]))
        list_->addItem(QString::fromStdString(candidates[*chosen]));
}

void SchemeUsersDialog::removeSelected() {
    const int row = list_->currentRow();
    if (row < 0)
        return;
    // takeItem hands ownership of the item to the caller, so it has to be deleted here.
    delete list_->takeItem(row);
    // Removing row 2 selects row 1; removing row 0 selects the row that moved up into its place.
    if (list_->count() > 0)
        list_->setCurrentRow(row > 0 ? row - 1 : 0);
}

void SchemeUsersDialog::accept() {
    try {
        writeSchemeUsers(scheme_, names());
    } catch (const dao::DaoException& failure) {
        prompter_.messageBox("Список пользователей схемы не изменен: " + failure.description(), "",
                             prompt::Buttons::Ok, prompt::Icon::Error, prompt::Answer::Ok);
        // Returning without the base accept() keeps the window and its edited rows for another
        // try.
        return;
    }
    QDialog::accept();
}

} // namespace pelta::app
