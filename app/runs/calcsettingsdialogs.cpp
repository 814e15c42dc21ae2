/*
 * Builds three dialogs for the settings of planned, actual and deviation runs, each keeping a
 * working copy of its settings next to the widgets that show it. The constructor reads the copy
 * from the profile, creates the controls and registers them by number in controls_; showValues
 * then moves the copy into the widgets and takeValues moves it back. Click handlers call
 * takeValues before they change anything, so a later showValues does not throw away what the user
 * has entered. Closing through a run button writes the copy to the profile and syncs it. The
 * numbers are unique within one dialog only: 1291 is a text field in two of them and a radio
 * button in the third.
 */
#include "app/runs/calcsettingsdialogs.h"

#include "app/runs/archivetemperatures.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pelta::app {

namespace {

// Names the widget "c<id>" and registers it, so id 1230 is found both as object "c1230" and
// through get(). The typed pointer is returned so that creation can sit inside an addWidget call.
// No parent is given here; the layout the widget is added to takes care of that. Registering an id
// twice would leave only the later widget in the map.
template <typename Widget> Widget* named(std::map<int, QWidget*>& controls, int id, Widget* widget) {
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    controls[id] = widget;
    return widget;
}

QCheckBox* check(std::map<int, QWidget*>& controls, int id, const char* text) {
    return named(controls, id, new QCheckBox(QString::fromUtf8(text)));
}

// The cast is unchecked: Widget must be the class the control was created with, or one of its
// bases. An unknown id gives null, and most callers use the result directly, so a control has to
// be registered before any code asks for it.
template <typename Widget> Widget* get(const std::map<int, QWidget*>& controls, int id) {
    const auto found = controls.find(id);
    return found == controls.end() ? nullptr : static_cast<Widget*>(found->second);
}

QPushButton* button(std::map<int, QWidget*>& controls, int id, const char* text) {
    return named(controls, id, new QPushButton(QString::fromUtf8(text)));
}

// %g keeps six significant digits and drops trailing zeros: -26.50 shows as "-26.5" and 1234567 as
// "1.23457e+06". The fields are read back from this text, so digits beyond the sixth do not
// survive a round trip through the dialog.
QString numberText(double value) {
    return QString::fromStdString(text::formatC("%g", value));
}

// The framework's number exchange: a text that is no number is refused.
bool takeNumber(QLineEdit* edit, double& value) {
    const std::optional<double> parsed = text::parseWholeDouble(edit->text().toStdString());
    if (!parsed) {
        prompt::prompter().messageBox("Введите число.", "", prompt::Buttons::Ok, prompt::Icon::Warning,
                                      prompt::Answer::Ok);
        // Focus and selection go back to the field, so the next key typed replaces the refused
        // text.
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    // Written only after a successful parse; on refusal the caller's value stays as it was.
    value = *parsed;
    return true;
}

// Shared by the planned and actual dialogs. Field 1230 is the one input there that can make
// takeValues fail.
QHBoxLayout* temperatureRow(std::map<int, QWidget*>& controls) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Температура наружного воздуха")));
    row->addWidget(named(controls, 1230, new QLineEdit));
    return row;
}

// "Название магистрального фрагмента" with its edit and "..." button.
void addEnclosingRows(QVBoxLayout* layout, std::map<int, QWidget*>& controls) {
    // Only builds and registers the controls. Each dialog connects button 1293 itself, because the
    // handlers differ.
    layout->addWidget(new QLabel(QStringLiteral("Название магистрального фрагмента")));
    auto* row = new QHBoxLayout;
    row->addWidget(named(controls, 1291, new QLineEdit));
    row->addWidget(button(controls, 1293, "..."));
    layout->addLayout(row);
}

// "Температуры", then "Расчет" (OK) and "Отмена".
QHBoxLayout* runButtons(std::map<int, QWidget*>& controls, QDialog* dialog) {
    auto* row = new QHBoxLayout;
    // Left unconnected here; connectTemperatureEditor does that and must therefore run after this
    // function.
    row->addWidget(button(controls, 1349, "Температуры"));
    row->addStretch();
    QPushButton* run = button(controls, 1, "Расчет");
    // Makes Enter in the dialog start the run.
    run->setDefault(true);
    row->addWidget(run);
    QPushButton* cancel = button(controls, 2, "Отмена");
    row->addWidget(cancel);
    // accept is virtual, so this connection reaches the override in the dialog's class, which
    // validates and saves before closing.
    QObject::connect(run, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

// "Температуры" edits a copy of the map; OK of the editor replaces the map.
void connectTemperatureEditor(std::map<int, QWidget*>& controls, QDialog* dialog,
                              const SourceTemperatureEditor& editor, SourceTemperatures& temperatures) {
    // Both references point at members of the dialog, so an editor installed later through the
    // setter is the one used, and an accepted edit lands directly in the dialog's settings. They
    // stay valid because the dialog is also the context object: the connection ends with it.
    QObject::connect(get<QPushButton>(controls, 1349), &QPushButton::clicked, dialog,
                     [dialog, &editor, &temperatures] {
                         // The editor works on this copy, so whatever it changed before a cancel
                         // is dropped. With no editor installed a click does nothing.
                         SourceTemperatures edited = temperatures;
                         if (editor && editor(dialog, edited))
                             temperatures = std::move(edited);
                     });
}

} // namespace

// Returns an empty string on cancel, which the dialogs take as "leave the current database alone".
QString chooseSchemeDatabase(QWidget* parent) {
    QFileDialog dialog(parent, QString(), QString(), QStringLiteral("Схема (*.mdb)"));
    // A name typed without an extension gets this one: "net" becomes "net.mdb".
    dialog.setDefaultSuffix(QStringLiteral("mdb"));
    // Allows a single file that already exists, so the first selected entry is the whole
    // selection.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front()
               : QString();
}

// ---------------------------------------------------------------- planned

PlannedCalcSettingsDialog::PlannedCalcSettingsDialog(profile::Profile& profile, QWidget* parent)
    : QDialog(parent), profile_(profile), settings_(readPlannedSettings(profile)),
      chooseDatabase_(chooseSchemeDatabase) {
    setWindowTitle(QStringLiteral("Установки расчета планового режима"));
    // The helpers all take the map by reference; controls must be registered through it before the
    // connections and showValues below look them up.
    auto& c = controls_;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(check(c, 12935, "Количественные характеристики сети"));
    layout->addWidget(check(c, 1257, " Расчет дроссельных органов и запись сопротивлений"));
    layout->addLayout(temperatureRow(c));
    layout->addWidget(check(c, 1264, "По заданным удельным расходам (объект УР)"));

    auto* thermal = new QGroupBox(this);
    auto* thermalLayout = new QGridLayout(thermal);
    thermalLayout->addWidget(check(c, 1263, "C учетом тепловых потерь в сети"), 0, 0, 1, 2);
    thermalLayout->addWidget(check(c, 1262, "С учетом внутренних тепловыделений"), 1, 0, 1, 2);
    thermalLayout->addWidget(new QLabel(QStringLiteral("Тепловые потери")), 2, 0);
    auto* method = named(c, 1346, new QComboBox);
    // The position in this list is the stored value: heatLossMethod 0, 1 and 2 stand for these
    // entries in this order. Reordering them would change the meaning of profiles already saved.
    method->addItems({QStringLiteral("настройка"), QStringLiteral("нормы"), QStringLiteral("изоляция")});
    thermalLayout->addWidget(method, 2, 1);
    thermalLayout->addWidget(new QLabel(QStringLiteral("Температура расчета тепловых потерь")), 3, 0);
    auto* lossTemperature = named(c, 1350, new QComboBox);
    // Also stored by position, as heatLossTemperature; new entries belong at the end.
    lossTemperature->addItems(
        {QStringLiteral("расчетная"), QStringLiteral("среднесезонная"), QStringLiteral("текущая")});
    thermalLayout->addWidget(lossTemperature, 3, 1);
    thermalLayout->addWidget(check(c, 1341, "Запись коэффициентов смешения"), 4, 0, 1, 2);
    layout->addWidget(thermal);

    layout->addWidget(check(c, 1309, "Учитывать ветер"));
    addEnclosingRows(layout, c);
    layout->addWidget(check(c, 1336, "Запись тепловых  нагрузок и потерь в обобщенный потребитель"));
    layout->addWidget(check(c, 1342, "Летний режим"));
    layout->addWidget(check(c, 1355, "Договорная нагрузка"));
    layout->addLayout(runButtons(c, this));

    // Hidden and disabled in the template.
    for (int id : {1342, 1349}) {
        // Hidden controls still take part in showValues and takeValues, so the summer flag read
        // from the profile passes through 1342 and is written back without the user seeing it.
        control(id)->setVisible(false);
        control(id)->setEnabled(false);
    }
    // Only the permission is applied here; the check mark itself comes from contractualLoad in
    // showValues.
    control(1355)->setEnabled(settings_.contractualLoadAllowed);
    // There is nowhere to record the totals until an enclosing database is named; chooseEnclosing
    // enables the box once one is picked.
    control(1336)->setEnabled(!settings_.enclosingDatabase.empty());

    // The signal is clicked, not toggled: setChecked in showValues emits only toggled, so filling
    // the controls does not run the handler.
    connect(get<QCheckBox>(c, 1264), &QCheckBox::clicked, this,
            &PlannedCalcSettingsDialog::specificFlowsClicked);
    connect(get<QPushButton>(c, 1293), &QPushButton::clicked, this,
            &PlannedCalcSettingsDialog::chooseEnclosing);
    connectTemperatureEditor(c, this, editTemperatures_, settings_.sourceTemperatures);
    // The order matters: specificFlowsClicked reads the controls back into settings_, so they have
    // to hold the profile's values first.
    showValues();
    specificFlowsClicked();
}

// Gives null for an id that this dialog did not register.
QWidget* PlannedCalcSettingsDialog::control(int id) const {
    return get<QWidget>(controls_, id);
}

// Mirror of takeValues: a setting that gets a control needs a line in both, or it is either never
// shown or never saved.
void PlannedCalcSettingsDialog::showValues() {
    const auto& c = controls_;
    get<QCheckBox>(c, 12935)->setChecked(settings_.networkCounts);
    get<QCheckBox>(c, 1257)->setChecked(settings_.throttling);
    get<QCheckBox>(c, 1263)->setChecked(settings_.heatLosses);
    get<QCheckBox>(c, 1262)->setChecked(settings_.heatGains);
    get<QLineEdit>(c, 1230)->setText(numberText(settings_.outdoorTemperature));
    get<QCheckBox>(c, 1264)->setChecked(settings_.bySpecificFlows);
    get<QCheckBox>(c, 1309)->setChecked(settings_.wind);
    get<QLineEdit>(c, 1291)->setText(QString::fromStdString(settings_.enclosingDatabase));
    get<QCheckBox>(c, 1336)->setChecked(settings_.saveToGeneralisedConsumer);
    get<QCheckBox>(c, 1341)->setChecked(settings_.writeMixingCoefficients);
    get<QCheckBox>(c, 1342)->setChecked(settings_.summer);
    get<QComboBox>(c, 1346)->setCurrentIndex(settings_.heatLossMethod);
    get<QComboBox>(c, 1350)->setCurrentIndex(settings_.heatLossTemperature);
    get<QCheckBox>(c, 1355)->setChecked(settings_.contractualLoad);
}

// Works on a copy and replaces settings_ only at the end, so a refused temperature leaves every
// setting unchanged. Starting from settings_ also preserves what has no control here, such as
// sourceTemperatures and contractualLoadAllowed.
bool PlannedCalcSettingsDialog::takeValues() {
    const auto& c = controls_;
    PlannedCalcSettings s = settings_;
    // Comes first because it is the only step that can fail; its message box has already been
    // shown when false is returned.
    if (!takeNumber(get<QLineEdit>(c, 1230), s.outdoorTemperature))
        return false;
    s.networkCounts = get<QCheckBox>(c, 12935)->isChecked();
    s.throttling = get<QCheckBox>(c, 1257)->isChecked();
    s.heatLosses = get<QCheckBox>(c, 1263)->isChecked();
    s.heatGains = get<QCheckBox>(c, 1262)->isChecked();
    s.bySpecificFlows = get<QCheckBox>(c, 1264)->isChecked();
    s.wind = get<QCheckBox>(c, 1309)->isChecked();
    // Takes the text of the field, so a path typed by hand counts as much as one picked with the
    // button.
    s.enclosingDatabase = get<QLineEdit>(c, 1291)->text().toStdString();
    s.saveToGeneralisedConsumer = get<QCheckBox>(c, 1336)->isChecked();
    s.writeMixingCoefficients = get<QCheckBox>(c, 1341)->isChecked();
    s.summer = get<QCheckBox>(c, 1342)->isChecked();
    s.heatLossMethod = get<QComboBox>(c, 1346)->currentIndex();
    s.heatLossTemperature = get<QComboBox>(c, 1350)->currentIndex();
    s.contractualLoad = get<QCheckBox>(c, 1355)->isChecked();
    settings_ = std::move(s);
    return true;
}

// Calculation by specific flows excludes the thermal options. With 1264 checked, thermal is false
// and the four controls below are greyed out; unchecking it enables them again. Their values are
// not cleared, so they reappear as they were and are still saved.
void PlannedCalcSettingsDialog::specificFlowsClicked() {
    takeValues();
    // Asks the check box rather than settings_, so the controls follow the click even if
    // takeValues has just refused the temperature.
    const bool thermal = !get<QCheckBox>(controls_, 1264)->isChecked();
    for (int id : {1346, 1263, 1262, 1341})
        control(id)->setEnabled(thermal);
}

// An empty path, from a cancelled choice or a missing chooser, ends the handler before anything
// changes.
void PlannedCalcSettingsDialog::chooseEnclosing() {
    const QString path = chooseDatabase_ ? chooseDatabase_(this) : QString();
    if (path.isEmpty())
        return;
    // Must precede the assignment below: takeValues copies the old path from field 1291 and would
    // overwrite the new one. It also collects the user's other edits, which showValues then puts
    // back.
    takeValues();
    settings_.enclosingDatabase = path.toStdString();
    // The path is not empty at this point, so this lifts the lock the constructor sets when no
    // database is known.
    control(1336)->setEnabled(!path.isEmpty());
    showValues();
}

// With an invalid temperature the dialog stays open and the profile is untouched.
void PlannedCalcSettingsDialog::accept() {
    if (!takeValues())
        return;
    writePlannedSettings(profile_, settings_);
    // Done before the base class closes the dialog, so the caller gets control back after the
    // settings have been written.
    profile_.sync();
    QDialog::accept();
}

// ---------------------------------------------------------------- actual

ActualCalcSettingsDialog::ActualCalcSettingsDialog(profile::Profile& profile, QWidget* parent)
    : QDialog(parent), profile_(profile), settings_(readActualSettings(profile)),
      chooseDatabase_(chooseSchemeDatabase) {
    setWindowTitle(QStringLiteral("Установки расчета фактического режима"));
    auto& c = controls_;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(check(c, 12935, "Количественные характеристики сети"));
    layout->addLayout(temperatureRow(c));
    auto* loads = new QGroupBox(QStringLiteral("Нагрузка ГВС"), this);
    auto* loadsLayout = new QGridLayout(loads);
    loadsLayout->addWidget(new QLabel(QStringLiteral("Закрытые системы")), 0, 0);
    auto* closed = named(c, 1249, new QComboBox);
    // Stored by position, as closedHotWaterLoad. The list for open systems is shorter, so the
    // numbers are not interchangeable: "Не учитывать" is 4 here but 2 there.
    closed->addItems({QStringLiteral("Расчетная"), QStringLiteral("Средняя"), QStringLiteral("Максимальная"),
                      QStringLiteral("Балансовая"), QStringLiteral("Не учитывать")});
    loadsLayout->addWidget(closed, 0, 1);
    loadsLayout->addWidget(new QLabel(QStringLiteral("Открытые системы")), 1, 0);
    auto* open = named(c, 1250, new QComboBox);
    open->addItems(
        {QStringLiteral("Расчетная"), QStringLiteral("Максимальная"), QStringLiteral("Не учитывать")});
    loadsLayout->addWidget(open, 1, 1);
    // Both lists are for display: the user cannot change them, yet takeValues still reads their
    // current positions.
    closed->setEnabled(false);
    open->setEnabled(false);
    layout->addWidget(loads);
    layout->addWidget(check(c, 1309, "Учитывать ветер"));
    auto* resistance = new QGroupBox(QStringLiteral("Гидравлическое сопротивление потребителей"), this);
    auto* resistanceLayout = new QHBoxLayout(resistance);
    auto* detailed = named(c, 1333, new QRadioButton(QStringLiteral("Детализированное")));
    auto* equivalent = named(c, 1334, new QRadioButton(QStringLiteral("Эквивалентное")));
    // Makes the two choices exclusive. The group ids match the values of consumerResistance, 0 for
    // detailed and 1 for equivalent, though the code reads the buttons and not the group.
    auto* group = new QButtonGroup(this);
    group->addButton(detailed, 0);
    group->addButton(equivalent, 1);
    resistanceLayout->addWidget(detailed);
    resistanceLayout->addWidget(equivalent);
    layout->addWidget(resistance);
    addEnclosingRows(layout, c);
    layout->addWidget(check(c, 1336, "Записать тепловые  нагрузки в обобщенный потребитель"));
    layout->addWidget(check(c, 1342, "Летний режим"));
    layout->addLayout(runButtons(c, this));

    control(1336)->setVisible(!settings_.enclosingDatabase.empty());
    connect(get<QCheckBox>(c, 1342), &QCheckBox::clicked, this, &ActualCalcSettingsDialog::summerClicked);
    connect(get<QPushButton>(c, 1293), &QPushButton::clicked, this, [this] {
        const QString path = chooseDatabase_ ? chooseDatabase_(this) : QString();
        if (path.isEmpty())
            return;
        // The controls are read before the new path is set, because takeValues would put the old
        // text of field 1291 back over it.
        takeValues();
        settings_.enclosingDatabase = path.toStdString();
        showValues();
    });
    connectTemperatureEditor(c, this, editTemperatures_, settings_.sourceTemperatures);
    // Fill first, then apply the summer rule, which reads the controls. A profile saved with
    // summer on thus opens with equivalent resistance selected and wind greyed out.
    showValues();
    summerClicked();
}

QWidget* ActualCalcSettingsDialog::control(int id) const {
    return get<QWidget>(controls_, id);
}

void ActualCalcSettingsDialog::showValues() {
    const auto& c = controls_;
    get<QCheckBox>(c, 12935)->setChecked(settings_.networkCounts);
    get<QLineEdit>(c, 1230)->setText(numberText(settings_.outdoorTemperature));
    get<QComboBox>(c, 1249)->setCurrentIndex(settings_.closedHotWaterLoad);
    get<QComboBox>(c, 1250)->setCurrentIndex(settings_.openHotWaterLoad);
    get<QCheckBox>(c, 1309)->setChecked(settings_.wind);
    // Any value other than 0 selects 1334, and takeValues reads that back as 1; a stored 2 would
    // therefore be saved as 1.
    get<QRadioButton>(c, settings_.consumerResistance == 0 ? 1333 : 1334)->setChecked(true);
    get<QLineEdit>(c, 1291)->setText(QString::fromStdString(settings_.enclosingDatabase));
    get<QCheckBox>(c, 1336)->setChecked(settings_.saveToGeneralisedConsumer);
    get<QCheckBox>(c, 1342)->setChecked(settings_.summer);
}

// All or nothing, as in the planned dialog: settings_ is replaced only once the temperature has
// been accepted, and sourceTemperatures is carried over by the copy.
bool ActualCalcSettingsDialog::takeValues() {
    const auto& c = controls_;
    ActualCalcSettings s = settings_;
    if (!takeNumber(get<QLineEdit>(c, 1230), s.outdoorTemperature))
        return false;
    s.networkCounts = get<QCheckBox>(c, 12935)->isChecked();
    s.closedHotWaterLoad = get<QComboBox>(c, 1249)->currentIndex();
    s.openHotWaterLoad = get<QComboBox>(c, 1250)->currentIndex();
    s.wind = get<QCheckBox>(c, 1309)->isChecked();
    s.consumerResistance = get<QRadioButton>(c, 1333)->isChecked() ? 0 : 1;
    s.enclosingDatabase = get<QLineEdit>(c, 1291)->text().toStdString();
    s.saveToGeneralisedConsumer = get<QCheckBox>(c, 1336)->isChecked();
    s.summer = get<QCheckBox>(c, 1342)->isChecked();
    settings_ = std::move(s);
    return true;
}

// Summer allows equivalent resistance only and makes the wind option unavailable. Switching summer
// off enables both controls again but does not bring back an earlier "detailed" choice, since that
// has been overwritten.
void ActualCalcSettingsDialog::summerClicked() {
    takeValues();
    const bool summer = get<QCheckBox>(controls_, 1342)->isChecked();
    if (summer) {
        // Set explicitly because takeValues has already run and stored the radio buttons as they
        // were before the next line moves them.
        settings_.consumerResistance = 1;
        get<QRadioButton>(controls_, 1334)->setChecked(true);
    }
    control(1309)->setEnabled(!summer);
    control(1333)->setEnabled(!summer);
}

// Closes only after a valid temperature has been taken and the profile written.
void ActualCalcSettingsDialog::accept() {
    if (!takeValues())
        return;
    writeActualSettings(profile_, settings_);
    profile_.sync();
    QDialog::accept();
}

// ---------------------------------------------------------------- deviations

DeviationSettingsDialog::DeviationSettingsDialog(profile::Profile& profile, const QDate& day, QWidget* parent)
    : QDialog(parent), profile_(profile), settings_(readDeviationSettings(profile)),
      grid_(new QTableWidget(this)) {
    // The day is the caller's and replaces whatever readDeviationSettings supplied.
    settings_.day = day;
    // Default source, replaceable through setTemperatureSource. It holds a reference to the
    // profile, which therefore has to outlive the dialog, as it must for profile_ too.
    temperatureSource_ = [&profile](const QDate& from) { return fetchHourlyTemperatures(profile, from); };
    setWindowTitle(QStringLiteral("Установки для расчета отклонений"));
    auto& c = controls_;
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* date = named(c, 1320, new QDateEdit);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto* dayRow = new QHBoxLayout;
    dayRow->addWidget(date);
    dayRow->addWidget(check(c, 1318, "Выходной"));
    left->addLayout(dayRow);
    grid_->setObjectName(QStringLiteral("c1216"));
    // The grid is created in the initializer list, so it is named and registered by hand, just as
    // named() would do it.
    controls_[1216] = grid_;
    grid_->setRowCount(24);
    grid_->setColumnCount(1);
    grid_->setHorizontalHeaderLabels({QStringLiteral("T воздуха")});
    QStringList hours;
    // Labels are numbered from 1 while table rows start at 0: the label made for 1 heads row 0,
    // the one for 24 heads row 23.
    for (int row = 1; row <= 24; ++row)
        hours << deviationHourLabel(row);
    grid_->setVerticalHeaderLabels(hours);
    grid_->setCornerButtonEnabled(false);
    grid_->verticalHeader()->setDefaultSectionSize(20);
    grid_->setMinimumHeight(280);
    left->addWidget(grid_);
    left->addWidget(button(c, 1293, "Температура наружного воздуха"));
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* wind = new QGroupBox(this);
    auto* windLayout = new QGridLayout(wind);
    windLayout->addWidget(check(c, 1309, "Учитывать ветер"), 0, 0, 1, 2);
    windLayout->addWidget(new QLabel(QStringLiteral("I смена (20:00 - 7:00)")), 1, 0);
    windLayout->addWidget(named(c, 1315, new QLineEdit), 1, 1);
    windLayout->addWidget(new QLabel(QStringLiteral("II смена (8:00 - 19:00)")), 2, 0);
    windLayout->addWidget(named(c, 1316, new QLineEdit), 2, 1);
    right->addWidget(wind);
    auto* regime = new QGroupBox(this);
    auto* regimeLayout = new QVBoxLayout(regime);
    auto* planned = named(c, 1290, new QRadioButton(QStringLiteral("Плановый режим")));
    auto* actual = named(c, 1291, new QRadioButton(QStringLiteral("Фактический режим")));
    auto* group = new QButtonGroup(this);
    // Keeps the two regimes exclusive; takeValues looks at 1291 alone and takes anything else as
    // planned.
    group->addButton(planned, 0);
    group->addButton(actual, 1);
    regimeLayout->addWidget(planned);
    regimeLayout->addWidget(actual);
    regimeLayout->addWidget(check(c, 1264, "По заданным удельным расходам (объект УР)"));
    regimeLayout->addWidget(check(c, 1263, "C учетом тепловых потерь в сети"));
    regimeLayout->addWidget(check(c, 1262, "С учетом внутренних тепловыделений"));
    right->addWidget(regime);
    right->addWidget(check(c, 1322, "Показать результат расчета"));
    right->addStretch();
    QPushButton* series = button(c, 1, "Расчет за 24 часа");
    series->setDefault(true);
    right->addWidget(series);
    right->addWidget(button(c, 1340, "Расчет на текущий момент"));
    right->addWidget(button(c, 2, "Отмена"));
    columns->addLayout(right);

    // Both run buttons save through store and differ only in the code exec() returns, which tells
    // the caller whether to run 24 hours or the current moment.
    connect(series, &QPushButton::clicked, this, [this] { store(QDialog::Accepted); });
    connect(get<QPushButton>(c, 1340), &QPushButton::clicked, this, [this] { store(kCurrentMomentCode); });
    connect(get<QPushButton>(c, 2), &QPushButton::clicked, this, &QDialog::reject);
    connect(get<QPushButton>(c, 1293), &QPushButton::clicked, this,
            &DeviationSettingsDialog::fetchTemperatures);
    // These three controls decide which options are available. QAbstractButton is the common base
    // of the check box and the radio buttons, so one cast fits all.
    for (int id : {1264, 1290, 1291})
        connect(get<QAbstractButton>(c, id), &QAbstractButton::clicked, this,
                &DeviationSettingsDialog::regimeClicked);
    // regimeClicked reads the controls, so they are filled beforehand.
    showValues();
    regimeClicked();
}

QWidget* DeviationSettingsDialog::control(int id) const {
    return get<QWidget>(controls_, id);
}

// Reads hourlyTemperatures[0] to [23], so the vector must hold at least 24 values. Each setItem
// hands a new item to the table, which owns it and deletes the one it replaces.
void DeviationSettingsDialog::showValues() {
    const auto& c = controls_;
    get<QDateEdit>(c, 1320)->setDate(settings_.day);
    get<QCheckBox>(c, 1318)->setChecked(settings_.dayOff);
    for (int row = 0; row < 24; ++row)
        grid_->setItem(row, 0, new QTableWidgetItem(numberText(settings_.hourlyTemperatures[row])));
    get<QCheckBox>(c, 1309)->setChecked(settings_.wind);
    get<QLineEdit>(c, 1315)->setText(numberText(settings_.firstShiftWind));
    get<QLineEdit>(c, 1316)->setText(numberText(settings_.secondShiftWind));
    get<QCheckBox>(c, 1322)->setChecked(settings_.showResult);
    get<QRadioButton>(c, settings_.regime == DeviationRegime::Planned ? 1290 : 1291)->setChecked(true);
    get<QCheckBox>(c, 1264)->setChecked(settings_.bySpecificFlows);
    get<QCheckBox>(c, 1263)->setChecked(settings_.heatLosses);
    get<QCheckBox>(c, 1262)->setChecked(settings_.heatGains);
}

// Unlike the other two dialogs this never refuses input, so it has no result to check. The grid is
// not read here; store does that.
void DeviationSettingsDialog::takeValues() {
    const auto& c = controls_;
    settings_.day = get<QDateEdit>(c, 1320)->date();
    settings_.dayOff = get<QCheckBox>(c, 1318)->isChecked();
    settings_.wind = get<QCheckBox>(c, 1309)->isChecked();
    // Wind speeds that are no numbers read as 0, as the grid cells do.
    settings_.firstShiftWind = text::atofC(get<QLineEdit>(c, 1315)->text().toStdString());
    settings_.secondShiftWind = text::atofC(get<QLineEdit>(c, 1316)->text().toStdString());
    settings_.showResult = get<QCheckBox>(c, 1322)->isChecked();
    settings_.regime =
        get<QRadioButton>(c, 1291)->isChecked() ? DeviationRegime::Actual : DeviationRegime::Planned;
    settings_.bySpecificFlows = get<QCheckBox>(c, 1264)->isChecked();
    settings_.heatLosses = get<QCheckBox>(c, 1263)->isChecked();
    settings_.heatGains = get<QCheckBox>(c, 1262)->isChecked();
}

// The options depend on two choices. Planned without specific flows enables all three boxes;
// planned with specific flows leaves only 1264 enabled; the actual regime disables all three.
// Check marks are kept either way.
void DeviationSettingsDialog::regimeClicked() {
    takeValues();
    const bool planned = settings_.regime == DeviationRegime::Planned;
    control(1264)->setEnabled(planned);
    const bool thermal = planned && !settings_.bySpecificFlows;
    control(1263)->setEnabled(thermal);
    control(1262)->setEnabled(thermal);
}

void DeviationSettingsDialog::fetchTemperatures() {
    // Picks up the date now shown, for which the temperatures are fetched, and the other entries,
    // which showValues writes back at the end.
    takeValues();
    if (temperatureSource_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            settings_.hourlyTemperatures = temperatureSource_(settings_.day);
            // The grid needs exactly 24 values: with 20 delivered, rows 20 to 23 become 0, and
            // anything past the 24th is cut off.
            settings_.hourlyTemperatures.resize(24, 0.0);
        } catch (const ArchiveError& e) {
            // The override cursor is lifted before the message box opens, so the user does not
            // answer it under a wait cursor. A throw from the source comes before the assignment,
            // so the old temperatures remain.
            QGuiApplication::restoreOverrideCursor();
            prompt::prompter().messageBox(e.what(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                                          prompt::Answer::Ok);
            return;
        }
        QGuiApplication::restoreOverrideCursor();
    }
    // Saves this one flag at once, so it persists even if the dialog is cancelled afterwards. A
    // failed fetch has already returned.
    writeShowResult(profile_, settings_.showResult);
    showValues();
}

// Common end of both run buttons; code becomes the result of exec().
void DeviationSettingsDialog::store(int code) {
    takeValues();
    if (QWidget* editor = grid_->focusWidget(); editor && editor != grid_)
        grid_->setFocus(); // ends a cell edit, which commits its text
    writeDeviationSettings(profile_, settings_);
    profile_.sync();
    for (int row = 0; row < 24; ++row) {
        // A cell without an item counts as 0.
        const QTableWidgetItem* item = grid_->item(row, 0);
        settings_.hourlyTemperatures[row] = item ? text::atofC(item->text().toStdString()) : 0.0;
    }
    // done() is used because the code may be neither Accepted nor Rejected; for such a code
    // QDialog emits finished but not accepted.
    done(code);
}

} // namespace pelta::app
