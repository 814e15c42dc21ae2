#include "app/runs/conversionoutputdialog.h"

#include "app/runs/closingtext.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pelta::app {

ConversionOutputDialog::ConversionOutputDialog(RunRequest request, QWidget* parent)
    : QDialog(parent), edit_(new QPlainTextEdit(this)), run_(std::make_unique<ChildRun>()) {
    setWindowTitle(QStringLiteral("Протокол конвертации"));
    edit_->setReadOnly(true);
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    resize(660, 340);

    presenter_ = [this](const QString& message) { QMessageBox::information(this, QString(), message); };
    request.kind = RunKind::Conversion;
    connect(run_.get(), &ChildRun::lineRead, this, &ConversionOutputDialog::showLine, Qt::QueuedConnection);
    connect(run_.get(), &ChildRun::finished, this, &ConversionOutputDialog::runEnded, Qt::QueuedConnection);
    started_ = run_->start(std::move(request));
    if (!started_)
        showLine(run_->errorText());
}

ConversionOutputDialog::~ConversionOutputDialog() {
    run_->disconnect(this);
    run_->cancel();
}

QString ConversionOutputDialog::text() const {
    return edit_->toPlainText();
}

void ConversionOutputDialog::showLine(const QString& line) {
    edit_->appendPlainText(line);
    edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
}

void ConversionOutputDialog::runEnded(int exitCode) {
    emit conversionFinished(exitCode);
    if (presenter_)
        presenter_(conversionClosingMessage(exitCode));
}

} // namespace pelta::app
