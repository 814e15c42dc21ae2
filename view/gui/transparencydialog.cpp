/*
 * Builds a modal-style form around one slider and reports its position as a percentage. The slider
 * holds the only copy of the value: the label follows its valueChanged signal, and percent() reads
 * it directly. OK and Cancel only set the dialog's result.
 */
#include "view/gui/transparencydialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace pelta::view {

TransparencyDialog::TransparencyDialog(QWidget* parent, int percent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog228"));
    setWindowTitle(QStringLiteral("Прозрачность"));
    trackBar_ = new QSlider(Qt::Horizontal, this);
    trackBar_->setObjectName(QStringLiteral("control14050"));
    trackBar_->setRange(0, 100);
    trackBar_->setTickPosition(QSlider::TicksBelow);
    trackBar_->setTickInterval(10);
    trackBar_->setPageStep(10);
    // The range has to be set first, as a new slider stops at 99 and would cut 100 down.
    trackBar_->setValue(std::clamp(percent, 0, 100));
    trackBar_->setMinimumWidth(220);
    value_ = new QLabel(this);
    value_->setMinimumWidth(40);
    auto showValue = [this](int value) { value_->setText(QStringLiteral("%1 %").arg(value)); };
    // The value was set before the signal was connected, so the label needs this first text.
    showValue(trackBar_->value());
    connect(trackBar_, &QSlider::valueChanged, this, showValue);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("0"), this));
    row->addWidget(trackBar_, 1);
    row->addWidget(new QLabel(QStringLiteral("100"), this));
    row->addWidget(value_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

// A moved slider keeps its place after Cancel, so callers check the dialog's result first.
int TransparencyDialog::percent() const {
    return trackBar_->value();
}

} // namespace pelta::view
