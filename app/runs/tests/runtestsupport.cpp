/*
 * Runs a child program to its end and gathers what a test can compare afterwards. runAndCollect
 * attaches its two handlers before the start, waits for the end and then copies the results into
 * one plain struct. Both handlers use direct connections, so they work on the thread that emits
 * the signal, and the line list is therefore shared between threads under a mutex. The /proc
 * readers must look while the child still lives, which is why they are called from the start
 * handler and not after the wait.
 */
#include "app/runs/tests/runtestsupport.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace pelta::app::testing {

// The handler captures this collector while the connection belongs to the run, so the collector
// must stay alive for as long as the run can report lines.
LineCollector::LineCollector(ChildRun& run) {
    QObject::connect(
        &run, &ChildRun::lineRead, &run,
        [this](const QString& line) {
            std::lock_guard lock(mutex_);
            lines_ << line;
        },
        Qt::DirectConnection);
}

// Returns a copy made under the lock, so the caller can read it while further lines arrive.
QStringList LineCollector::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

ProgramFolder::ProgramFolder() : folder_("runs-test") {}

// A second call with the same name replaces the earlier program; a failed copy throws.
void ProgramFolder::addProgram(const std::string& name, const std::string& source) {
    std::filesystem::copy_file(source, file(name), std::filesystem::copy_options::overwrite_existing);
}

namespace {

// Neither gone nor a zombie (whose /proc shows no arguments any more).
bool isLiving(long long processId) {
    // The file cannot be opened once the process is gone, so the read below fails and the answer
    // is false.
    std::ifstream in("/proc/" + std::to_string(processId) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return false;
    // The program name stands in parentheses and may itself hold spaces or a ')', so the last ')'
    // is the one that ends it. In "42 (a) b) S 1" the state letter S is two characters after that
    // last one.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

} // namespace

CollectedRun runAndCollect(RunRequest request) {
    CollectedRun collected;
    ChildRun run;
    LineCollector lines(run);
    std::mutex mutex;
    // Connected before the start, because a signal emitted earlier than the connection would be
    // lost.
    QObject::connect(
        &run, &ChildRun::started, &run,
        [&](qint64 pid) {
            std::lock_guard lock(mutex);
            // The child may be inside its exec, where /proc shows no
            // arguments yet: look until they are there.
            for (int attempt = 0; attempt < 2000 && collected.commandLine.empty() && isLiving(pid);
                 ++attempt) {
                // An empty list means another try a millisecond later; 2000 tries bound the wait
                // to a little over two seconds, and a child that is gone or a zombie ends it
                // sooner.
                collected.commandLine = procStrings(pid, "cmdline");
                if (collected.commandLine.empty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            collected.environment = procStrings(pid, "environ");
        },
        Qt::DirectConnection);
    // The request is moved away here and must not be used below. The results are still gathered
    // when the start fails, so that the error text reaches the test.
    collected.started = run.start(std::move(request));
    // Lines, exit code and end are read after this wait, when the run has finished.
    run.wait();
    collected.lines = lines.lines();
    collected.exitCode = run.exitCode();
    collected.end = run.end();
    collected.errorText = run.errorText();
    return collected;
}

// The folder must already hold a program named "trelk", put there with addProgram; the steps
// become the child's arguments in their order.
RunRequest fakeRequest(const ProgramFolder& folder, const QStringList& steps) {
    RunRequest request;
    request.programFolder = folder.path();
    request.programName = "trelk";
    request.arguments = steps;
    return request;
}

std::vector<std::string> procStrings(long long processId, const char* file) {
    std::ifstream in("/proc/" + std::to_string(processId) + "/" + file, std::ios::binary);
    std::vector<std::string> texts;
    std::string text;
    // Each NUL ends one text, so an empty argument in the middle is kept and the final NUL adds no
    // extra entry: "a", NUL, NUL, "b", NUL gives "a", "" and "b". A file that does not open gives
    // an empty list.
    while (std::getline(in, text, '\0'))
        texts.push_back(text);
    return texts;
}

// Binary mode keeps CR LF pairs as they are stored; a missing file gives an empty text.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace pelta::app::testing
