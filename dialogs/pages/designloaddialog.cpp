/*
 * Calculates a building's design heating or ventilation load from typed data and two reference
 * tables. The members carry the data: the caller fills them before the first show, putControls
 * writes them to the edits, readControls checks the input and copies it back, and the caller takes
 * load after accepting. A later change of an input runs Recalculate, which looks up the
 * characteristic and the correction again. putting_ keeps the code's own writes to the controls
 * from starting a calculation, and started_ does so until the controls are first filled.
 */
#include "dialogs/pages/designloaddialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/daowork.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kNumberMessage = "Введите число.";
constexpr const char* kIntegerMessage = "Введите целое число.";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The formula worked through: a = 1, q = 0.4, V = 10000, 20 °С inside and -30 °С outside give 1 *
// 0.4 * 10000 * 50 * 10**-6 = 0.2 Гкал/ч.
constexpr const char* kHelpText =
    "Расчетные тепловые нагрузки на отопление, приточную вентиляцию и кондиционирование воздуха "
    "по укрупненным показателям служат для оценки часового расхода тепла здания:\r\n"
    "Qот=a*qот*V*(tв.р.- tн.р.о)*10**-6;\r\n"
    "Qв=a*qв*V*(tв.р.- tн.р.в)*10**-6,\r\n"
    "где a - поправочный коэффициент для расчетных температур наружного воздуха, отличных от -30 °С "
    "(справочная таблица 40_);\r\n"
    "qот, qв - удельные отопительная и вентиляционная характеристики здания, ккал/(м3*ч*°С) "
    "(справочная таблица 10_);\r\n"
    "V - наружный объем здания, м3;\r\n"
    "tв.р. - расчетная температура воздуха внутри помещения, °С;\r\n"
    "tн.р.о, tн.р.в - расчетные температуры наружного воздуха для отопления и для вентиляции, °С;\r\n"
    "Qот, Qв - расчетные тепловые нагрузки, Гкал/ч.";

} // namespace

std::string rangeMessage(double low, double high) {
    return "Введите число от " + realToDisplayText(low) + " до " + realToDisplayText(high) + ".";
}

