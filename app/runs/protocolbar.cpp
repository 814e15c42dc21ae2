#include "app/runs/protocolbar.h"

#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace pelta::app {

ProtocolBar::ProtocolBar(QWidget* parent) : QWidget(parent), edit_(new QPlainTextEdit(this)) {
    edit_->setReadOnly(true);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
}

ProtocolBar::~ProtocolBar() = default;

bool ProtocolBar::isRunning() const {
    return run_ && run_->end() == RunEnd::Running;
}

QString ProtocolBar::text() const {
    return edit_->toPlainText();
}

void ProtocolBar::clearView() {
    edit_->clear();
    shownCharacters_ = 0;
}

bool ProtocolBar::startRun(RunRequest request, std::function<void(int exitCode)> whenFinished) {
    // An earlier run still going is left to end on its own (its requester is
    // still told); ended ones are released.
    std::erase_if(earlierRuns_, [](const auto& run) { return run->end() != RunEnd::Running; });
    if (run_ && run_->end() == RunEnd::Running)
        earlierRuns_.push_back(std::move(run_));
    run_.reset();
    clearView();
    // Lines and ends already queued by an earlier run are told apart by the serial.
    const quint64 serial = ++shownRunSerial_;
    request.kind = RunKind::Calculation;
    auto run = std::make_unique<ChildRun>();
    connect(
        run.get(), &ChildRun::lineRead, this,
        [this, serial](const QString& line) {
            if (serial == shownRunSerial_)
                showLine(line);
        },
        Qt::QueuedConnection);
    connect(
        run.get(), &ChildRun::finished, this,
        [this, serial, whenFinished = std::move(whenFinished)](int code) {
            if (serial == shownRunSerial_) {
                lastRunExitCode_ = code;
                emit runFinished(code);
            }
            if (whenFinished)
                whenFinished(code);
        },
        Qt::QueuedConnection);
    if (!run->start(std::move(request))) {
        showLine(run->errorText());
        return false;
    }
    run_ = std::move(run);
    return true;
}

void ProtocolBar::cancelRun() {
    if (run_)
        run_->cancel();
}

void ProtocolBar::showLine(const QString& line) {
    if (shownCharacters_ + line.size() + 1 > kViewCharacterLimit)
        return;
    shownCharacters_ += line.size() + 1;
    edit_->appendPlainText(line);
}

void ProtocolBar::loadFile(const QString& path) {
    clearView();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        while (!line.isEmpty() &&
               (line.back() == u'\n' || line.back() == u'\r' || line.back() == u' ' || line.back() == u'\t'))
            line.chop(1);
        showLine(line);
    }
}

bool ProtocolBar::locateLine(const QString& line) {
    ProtocolElementLocator* locator = locatorSource_ ? locatorSource_() : nullptr;
    if (!locator)
        return false;
    const ProtocolLineTarget target = parseProtocolLine(line);
    switch (target.kind) {
    case ProtocolLineTarget::Kind::None:
        return false;
    case ProtocolLineTarget::Kind::Link:
        return locator->showLink(target.first, target.second);
    case ProtocolLineTarget::Kind::Node:
        if (locator->showNode(target.first))
            return true;
        if (target.first.pipe == u' ')
            return false;
        ProtocolNodeKey common = target.first;
        common.pipe = u' ';
        return locator->showNode(common);
    }
    return false;
}

bool ProtocolBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            locateLine(edit_->cursorForPosition(mouse->position().toPoint()).block().text());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pelta::app
