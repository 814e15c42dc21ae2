/*
 * Works out a mixing ratio in a modal dialog, from temperatures or from flows. The constructor
 * builds the controls and starts in temperature mode. User edits and mode clicks both end in
 * recompute, which reads only the fields of the current mode and updates the stored ratio and the
 * label together. runMixingRatioDialog hands the ratio to its caller.
 */
#include "dialogs/pages/mixingratiodialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/strovaapp.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kError = "Ошибка";

} // namespace

CUf::CUf(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CUf"));
    setWindowTitle(QStringLiteral("Рассчет коэффициента смешения"));
    auto* layout = new QVBoxLayout(this);
    auto* modes = new QHBoxLayout;
    temperatures_ = new QRadioButton(QStringLiteral("Через температуры"), this);
    temperatures_->setObjectName(controlName(kByTemperatures));
    flows_ = new QRadioButton(QStringLiteral("Через расход"), this);
    flows_->setObjectName(controlName(kByFlows));
    temperatures_->setChecked(true);
    modes->addWidget(temperatures_);
    modes->addWidget(flows_);
    layout->addLayout(modes);
    auto* values = new QGridLayout;
    const std::pair<int, const char*> edits[] = {
        {kT1, "T1"}, {kT2, "T2"}, {kT3, "T3"}, {kFlow, "G"}, {kOwnFlow, "G0"}};
    // Start texts pair with the edits by position, so T1, T2 and T3 get 150, 70 and 95. A new edit
    // needs an entry in both arrays.
    const char* initial[] = {"150", "70", "95", "0", "0"};
    int line = 0;
    for (const auto& [id, label] : edits) {
        auto* edit = new QLineEdit(QString::fromUtf8(initial[line]), this);
        // The object name is how edit() finds the control later, so it must be set before
        // enableForMode runs.
        edit->setObjectName(controlName(id));
        values->addWidget(new QLabel(QString::fromUtf8(label), this), line, 0);
        values->addWidget(edit, line, 1);
        // The user's edits only; the dialog writes no edit back.
        connect(edit, &QLineEdit::textEdited, this, &CUf::recompute);
        ++line;
    }
    // Nothing is computed on opening. The text matches the start values, (150 - 95) / (95 - 70) =
    // 2.2, and ratio_ also starts at 2.2. Change the start temperatures, this label and the member
    // together.
    result_ = new QLabel(QStringLiteral("2.2"), this);
    result_->setObjectName(controlName(kResult));
    values->addWidget(new QLabel(QStringLiteral("u"), this), line, 0);
    values->addWidget(result_, line, 1);
    layout->addLayout(values);
    auto* buttons = new QHBoxLayout;
    accept_ = new QPushButton(QStringLiteral("Принять"), this);
    accept_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отменить"), this);
    buttons->addStretch();
    buttons->addWidget(accept_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Qt emits clicked for user clicks but not for setChecked, so the setChecked inside setMode
    // does not call setMode again.
    connect(temperatures_, &QRadioButton::clicked, this, [this] { setMode(MixingMode::Temperatures); });
    connect(flows_, &QRadioButton::clicked, this, [this] { setMode(MixingMode::Flows); });
    enableForMode();
    strovaApp().pageCtlColor(*this);
}

// Gives null for an id without a line edit, such as kResult, which names a label.
QLineEdit* CUf::edit(int id) const {
    return findChild<QLineEdit*>(controlName(id));
}

QRadioButton* CUf::modeButton(MixingMode mode) const {
    return mode == MixingMode::Temperatures ? temperatures_ : flows_;
}

// The ratio is recomputed because other fields now count. Switching to flows with the start values
// reads a G0 of 0, so the label shows the error and the ratio becomes -1.
void CUf::setMode(MixingMode mode) {
    mode_ = mode;
    modeButton(mode)->setChecked(true);
    enableForMode();
    recompute();
}

void CUf::enableForMode() {
    const bool byTemperatures = mode_ == MixingMode::Temperatures;
    for (const int id : {kT1, kT2, kT3})
        edit(id)->setEnabled(byTemperatures);
    for (const int id : {kFlow, kOwnFlow})
        edit(id)->setEnabled(!byTemperatures);
}

void CUf::recompute() {
    const auto read = [this](int id) { return text::parseWholeDouble(edit(id)->text().toStdString()); };
    // Stays empty when a needed text does not parse or the calculation gives no result. Fields of
    // the other mode are not read, so a bad text there does no harm.
    std::optional<double> ratio;
    if (mode_ == MixingMode::Temperatures) {
        const auto t1 = read(kT1), t2 = read(kT2), t3 = read(kT3);
        if (t1 && t2 && t3)
            ratio = mixingRatioFromTemperatures(*t1, *t2, *t3);
    } else {
        const auto flow = read(kFlow), own = read(kOwnFlow);
        if (flow && own)
            ratio = mixingRatioFromFlows(*flow, *own);
    }
    ratio_ = ratio.value_or(-1.0);
    // The label tests the optional and not ratio_, so only a failed calculation shows the error
    // text.
    result_->setText(ratio ? QString::fromStdString(text::formatC("%.1f", *ratio))
                           : QString::fromUtf8(kError));
}

// Accepting stays possible while the error is shown, so callers must take -1 as no ratio after
// either button.
double runMixingRatioDialog() {
    CUf dialog;
    return dialog.exec() == QDialog::Accepted ? dialog.ratio() : -1.0;
}

} // namespace pelta::dialogs