// Builds the controls but fills in no values, because the caller assigns the members after
// construction. The database set is not owned and may be null; the look-ups then return nothing.
CNagruz::CNagruz(int heating, CDatabaseSet* databases, QWidget* parent)
    : CAutoCreateDialog(kTemplate, parent), heating_(heating), databases_(databases) {
    setObjectName(QStringLiteral("CNagruz"));
    setWindowTitle(QStringLiteral("Расчет расчетных тепловых нагрузок"));
    auto* layout = new QVBoxLayout(this);

    auto* parameters = new QGroupBox(QStringLiteral("Параметры"), this);
    auto* grid = new QGridLayout(parameters);
    // The object name made from the id is how edit() finds the control later. Read-only result
    // fields get no connection, so showing a result cannot start another calculation.
    const auto addEdit = [this](QGroupBox* box, QGridLayout* to, int id, int row, bool editable,
                                MaskMode mode) {
        auto* edit = new CCoolEdit(box);
        edit->setObjectName(controlName(id));
        edit->SetMode(mode, true, 1000);
        edit->setReadOnly(!editable);
        edit->setMinimumWidth(110);
        to->addWidget(edit, row, 1);
        if (editable)
            connect(edit, &QLineEdit::textChanged, this, [this] {
                // textChanged also fires when the program calls setText, hence the check of
                // putting_.
                if (!putting_ && started_)
                    Recalculate();
            });
    };
    const auto addLabels = [](QGroupBox* box, QGridLayout* to, int row, const char* label, const char* unit) {
        to->addWidget(new QLabel(QString::fromUtf8(label), box), row, 0);
        if (*unit)
            to->addWidget(new QLabel(QString::fromUtf8(unit), box), row, 2);
    };
    addLabels(parameters, grid, 0, "Назначение", "");
    purpose_ = new QComboBox(parameters);
    purpose_->setObjectName(controlName(kPurpose));
    purpose_->setEditable(true);
    purpose_->setInsertPolicy(QComboBox::InsertAlphabetically);
    purpose_->setMinimumWidth(220);
    grid->addWidget(purpose_, 0, 1, 1, 2);
    // Reacts to a change of the selected item, not to each typed letter; a typed purpose is picked
    // up the next time readControls runs.
    connect(purpose_, &QComboBox::currentIndexChanged, this, [this] {
        if (!putting_ && started_)
            Recalculate();
    });
    const struct {
        int id;
        const char* label;
        const char* unit;
        MaskMode mode;
    } inputs[] = {
        {kYear, "Год постройки", "", MaskMode::Integer},
        {kVolume, "Наружный объем", "м3", MaskMode::Real},
        {kOutdoor, "Расчетная температура наружного воздуха", "°С", MaskMode::Real},
        {kIndoor, "Расчетная температура внутри помещения", "°С", MaskMode::Real},
    };
    // Row 0 already holds the purpose, so the four inputs take rows 1 to 4.
    int row = 1;
    for (const auto& input : inputs) {
        addLabels(parameters, grid, row, input.label, input.unit);
        addEdit(parameters, grid, input.id, row++, true, input.mode);
    }
    layout->addWidget(parameters);

    auto* results = new QGroupBox(QStringLiteral("Результат"), this);
    auto* resultGrid = new QGridLayout(results);
    const struct {
        int id;
        const char* label;
        const char* unit;
    } outputs[] = {
        {kCorrection, "Поправочный коэфф. t наружного. воздуха", ""},
        {kCharacteristic, "Удельная характеристика здания", "ккал/(м3*ч*°С)"},
        {kLoad, "Расчетная тепловая нагрузка", "Гкал/ч"},
    };
    row = 0;
    for (const auto& output : outputs) {
        addLabels(results, resultGrid, row, output.label, output.unit);
        addEdit(results, resultGrid, output.id, row++, false, MaskMode::Real);
    }
    layout->addWidget(results);

    auto* buttons = new QHBoxLayout;
    auto* save = new CCoolButton(QStringLiteral("Сохранить"), this);
    save->setObjectName(controlName(1));
    save->setDefault(true);
    auto* cancel = new CCoolButton(QStringLiteral("Отменить"), this);
    cancel->setObjectName(controlName(2));
    auto* help = new CCoolButton(QStringLiteral("Помощь"), this);
    help->setObjectName(controlName(kHelp));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    // Saving goes through the checking accept below, while cancelling closes without reading the
    // controls.
    connect(save, &QPushButton::clicked, this, &CNagruz::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CNagruz::OnHelp);
    applyCoolLook(*this);
    strovaApp().pageCtlColor(*this);
}

// Null for an id that no control was given; the callers in this class pass ids created in the
// constructor and use the result unchecked.
QLineEdit* CNagruz::edit(int id) const {
    return findChild<QLineEdit*>(controlName(id));
}

// Initialises on the first show, when the caller's values are in place; showing the dialog again
// keeps what it holds.
void CNagruz::showEvent(QShowEvent* event) {
    if (!started_)
        OnInitDialog();
    CAutoCreateDialog::showEvent(event);
}

void CNagruz::OnInitDialog() {
    // Done before the controls are filled, so that both the edit text and the search in the list
    // below use the converted name.
    purpose = consumers::referencePurpose(purpose);
    putting_ = true;
    purpose_->clear();
    for (const std::string& name : purposes())
        purpose_->addItem(qs(name));
    // The query has no ORDER BY, so the order shown comes from this sort.
    purpose_->model()->sort(0);
    putting_ = false;
    putControls();
    started_ = true;
    // Start: the given characteristic, no look-up.
    if (readControls()) {
        // Unlike Recalculate, this keeps the characteristic the caller gave: the building's own
        // value decides the starting load until an input changes. If the input does not pass the
        // checks, correction and load stay as they were.
        correction = correctionFactor(outdoor);
        load = consumers::designLoad(correction, characteristic, volume, indoor, outdoor);
    }
    showResults();
    putting_ = true;
    // A prefix is enough: a stored "ab" selects the item "abc", and the edit then shows the full
    // name. The text is set after the index because setCurrentIndex overwrites it; with no match,
    // index -1 clears the selection and the original purpose is written back.
    const int index = purpose_->findText(qs(purpose), Qt::MatchStartsWith);
    purpose_->setCurrentIndex(index);
    purpose_->setEditText(qs(index >= 0 ? purpose_->itemText(index).toStdString() : purpose));
    putting_ = false;
}

