/*
 * Spawns a program, gathers its output through a pipe and then waits for it to end. Both public
 * functions go through run(), which takes standard input from a second pipe or from /dev/null. The
 * parent closes its write end of the output pipe before reading, because read() reports the end
 * only when no writer is left. Waiting comes after reading, so a program with more output than the
 * pipe holds is not left blocked.
 */
#include "testsupport/processrun.h"

#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pelta::testing {

namespace {

// `input` null: the program reads /dev/null.
ProcessResult run(const std::string& program, const std::vector<std::string>& args, const std::string* input,
                  const std::vector<std::string>& environment, bool withStandardError) {
    ProcessResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    int inputFds[2] = {-1, -1};
    if (input && pipe(inputFds) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return result;
    }

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // The pointers refer into argStore, so they are taken only once it is complete: growing it
    // afterwards could move the strings.
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    envStore.insert(envStore.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program never reads the terminal the tests run from.
    if (input) {
        posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, inputFds[0]);
        // If the program kept this write end of its own input, it would never see the end of that
        // input.
        posix_spawn_file_actions_addclose(&actions, inputFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // Both streams share one pipe, so their text is mixed in the order it is written.
    if (withStandardError)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (input) {
        close(inputFds[0]);
        // A short text: the pipe holds it whole, whether the program reads it
        // or not. A program that has already ended raises SIGPIPE here, which
        // is taken back instead of ending the test.
        sigset_t pipeSignal, before;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
        if (rc == 0 && write(inputFds[1], input->data(), input->size()) < 0) {
            // The blocked signal stays pending after a failed write. The zero timeout takes it
            // without waiting; otherwise it would be delivered as soon as the old mask is
            // restored.
            const timespec none{};
            sigtimedwait(&pipeSignal, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        // Closing the last write end is what tells the program that its input is over.
        close(inputFds[1]);
    }
    // posix_spawn returns its error number directly. A program that could not be started yields
    // empty output and the default exit status.
    if (rc != 0) {
        close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal keeps the default -1000, along with the output read before that.
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    return result;
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, bool withStandardError) {
    return run(program, args, nullptr, environment, withStandardError);
}

ProcessResult runProcessWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input, const std::vector<std::string>& environment,
                                  bool withStandardError) {
    return run(program, args, &input, environment, withStandardError);
}

} // namespace pelta::testing
