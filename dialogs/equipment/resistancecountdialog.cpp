/*
 * Lets the user set the coefficient and count of one local resistance and keeps their product up
 * to date. The constructor creates the edits, fills them and only then connects Recalculate, which
 * runs on each change of either input. Recalculate leaves the normalised texts in members for the
 * caller to read once the dialog is accepted. The count lives in two controls, an edit and a spin
 * box, and each one's change signal updates the other.
 */
#include "dialogs/equipment/resistancecountdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/equipment/localresistances.h"
#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kDataError = "Ошибка данных";
// The largest number of six digits, in step with the 6 given to the count's mask in the
// constructor.
constexpr int kLargestCount = 999999;

} // namespace

CUTP_MSoprAdd::CUTP_MSoprAdd(const std::string& name, const std::string& minimum, const std::string& maximum,
                             const std::string& coefficient, const std::string& count, QWidget* parent)
    : CAutoCreateDialog(kTemplate, parent) {
    setObjectName(QStringLiteral("CUTP_MSoprAdd"));
    setWindowTitle(QStringLiteral("Установка местноых сопротивлений трубопроводов"));
    auto* layout = new QVBoxLayout(this);
    auto* rows = new QGridLayout;
    const std::pair<int, const char*> edits[] = {
        {kName, "Наименование"},          {kMinimum, "Сопротивление(min)"},
        {kMaximum, "Сопротивление(max)"}, {kCoefficient, "Сопротивление"},
        {kCount, "Количество"},           {kProduct, "Итоговое местное сопротивление"},
    };
    int line = 0;
    for (const auto& [id, label] : edits) {
        QLineEdit* edit = nullptr;
        if (id == kCoefficient || id == kCount) {
            auto* masked = new CCoolEdit(this);
            masked->SetMode(id == kCount ? MaskMode::Integer : MaskMode::Real, id != kCount,
                            id == kCount ? 6 : 1000);
            edit = masked;
        } else {
            edit = new QLineEdit(this);
            edit->setReadOnly(true);
        }
        // edit(id) finds the control by this name, so it has to be set before the first lookup
        // below.
        edit->setObjectName(controlName(id));
        edit->setMinimumWidth(id == kName ? 260 : 120);
        rows->addWidget(new QLabel(QString::fromUtf8(label), this), line, 0);
        rows->addWidget(edit, line, 1);
        ++line;
    }
    // The up-down control beside the count writes the count.
    upDown_ = new QSpinBox(this);
    upDown_->setObjectName(controlName(kUpDown));
    upDown_->setRange(0, kLargestCount);
    // Row 4 is the place of kCount in `edits`, counted from 0; reordering that list means changing
    // this number.
    rows->addWidget(upDown_, 4, 2);
    layout->addLayout(rows);
    choose_ = static_cast<CCoolButton*>(
        addOkCancelButtons(*this, *layout, QStringLiteral("Выбрать"), QStringLiteral("Отмена")));

    edit(kName)->setText(QString::fromStdString(name));
    edit(kMinimum)->setText(QString::fromStdString(minimum));
    edit(kMaximum)->setText(QString::fromStdString(maximum));
    edit(kCoefficient)->setText(QString::fromStdString(coefficient.empty() ? minimum : coefficient));
    connect(upDown_, &QSpinBox::valueChanged, this,
            [this](int value) { edit(kCount)->setText(QString::number(value)); });
    connect(edit(kCount), &QLineEdit::textChanged, this, [this](const QString& text) {
        // Without the blocker the spin box would write its value back into the edit during typing:
        // deleting "12" to an empty text would at once put "0" there.
        const QSignalBlocker quiet(upDown_);
        upDown_->setValue(static_cast<int>(text::parseLong(text.toStdString())));
    });
    const int start = static_cast<int>(text::parseLong(count));
    upDown_->setValue(start);
    // Written explicitly because the spin box sends no signal when the start equals its present 0.
    // Its value is used rather than `start` since it is held to the range: 2000000 is shown as
    // 999999.
    edit(kCount)->setText(QString::number(upDown_->value()));
    for (const int id : {kCoefficient, kCount})
        connect(edit(id), &QLineEdit::textChanged, this, [this] {
            if (attached_)
                Recalculate();
        });
    // Lets the handlers above act. The edits were filled before those were connected, so the
    // direct call is what gives the starting product and button state.
    attached_ = true;
    Recalculate();
    applyCoolLook(*this);
    strovaApp().pageCtlColor(*this);
}

// Null for an id that has no line edit in this dialog.
QLineEdit* CUTP_MSoprAdd::edit(int id) const {
    return findChild<QLineEdit*>(controlName(id));
}

void CUTP_MSoprAdd::Recalculate() {
    const std::optional<ResistanceInstallation> installation =
        resistanceInstallation(edit(kCoefficient)->text().toStdString(), edit(kCount)->text().toStdString());
    if (!installation) {
        edit(kProduct)->setText(QString::fromUtf8(kDataError));
        // All three take the error text, so the accessors cannot return values left from an
        // earlier valid count.
        coefficient_ = count_ = product_ = kDataError;
        choose_->setEnabled(false);
        return;
    }
    edit(kProduct)->setText(QString::fromStdString(installation->product));
    coefficient_ = installation->coefficient;
    count_ = installation->count;
    product_ = installation->product;
    choose_->setEnabled(true);
}

} // namespace pelta::dialogs
