#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the probe with exactly `environment`; its standard output.
std::string runProbe(const std::vector<std::string>& environment) {
    int out[2];
    if (pipe(out) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> env;
        for (const std::string& e : environment)
            env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        char* args[] = {const_cast<char*>(PELTA_PROBE), const_cast<char*>("-Tn -25"),
                        const_cast<char*>("сеть.mdb"), nullptr};
        execve(PELTA_PROBE, args, env.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

TEST(LargePagesTest, RestartsOnceWithTheTunableTheSameArgumentsAndItsOwnName) {
    struct Case {
        std::vector<std::string> environment;
        std::string expected;
    };
    // The process list shows the program's file name (at most 15 bytes),
    // after the restart as before it.
    const std::string start =
        "start " + std::filesystem::path(PELTA_PROBE).filename().string().substr(0, 15) + "\n";
    const std::string args = "arg=-Tn -25\narg=сеть.mdb\n";
    const std::string heap = "glibc.malloc.hugetlb=1:glibc.malloc.trim_threshold=1073741824:"
                             "glibc.malloc.mmap_threshold=33554432:glibc.malloc.arena_max=1";
    const Case cases[] = {
        {{}, start + start + "tunables=" + heap + "\n" + args},
        {{"GLIBC_TUNABLES=glibc.malloc.check=0"},
         start + start + "tunables=glibc.malloc.check=0:" + heap + "\n" + args},
        // Asked not to, or the user chose already: no restart.
        {{"PELTA_SMALL_PAGES=1"}, start + "tunables=(none)\n" + args},
        {{"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}, start + "tunables=glibc.malloc.hugetlb=0\n" + args},
        // Started by a restart already (whatever the loader kept of the tunables).
        {{"PELTA_LARGE_PAGES=1"}, start + "tunables=(none)\n" + args},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.empty() ? "empty environment" : c.environment.front());
        EXPECT_EQ(runProbe(c.environment), c.expected);
    }
}

} // namespace
