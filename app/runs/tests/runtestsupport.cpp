#include "app/runs/tests/runtestsupport.h"

#include <QCoreApplication>

#include <fstream>
#include <mutex>
#include <sstream>

namespace pelta::app::testing {

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "app_runs_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

ProgramFolder::ProgramFolder() : folder_("runs-test") {}

void ProgramFolder::addProgram(const std::string& name, const std::string& source) {
    std::filesystem::copy_file(source, file(name), std::filesystem::copy_options::overwrite_existing);
}

CollectedRun runAndCollect(RunRequest request) {
    CollectedRun collected;
    ChildRun run;
    std::mutex mutex;
    QObject::connect(
        &run, &ChildRun::lineRead, &run,
        [&](const QString& line) {
            std::lock_guard lock(mutex);
            collected.lines << line;
        },
        Qt::DirectConnection);
    QObject::connect(
        &run, &ChildRun::started, &run,
        [&](qint64 pid) {
            std::lock_guard lock(mutex);
            collected.commandLine = procStrings(pid, "cmdline");
            collected.environment = procStrings(pid, "environ");
        },
        Qt::DirectConnection);
    collected.started = run.start(std::move(request));
    run.wait();
    collected.exitCode = run.exitCode();
    collected.end = run.end();
    collected.errorText = run.errorText();
    return collected;
}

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
    while (std::getline(in, text, '\0'))
        texts.push_back(text);
    return texts;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace pelta::app::testing
