/*
 * Lets the user pick a date and a time and returns them as epoch seconds.
 */
#include "app/gui/dialogs/momentdialog.h"

#include "app/gui/dialogs/dialogbuttons.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QTimeEdit>

namespace pelta::app {

// The clock is read once for both pickers, so midnight passing meanwhile cannot pair one day's
// date with another day's time.
CEnterTimeDlg::CEnterTimeDlg(QWidget* parent) : QDialog(parent), moment_(QDateTime::currentDateTime()) {
    setWindowTitle(QStringLiteral("Ввести время"));
    auto* layout = new QFormLayout(this);
    date_ = new QDateEdit(moment_.date());
    date_->setObjectName(QStringLiteral("1337"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    time_ = new QTimeEdit(moment_.time());
    time_->setObjectName(QStringLiteral("1338"));
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    layout->addRow(QStringLiteral("Дата"), date_);
    layout->addRow(QStringLiteral("Время"), time_);
    layout->addRow(okCancelButtons(this));
}

void CEnterTimeDlg::accept() {
    // Rebuilding the time drops the milliseconds that the picker holds but does not show:
    // 14:05:09.730 becomes 14:05:09.000.
    const QTime t = time_->time();
    moment_ = QDateTime(date_->date(), QTime(t.hour(), t.minute(), t.second()), Qt::LocalTime);
    QDialog::accept();
}

std::optional<std::int64_t> askMoment(QWidget* parent) {
    CEnterTimeDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.moment().toSecsSinceEpoch();
}

} // namespace pelta::app
