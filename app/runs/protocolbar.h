#pragma once
// The protocol bar: shows the lines of a calculation run as they arrive
// (queued from the run's reader thread), following the last line unless the
// user has scrolled up, and always showing it when a run ends; keeps the exit code of the last run
// that ended in it, and finds the element a protocol line names on a
// double-click. The main frame docks it as "Протокол".

#include "app/runs/childrun.h"
#include "app/runs/protocolline.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPlainTextEdit;

namespace pelta::app {

// Shows an element of the active scheme view; the scheme view installs it.
class ProtocolElementLocator {
public:
    virtual ~ProtocolElementLocator() = default;
    // Makes the node current and brings it into view; false when the current
    // graph has no such node.
    virtual bool showNode(const ProtocolNodeKey& key) = 0;
    // Makes the element between two nodes current; false when there is none.
    virtual bool showLink(const ProtocolNodeKey& first, const ProtocolNodeKey& second) = 0;
};

class ProtocolBar : public QWidget {
    Q_OBJECT
public:
    // Characters the view holds; the protocol file gets every line.
    static constexpr qsizetype kViewCharacterLimit = 300000;

    explicit ProtocolBar(QWidget* parent = nullptr);
    ~ProtocolBar() override;

    // Empties the view and starts a calculation run; `whenFinished` (the
    // reload of the scheme view that started it) is called on this thread when
    // the run has ended, after lastRunExitCode. False when the program cannot
    // be started: the view then says why and nothing runs. A run still going
    // goes on to its end with its own protocol file, no longer shown.
    bool startRun(RunRequest request, std::function<void(int exitCode)> whenFinished = {});
    // Starts the runs one after the other on one protocol: each starts when
    // the one before has ended, whatever its exit code. A run that cannot be
    // started stops the series with its reason; otherwise `closingLine` (when
    // given) ends the protocol. `whenFinished` follows once, with the last
    // exit code, when at least one run has ended; false when the first run
    // cannot be started (nothing ran then).
    bool startSeries(std::vector<RunRequest> requests, QString closingLine,
                     std::function<void(int exitCode)> whenFinished = {});
    // Stops the shown run (its child is killed); it ends with the interrupted text.
    void cancelRun();
    // Shows a protocol file; a missing one leaves the view empty.
    void loadFile(const QString& path);

    // Exit code of the last run that ended in this bar (0 before any).
    int lastRunExitCode() const { return lastRunExitCode_; }
    bool isRunning() const;
    QString text() const;

    // The locator of the active scheme view, or null when there is none.
    void setLocatorSource(std::function<ProtocolElementLocator*()> source) {
        locatorSource_ = std::move(source);
    }
    // Finds the element `line` names: a node (a supply or return node not
    // found is looked for as the common node) or the link between two nodes.
    bool locateLine(const QString& line);
    // Adds one line to the view (a window's note, beside any run).
    void showLine(const QString& line);

signals:
    // The shown run has ended and its closing lines are shown.
    void runFinished(int exitCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Series;
    // Starts run `series.next` of the series shown under `serial`.
    bool startStep(const std::shared_ptr<Series>& series, quint64 serial);
    void clearView();
    // Scrolls to the last line; the view follows the lines again.
    void showLastLine();

    QPlainTextEdit* edit_;
    qsizetype shownCharacters_ = 0;
    bool followEnd_ = true;  // new lines scroll the view to them
    bool ownScroll_ = false; // the bar moves by this code, not by the user
    std::unique_ptr<ChildRun> run_;
    std::vector<std::unique_ptr<ChildRun>> earlierRuns_; // still going, no longer shown
    int lastRunExitCode_ = 0;
    quint64 shownRunSerial_ = 0; // the run whose lines and end the view shows
    std::function<ProtocolElementLocator*()> locatorSource_;
};

} // namespace pelta::app