void CNagruz::putControls() {
    putting_ = true;
    purpose_->setEditText(qs(purpose));
    edit(kYear)->setText(qs(intToText(year)));
    edit(kVolume)->setText(qs(realToDisplayText(volume)));
    edit(kOutdoor)->setText(qs(realToDisplayText(outdoor)));
    edit(kIndoor)->setText(qs(realToDisplayText(indoor)));
    putting_ = false;
    showResults();
}

// Sets and clears putting_ itself, and the flag does not nest. A caller that still needs the guard
// afterwards has to set it again, as OnInitDialog does.
void CNagruz::showResults() {
    putting_ = true;
    edit(kCorrection)->setText(qs(realToDisplayText(correction)));
    edit(kCharacteristic)->setText(qs(realToDisplayText(characteristic)));
    edit(kLoad)->setText(qs(realToDisplayText(load)));
    putting_ = false;
}

// Checks the fields in order and stops at the first bad one with a message and the focus on it.
// Values that passed before it are already in the members: a bad outdoor temperature leaves
// purpose, year and volume updated, but indoor unchanged.
bool CNagruz::readControls() {
    purpose = purpose_->currentText().toStdString();
    const std::optional<long> typedYear = text::parseWholeLong(edit(kYear)->text().toStdString());
    if (!typedYear) {
        showLibraryMessage(kIntegerMessage);
        edit(kYear)->setFocus();
        return false;
    }
    year = static_cast<int>(*typedYear);
    const struct {
        int id;
        double* value;
        double low;
        double high;
    } numbers[] = {
        {kVolume, &volume, 0, 1000000},
        {kOutdoor, &outdoor, -100, 0},
        {kIndoor, &indoor, 0, 30},
    };
    for (const auto& number : numbers) {
        const std::optional<double> typed = text::parseWholeDouble(edit(number.id)->text().toStdString());
        if (!typed) {
            showLibraryMessage(kNumberMessage);
            edit(number.id)->setFocus();
            return false;
        }
        // Both bounds belong to the range: an indoor temperature of 30 passes, 30.5 does not.
        if (*typed < number.low || *typed > number.high) {
            showLibraryMessage(rangeMessage(number.low, number.high));
            edit(number.id)->setFocus();
            return false;
        }
        *number.value = *typed;
    }
    return true;
}

// Database errors are swallowed: the result is then empty or holds the names read so far, and the
// user can still type a purpose into the editable box.
std::vector<std::string> CNagruz::purposes() const {
    std::vector<std::string> names;
    CDaoWork work(databases_);
    if (!databases_ || !work.SelectDatabase(ReferenceDatabase))
        return names;
    try {
        dao::SqlText q("SELECT DISTINCT ");
        q.field("name_zd").sql(" FROM ").table(kCharacteristicsTable);
        if (work.OpenRecordset(q, dao::RecordsetType::Snapshot))
            for (dao::Recordset* rs = work.recordset(); rs && !rs->isEOF(); rs->moveNext()) {
                const std::string name = rs->value(0).toText();
                if (!name.empty())
                    names.push_back(name);
            }
    } catch (const dao::DaoException&) {
    }
    work.CloseRecordset();
    work.ReleaseDatabase();
    return names;
}

