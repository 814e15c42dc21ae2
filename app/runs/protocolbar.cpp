/*
 * Runs calculations as child processes and shows their output in a read-only text view. startRun
 * wraps its request into a series of one; startSeries hands the series to startStep, which starts
 * one run and is called again from that run's end until the requests are used up. Lines and ends
 * arrive through queued connections and carry the serial of their series, so a superseded series
 * can go on to its end without touching the view. A double-click takes the other path, from
 * eventFilter through locateLine to the scheme view's locator.
 */
#include "app/runs/protocolbar.h"

#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace pelta::app {

ProtocolBar::ProtocolBar(QWidget* parent) : QWidget(parent), edit_(new QPlainTextEdit(this)) {
    edit_->setReadOnly(true);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Mouse events of a scroll area go to its viewport, so a filter on the edit itself would miss
    // the double-click.
    edit_->viewport()->installEventFilter(this);
    // The user's own scrolling tells whether the view follows the last line:
    // away from the end it stays where it is, back at the end it follows again.
    connect(edit_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!ownScroll_)
            followEnd_ = value >= edit_->verticalScrollBar()->maximum();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
}

ProtocolBar::~ProtocolBar() = default;

// Looks at the shown run alone; a run moved to earlierRuns_ may still be going when this is false.
bool ProtocolBar::isRunning() const {
    return run_ && run_->end() == RunEnd::Running;
}

QString ProtocolBar::text() const {
    return edit_->toPlainText();
}

// The character count must go back with the text, or the next run would start with part of the
// view's limit already used.
void ProtocolBar::clearView() {
    edit_->clear();
    shownCharacters_ = 0;
    followEnd_ = true;
}

// setValue emits valueChanged at once, so ownScroll_ keeps the handler from taking this move for
// the user's. followEnd_ is therefore set by hand at the end.
void ProtocolBar::showLastLine() {
    ownScroll_ = true;
    edit_->moveCursor(QTextCursor::End);
    edit_->ensureCursorVisible();
    QScrollBar* bar = edit_->verticalScrollBar();
    bar->setValue(bar->maximum());
    ownScroll_ = false;
    followEnd_ = true;
}

// State the steps of one series share. The finished handler of each run holds it by shared_ptr, so
// it outlives the startSeries call. `next` is advanced when a step starts: with three requests it
// is 1 while the first one runs.
struct ProtocolBar::Series {
    std::vector<RunRequest> requests;
    std::size_t next = 0;
    QString closingLine;
    std::function<void(int)> whenFinished;
};

bool ProtocolBar::startRun(RunRequest request, std::function<void(int exitCode)> whenFinished) {
    std::vector<RunRequest> one;
    one.push_back(std::move(request));
    return startSeries(std::move(one), {}, std::move(whenFinished));
}

bool ProtocolBar::startSeries(std::vector<RunRequest> requests, QString closingLine,
                              std::function<void(int exitCode)> whenFinished) {
    if (requests.empty())
        return false;
    // An earlier run still going is left to end on its own (its requester is
    // still told); ended ones are released.
    std::erase_if(earlierRuns_, [](const auto& run) { return run->end() != RunEnd::Running; });
    if (run_ && run_->end() == RunEnd::Running)
        earlierRuns_.push_back(std::move(run_));
    run_.reset();
    clearView();
    // Lines and ends already queued by an earlier run are told apart by the serial.
    const quint64 serial = ++shownRunSerial_;
    auto series = std::make_shared<Series>();
    series->requests = std::move(requests);
    series->closingLine = std::move(closingLine);
    series->whenFinished = std::move(whenFinished);
    return startStep(series, serial);
}

bool ProtocolBar::startStep(const std::shared_ptr<Series>& series, quint64 serial) {
    const std::size_t index = series->next++;
    RunRequest request = series->requests[index];
    request.kind = RunKind::Calculation;
    // The first run begins the protocol and later ones add to it: three requests get false, true,
    // true.
    request.appendToProtocol = index > 0;
    // Copied because the request is moved into start below, while the end handler still needs the
    // path.
    const QString protocolPath = request.protocolPath;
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
        [this, serial, series, protocolPath](int code) {
            // A started next step returns early, so the end is announced once per series. If that
            // step cannot start, its reason has been shown, the closing line is left out, and the
            // series ends with the code of the run that did end.
            if (series->next < series->requests.size()) {
                if (startStep(series, serial))
                    return;
            } else if (!series->closingLine.isEmpty()) {
                // Written to the last request's protocol even when another series has taken over
                // the view.
                ProtocolFile(protocolPath).append(series->closingLine);
                if (serial == shownRunSerial_)
                    showLine(series->closingLine);
            }
            if (serial == shownRunSerial_) {
                showLastLine();
                // Stored before the signal and the callback, so both can read it through
                // lastRunExitCode.
                lastRunExitCode_ = code;
                emit runFinished(code);
            }
            if (series->whenFinished)
                series->whenFinished(code);
        },
        Qt::QueuedConnection);
    if (!run->start(std::move(request))) {
        if (serial == shownRunSerial_)
            showLine(run->errorText());
        return false;
    }
    // The run before it in the series has ended; it goes with the next start.
    if (serial == shownRunSerial_) {
        if (run_)
            earlierRuns_.push_back(std::move(run_));
        run_ = std::move(run);
    } else {
        // A superseded series still advances; its new run must not replace run_, which belongs to
        // the series now shown.
        earlierRuns_.push_back(std::move(run));
    }
    return true;
}

void ProtocolBar::cancelRun() {
    if (run_)
        run_->cancel();
}

void ProtocolBar::showLine(const QString& line) {
    // The extra 1 counts the line break: a line of 79 characters costs 80, so 3750 of them fill
    // the limit of 300000 exactly.
    if (shownCharacters_ + line.size() + 1 > kViewCharacterLimit)
        return;
    shownCharacters_ += line.size() + 1;
    // Read before the append, because adding a line changes the scroll range and may move the bar.
    const bool follow = followEnd_;
    ownScroll_ = true;
    edit_->appendPlainText(line);
    ownScroll_ = false;
    if (follow)
        showLastLine();
}

void ProtocolBar::loadFile(const QString& path) {
    clearView();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // readLine keeps the line end, and appendPlainText adds its own; "ab \r\n" is shown as
        // "ab".
        while (!line.isEmpty() &&
               (line.back() == u'\n' || line.back() == u'\r' || line.back() == u' ' || line.back() == u'\t'))
            line.chop(1);
        showLine(line);
    }
}

bool ProtocolBar::locateLine(const QString& line) {
    // Asked anew on each call, since the active scheme view can change between two double-clicks.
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
        // A key that is already blank would only repeat the search that has just failed.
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
            // Consumes the double-click whether or not an element was found, so the edit does not
            // select the word under it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pelta::app
