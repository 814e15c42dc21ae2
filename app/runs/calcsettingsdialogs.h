#pragma once
// The three settings dialogs of the regime runs: "Установки расчета планового
// режима", "Установки расчета фактического режима" and "Установки для расчета
// отклонений". Each reads its values from the profile when it is made and
// writes them back on OK only; the caller reads settings() after OK and builds
// the engine's arguments (calcsettings.h). Controls carry the object names
// "c<id>" of their template ids, so tests and helpers find them.

#include "app/runs/calcsettings.h"

#include <QDialog>

#include <functional>
#include <map>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace pelta::app {

// Picks the database of the enclosing network ("..." buttons); empty when cancelled.
using DatabaseChooser = std::function<QString(QWidget* parent)>;
// Edits the heat-source temperatures ("Температуры"); false when cancelled.
using SourceTemperatureEditor = std::function<bool(QWidget* parent, SourceTemperatures& temperatures)>;

// The file-open dialog "Схема (*.mdb)".
QString chooseSchemeDatabase(QWidget* parent);

class PlannedCalcSettingsDialog : public QDialog {
    Q_OBJECT
public:
    PlannedCalcSettingsDialog(profile::Profile& profile, QWidget* parent = nullptr);

    PlannedCalcSettings settings() const { return settings_; }
    void setDatabaseChooser(DatabaseChooser chooser) { chooseDatabase_ = std::move(chooser); }
    void setSourceTemperatureEditor(SourceTemperatureEditor editor) { editTemperatures_ = std::move(editor); }

    // The control with template id `id`.
    QWidget* control(int id) const;

    void accept() override;

private:
    bool takeValues();
    void showValues();
    void specificFlowsClicked();
    void chooseEnclosing();

    profile::Profile& profile_;
    PlannedCalcSettings settings_;
    DatabaseChooser chooseDatabase_;
    SourceTemperatureEditor editTemperatures_;
    std::map<int, QWidget*> controls_;
};

class ActualCalcSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ActualCalcSettingsDialog(profile::Profile& profile, QWidget* parent = nullptr);

    ActualCalcSettings settings() const { return settings_; }
    void setDatabaseChooser(DatabaseChooser chooser) { chooseDatabase_ = std::move(chooser); }
    void setSourceTemperatureEditor(SourceTemperatureEditor editor) { editTemperatures_ = std::move(editor); }
    QWidget* control(int id) const;

    void accept() override;

private:
    bool takeValues();
    void showValues();
    void summerClicked();

    profile::Profile& profile_;
    ActualCalcSettings settings_;
    DatabaseChooser chooseDatabase_;
    SourceTemperatureEditor editTemperatures_;
    std::map<int, QWidget*> controls_;
};

// Reads the 24 hourly temperatures for the dialog's day; throws ArchiveError.
using HourlyTemperatureSource = std::function<std::vector<double>(const QDate& day)>;

class DeviationSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // End code of "Расчет на текущий момент".
    static constexpr int kCurrentMomentCode = 14107;

    // `day` is set by the caller: the current time less one day.
    DeviationSettingsDialog(profile::Profile& profile, const QDate& day, QWidget* parent = nullptr);

    DeviationSettings settings() const { return settings_; }
    void setTemperatureSource(HourlyTemperatureSource source) { temperatureSource_ = std::move(source); }
    QWidget* control(int id) const;
    QTableWidget* grid() const { return grid_; }

    // "Температура наружного воздуха": fetches the 24 temperatures; a failure
    // is said in a message box and leaves the grid as it was.
    void fetchTemperatures();

private:
    void takeValues();
    void showValues();
    void regimeClicked();
    void store(int code);

    profile::Profile& profile_;
    DeviationSettings settings_;
    HourlyTemperatureSource temperatureSource_;
    std::map<int, QWidget*> controls_;
    QTableWidget* grid_;
};

} // namespace pelta::app
