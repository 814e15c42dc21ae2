/*
 * Lets the user edit the archive settings and saves them to the profile after OK. The constructor
 * registers its edits and browse buttons in controls_ under numbers, and edit(), settings() and
 * the browse handlers find them there by the same numbers. runArchiveSettingsCommand() ties it
 * together: read the profile, show the window, write the result back.
 */
#include "app/gui/dialogs/winccprojectdialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/profile/profile.h"

namespace pelta::app {

namespace {

// Asks for one existing file, starting from the current path; gives nothing when the user cancels.
std::optional<QString> chooseFile(QWidget* parent, const QString& current, const QString& filter) {
    QFileDialog dialog(parent, QString(), current, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace

CWinCCProjectDlg::CWinCCProjectDlg(const ArchiveSettings& s, const std::string& provider, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Укажите данные проекта WinCC"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Adds one grid row: label, edit and, if `button` is not 0, a browse button. Both controls are
    // registered under their numbers, and the edit is returned so that a tooltip can be chained
    // on. The widgets need no parent here, because the layout hands them to the dialog.
    auto addEdit = [&](int id, const char* label, const std::string& text, int button = 0) {
        grid->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
        auto* e = new QLineEdit(QString::fromStdString(text));
        e->setObjectName(QStringLiteral("c%1").arg(id));
        e->setMinimumWidth(320);
        controls_[id] = e;
        grid->addWidget(e, row, 1);
        if (button != 0) {
            auto* b = new QPushButton(QStringLiteral("..."));
            b->setObjectName(QStringLiteral("c%1").arg(button));
            b->setFixedWidth(32);
            controls_[button] = b;
            grid->addWidget(b, row, 2);
        }
        ++row;
        return e;
    };
    addEdit(1310, "Имя машины в сети", s.server)
        ->setToolTip(QStringLiteral("Папка архива на этой машине или подключённая; пусто: папка данных "
                                    "пользователя, затем папка программы"));
    addEdit(1311, "Имя проекта WinCC с базой измеренных данных", s.project)
        ->setToolTip(QStringLiteral("Файл архива в этой папке"));
    addEdit(1335, "Тэг температура наружного воздуха", s.tagTn);
    addEdit(1321, "База данных расчета отклонений", s.pathBaza, 1293);
    addEdit(1323, "Файл анализа работы системы", s.pathExcel, 1324);
    // The provider names another kind of archive; the archive file does not use it.
    grid->addWidget(new QLabel(QStringLiteral("Поставщик OLE DB")), row, 0);
    auto* providerEdit = new QLineEdit(QString::fromStdString(provider));
    providerEdit->setReadOnly(true);
    providerEdit->setEnabled(false);
    providerEdit->setToolTip(QStringLiteral("Не используется архивом-файлом"));
    // This edit is not put into controls_, so neither control() nor settings() can reach it. The
    // five edits take rows 0 to 4 and this one row 5, which leaves row 6 for the buttons.
    grid->addWidget(providerEdit, row++, 1);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    grid->addWidget(buttons, row, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The map holds plain QWidget pointers, hence the casts. The lookup works only after the
    // addEdit calls above have registered 1293 and 1324.
    connect(static_cast<QPushButton*>(controls_[1293]), &QPushButton::clicked, this,
            &CWinCCProjectDlg::OnChooseDatabase);
    connect(static_cast<QPushButton*>(controls_[1324]), &QPushButton::clicked, this,
            &CWinCCProjectDlg::OnChooseAnalysisFile);
}

// Valid only for the numbers of edits: the cast is unchecked, so a button's number would give a
// wrong pointer, and an unknown number makes at() throw.
QLineEdit* CWinCCProjectDlg::edit(int id) const {
    return static_cast<QLineEdit*>(controls_.at(id));
}

ArchiveSettings CWinCCProjectDlg::settings() const {
    // Filled by position: server, project, outdoor temperature tag, deviation database, analysis
    // file. A change in the order of the ArchiveSettings members has to be repeated here.
    return {edit(1310)->text().toStdString(), edit(1311)->text().toStdString(),
            edit(1335)->text().toStdString(), edit(1321)->text().toStdString(),
            edit(1323)->text().toStdString()};
}

void CWinCCProjectDlg::OnChooseDatabase() {
    const QString current = edit(1321)->text();
    // The replacement chooser is looked up at each click, so it can be set after the dialog is
    // built, for instance in `prepare`.
    const std::optional<QString> path =
        chooseDatabase ? chooseDatabase(current) : chooseFile(this, current, QStringLiteral("Схема (*.mdb)"));
    // A cancelled choice leaves the typed path alone.
    if (path)
        edit(1321)->setText(*path);
}

void CWinCCProjectDlg::OnChooseAnalysisFile() {
    const QString current = edit(1323)->text();
    const std::optional<QString> path = chooseAnalysisFile
                                            ? chooseAnalysisFile(current)
                                            : chooseFile(this, current, QStringLiteral("Файл (*.xls)"));
    if (path)
        edit(1323)->setText(*path);
}

bool runArchiveSettingsCommand(profile::Profile& profile, QWidget* parent,
                               const std::function<void(CWinCCProjectDlg&)>& prepare) {
    CWinCCProjectDlg dialog(readArchiveSettings(profile),
                            profile.getString("Settings", "WinCCOLEDBProvider", "WinCCOLEDBProvider"),
                            parent);
    // Runs after the edits are filled and before the window is shown, so it can set choosers or
    // change texts.
    if (prepare)
        prepare(dialog);
    // Anything but OK leaves the profile unwritten.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    writeArchiveSettings(profile, dialog.settings());
    profile.sync();
    return true;
}

} // namespace pelta::app
