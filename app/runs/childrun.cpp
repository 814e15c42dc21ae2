/*
 * Runs one child program at a time on a reader thread, cuts its standard output into lines, and
 * sends each line to the protocol file and to listeners. start() checks the program, resets the
 * state and launches the thread; readerLoop owns the process from launch to exit, and each of its
 * paths ends in finish(). cancel() only sets a flag that the loop polls, while wait() blocks on
 * done_, which is guarded by mutex_. Signals are emitted on the reader thread, so slots of objects
 * living elsewhere are normally queued.
 */
#include "app/runs/childrun.h"

#include "app/runs/outputlinecutter.h"
#include "platform/fs/folders.h"

#include <QFileInfo>
#include <QProcess>

#include <chrono>

namespace pelta::app {

namespace {

// How often the reader looks at the cancel request while the child is silent.
constexpr int kPollMilliseconds = 100;

// Exit statuses are bytes: the programs' exit(-1) arrives as 255.
int signedExitCode(int status) {
    // So 255 becomes -1 and 128 becomes -128, while 127 and below pass unchanged.
    return status > 127 && status < 256 ? status - 256 : status;
}

} // namespace

// Looks the name up without regard to case, directly in an absolute folder; a name containing a
// slash is refused. Only an executable regular file is returned.
std::optional<std::filesystem::path> childProgramPath(const std::filesystem::path& folder,
                                                      const std::string& name) {
    if (folder.empty() || !folder.is_absolute() || name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    const std::optional<std::filesystem::path> found = fs::findNoCase(folder, name);
    if (!found)
        return std::nullopt;
    const QFileInfo info(QString::fromStdString(found->string()));
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    return found;
}

ChildRun::ChildRun(QObject* parent) : QObject(parent) {}

// The thread uses this object's members, so it must end before they go; destroying a joinable
// std::thread would also terminate the program.
ChildRun::~ChildRun() {
    cancel();
    if (reader_.joinable())
        reader_.join();
}

bool ChildRun::start(RunRequest request) {
    if (reader_.joinable()) {
        // A finished run still has a thread to join; one in progress makes start() return false
        // and change nothing.
        if (!wait(0))
            return false; // one run per object
        reader_.join();
    }
    cancelled_ = false;
    exitCode_ = kRunInterrupted;
    // Replaced only after the join, because emitLine uses protocol_ on the reader thread without a
    // lock.
    protocol_ = ProtocolFile(request.protocolPath);
    if (!request.appendToProtocol)
        protocol_.truncate();
    const std::optional<std::filesystem::path> program =
        childProgramPath(request.programFolder, request.programName);
    {
        std::lock_guard lock(mutex_);
        if (!program) {
            errorText_ = QStringLiteral("Не найдена программа %1 в папке %2")
                             .arg(QString::fromStdString(request.programName),
                                  QString::fromStdString(request.programFolder.string()));
            // No thread starts in this case: wait() returns at once, finished is not emitted, and
            // errorText() gives the reason.
            end_ = RunEnd::FailedToStart;
            done_ = true;
            return false;
        }
        errorText_.clear();
        end_ = RunEnd::Running;
        done_ = false;
    }
    reader_ = std::thread([this, request = std::move(request), path = *program]() mutable {
        readerLoop(std::move(request), std::move(path));
    });
    return true;
}

void ChildRun::cancel() {
    cancelled_ = true;
}

// A negative time waits without limit, and 0 merely asks whether the run is over.
bool ChildRun::wait(int milliseconds) {
    std::unique_lock lock(mutex_);
    if (milliseconds < 0) {
        doneChanged_.wait(lock, [this] { return done_; });
        return true;
    }
    return doneChanged_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return done_; });
}

QString ChildRun::errorText() const {
    std::lock_guard lock(mutex_);
    return errorText_;
}

void ChildRun::emitLine(const QString& line) {
    const QString text = protocolLineText(line);
    // Appended before the signal, so a listener finds the line already handed to the protocol.
    protocol_.append(text);
    emit lineRead(text);
}

void ChildRun::readerLoop(RunRequest request, std::filesystem::path program) {
    QProcess process;
    process.setProgram(QString::fromStdString(program.string()));
    QStringList arguments = request.arguments;
    if (request.password)
        arguments << QString::fromLatin1(kPasswordOnStandardInputFlag);
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(request.programFolder.string()));
    // The child's error stream stays pelta's, as its diagnostics were never protocol lines.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        {
            std::lock_guard lock(mutex_);
            errorText_ =
                QStringLiteral("Не удалось запустить %1: %2").arg(process.program(), process.errorString());
        }
        // A launch failure, unlike a program not found in start(), is reported through finished as
        // well.
        finish(RunEnd::FailedToStart, kRunInterrupted, request);
        return;
    }
    emit started(process.processId());
    for (const QString& line : request.headerLines)
        emitLine(line);
    if (request.password) {
        // The newline ends the password for a child that reads it as a line.
        QByteArray secret = QByteArray::fromStdString(*request.password) + '\n';
        process.write(secret);
        process.waitForBytesWritten(-1);
        secret.fill('\0');
        std::fill(request.password->begin(), request.password->end(), '\0');
        request.password.reset();
    }
    process.closeWriteChannel(); // the child never waits on pelta's own input

    OutputLineCutter cutter;
    const auto sink = [this](const QString& line) { emitLine(line); };
    while (!cancelled_) {
        cutter.feed(process.readAllStandardOutput(), sink);
        if (process.state() == QProcess::NotRunning)
            break;
        // Returns early when output arrives. This thread has no event loop, so these waits are
        // also what lets QProcess notice output and exit.
        process.waitForReadyRead(kPollMilliseconds);
    }
    if (cancelled_) {
        process.kill();
        process.waitForFinished(-1);
        emitLine(cutter.finish());
        finish(RunEnd::Cancelled, kRunInterrupted, request);
        return;
    }
    // Collects output that arrived between the last read and the exit.
    cutter.feed(process.readAllStandardOutput(), sink);
    emitLine(cutter.finish());
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::CrashExit)
        finish(RunEnd::Crashed, kRunInterrupted, request);
    else
        finish(RunEnd::Exited, signedExitCode(process.exitCode()), request);
}

void ChildRun::finish(RunEnd end, int exitCode, const RunRequest& request) {
    // Closing lines are written for cancelled and crashed calculations too, with kRunInterrupted
    // as their code.
    if (request.kind == RunKind::Calculation)
        for (const QString& line : calculationClosingLines(exitCode))
            emitLine(line);
    exitCode_ = exitCode;
    end_ = end;
    // Emitted before done_ is set, so once wait() returns true the signal has gone out. A directly
    // connected slot must not call wait(-1): it would block the thread that sets done_.
    emit finished(exitCode);
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    doneChanged_.notify_all();
}

} // namespace pelta::app
