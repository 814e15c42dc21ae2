/*
 * Dialog that collects the choices for a run of actual heat losses: a heat source, and either a
 * whole season or a single month. The constructor builds the widgets and sets the defaults, and
 * the period buttons then drive which of the other controls are enabled. Nothing is stored along
 * the way: the widgets themselves hold the state, and the settings are read from them on request.
 */
#include "app/runs/actuallosssettingsdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelta::app {

ActualLossSettingsDialog::ActualLossSettingsDialog(const QStringList& heatSources, QWidget* parent)
    : QDialog(parent), sources_(new QComboBox(this)),
      heating_(new QRadioButton(QStringLiteral("Отопительный"))),
      summer_(new QRadioButton(QStringLiteral("Летний"))),
      seasonPeriod_(new QRadioButton(QStringLiteral("Сезон"))),
      monthPeriod_(new QRadioButton(QStringLiteral("Месяц"))), months_(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("Установки расчета фактических тепловых потерь"));
    // Sorted in a copy, as the caller's list is const; the result is therefore identified by its
    // text, not by its position in that list.
    QStringList sorted = heatSources;
    sorted.sort();
    sources_->addItems(sorted);
    // The order matters: the index in this list is what settings() returns as the month.
    months_->addItems({QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                       QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
                       QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
                       QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")});

    auto* seasonGroup = new QButtonGroup(this);
    seasonGroup->addButton(heating_);
    seasonGroup->addButton(summer_);
    auto* periodGroup = new QButtonGroup(this);
    periodGroup->addButton(seasonPeriod_);
    periodGroup->addButton(monthPeriod_);
    heating_->setChecked(true);
    seasonPeriod_->setChecked(true);
    // One connection is enough: the group is exclusive, so choosing either period toggles this
    // button.
    connect(seasonPeriod_, &QRadioButton::toggled, this, &ActualLossSettingsDialog::periodChanged);

    auto* seasons = new QGroupBox(QStringLiteral("Сезон"), this);
    auto* seasonLayout = new QHBoxLayout(seasons);
    seasonLayout->addWidget(heating_);
    seasonLayout->addWidget(summer_);
    auto* periods = new QGroupBox(QStringLiteral("Период"), this);
    auto* periodLayout = new QHBoxLayout(periods);
    periodLayout->addWidget(seasonPeriod_);
    periodLayout->addWidget(monthPeriod_);
    periodLayout->addWidget(months_);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Источник"), sources_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(periods);
    layout->addWidget(seasons);
    layout->addWidget(buttons);
    // The default was checked before the signal was connected, so the initial enabling is done
    // here.
    periodChanged();
}

void ActualLossSettingsDialog::periodChanged() {
    const bool byMonth = monthPeriod_->isChecked();
    heating_->setEnabled(!byMonth);
    summer_->setEnabled(!byMonth);
    months_->setEnabled(byMonth);
}

// With no heat sources the source is an empty string. Season and month are both filled whatever
// the period, since disabled controls keep their choice; the period tells which one applies.
ActualLossSettings ActualLossSettingsDialog::settings() const {
    ActualLossSettings settings;
    settings.source = sources_->currentText();
    settings.period = monthPeriod_->isChecked() ? LossPeriod::Month : LossPeriod::Season;
    settings.season = summer_->isChecked() ? LossSeason::Summer : LossSeason::Heating;
    // Counted from zero: January gives 0, December 11.
    settings.month = months_->currentIndex();
    return settings;
}

} // namespace pelta::app
