/*
 * Builds the pipe diameter dialog and recomputes the velocity and diameter whenever an input
 * changes. Edits and lists report to Recalculate(), which hands the raw texts and list indexes to
 * searchInnerDiameter() and shows either its result or an error text. Controls are reached by id
 * through their object names, so a control has to be named before edit() or list() can find it.
 * done() copies the controls into texts_ and items_, and restore() puts them back at the next
 * showing, with restoring_ holding back recalculation meanwhile.
 */
#include "dialogs/equipment/diameterdialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/equipment/innerdiameter.h"
#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/strovaapp.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kDataError = "Ошибка данных";
// The position in this array is the index into texts_, and in kKeptLists the index into items_.
// restore() and keep() both rely on it, so the lengths must match those of the member arrays.
constexpr int kKeptEdits[] = {CUTP_diam_rasch::kFlow, CUTP_diam_rasch::kDrop, CUTP_diam_rasch::kVelocity,
                              CUTP_diam_rasch::kDiameter, CUTP_diam_rasch::kRoughness};
constexpr int kKeptLists[] = {CUTP_diam_rasch::kFlowUnit, CUTP_diam_rasch::kDropUnit,
                              CUTP_diam_rasch::kDensity, CUTP_diam_rasch::kViscosity};

} // namespace

// restore() has to come last: it looks up the controls by name, and the Recalculate() it ends with
// also uses choose_.
CUTP_diam_rasch::CUTP_diam_rasch(CDatabaseSet* databases, QWidget* parent)
    : CAutoCreateDialog(kTemplate, parent), databases_(databases) {
    setObjectName(QStringLiteral("CUTP_diam_rasch"));
    setWindowTitle(QStringLiteral("Расчет внутреннего диаметра труб на участке теплопровода"));
    auto* layout = new QVBoxLayout(this);
    auto* input = new QGroupBox(QStringLiteral("Исходные данные"), this);
    auto* rows = new QGridLayout(input);
    // textChanged fires for setText() as well as for typing, which is why the handler checks
    // restoring_. The two result fields are plain edits without this connection, so writing
    // results doesn't start another calculation.
    const auto addEdit = [&](int id, const char* label, int line) {
        auto* edit = new CCoolEdit(input);
        edit->setObjectName(controlName(id));
        edit->SetMode(MaskMode::Real, true, 1000);
        edit->setMinimumWidth(120);
        rows->addWidget(new QLabel(QString::fromUtf8(label), input), line, 0);
        rows->addWidget(edit, line, 1);
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!restoring_)
                Recalculate();
        });
        return edit;
    };
    const auto addList = [&](int id, std::initializer_list<const char*> texts, int line, int column) {
        auto* list = new CCoolComboBox(input);
        list->setObjectName(controlName(id));
        for (const char* text : texts)
            list->addItem(QString::fromUtf8(text));
        rows->addWidget(list, line, column);
        return list;
    };
    addEdit(kFlow, "Пропускная способность трубопровода", 0);
    auto* flowUnit = addList(kFlowUnit, {kFlowUnitTexts[0], kFlowUnitTexts[1]}, 0, 2);
    addEdit(kDrop, "Удельное падение давления", 1);
    auto* dropUnit = addList(kDropUnit, {kDropUnitTexts[0], kDropUnitTexts[1]}, 1, 2);
    rows->addWidget(new QLabel(QStringLiteral("Плотность воды"), input), 2, 0);
    auto* density = new CCoolComboBox(input);
    density->setObjectName(controlName(kDensity));
    auto* viscosity = new CCoolComboBox(input);
    viscosity->setObjectName(controlName(kViscosity));
    // One table row fills the same position in both lists, so a single index names the same water
    // temperature in each and can be passed on as the density index.
    for (const WaterProperties& water : kWaterTable) {
        density->addItem(QString::fromUtf8(water.densityText));
        viscosity->addItem(QString::fromUtf8(water.viscosityText));
    }
    rows->addWidget(density, 2, 1, 1, 2);
    rows->addWidget(new QLabel(QStringLiteral("Кинематическая вязкость"), input), 3, 0);
    rows->addWidget(viscosity, 3, 1, 1, 2);
    addEdit(kRoughness, "Эквивалентная шероховатость", 4);
    rows->addWidget(new QLabel(QStringLiteral("м"), input), 4, 2);
    layout->addWidget(input);

    auto* output = new QGroupBox(QStringLiteral("Результаты расчета"), this);
    auto* results = new QGridLayout(output);
    const auto addResult = [&](int id, const char* label, const char* unit, int line) {
        auto* edit = new QLineEdit(output);
        edit->setObjectName(controlName(id));
        edit->setReadOnly(true);
        results->addWidget(new QLabel(QString::fromUtf8(label), output), line, 0);
        results->addWidget(edit, line, 1);
        results->addWidget(new QLabel(QString::fromUtf8(unit), output), line, 2);
    };
    addResult(kVelocity, "Скорость воды", "м/с", 0);
    addResult(kDiameter, "Диаметр внутренний", "мм", 1);
    layout->addWidget(output);

    // The cast is unchecked: addOkCancelButtons() must return a CCoolButton, the one that
    // Recalculate() enables and disables.
    choose_ = static_cast<CCoolButton*>(
        addOkCancelButtons(*this, *layout, QStringLiteral("Выбрать"), QStringLiteral("Отмена")));

    // The unit lists recalculate when their drop-down closes on a choice; the
    // two water lists name the same temperature.
    for (auto* unit : {flowUnit, dropUnit})
        connect(unit, &QComboBox::activated, this, [this] { Recalculate(); });
    // activated comes from a user's choice and not from setCurrentIndex(), so the list that is
    // moved to match doesn't call back into followList().
    connect(density, &QComboBox::activated, this, [this] { followList(kDensity, kViscosity); });
    connect(viscosity, &QComboBox::activated, this, [this] { followList(kViscosity, kDensity); });
    applyCoolLook(*this);
    strovaApp().pageCtlColor(*this);
    restore();
}

