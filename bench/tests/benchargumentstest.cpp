#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What a program printed and how it ended.
struct Outcome {
    std::string out, err;
    int exitCode = -1; // -1: ended by a signal
};

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Runs `program` with one argument; a program that has not ended within a
// minute (it went on to measure) is killed.
Outcome run(const std::string& program, const std::string& argument) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        alarm(60);
        execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome outcome;
    // Standard error stays short: read after standard output, the pipe cannot fill.
    outcome.out = readAll(out[0]);
    outcome.err = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

TEST(BenchArguments, EveryBenchAnswersHelpAndRefusesWhatItDoesNotKnow) {
    std::ifstream list(PELTA_BENCH_PROGRAMS);
    std::vector<std::string> programs;
    for (std::string line; std::getline(list, line);)
        if (!line.empty())
            programs.push_back(line);
    ASSERT_GE(programs.size(), 20u) << "the list of benchmark programs " << PELTA_BENCH_PROGRAMS;
    for (const std::string& program : programs) {
        const std::string name = std::filesystem::path(program).filename().string();
        SCOPED_TRACE(name);
        const Outcome help = run(program, "--help");
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind("usage: " + name, 0), 0u) << help.out;
        struct Refused {
            std::string argument, reason;
        };
        for (const Refused& r : {Refused{"--no-such-option", "unknown argument --no-such-option"},
                                 Refused{"12x", "unknown argument 12x"}}) {
            SCOPED_TRACE(r.argument);
            const Outcome refused = run(program, r.argument);
            EXPECT_EQ(refused.exitCode, 2);
            // A GUI library may have warned before.
            EXPECT_NE(refused.err.find(name + ": " + r.reason + "\n" + "usage: " + name), std::string::npos)
                << refused.err;
            EXPECT_EQ(refused.out, "");
        }
    }
}

} // namespace
