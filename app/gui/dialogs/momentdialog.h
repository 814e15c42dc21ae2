#pragma once
// The time dialog "Ввести время": a date picker and a time picker, both set
// to now; the moment is the picked date with the picked time of day, in
// local time.

#include <QDateTime>
#include <QDialog>
#include <cstdint>
#include <optional>

class QDateEdit;
class QTimeEdit;

namespace pelta::app {

class CEnterTimeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEnterTimeDlg(QWidget* parent = nullptr);
    QDateEdit* datePicker() const { return date_; } // 1337
    QTimeEdit* timePicker() const { return time_; } // 1338
    // The moment taken at OK (now until then).
    QDateTime moment() const { return moment_; }
    void accept() override;

private:
    QDateEdit* date_;
    QTimeEdit* time_;
    QDateTime moment_;
};

// Seconds since 1970 of the moment given in CEnterTimeDlg; none when cancelled.
std::optional<std::int64_t> askMoment(QWidget* parent);

} // namespace pelta::app
