/*
 * Runs a modal form that edits one pump's characteristic settings and works out its curve
 * coefficients or a trimmed impeller diameter. The constructor builds the widgets, fills them from
 * the caller's parameters, then loads the catalogue record that later calculations start from.
 * Radio clicks decide which inputs can be edited. A calculation lays the current inputs over the
 * catalogue record and opens a chart, and only an accepted chart hands its result back. The
 * parameters receive the edits, the choices and any accepted fits when the user saves, just before
 * the dialog closes.
 */
#include "dialogs/pages/pumpcharacteristicdialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pumps/pumpcatalogue.h"
#include "dialogs/pumps/pumpcharts.h"
#include "platform/dao/daoexception.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kCaption = "Характеристики насосов";
constexpr const char* kCaptionPrefix = "Характеристики насоса : ";
constexpr const char* kPumpHelpTable = "Help_Насосный агрегат";

// The strings passed in must be UTF-8, because QString::fromStdString decodes them as such.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Fifteen significant digits keep decimal input readable: 0.1 shows as 0.1, where seventeen digits
// would show 0.10000000000000001.
std::string real(double value) {
    return text::formatC("%.15g", value);
}

void dataError(const char* message) {
    prompt::prompter().messageBox(message, kDataErrorCaption, prompt::Buttons::Ok, prompt::Icon::Error,
                                  prompt::Answer::Ok);
}

// Scales to hundredths, rounds and scales back, so 250.125 becomes 25012.5, then 25013, then
// 250.13.
double roundTo2(double value) {
    return std::round(value * 100.0) / 100.0; // std::round is half away from zero
}

} // namespace

// Flattens the three quadratics into nine slots, with the catalogue-side fit in one array and the
// fit for the given inputs in the other. Curve k takes slots 3k to 3k+2 in the order a0, a1, a2,
// so the a2 of the power curve (k = 1) lands in slot 5.
void fitsToCoefficients(const pumps::ApproximationFits& fits, std::array<double, 9>& nominal,
                        std::array<double, 9>& real) {
    using pumps::CurveKind;
    // The order here fixes the layout of both arrays: head in slots 0 to 2, power in 3 to 5,
    // efficiency in 6 to 8. Reordering it would silently change what stored coefficients mean.
    const CurveKind kinds[] = {CurveKind::Head, CurveKind::Power, CurveKind::Efficiency};
    for (int k = 0; k < 3; ++k) {
        const pumps::QuadraticFit& n = fits.nominal(kinds[k]);
        const pumps::QuadraticFit& g = fits.given(kinds[k]);
        nominal[3 * k] = n.a0;
        nominal[3 * k + 1] = n.a1;
        nominal[3 * k + 2] = n.a2;
        real[3 * k] = g.a0;
        real[3 * k + 1] = g.a1;
        real[3 * k + 2] = g.a2;
    }
}

