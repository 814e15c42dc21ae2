/*
 * Runs a small modal calculator: the head loss and flow the user types become a roughness and a
 * resistance ratio. The constructor creates the edits and names them by control id, and edit()
 * finds them again by that name. An edit by the user calls recompute, which keeps the last
 * readable numbers in head_ and flow_ and writes the results into read-only edits.
 * runRoughnessDialog returns what the roughness edit shows when the dialog is accepted, so the
 * text on screen is the result itself.
 */
#include "dialogs/pages/roughnessdialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/pages/pipecalc.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The numbers the dialog writes into its edits, as the data exchange writes a double.
QString number(double value) {
    // Fifteen digits keep 0.1 as "0.1"; seventeen would show 0.10000000000000001.
    return qs(text::formatC("%.15g", value));
}

struct Row {
    int id;
    const char* label;
    const char* unit;
};

// Lines count from 0, so the layout must be empty. The object name set here is the key for edit(),
// so an id may be used once per dialog.
void addRows(QGridLayout* layout, QWidget* owner, std::initializer_list<Row> rows, bool editable) {
    int line = 0;
    for (const Row& row : rows) {
        auto* edit = new QLineEdit(owner);
        edit->setObjectName(controlName(row.id));
        edit->setReadOnly(!editable);
        edit->setMinimumWidth(110);
        layout->addWidget(new QLabel(QString::fromUtf8(row.label), owner), line, 0);
        layout->addWidget(edit, line, 1);
        layout->addWidget(new QLabel(QString::fromUtf8(row.unit), owner), line, 2);
        ++line;
    }
}

} // namespace

CSherDial::CSherDial(const SectionValues& section, QWidget* parent) : QDialog(parent), section_(section) {
    setObjectName(QStringLiteral("CSherDial"));
    setWindowTitle(QStringLiteral("Определение характеристик трубопровода"));
    auto* layout = new QVBoxLayout(this);
    auto* input = new QGroupBox(QStringLiteral("Введите результаты гидравлических испытаний"), this);
    auto* inputRows = new QGridLayout(input);
    addRows(inputRows, input,
            {{kHead, "Общая потеря напора на участках", "м"},
             {kFlow, "Расход воды на участке при испытаниях", "т/ч"}},
            true);
    // Made without a parent because the dialog already has its layout; addLayout below takes
    // ownership of it.
    auto* sectionRows = new QGridLayout;
    addRows(sectionRows, this,
            {{kLength, "Длина участка", "м"},
             {kDiameter, "Внутренний диаметр трубопровода", "мм"},
             {kLocalSum, "Сумма коэффициентов местных сопротивлений", ""},
             {kLocalShare, "Доля местных потерь", ""}},
            false);
    auto* result = new QGroupBox(QStringLiteral("Характеристика трубопровода по данным испытаний"), this);
    auto* resultRows = new QGridLayout(result);
    addRows(resultRows, result,
            {{kRoughness, "Эквивалентная шероховатость", "мм"},
             {kRatio, "Отношение гидравлического сопротивления участка к нормативному ", "%"}},
            false);
    layout->addWidget(input);
    layout->addLayout(sectionRows);
    layout->addWidget(result);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The results start at 0, so OK before anything is typed returns a roughness of 0, not an
    // empty result.
    for (const auto& [id, value] :
         {std::pair{kHead, 0.0}, std::pair{kFlow, 0.0}, std::pair{kLength, section_.length},
          std::pair{kDiameter, section_.diameter}, std::pair{kLocalSum, section_.localSum},
          std::pair{kLocalShare, section_.localShare}, std::pair{kRoughness, 0.0}, std::pair{kRatio, 0.0}})
        edit(id)->setText(number(value));
    // The user's edits only: the dialog's own writes never start a computation.
    connect(edit(kHead), &QLineEdit::textEdited, this, &CSherDial::recompute);
    connect(edit(kFlow), &QLineEdit::textEdited, this, &CSherDial::recompute);
    strovaApp().pageCtlColor(*this);
}

// The search goes down into the group boxes. It gives null for an unknown id, so callers must pass
// one that addRows was given.
QLineEdit* CSherDial::edit(int id) const {
    return findChild<QLineEdit*>(controlName(id));
}

// Reads back the text, which recompute writes with %g: 0.123456789 is handed on as 0.123457.
double CSherDial::roughness() const {
    return text::parseWholeDouble(edit(kRoughness)->text().toStdString()).value_or(0);
}

void CSherDial::recompute() {
    if (const auto head = text::parseWholeDouble(edit(kHead)->text().toStdString()))
        head_ = *head;
    if (const auto flow = text::parseWholeDouble(edit(kFlow)->text().toStdString()))
        flow_ = *flow;
    // Flow goes before head loss here; both are doubles, so a swap would still compile.
    const double k = roughnessFromTest(section_, flow_, head_);
    edit(kRoughness)->setText(qs(text::formatC("%g", k)));
    // The ratio is worked out only for a positive roughness, and an infinite or NaN result is not
    // written to the edit.
    const double ratio = k > 0 ? resistanceRatioPercent(section_, k) : 0;
    if (k > 0 && std::isfinite(ratio))
        edit(kRatio)->setText(qs(text::formatC("%g", ratio)));
}

// Cancel gives an empty result, which the caller can tell from an accepted 0.
std::optional<double> runRoughnessDialog(QWidget* parent, const SectionValues& section) {
    CSherDial dialog(section, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.roughness();
}

} // namespace pelta::dialogs
