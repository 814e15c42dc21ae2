/*
 * Converts a value between units of one quantity in a dialog that can work in both directions. The
 * constructor builds the widgets, lets fill() load the units and the starting text, and only then
 * connects the signals, so opening the dialog does not recompute. After that each edit runs
 * Recompute(), which writes the field on the other side, keeps value_ as the text to hand back and
 * switches the choose button. The unit list and sourceFactors_ share their indexes and must be
 * changed together.
 */
#include "dialogs/framework/translateunits.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/reference/unitsandresults.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr int kTextLimit = 1000;

} // namespace

CTranslateUnits::CTranslateUnits(CDatabaseSet* databases, std::string quantity, std::string valueText,
                                 int valueKind, QWidget* parent)
    : CDaoDialog(databases, kTemplate, parent), quantity_(std::move(quantity)), value_(std::move(valueText)) {
    setObjectName(QStringLiteral("CTranslateUnits"));
    setWindowTitle(QStringLiteral("Перевод единиц измерения : ") + QString::fromStdString(quantity_));
    auto* layout = new QVBoxLayout(this);
    auto* sourceGroup = new QGroupBox(QStringLiteral("Исходные данные"), this);
    auto* sourceRow = new QHBoxLayout(sourceGroup);
    source_ = new CCoolEdit(sourceGroup);
    source_->setObjectName(controlName(kSource));
    sourceUnit_ = new CCoolComboBox(sourceGroup);
    sourceUnit_->setObjectName(controlName(kSourceUnit));
    sourceRow->addWidget(source_, 1);
    sourceRow->addWidget(sourceUnit_);
    auto* resultGroup = new QGroupBox(QStringLiteral("Результат"), this);
    auto* resultRow = new QHBoxLayout(resultGroup);
    result_ = new QLineEdit(resultGroup);
    result_->setObjectName(controlName(kResult));
    result_->setReadOnly(true);
    resultUnit_ = new QLineEdit(resultGroup);
    resultUnit_->setObjectName(controlName(kResultUnit));
    resultUnit_->setReadOnly(true);
    resultRow->addWidget(result_, 1);
    resultRow->addWidget(resultUnit_);
    fix_ = new QCheckBox(QStringLiteral("Фиксировать результат"), this);
    fix_->setObjectName(controlName(kFixResult));
    layout->addWidget(sourceGroup);
    layout->addWidget(resultGroup);
    layout->addWidget(fix_);
    choose_ = addOkCancelButtons(*this, *layout, QStringLiteral("Выбрать"), QStringLiteral("Отмена"));

    fill();
    // Picks which characters the source field takes. A kind outside these cases leaves the field's
    // mode as it was.
    switch (valueKind) {
    case 2:
    case 3:
    case 11:
        source_->SetMode(MaskMode::Integer, true, kTextLimit);
        break;
    case 4:
    case 5:
        source_->SetMode(MaskMode::Real, true, kTextLimit);
        break;
    case 8:
        source_->SetMode(MaskMode::FreeText, true, kTextLimit);
        break;
    default:
        break;
    }
    // `clicked` fires for the user's clicks but not for setChecked(), so ticking the box from code
    // does not recompute.
    connect(fix_, &QCheckBox::clicked, this, [this] { Recompute(); });
    // While the result is fixed, the source is the computed side, so typing in it must not
    // overwrite the result. A change of unit recomputes in both modes.
    connect(source_, &QLineEdit::textChanged, this, [this] {
        if (!fix_->isChecked())
            Recompute();
    });
    connect(sourceUnit_, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
    strovaApp().pageCtlColor(*this);
    applyCoolLook(*this);
    resize(420, 220);
}

void CTranslateUnits::fill() {
    sourceUnit_->clear();
    sourceFactors_.clear();
    userFactor_.reset();
    UnitChoices choices;
    if (SelectDatabase(UnitsDatabase) && database())
        choices = readUnitChoices(*database(), quantity_);
    // The choices are already in a local variable, so the database is let go before the widgets
    // are filled, and also when selecting it failed.
    ReleaseDatabase();
    // Adding the first item moves the index from -1 to 0. The blocker keeps that change from
    // listeners while sourceFactors_ is still one entry behind the list.
    const QSignalBlocker block(sourceUnit_);
    for (const UnitEntry& unit : choices.units) {
        sourceUnit_->addItem(QString::fromStdString(unit.razmer));
        sourceFactors_.push_back(unit.factor);
    }
    // A negative index means that the user has no unit for this quantity. userFactor_ then stays
    // empty, and every Recompute() ends in the error text.
    if (choices.userIndex >= 0) {
        const UnitEntry& user = choices.units[static_cast<std::size_t>(choices.userIndex)];
        resultUnit_->setText(QString::fromStdString(user.razmer));
        userFactor_ = user.factor;
        // Starting on the user's own unit makes source and result the same number, so both fields
        // can show value_ below without a conversion.
        sourceUnit_->setCurrentIndex(choices.userIndex);
    }
    const QSignalBlocker blockSource(source_);
    source_->setText(QString::fromStdString(value_));
    result_->setText(QString::fromStdString(value_));
}

void CTranslateUnits::Recompute() {
    const double a = text::parseDouble(source_->text().toStdString());
    const double b = text::parseDouble(result_->text().toStdString());
    // Set before any check, so a failed recompute leaves "0" in valueText() and not the text of an
    // earlier success.
    value_ = "0";
    const int index = sourceUnit_->currentIndex();
    bool done = false;
    // The index is -1 when the list is empty, and a conversion needs the factors of both units.
    if (index >= 0 && index < static_cast<int>(sourceFactors_.size()) && userFactor_) {
        const double kS = sourceFactors_[static_cast<std::size_t>(index)];
        const double kR = *userFactor_;
        if (fix_->isChecked()) {
            if (const auto source = convertUnitValue(b, kR, kS)) {
                // The fixed result is handed back exactly as it is shown, without passing through
                // realToDisplayText; only the source is computed, from the user's unit back to the
                // chosen one.
                value_ = result_->text().toStdString();
                // Keeps the computed source text from coming back as a textChanged signal.
                const QSignalBlocker block(source_);
                source_->setText(QString::fromStdString(realToDisplayText(*source)));
                done = true;
            }
        } else if (const auto result = convertUnitValue(a, kS, kR)) {
            value_ = realToDisplayText(*result);
            result_->setText(QString::fromStdString(value_));
            done = true;
        }
    }
    if (!done)
        result_->setText(QStringLiteral("Ошибка данных"));
    choose_->setEnabled(done);
}

} // namespace pelta::dialogs
