#pragma once
// "Установки расчета фактических тепловых потерь": the heat source, the season
// or one month of the actual-loss run. Opens with "Сезон" and "Отопительный";
// the month list is enabled only with "Месяц".

#include "app/runs/heatlossrun.h"

#include <QDialog>

class QComboBox;
class QRadioButton;

namespace pelta::app {

class ActualLossSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ActualLossSettingsDialog(const QStringList& heatSources, QWidget* parent = nullptr);

    // The choices (read after the dialog ended with OK).
    ActualLossSettings settings() const;

    QComboBox* sourceList() const { return sources_; }
    QComboBox* monthList() const { return months_; }
    QRadioButton* seasonPeriod() const { return seasonPeriod_; }
    QRadioButton* monthPeriod() const { return monthPeriod_; }
    QRadioButton* summer() const { return summer_; }

private:
    void periodChanged();

    QComboBox* sources_;
    QRadioButton* heating_;
    QRadioButton* summer_;
    QRadioButton* seasonPeriod_;
    QRadioButton* monthPeriod_;
    QComboBox* months_;
};

} // namespace pelta::app
