/*
 * Shows the heat-test dialog and keeps its coefficients current while the user edits. The
 * constructor stores the section's data in values_, and putValues() writes it to the controls. An
 * edit or a pipe choice goes through recalculateAfter(), where takeValues() parses the controls
 * back into values_ and Recalculate() passes them to computeHeatTest() and displays the result.
 * accept() then picks the coefficient that becomes result_. The heat-loss tables must be loaded
 * before the first calculation.
 */
#include "dialogs/equipment/heattestdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/reference/heatsupplytables.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

// The numeric fields in the order the data exchange takes them.
struct NumberField {
    int id;
    double HeatTestValues::*value;
};
// The order matters: takeValues() stops at the first text it can't parse, so the fields listed
// after it keep their earlier values. The year isn't here because it is parsed as an integer.
constexpr NumberField kNumberFields[] = {
    {CKti::kOutdoor, &HeatTestValues::outdoor},
    {CKti::kGround, &HeatTestValues::ground},
    {CKti::kSupply, &HeatTestValues::supply},
    {CKti::kReturn, &HeatTestValues::ret},
    {CKti::kSupplyCooling, &HeatTestValues::supplyCooling},
    {CKti::kReturnCooling, &HeatTestValues::returnCooling},
    {CKti::kSupplyFlow, &HeatTestValues::supplyFlow},
    {CKti::kReturnFlow, &HeatTestValues::returnFlow},
    {CKti::kLength, &HeatTestValues::length},
    {CKti::kInnerDiameter, &HeatTestValues::innerDiameter},
    {CKti::kNominalDiameter, &HeatTestValues::nominalDiameter},
    {CKti::kWall, &HeatTestValues::wall},
};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Values are stored first, then the controls are created and named, and finally filled.
// putValues() and Recalculate() look controls up by name and use the result unchecked, so both
// must stay behind the last control.
CKti::CKti(CDatabaseSet* databases, QWidget* parent, double length, double innerDiameter,
           double nominalDiameter, double wall, int year, const std::string& laying, bool over5000Hours,
           double outdoor, double ground, double supplyFlow, double returnFlow, double supplyCooling,
           double returnCooling, double supply, double ret)
    : CAutoCreateDialog(kTemplate, parent), databases_(databases) {
    // A text starting with none of the four laying letters gives -1; the laying list then shows no
    // choice and Recalculate() leaves the results empty.
    values_.laying = layingIndex(laying);
    values_.outdoor = outdoor;
    values_.ground = ground;
    values_.supply = supply;
    values_.ret = ret;
    values_.supplyCooling = supplyCooling;
    values_.returnCooling = returnCooling;
    values_.supplyFlow = supplyFlow;
    values_.returnFlow = returnFlow;
    values_.length = length;
    values_.innerDiameter = innerDiameter;
    values_.nominalDiameter = nominalDiameter;
    values_.wall = wall;
    values_.year = year;
    values_.over5000Hours = over5000Hours;
    values_.pipe = 0;

    setObjectName(QStringLiteral("CKti"));
    setWindowTitle(QStringLiteral("Определение коэффициента тепловых испытаний"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int line = 0;
    const auto addLabel = [&](const char* text, int row, int column) {
        grid->addWidget(new QLabel(QString::fromUtf8(text), this), row, column);
    };
    // textEdited reports typing but not setText(), so filling the fields from putValues() starts
    // no calculation. Read-only fields get no connection at all. The id is captured so that
    // takeValues() knows which field the user is in.
    const auto addEdit = [&](int id, int row, int column, bool editable, MaskMode mode = MaskMode::Real) {
        auto* edit = new CCoolEdit(this);
        edit->setObjectName(controlName(id));
        edit->SetMode(mode, true, 1000);
        edit->setReadOnly(!editable);
        edit->setMinimumWidth(90);
        grid->addWidget(edit, row, column);
        if (editable)
            connect(edit, &QLineEdit::textEdited, this, [this, id] { recalculateAfter(id); });
        return edit;
    };
    addLabel("Тип прокладки", line, 0);
    laying_ = new QComboBox(this);
    laying_->setObjectName(controlName(kLaying));
    // The items must stay in the order of kLayingLetters, since the current index is used directly
    // as the laying index.
    laying_->addItems({QStringLiteral("Бесканальная"), QStringLiteral("Канальная"),
                       QStringLiteral("Надземная"), QStringLiteral("Подвальная")});
    // The laying comes from the caller and can't be changed here, so takeValues() reads back the
    // index that putValues() set.
    laying_->setEnabled(false);
    grid->addWidget(laying_, line++, 1, 1, 2);
    const struct {
        int id;
        const char* label;
        bool editable;
    } single[] = {
        {kOutdoor, "Температура наружного воздуха, Град. С", true},
        {kGround, "Температура грунта, Град. С", true},
        {kSupply, "Температура в подающем трубопроводе, Град. С", true},
        {kReturn, "Температура в обратном трубопроводе, Град. С", true},
    };
    for (const auto& row : single) {
        addLabel(row.label, line, 0);
        addEdit(row.id, line++, 1, row.editable);
    }
    addLabel("Подача", line, 1);
    addLabel("Обратка", line++, 2);
    addLabel("Температура остывания теплоносителя, Град. С", line, 0);
    addEdit(kSupplyCooling, line, 1, true);
    addEdit(kReturnCooling, line++, 2, true);
    addLabel("Расход воды на участке при испытаниях, т/ч", line, 0);
    addEdit(kSupplyFlow, line, 1, true);
    addEdit(kReturnFlow, line++, 2, true);
    const struct {
        int id;
        const char* label;
        MaskMode mode;
    } section[] = {
        {kLength, "Длина участка, м", MaskMode::Real},
        {kInnerDiameter, "Внутренний диаметр трубопровода, мм", MaskMode::Real},
        {kNominalDiameter, "Условный диаметр трубопровода, мм", MaskMode::Real},
        {kWall, "Толщина, мм", MaskMode::Real},
        {kYear, "Год прокладки", MaskMode::Integer},
    };
    for (const auto& row : section) {
        addLabel(row.label, line, 0);
        addEdit(row.id, line++, 1, false, row.mode);
    }
    over5000_ = new QCheckBox(QStringLiteral("больше 5000 часов работы"), this);
    over5000_->setObjectName(controlName(kOver5000));
    over5000_->setEnabled(false);
    grid->addWidget(over5000_, line++, 0, 1, 3);
    layout->addLayout(grid);

    auto* results = new QGroupBox(QStringLiteral("Коэффициент тепловых испытаний"), this);
    auto* resultGrid = new QGridLayout(results);
    const auto addResult = [&](int id, int row, int column) {
        auto* edit = new QLineEdit(results);
        edit->setObjectName(controlName(id));
        edit->setReadOnly(true);
        resultGrid->addWidget(edit, row, column);
    };
    resultGrid->addWidget(new QLabel(QStringLiteral("Подземная прокладка"), results), 0, 0);
    addResult(kUnderground, 0, 1);
    resultGrid->addWidget(new QLabel(QStringLiteral("Надземная прокладка"), results), 1, 0);
    pipes_[0] = new QRadioButton(QStringLiteral("Подача"), results);
    pipes_[0]->setObjectName(controlName(kSupplyPipe));
    pipes_[1] = new QRadioButton(QStringLiteral("Обратка"), results);
    pipes_[1]->setObjectName(controlName(kReturnPipe));
    resultGrid->addWidget(pipes_[0], 1, 1);
    addResult(kAboveSupply, 1, 2);
    resultGrid->addWidget(pipes_[1], 2, 1);
    addResult(kAboveReturn, 2, 2);
    resultGrid->addWidget(new QLabel(QStringLiteral("Нормы тепловых потерь"), results), 3, 0);
    addResult(kNormLoss, 3, 1);
    resultGrid->addWidget(new QLabel(QStringLiteral("Фактические нормы тепловых потерь"), results), 4, 0);
    addResult(kActualLoss, 4, 1);
    layout->addWidget(results);
    // clicked is sent for the user's clicks and not for the setChecked() in putValues(). Passing 0
    // means that no single field is being edited, so an unreadable number in any of them is
    // reported.
    for (QRadioButton* pipe : pipes_)
        connect(pipe, &QRadioButton::clicked, this, [this] { recalculateAfter(0); });

    auto* buttons = new QHBoxLayout;
    auto* save = new CCoolButton(QStringLiteral("Сохранить"), this);
    save->setObjectName(controlName(kSave));
    auto* ok = new CCoolButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new CCoolButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    help_ = new CCoolButton(QStringLiteral("Помощь"), this);
    help_->setObjectName(controlName(kHelp));
    help_->hide(); // it has no action
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help_);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &CKti::OnSave);
    connect(ok, &QPushButton::clicked, this, &CKti::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    applyCoolLook(*this);
    strovaApp().pageCtlColor(*this);

    // Loading comes before the first Recalculate(), because computeHeatTest() looks up its
    // normative losses in these tables.
    loadInsulationTables();
    loadKtiSystemData();
    putValues();
    Recalculate();
}

QLineEdit* CKti::edit(int id) const {
    return findChild<QLineEdit*>(controlName(id));
}

// 0 is the supply pipe; any other number gives the return pipe, so the index can't leave the
// array.
QRadioButton* CKti::pipeButton(int pipe) const {
    return pipes_[pipe == 0 ? 0 : 1];
}

// A new showing starts from values_, so a text that was left unreadable in the fields is replaced
// by the last number that was accepted.
void CKti::showEvent(QShowEvent* event) {
    putValues();
    Recalculate();
    CAutoCreateDialog::showEvent(event);
}

// While putting_ is set, recalculateAfter() returns at once; otherwise it could read a half-filled
// form back into values_.
void CKti::putValues() {
    putting_ = true;
    laying_->setCurrentIndex(values_.laying);
    for (const NumberField& field : kNumberFields)
        edit(field.id)->setText(qs(realToDisplayText(values_.*field.value)));
    edit(kYear)->setText(qs(intToText(values_.year)));
    over5000_->setChecked(values_.over5000Hours);
    // The two radio buttons share a parent and exclude each other, so checking one clears the
    // other.
    pipes_[values_.pipe == 0 ? 0 : 1]->setChecked(true);
    putting_ = false;
}

// Copies the controls into values_ field by field and returns false at the first one that doesn't
// parse; what was read before it stays stored. With edited 0 the message appears for any bad
// field, otherwise just when the bad field is the one being typed in. If the ground temperature is
// unreadable while the supply temperature is edited, no message is shown and the supply value
// isn't taken yet.
bool CKti::takeValues(int edited) {
    values_.laying = laying_->currentIndex();
    for (const NumberField& field : kNumberFields) {
        const std::optional<double> number = text::parseWholeDouble(edit(field.id)->text().toStdString());
        if (!number) {
            // The values from this field on keep what they held.
            if (edited == 0 || edited == field.id)
                showLibraryMessage(kParseMessage);
            return false;
        }
        values_.*field.value = *number;
    }
    const std::optional<long> year = text::parseWholeLong(edit(kYear)->text().toStdString());
    if (!year) {
        if (edited == 0 || edited == kYear)
            showLibraryMessage(kParseMessage);
        return false;
    }
    values_.year = static_cast<int>(*year);
    values_.over5000Hours = over5000_->isChecked();
    values_.pipe = pipes_[1]->isChecked() ? 1 : 0;
    return true;
}

// The outcome of takeValues() is ignored on purpose of the flow: the calculation then runs on the
// numbers read so far together with the earlier ones.
void CKti::recalculateAfter(int edited) {
    if (putting_)
        return;
    takeValues(edited);
    Recalculate();
}

void CKti::Recalculate() {
    // A lone minus is the start of a negative temperature, so the shown results stay until more is
    // typed.
    if (edit(kOutdoor)->text() == QStringLiteral("-"))
        return;
    const std::optional<HeatTestResult> result = computeHeatTest(values_);
    // Without one of the four layings there is no result, and the fields and their enabled state
    // remain as they were.
    if (!result)
        return;
    // Just one of the two temperatures stays editable: outdoor air above ground, the ground for
    // the other three layings, basement included.
    if (result->aboveGround) {
        edit(kAboveSupply)->setText(qs(heatTestNumberText(result->supplyCoefficient)));
        edit(kAboveReturn)->setText(qs(heatTestNumberText(result->returnCoefficient)));
        edit(kOutdoor)->setEnabled(true);
        edit(kGround)->setEnabled(false);
    } else {
        // Kept as a number for accept(), which formats it itself instead of reading the field.
        lastUnderground_ = result->underground;
        edit(kUnderground)->setText(qs(heatTestNumberText(result->underground)));
        edit(kOutdoor)->setEnabled(false);
        edit(kGround)->setEnabled(true);
    }
    edit(kNormLoss)->setText(qs(heatTestNumberText(result->normLoss)));
    edit(kActualLoss)->setText(qs(heatTestNumberText(result->actualLoss)));
}

// Takes the fields once more but doesn't recalculate, so result_ comes from the last
// Recalculate(). Above ground the chosen pipe decides: pipe 0 gives the supply field's text, pipe
// 1 the return field's. For other layings it is the common coefficient.
void CKti::accept() {
    takeValues(0);
    if (values_.laying == kAboveGroundLaying)
        result_ = edit(values_.pipe == 0 ? kAboveSupply : kAboveReturn)->text().toStdString();
    else
        result_ = text::formatC("%g", lastUnderground_);
    putValues();
    CAutoCreateDialog::accept();
}

// Closes with its own result code, which lets the caller tell saving from OK. It doesn't go
// through accept(), so result_ isn't set here.
void CKti::OnSave() {
    takeValues(0);
    done(kSaveResult);
}

} // namespace pelta::dialogs
