/*
 * Runs a test executable in two roles, chosen by an environment variable. Without the mark the
 * process prepares the folders, forks, and executes the copy of itself with the same arguments;
 * with the mark it runs the tests. The parent polls the child until it ends or the deadline passes
 * and turns the outcome into its own exit code. A request to list the tests is served directly,
 * before any folder is made.
 */
#include "app/gui/journeys/journeymain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/program/peltaprogram.h"
#include "platform/fs/tempfolder.h"
#include "testsupport/programfolder.h"

namespace pelta::journey {

namespace stdfs = std::filesystem;

namespace {

// Set only in the forked process just before execv; without it the copy would supervise another
// child, and so on without end.
constexpr const char* kChildMark = "PELTA_JOURNEY_CHILD";
// A child that runs longer than this is taken for hung.
constexpr int kDefaultTimeoutSeconds = 900;

// QApplication keeps references to argc and argv, so both must outlive it. Qt takes its own
// options out first, then GoogleTest parses what is left.
int runChild(int argc, char** argv) {
    QApplication application(argc, argv);
    // The process as pelta's main sets it up: locale, names, Qt's Russian texts.
    app::setUpProgramProcess();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Compares the 18 characters of the option as a prefix, so "--gtest_list_tests=1" matches too.
bool listsTests(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return true;
    return false;
}

// Unset, non-numeric, zero or negative text gives the default of 900; "60" gives 60.
int timeoutSeconds() {
    const char* text = std::getenv("PELTA_JOURNEY_TIMEOUT");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

int supervise(char** argv) {
    const char* testTemp = std::getenv("TEST_TMPDIR");
    fs::TempFolder folder("journey-run", testTemp ? stdfs::path(testTemp) : stdfs::path());
    const stdfs::path program = folder.path() / "program";
    const stdfs::path home = folder.path() / "home";
    stdfs::path self;
    try {
        testing::makeProgramFolder(PELTA_PROGRAM_DIR, program, programEntryOf);
        self = stdfs::read_symlink("/proc/self/exe");
        testing::hardLinkOrCopy(self, program / self.filename());
        stdfs::create_directories(home / ".config");
        stdfs::create_directories(home / ".local/share");
        stdfs::create_directories(home / ".cache");
    } catch (const std::exception& e) {
        std::cerr << "journey: the program folder cannot be made: " << e.what() << std::endl;
        return 1;
    }
    if (std::getenv("PELTA_JOURNEY_KEEP"))
        std::cerr << "journey: the folders are kept in " << folder.keep() << std::endl;

    const stdfs::path child = program / self.filename();
    const pid_t pid = fork();
    if (pid < 0) {
        std::cerr << "journey: fork failed: " << std::strerror(errno) << std::endl;
        return 1;
    }
    // These variables change in the forked process alone; the parent keeps its own home.
    if (pid == 0) {
        setenv(kChildMark, "1", 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        execv(child.c_str(), argv);
        std::cerr << "journey: " << child << " does not start: " << std::strerror(errno) << std::endl;
        // _exit skips the destructors and exit handlers inherited from the parent, whose folder
        // object is still in use there.
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds());
    int status = 0;
    while (true) {
        // WNOHANG returns 0 while the child runs, so the loop sleeps 100 ms and checks the
        // deadline again.
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR) {
            std::cerr << "journey: waiting for the child failed: " << std::strerror(errno) << std::endl;
            return 1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::cerr << "journey: the journey did not end within " << timeoutSeconds()
                      << " s (hung); its last step is above" << std::endl;
            kill(pid, SIGKILL);
            // Reaps the killed child before the folder object goes out of scope.
            waitpid(pid, &status, 0);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (WIFSIGNALED(status)) {
        std::cerr << "journey: the program crashed: signal " << WTERMSIG(status) << " ("
                  << strsignal(WTERMSIG(status)) << "); its last step is above" << std::endl;
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int journeyMain(int argc, char** argv) {
    if (std::getenv(kChildMark))
        return runChild(argc, argv);
    if (listsTests(argc, argv)) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    return supervise(argv);
}

} // namespace pelta::journey

int main(int argc, char** argv) {
    return pelta::journey::journeyMain(argc, argv);
}
