/*
 * Keeps the load percentage in the progress bar itself: Step reads it back and goes through
 * SetPos, which limits it and writes bar and label together, so the two agree after each move.
 */
#include "dialogs/framework/progresswindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace pelta::dialogs {

ProgressWindow::ProgressWindow(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("progress%1").arg(kTemplateId));
    setWindowTitle(QStringLiteral("Загрузка"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(QStringLiteral("Загрузка..."), this);
    label_->setObjectName(QStringLiteral("107"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("155"));
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    // 172 x 9 dialog units.
    const QFontMetrics metrics = fontMetrics();
    // Four horizontal units make one average character width and eight vertical ones a text
    // height: at 8 by 16 pixels the bar is 344 by 18. Multiplying first keeps the integer division
    // from losing pixels.
    bar_->setFixedSize(metrics.averageCharWidth() * 172 / 4, metrics.height() * 9 / 8);
    layout->addWidget(label_);
    layout->addWidget(bar_);
}

void ProgressWindow::SetPos(int percent) {
    const int p = std::clamp(percent, 0, 100);
    bar_->setValue(p);
    label_->setText(QStringLiteral("Загрузка...  %1%").arg(p));
    update();
}

void ProgressWindow::Step(int delta) {
    const int p = bar_->value();
    // From 95, a step of 10 asks for 105 and SetPos stops it at 100.
    SetPos(delta < 0 ? p : p + delta);
}

int ProgressWindow::pos() const {
    return bar_->value();
}

QString ProgressWindow::text() const {
    return label_->text();
}

} // namespace pelta::dialogs
