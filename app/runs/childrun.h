#pragma once
// One run of a child program (trelk, pelta3cnv) as a job: start returns at
// once; a reader thread of the run starts the child from the program folder
// with an argument vector (no shell, no search path), hands a database
// password on the child's standard input, cuts its standard output into lines,
// appends each line to the run's protocol file and reports it by a signal,
// waits for the child to end and closes with the lines for its exit code.
// Every run has its own state; receivers in other threads get the signals
// queued, so the reader never touches a widget.

#include "app/runs/closingtext.h"
#include "app/runs/protocolfile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pelta::app {

// The children pelta runs, by their file names in the program folder.
inline constexpr const char* kEngineProgramName = "trelk";
inline constexpr const char* kConverterProgramName = "pelta3cnv";

// Argument that tells trelk and pelta3cnv that a password follows as the
// first line of their standard input.
inline constexpr const char* kPasswordOnStandardInputFlag = "-password_stdin";

// What the closing step says at the end of a run.
enum class RunKind {
    Calculation, // closing lines in the protocol (calculationClosingLines)
    Conversion,  // no closing lines; the dialog shows conversionClosingMessage
};

struct RunRequest {
    std::filesystem::path programFolder; // the child runs from here, and only from here
    std::string programName;             // "trelk", "pelta3cnv"
    QStringList arguments;               // one entry per argument, never a command text
    // A database password for the child: the password flag is appended to the
    // arguments and the password written to its standard input.
    std::optional<std::string> password;
    QString protocolPath;          // empty: lines are only reported
    bool appendToProtocol = false; // the next run of a series: the protocol is not emptied
    QStringList headerLines;       // the first protocol lines once the child runs (its command text)
    RunKind kind = RunKind::Calculation;
};

// How a run ended.
enum class RunEnd {
    Running,
    Exited,        // the child ended by itself with exitCode()
    Crashed,       // ended by a signal
    Cancelled,     // cancel() killed it
    FailedToStart, // the program folder has no such program, or it would not start
};

// The program `name` in `folder` (found without regard to case), when it is
// an executable regular file there.
std::optional<std::filesystem::path> childProgramPath(const std::filesystem::path& folder,
                                                      const std::string& name);

class ChildRun : public QObject {
    Q_OBJECT
public:
    explicit ChildRun(QObject* parent = nullptr);
    // Cancels a run still going and waits for its reader.
    ~ChildRun() override;

    // Starts the run and returns at once. False, with errorText(), when the
    // program is not in the program folder; nothing is started then.
    bool start(RunRequest request);
    // Kills the child; the run ends as Cancelled with the interrupted text.
    void cancel();
    // Waits until the run has ended (true) or `milliseconds` passed (-1: no limit).
    bool wait(int milliseconds = -1);

    RunEnd end() const { return end_.load(); }
    // The child's exit code (a status above 127 read as a negative code, so
    // exit(-1) gives -1); kRunInterrupted when it did not end by itself.
    int exitCode() const { return exitCode_.load(); }
    QString errorText() const;
    const ProtocolFile& protocol() const { return protocol_; }

signals:
    // The child has started; emitted on the reader thread before anything is
    // written to the child.
    void started(qint64 processId);
    // One protocol line (output or closing line), trailing blanks removed.
    void lineRead(const QString& line);
    // The run has ended; every lineRead of the run came before it. A direct
    // receiver runs on the reader thread and must not wait() for the run.
    void finished(int exitCode);

private:
    void readerLoop(RunRequest request, std::filesystem::path program);
    void emitLine(const QString& line);
    void finish(RunEnd end, int exitCode, const RunRequest& request);

    ProtocolFile protocol_;
    std::thread reader_;
    std::atomic<bool> cancelled_{false};
    std::atomic<RunEnd> end_{RunEnd::Running};
    std::atomic<int> exitCode_{kRunInterrupted};
    mutable std::mutex mutex_; // guards done_ and errorText_
    std::condition_variable doneChanged_;
    bool done_ = true;
    QString errorText_;
};

} // namespace pelta::app
