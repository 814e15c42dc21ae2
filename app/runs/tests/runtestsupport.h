#pragma once
// Helpers of the runner's tests: a private program folder holding the fake
// child under a program's name, a run collected to its end, and what /proc
// shows of a child.

#include "app/runs/childrun.h"
#include "platform/fs/tempfolder.h"

#include <QCoreApplication>
#include <QStringList>

#include <mutex>

#include <filesystem>
#include <string>
#include <vector>

namespace pelta::app::testing {

// The application object of a test program (made once, kept to the end).
template <class Application = QCoreApplication> void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "app_runs_tests";
    static char* argv[] = {name, nullptr};
    new Application(argc, argv);
}

// Collects the lines of a run as the reader thread reports them.
class LineCollector {
public:
    explicit LineCollector(ChildRun& run);
    QStringList lines() const;

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

// A private folder; `addProgram` copies a program into it under `name`.
class ProgramFolder {
public:
    ProgramFolder();
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path file(const std::string& name) const { return folder_.path() / name; }
    void addProgram(const std::string& name, const std::string& source = FAKECHILD_PROGRAM);

private:
    fs::TempFolder folder_;
};

struct CollectedRun {
    bool started = false;
    QStringList lines; // every line the run reported, closing lines included
    int exitCode = 0;
    RunEnd end = RunEnd::Running;
    std::vector<std::string> commandLine; // /proc/<pid>/cmdline at start
    std::vector<std::string> environment; // /proc/<pid>/environ at start
    QString errorText;
};

// Runs to the end, collecting lines on the reader thread.
CollectedRun runAndCollect(RunRequest request);

// A request for the fake child in `folder` under the name "trelk".
RunRequest fakeRequest(const ProgramFolder& folder, const QStringList& steps);

// Texts of a /proc file of a process separated by NUL bytes.
std::vector<std::string> procStrings(long long processId, const char* file);

// The protocol file's bytes.
std::string fileText(const std::filesystem::path& path);

} // namespace pelta::app::testing