// Tells two cases apart: nullopt means that the table could not be read, an empty vector that the
// query ran and matched no row. Recalculate skips the look-up in the first case.
std::optional<std::vector<consumers::CharacteristicRow>> CNagruz::characteristicRows(const std::string& name,
                                                                                     int builtIn) const {
    CDaoWork work(databases_);
    if (!databases_ || !work.SelectDatabase(ReferenceDatabase))
        return std::nullopt;
    std::optional<std::vector<consumers::CharacteristicRow>> rows;
    try {
        dao::SqlText q("SELECT ");
        // The rows below are read by position, so the column order here has to match value(0) to
        // value(3).
        q.field("Vmin").sql(", ").field("Vmax").sql(", ").field("q_ot").sql(", ").field("q_vt");
        q.sql(" FROM ").table(kCharacteristicsTable).sql(" WHERE ").field("name_zd").sql(" = ").value(name);
        // An empty class means that age plays no part, and the rows are then chosen by purpose
        // alone.
        const std::string age = consumers::residentialAgeClass(name, builtIn);
        if (!age.empty())
            q.sql(" AND (").field("pr_year").sql(" = ").value(age).sql(")");
        if (work.OpenRecordset(q, dao::RecordsetType::Snapshot)) {
            rows.emplace();
            for (dao::Recordset* rs = work.recordset(); rs && !rs->isEOF(); rs->moveNext())
                rows->push_back({rs->value(0).toDouble(), rs->value(1).toDouble(), rs->value(2).toDouble(),
                                 rs->value(3).toDouble()});
        }
    } catch (const dao::DaoException&) {
        // Drops the rows read before the error, so that no look-up works on half a table.
        rows.reset();
    }
    // Runs after success and after a caught error alike; the recordset is closed before its
    // database is released.
    work.CloseRecordset();
    work.ReleaseDatabase();
    return rows;
}

std::optional<std::vector<consumers::CorrectionRow>> CNagruz::correctionRows() const {
    CDaoWork work(databases_);
    if (!databases_ || !work.SelectDatabase(ReferenceDatabase))
        return std::nullopt;
    std::optional<std::vector<consumers::CorrectionRow>> rows;
    try {
        // The columns are taken by position, so the first two columns of the table must be the
        // pair that CorrectionRow expects, in that order.
        dao::SqlText q("SELECT * FROM ");
        q.table(kCorrectionTable);
        if (work.OpenRecordset(q, dao::RecordsetType::Snapshot)) {
            rows.emplace();
            for (dao::Recordset* rs = work.recordset(); rs && !rs->isEOF(); rs->moveNext())
                rows->push_back({rs->value(0).toDouble(), rs->value(1).toDouble()});
        }
    } catch (const dao::DaoException&) {
        rows.reset();
    }
    work.CloseRecordset();
    work.ReleaseDatabase();
    return rows;
}

// Reads the table anew on each call and hands a nullopt on, leaving that case to
// consumers::correctionFactor.
double CNagruz::correctionFactor(double t) const {
    return consumers::correctionFactor(correctionRows(), t);
}

void CNagruz::Recalculate() {
    // Out of range: the message, and the results stay as they were.
    if (!readControls())
        return;
    // The characteristic and the correction come first because the load is calculated from both.
    // If the table cannot be read, the previous characteristic stays in use; heating() tells the
    // look-up which load is wanted.
    if (const auto rows = characteristicRows(purpose, year))
        characteristic = consumers::lookupCharacteristic(*rows, volume, heating(), characteristic);
    correction = correctionFactor(outdoor);
    load = consumers::designLoad(correction, characteristic, volume, indoor, outdoor);
    showResults();
}

void CNagruz::OnHelp() {
    showHelpWindow(kHelpText, kHelpText, this);
}

// Input that does not pass the checks keeps the dialog open. The load handed to the caller is the
// one from the last calculation.
void CNagruz::accept() {
    if (!readControls())
        return;
    CAutoCreateDialog::accept();
}

} // namespace pelta::dialogs