// Gives null for an id that no edit carries; the callers here dereference the result without a
// check.
QLineEdit* CUTP_diam_rasch::edit(int id) const {
    return findChild<QLineEdit*>(controlName(id));
}

CCoolComboBox* CUTP_diam_rasch::list(int id) const {
    return findChild<CCoolComboBox*>(controlName(id));
}

// Brings the other water list to the same row before calculating. Without this, Recalculate()
// would see two different rows and let the density win, undoing a choice made in the viscosity
// list.
void CUTP_diam_rasch::followList(int changed, int other) {
    if (list(changed)->currentIndex() != list(other)->currentIndex())
        list(other)->setCurrentIndex(list(changed)->currentIndex());
    Recalculate();
}

// Without restoring_, setting the input texts would start calculations on a half-filled form, and
// those would overwrite result fields. The diameter is zeroed before the single calculation at the
// end, so a value from the last showing can't survive when the restored inputs give none.
void CUTP_diam_rasch::restore() {
    restoring_ = true;
    for (std::size_t i = 0; i < texts_.size(); ++i)
        edit(kKeptEdits[i])->setText(texts_[i]);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        CCoolComboBox* box = list(kKeptLists[i]);
        // A kept index of -1 (nothing chosen) or one past the end leaves the list as it is.
        if (items_[i] >= 0 && items_[i] < box->count())
            box->setCurrentIndex(items_[i]);
    }
    restoring_ = false;
    diameter_ = 0;
    Recalculate();
}

// The counterpart of restore(), walking the same id arrays in the same order.
void CUTP_diam_rasch::keep() {
    for (std::size_t i = 0; i < texts_.size(); ++i)
        texts_[i] = edit(kKeptEdits[i])->text();
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i] = list(kKeptLists[i])->currentIndex();
}

void CUTP_diam_rasch::showEvent(QShowEvent* event) {
    restore();
    CAutoCreateDialog::showEvent(event);
}

// QDialog's accept() and reject() both end here, so the inputs are kept after a cancel too.
void CUTP_diam_rasch::done(int result) {
    keep();
    CAutoCreateDialog::done(result);
}

void CUTP_diam_rasch::Recalculate() {
    const int flowUnit = list(kFlowUnit)->currentIndex();
    const int dropUnit = list(kDropUnit)->currentIndex();
    const int density = list(kDensity)->currentIndex();
    std::optional<InnerDiameter> found;
    // An index is -1 while a list has no choice; the search is then skipped and the case ends as a
    // data error.
    if (flowUnit >= 0 && dropUnit >= 0 && density >= 0 && list(kViscosity)->currentIndex() >= 0) {
        // The density decides which temperature both lists name.
        if (list(kViscosity)->currentIndex() != density)
            list(kViscosity)->setCurrentIndex(density);
        found = searchInnerDiameter(edit(kFlow)->text().toStdString(), flowUnit,
                                    edit(kDrop)->text().toStdString(), dropUnit, density,
                                    edit(kRoughness)->text().toStdString());
    }
    // Unusable input and a failed search share this path. diameter_ isn't touched here; restore()
    // is what resets it.
    if (!found) {
        edit(kVelocity)->setText(QString::fromUtf8(kDataError));
        edit(kDiameter)->setText(QString::fromUtf8(kDataError));
        choose_->setEnabled(false);
        return;
    }
    edit(kVelocity)->setText(QString::fromStdString(found->velocityText));
    edit(kDiameter)->setText(QString::fromStdString(found->diameterText));
    diameter_ = found->diameter;
    choose_->setEnabled(true);
}

} // namespace pelta::dialogs