// Builds every control first, then resolves the catalogue key, shows the caller's values, sets the
// enabled states and loads the record. The order matters: updateEnabling and loadCatalogue
// dereference entries of the control maps, and loadCatalogue reads by the key found here.
CNasChar::CNasChar(CDatabaseSet* databases, const PumpCharacteristic& params, QWidget* parent)
    : CDaoDialog(databases, kTemplate, parent), params_(params) {
    setObjectName(QStringLiteral("CNasChar"));
    setWindowTitle(qs(kCaption));
    auto* layout = new QVBoxLayout(this);
    // Registers the radio under its id and ties its click to updateEnabling. The parent passed as
    // the group also decides exclusivity, since Qt makes radios with the same parent exclude one
    // another.
    const auto makeRadio = [this](int id, const char* text, QWidget* group, QBoxLayout* into) {
        auto* radio = new QRadioButton(QString::fromUtf8(text), group);
        radio->setObjectName(controlName(id));
        into->addWidget(radio);
        radios_[id] = radio;
        connect(radio, &QRadioButton::clicked, this, &CNasChar::updateEnabling);
        return radio;
    };
    // The id becomes both the object name and the key in edits_, through which the other methods
    // reach the field.
    const auto makeEdit = [this](int id, MaskMode mode, QWidget* owner) {
        auto* edit = new CCoolEdit(owner);
        edit->setObjectName(controlName(id));
        edit->SetMode(mode, true, 1000);
        edits_[id] = edit;
        return edit;
    };
    const auto makeButton = [this](int id, const char* text) {
        auto* button = new CCoolButton(QString::fromUtf8(text), this);
        button->setObjectName(controlName(id));
        buttons_[id] = button;
        return button;
    };
    const auto group = [this](const char* title) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        return box;
    };

    auto* top = new QHBoxLayout;
    QGroupBox* function = group("Функция");
    auto* functionLayout = new QVBoxLayout(function);
    makeRadio(kApproximation,
              "Аппроксимация характеристик насосов\nи насосных станций с параллельно\nвключенными насосами "
              "одного типа",
              function, functionLayout);
    makeRadio(kTrimming, "Расчет диаметра срезанного рабочего\nколеса и характеристик насоса ", function,
              functionLayout);
    top->addWidget(function);
    auto* count = new QVBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("Количество параллельно включеннных насосов в группе"), this));
    count->addWidget(makeEdit(kPumps, MaskMode::Integer, this));
    count->addStretch();
    top->addLayout(count);
    layout->addLayout(top);

    pipingGroup_ = group("Гидравлическое сопротивление обвязки");
    auto* piping = new QGridLayout(pipingGroup_);
    auto* pipingRadios = new QVBoxLayout;
    makeRadio(kPipingUsed, "Учитывать при расчете", pipingGroup_, pipingRadios);
    makeRadio(kPipingIgnored, "Не учитывать", pipingGroup_, pipingRadios);
    piping->addLayout(pipingRadios, 0, 0, 3, 1);
    const std::pair<int, const char*> pipingEdits[] = {{kHead, "P - перепад напора, м"},
                                                       {kFlow, "G - расход на участке, т/ч"},
                                                       {kResistance, "S - сопротивление, м*ч2/т2"}};
    // The three edits take rows 0 to 2 beside the radios, which span the same rows; the formula
    // and its button then go into row 3.
    int row = 0;
    for (const auto& [id, text] : pipingEdits) {
        piping->addWidget(new QLabel(QString::fromUtf8(text), pipingGroup_), row, 1);
        piping->addWidget(makeEdit(id, MaskMode::Real, pipingGroup_), row, 2);
        ++row;
    }
    piping->addWidget(
        new QLabel(QStringLiteral("Формула ( по перепаду напора ) : S = P / G^2"), pipingGroup_), 3, 0, 1, 2);
    piping->addWidget(makeButton(kResistanceButton, "Рассчитать сопротивление"), 3, 2);
    layout->addWidget(pipingGroup_);

    auto* middle = new QHBoxLayout;
    impellerGroup_ = group("Колесо");
    auto* impeller = new QGridLayout(impellerGroup_);
    auto* impellerRadios = new QVBoxLayout;
    makeRadio(kNominalImpeller, "Номинальное", impellerGroup_, impellerRadios);
    makeRadio(kTrimmedImpeller, "Срезанное", impellerGroup_, impellerRadios);
    impeller->addLayout(impellerRadios, 0, 0, 2, 1);
    impeller->addWidget(new QLabel(QStringLiteral("Номинальный, мм"), impellerGroup_), 0, 1);
    impeller->addWidget(makeEdit(kNominalDiameter, MaskMode::Real, impellerGroup_), 0, 2);
    impeller->addWidget(new QLabel(QStringLiteral("Новое значение диаметра, мм"), impellerGroup_), 1, 1);
    impeller->addWidget(makeEdit(kDiameter, MaskMode::Real, impellerGroup_), 1, 2);
    middle->addWidget(impellerGroup_);
    driveGroup_ = group("Привод");
    auto* drive = new QGridLayout(driveGroup_);
    auto* driveRadios = new QVBoxLayout;
    makeRadio(kUnregulated, "Нерегулируемый", driveGroup_, driveRadios);
    makeRadio(kRegulated, "Частотно регулируемый", driveGroup_, driveRadios);
    drive->addLayout(driveRadios, 0, 0, 2, 1);
    drive->addWidget(new QLabel(QStringLiteral("Номинальная, об/мин"), driveGroup_), 0, 1);
    drive->addWidget(makeEdit(kNominalSpeed, MaskMode::Real, driveGroup_), 0, 2);
    drive->addWidget(new QLabel(QStringLiteral("Новое значение частоты, об/мин"), driveGroup_), 1, 1);
    drive->addWidget(makeEdit(kSpeed, MaskMode::Real, driveGroup_), 1, 2);
    middle->addWidget(driveGroup_);
    layout->addLayout(middle);
    // The nominal values are for display only. loadCatalogue fills them, and calculations take
    // them from the catalogue record, not from these texts.
    edits_[kNominalDiameter]->setReadOnly(true);
    edits_[kNominalSpeed]->setReadOnly(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(kHelp, "Помощь"));
    buttons->addStretch();
    buttons->addWidget(makeButton(kCalculate, "Расчет"));
    // Save and cancel are registered under 1 and 2 like the other buttons, but their object names
    // are replaced right after, so they are found by name as "ok" and "cancel".
    QPushButton* save = makeButton(1, "Сохранить");
    save->setObjectName(QStringLiteral("ok"));
    buttons->addWidget(save);
    QPushButton* cancel = makeButton(2, "Отмена");
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The radio groups are exclusive within their group boxes; the function
    // radios share theirs.
    connect(buttons_[kResistanceButton], &QPushButton::clicked, this, &CNasChar::OnResistance);
    connect(buttons_[kCalculate], &QPushButton::clicked, this, [this] { OnCalculate(); });
    connect(buttons_[kHelp], &QPushButton::clicked, this, &CNasChar::OnHelp);
    connect(save, &QPushButton::clicked, this, &CNasChar::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for typing but not for text set by code, so lastEdit_ follows the user's
    // own input. OnHelp uses it to pick the topic.
    for (const int id : {kPumps, kDiameter, kSpeed})
        connect(edits_[id], &QLineEdit::textEdited, this, [this, id] { lastEdit_ = edits_[id]; });

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notFound"));
    notice_->setWordWrap(true);
    notice_->hide();
    // Index 0 puts the notice above everything already laid out; it stays hidden unless the type
    // lookup fails.
    layout->insertWidget(0, notice_);
    // The catalogue key of the type; 1 when it is not found.
    bool found = false;
    // A missing database set, a database error and an unknown type all end the same way: found
    // stays false, the notice appears and the dialog remains usable.
    if (databases) {
        try {
            if (const std::optional<int> key =
                    pumps::catalogueKey(databases->database(StandardEquipmentDatabase), params_.type)) {
                key_ = *key;
                found = true;
            }
        } catch (const dao::DaoException&) {
        }
    }
    if (!found) {
        // The two-argument form of arg replaces both markers in one pass, so a pump type that
        // itself contains "%2" is shown unchanged.
        notice_->setText(
            QStringLiteral("Насос типа \"%1\" не найден в таблице \"%2\": показан насос с номером 1")
                .arg(qs(params_.type), qs(pumps::kCatalogueTable)));
        notice_->show();
    }
    edits_[kHead]->SetShownText(QStringLiteral("0.0"));
    // Starting with a flow of 1 lets the resistance button work at once: 0.0 / 1² gives 0 instead
    // of the zero-flow message.
    edits_[kFlow]->SetShownText(QStringLiteral("1"));
    edits_[kResistance]->SetShownText(QStringLiteral("0.0"));
    edits_[kPumps]->SetShownText(QString::number(params_.pumps));
    edits_[kDiameter]->SetShownText(qs(real(params_.diameter)));
    edits_[kSpeed]->SetShownText(qs(real(params_.speed)));
    // setChecked does not emit clicked, so these selections do not run updateEnabling; the
    // explicit call below applies them.
    radios_[params_.mode == 1 ? kTrimming : kApproximation]->setChecked(true);
    // Piping starts as ignored whatever the caller passed, so its resistance counts only after the
    // user turns it on.
    radios_[kPipingIgnored]->setChecked(true);
    radios_[params_.unregulatedDrive ? kUnregulated : kRegulated]->setChecked(true);
    radios_[params_.nominalImpeller ? kNominalImpeller : kTrimmedImpeller]->setChecked(true);
    updateEnabling();
    loadCatalogue();
    applyCoolLook(*this);
    strovaApp().pageCtlColor(*this);
}

