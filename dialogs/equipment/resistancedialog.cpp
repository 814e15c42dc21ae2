/*
 * Works out a hydraulic resistance from head loss and flow, or takes one typed by the user. Both
 * ways end in the same resistance field and each sets the state of OK for itself. accept reads
 * that field back, so the result is what the user saw last, whichever way it came.
 */
#include "dialogs/equipment/resistancedialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/equipment/hydraulicresistance.h"
#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

CUTP_Dav_Resist::CUTP_Dav_Resist(std::string value, QWidget* parent)
    : CAutoCreateDialog(kTemplate, parent), result_(std::move(value)) {
    setObjectName(QStringLiteral("CUTP_Dav_Resist"));
    setWindowTitle(QStringLiteral("Расчет гидравлического сопротивления"));
    auto* layout = new QVBoxLayout(this);
    auto* formula = new QLabel(QStringLiteral("Формула: S=P/G<sup>2</sup>"), this);
    formula->setTextFormat(Qt::RichText);
    layout->addWidget(formula);
    auto* rows = new QGridLayout;
    const std::pair<int, const char*> edits[] = {
        {kHead, "P - перепад давления, М"},
        {kFlow, "G - Расход на участке, Т/Ч"},
        {kResistance, "Сопротивление, М•Ч<sup>2</sup>/T<sup>2</sup>"},
    };
    int line = 0;
    for (const auto& [id, text] : edits) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setTextFormat(Qt::RichText);
        auto* edit = new CCoolEdit(this);
        edit->setObjectName(controlName(id));
        edit->SetMode(MaskMode::Real, true, 1000);
        edit->setMinimumWidth(140);
        rows->addWidget(label, line, 0);
        rows->addWidget(edit, line, 1);
        ++line;
    }
    layout->addLayout(rows);
    ok_ = static_cast<CCoolButton*>(
        addOkCancelButtons(*this, *layout, QStringLiteral("OK"), QStringLiteral("Отмена")));

    edit(kResistance)->SetShownText(QString::fromStdString(result_));
    // textChanged also reports changes made by code, so setting either input from outside
    // recalculates too.
    connect(edit(kHead), &QLineEdit::textChanged, this, &CUTP_Dav_Resist::Recalculate);
    connect(edit(kFlow), &QLineEdit::textChanged, this, &CUTP_Dav_Resist::Recalculate);
    // Only the user's typing: the dialog's own writes decide OK themselves.
    connect(edit(kResistance), &QLineEdit::textEdited, this, &CUTP_Dav_Resist::resistanceTyped);
    applyCoolLook(*this);
    strovaApp().pageCtlColor(*this);
}

CCoolEdit* CUTP_Dav_Resist::edit(int id) const {
    return findChild<CCoolEdit*>(controlName(id));
}

// Head loss 8 and flow 2 give 8 / 4 = 2. The result overwrites a resistance typed before, so the
// last field changed wins.
void CUTP_Dav_Resist::Recalculate() {
    const std::optional<std::string> s =
        resistanceText(edit(kHead)->text().toStdString(), edit(kFlow)->text().toStdString());
    edit(kResistance)->SetShownText(QString::fromUtf8(s ? s->c_str() : kDivisionByZero));
    ok_->setEnabled(s.has_value());
}

// A typed value of 0 or more also turns OK on again after a division by zero, without any change
// to the flow; -1 turns it off.
void CUTP_Dav_Resist::resistanceTyped() {
    ok_->setEnabled(text::parseDouble(edit(kResistance)->text().toStdString()) >= 0);
}

void CUTP_Dav_Resist::accept() {
    // Parses the shown text, so a calculated value comes back with the digits on display: head
    // loss 1 and flow 3 give 0.111111, not the full quotient. It must be stored before the base
    // class closes the dialog, because the caller reads it afterwards.
    result_ = realToDisplayText(text::parseDouble(edit(kResistance)->text().toStdString()));
    CAutoCreateDialog::accept();
}

} // namespace pelta::dialogs
