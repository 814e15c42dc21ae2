/*
 * Asks for a moment in a modal dialog and turns the chosen local time into epoch seconds.
 */
#include "app/gui/momentdialog.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace pelta::app {

std::optional<std::int64_t> askMoment(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Укажите время"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Дата и время")));
    // The subtraction works on the full date and time, so at 00:20 the dialog opens at 23:20 of
    // the day before.
    auto* edit = new QDateTimeEdit(QDateTime::currentDateTime().addSecs(-3600));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // The layout gives the widget to the dialog, which deletes it on leaving the function; the
    // value must be read before that.
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->dateTime().toSecsSinceEpoch();
}

} // namespace pelta::app