// Looks up with find, so an unknown id gives null and adds no empty entry to the map. The radio
// and button lookups follow the same rule.
CCoolEdit* CNasChar::edit(int id) const {
    const auto found = edits_.find(id);
    return found == edits_.end() ? nullptr : found->second;
}

QRadioButton* CNasChar::radio(int id) const {
    const auto found = radios_.find(id);
    return found == radios_.end() ? nullptr : found->second;
}

QPushButton* CNasChar::button(int id) const {
    const auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

// Reads the record for key_ and shows its nominal values and name. When the type was not found,
// the caption therefore names the fallback pump really loaded, not the requested type. On failure
// the general caption and the empty nominal fields remain.
void CNasChar::loadCatalogue() {
    if (!databaseSet())
        return;
    std::optional<pumps::PumpDataRecord> record;
    try {
        record = pumps::catalogueRecordByKey(databaseSet()->database(StandardEquipmentDatabase), key_);
    } catch (const dao::DaoException&) {
        // A database error is treated like a missing record.
        record.reset();
    }
    if (!record)
        return; // the record stays zeroed: a fit reports incomplete data
    catalogue_ = *record;
    catalogueRead_ = true;
    edits_[kNominalDiameter]->SetShownText(qs(real(catalogue_.nominalDiameter)));
    edits_[kNominalSpeed]->SetShownText(qs(real(catalogue_.nominalSpeed)));
    QString caption = QString::fromUtf8(kCaptionPrefix);
    if (!catalogue_.pumpType.empty())
        caption +=
            qs(catalogue_.pumpType) + QStringLiteral(" ( ") + qs(catalogue_.pumpName) + QStringLiteral(" )");
    setWindowTitle(caption);
}

// Approximation opens the piping and drive choices, trimming opens the impeller choice. The
// diameter can be typed only when trimming with the trimmed impeller, the speed only when
// approximating with the regulated drive. Disabled radios keep their selection, and
// calculationRecord and accept still read it, so switching the function loses nothing.
void CNasChar::updateEnabling() {
    const bool approximation = radios_[kApproximation]->isChecked();
    params_.mode = approximation ? 0 : 1;
    // The piping edits and their button need both the approximation function and the "used"
    // choice.
    const bool piping = approximation && radios_[kPipingUsed]->isChecked();
    pipingGroup_->setEnabled(true);
    radios_[kPipingUsed]->setEnabled(approximation);
    radios_[kPipingIgnored]->setEnabled(approximation);
    for (const int id : {kHead, kFlow, kResistance})
        edits_[id]->setReadOnly(!piping);
    buttons_[kResistanceButton]->setEnabled(piping);
    radios_[kNominalImpeller]->setEnabled(!approximation);
    radios_[kTrimmedImpeller]->setEnabled(!approximation);
    edits_[kDiameter]->setReadOnly(approximation || !radios_[kTrimmedImpeller]->isChecked());
    radios_[kUnregulated]->setEnabled(approximation);
    radios_[kRegulated]->setEnabled(approximation);
    edits_[kSpeed]->setReadOnly(!approximation || !radios_[kRegulated]->isChecked());
    edits_[kPumps]->setReadOnly(false);
}

// Computes S = P / G² from the two edits: 20 m at 100 t/h gives 20 / 10000 = 0.002. A flow within
// 1e-10 of zero is refused with a message, and the resistance already shown stays.
void CNasChar::OnResistance() {
    const double p = text::atofC(edits_[kHead]->text().toStdString());
    const double g = text::atofC(edits_[kFlow]->text().toStdString());
    if (std::fabs(g) > 1e-10) {
        edits_[kResistance]->SetShownText(qs(real(p / (g * g))));
        return;
    }
    dataError(kZeroFlowMessage);
}

int CNasChar::countFromEdit() const {
    return text::atoiC(edits_.at(kPumps)->text().toStdString());
}

// Works on a copy of the catalogue record, so repeated calculations start from the same nominal
// data and leave catalogue_ unchanged.
pumps::PumpDataRecord CNasChar::calculationRecord() const {
    pumps::PumpDataRecord record = catalogue_;
    record.pumpCount = countFromEdit();
    record.givenDiameter = text::atofC(edits_.at(kDiameter)->text().toStdString());
    record.givenSpeed = text::atofC(edits_.at(kSpeed)->text().toStdString());
    const bool piping = radios_.at(kApproximation)->isChecked() && radios_.at(kPipingUsed)->isChecked();
    // Value and flag are switched together: with piping ignored, or when trimming, the record
    // carries 0.0 and 0 even if the resistance edit still holds a number.
    record.pipingResistance = piping ? text::atofC(edits_.at(kResistance)->text().toStdString()) : 0.0;
    record.pipingResistanceUsed = piping ? 1 : 0;
    record.nominalImpeller = radios_.at(kNominalImpeller)->isChecked() ? 1 : 0;
    record.unregulatedDrive = radios_.at(kUnregulated)->isChecked() ? 1 : 0;
    return record;
}

// Returns false only when a check refuses the input; closing the chart without accepting it still
// returns true. The group may have 1 to 15 pumps, so 0 and 16 are both refused before a chart
// opens.
bool CNasChar::OnCalculate() {
    const int count = countFromEdit();
    if (count > 15) {
        dataError(kTooManyPumpsMessage);
        return false;
    }
    if (count < 1) {
        dataError(kTooFewPumpsMessage);
        return false;
    }
    params_.mode = radios_[kApproximation]->isChecked() ? 0 : 1;
    // The chart receives this record's address. Declared before the chart, the record also
    // outlives it.
    const pumps::PumpDataRecord record = calculationRecord();
    // Trimming and the trimmed impeller scale by the nominal diameter.
    const bool needsDiameter = params_.mode == 1 || record.nominalImpeller == 0;
    // Rejects zero, negative, NaN and infinite diameters, and so also the zeroed record left by a
    // failed catalogue read. Approximating with the nominal impeller skips this check.
    if (needsDiameter && !(record.nominalDiameter > 0 && std::isfinite(record.nominalDiameter))) {
        dataError(kNoNominalDiameterMessage);
        return false;
    }
    // Accepting the approximation chart stores its fits for accept to write out; rejecting it
    // leaves any earlier fits in place.
    if (params_.mode == 0) {
        pumps::CGraphApr chart(&record, this);
        if (generic::runModal(chart) == QDialog::Accepted)
            fits_ = chart.fits();
    } else {
        // An accepted trimming chart only fills the diameter edit, rounded to hundredths, so
        // 248.376 shows as 248.38. The value reaches the parameters when the user saves.
        pumps::CGraphR chart(&record, this);
        if (generic::runModal(chart) == QDialog::Accepted)
            edits_[kDiameter]->SetShownText(qs(real(roundTo2(chart.trimmedDiameter()))));
    }
    return true;
}

void CNasChar::OnHelp() {
    // The help of the field the user last typed in; the pump type otherwise.
    std::string field = "tip_nas";
    if (lastEdit_ == edits_[kPumps])
        field = "k_nas";
    else if (lastEdit_ == edits_[kDiameter])
        field = "d_zad";
    else if (lastEdit_ == edits_[kSpeed])
        field = "rate_zad";
    // The fallback text stays unless the lookup succeeds and returns something non-empty, so the
    // help window opens in every case.
    std::string help = kNoHelp;
    std::string text;
    if (SelectFieldByText(text, MainHelpDatabase, kPumpHelpTable, "HelpShiftF1", "English", field) &&
        !text.empty())
        help = text;
    showHelpWindow(help, help, this);
}

// Copies the form into params_ before the base class closes the dialog, so a caller reading the
// result after an accepted run gets the final values.
void CNasChar::accept() {
    params_.mode = radios_[kApproximation]->isChecked() ? 0 : 1;
    params_.pumps = countFromEdit();
    params_.speed = text::atofC(edits_[kSpeed]->text().toStdString());
    params_.diameter = text::atofC(edits_[kDiameter]->text().toStdString());
    // Without an accepted approximation chart, both coefficient arrays keep the values the caller
    // supplied.
    if (fits_)
        fitsToCoefficients(*fits_, params_.nominal, params_.real);
    params_.nominalImpeller = radios_[kNominalImpeller]->isChecked();
    params_.unregulatedDrive = radios_[kUnregulated]->isChecked();
    CDaoDialog::accept();
}

} // namespace pelta::dialogs
