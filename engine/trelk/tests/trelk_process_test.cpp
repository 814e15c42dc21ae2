// trelk as pelta runs it: argument vectors in, protocol text and exit status out.

#include "engine/driver/tests/testdatabase.h"
#include "platform/profile/profile.h"
#include "testsupport/processrun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using pelta::testing::runProcess;

namespace {

// One run of the program and what must come back. Only the start of the output is fixed, so a case
// can stop at the message it is about and leave the wording after it free.
struct CommandLineCase {
    std::vector<std::string> args;
    std::string outputStart; // the protocol begins with this text
    int exitStatus;
};

// The folder itself does not exist, so a command line that passes parsing still ends at the failed
// open, without touching any scheme. The trace test below also compares these bytes with the
// process's argument list.
const std::string kMissing = "/nonexistent/схема.mdb";

} // namespace

TEST(TrelkProcess, CommandLinesBeforeTheDatabaseOpens) {
    // Option names are matched without regard to case and with either - or /, and an error repeats
    // the spelling that was typed: -GWS 0 and /gws 4 each print their load line, then -Gws 9 is
    // refused as -Gws. A word after an option that needs a value is taken as that value even when
    // it starts with a dash, so -sezon -1 is a bad value and not a missing one.
    const CommandLineCase cases[] = {
        {{}, "Не заданы параметры\n", 255},
        {{kMissing}, "Обрабатывается файл\n" + kMissing + "\nНе открывается база данных " + kMissing, 255},
        {{kMissing, "-GWS", "0", "/gws", "4", "-Gws", "9"},
         "Нагрузка ГВС - расчетная\nНагрузка ГВС - не учитывать\nНеверное значение параметра -Gws: 9\n",
         255},
        {{kMissing, "-Tn", "nan", "-dross", "-dross_yes"}, "Неверное значение параметра -Tn: nan\n", 255},
        {{kMissing, "-Tist", "К1", "inf"}, "Неверное значение параметра -Tist: inf\n", 255},
        {{kMissing, "-Tn", "1e308"}, "Неверное значение параметра -Tn: 1e308\n", 255},
        {{kMissing, "-iter", "0"}, "Неверное значение параметра -iter: 0\n", 255},
        {{kMissing, "-eps", "0"}, "Неверное значение параметра -eps: 0\n", 255},
        {{kMissing, "-month", "13"}, "Неверное значение параметра -month: 13\n", 255},
        {{kMissing, "-sezon", "7"}, "Неверное значение параметра -sezon: 7\n", 255},
        {{kMissing, "-poteri", "ТЭЦ", "-sezon", "-1"}, "Неверное значение параметра -sezon: -1\n", 255},
        {{kMissing, "-tp_metod", "99999"}, "Неверное значение параметра -tp_metod: 99999\n", 255},
        {{kMissing, "-trtp", "-5"}, "Неверное значение параметра -trtp: -5\n", 255},
        {{kMissing, "-GWS2", "99"}, "Неверное значение параметра -GWS2: 99\n", 255},
        {{kMissing, "-time", "-2147483648-1-15 3:0:0"},
         "Неверное значение параметра -time: -2147483648-1-15 3:0:0\n",
         255},
        {{kMissing, "-DROSS", "-A", "-s"},
         "Обрабатывается файл\n" + kMissing +
             "\nЗапись сопротивлений потребителей в открытой системе\n"
             "Запись сопротивлений потребителей в закрытой системе\n",
         255},
        {{kMissing, "/a", "-S", "-LETO"},
         "Обрабатывается файл\n" + kMissing +
             "\nЛетний режим, расчет систем отопления и вентиляции не производится\n"
             "Расчет с фиксированными сопротивлениями\nНе открывается",
         255},
        {{kMissing, "-path_baza", "/tmp/анализ.mdb", "-time", "2015-08-17 10:30:00", "-no_current"},
         "\n2015-8-17 10:30:0\nОбрабатывается файл\n/tmp/анализ.mdb\nНе открывается база данных " + kMissing,
         255},
        {{kMissing, "-Tn", "-25", "-iter"}, "Не задано значение параметра -iter\n", 255},
        {{kMissing, "-Tist", "К1"}, "Не задано значение параметра -Tist\n", 255},
        {{kMissing, "-poteri", "ТЭЦ", "-sezon", "1"},
         "Обрабатывается файл\n" + kMissing +
             "\nЛетний режим, расчет систем отопления и вентиляции не производится\nНе открывается база "
             "данных",
         255},
    };
    // Shared by all cases; settings are looked up under this temporary folder and not in the
    // user's own configuration.
    pelta::testing::TestFolder home;
    for (const CommandLineCase& c : cases) {
        const auto r = runProcess(TRELK_PROGRAM, c.args,
                                  {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + home.file("config")});
        const std::string line = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(r.exitStatus, c.exitStatus) << line << "\n" << r.output;
        // substr cuts to what is there, so output shorter than the expected start fails the
        // comparison and does not throw.
        EXPECT_EQ(r.output.substr(0, c.outputStart.size()), c.outputStart) << line;
        EXPECT_EQ(r.output.back(), '\n') << line;
    }
}

TEST(TrelkProcess, RunOnADatabaseWithoutASchemeStopsBeforeTheFragments) {
    pelta::testing::TestFolder folder;
    // The space and the Cyrillic letters check that the path arrives as one argument and is
    // printed back unchanged.
    const std::string db = folder.file("Сеть 1.mdb");
    PELTA_CREATE_DATABASE_OR_SKIP(db);
    const std::vector<std::string> env = {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + folder.file("config")};
    const auto r = runProcess(TRELK_PROGRAM, {db, "-GWS", "4", "-dross"}, env);
    // No element table and no heat-supply system: the run stops after its line.
    EXPECT_TRUE(r.output.starts_with("Нагрузка ГВС - не учитывать\nОбрабатывается файл\n" + db + "\n"))
        << r.output;
    EXPECT_TRUE(r.output.ends_with("Не задана Система теплоснабжения\nФатальная ошибка\n")) << r.output;
    EXPECT_EQ(r.output.find("не подключена"), std::string::npos) << r.output;
    // Nothing is computed: the run fails.
    EXPECT_EQ(r.exitStatus, 1);
    // The same empty database in the -poteri mode ends with a different status, so a caller can
    // tell the two failures apart.
    const auto h = runProcess(TRELK_PROGRAM, {db, "-poteri", "ТЭЦ-2"}, env);
    EXPECT_EQ(h.exitStatus, 3);
}

TEST(TrelkProcess, APasswordInTheProfileIsNeitherReadNorRemoved) {
    pelta::testing::TestFolder folder;
    const std::string db = folder.file("Закрытая.mdb");
    PELTA_CREATE_DATABASE_OR_SKIP(db, "пароль");
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + folder.file("config")};
    // The profile section is named by the database's full path without its .mdb extension.
    const std::string section = folder.file("Закрытая");
    const std::string profilePath = folder.file("config/Orvest LTD/trelk.ini");
    {
        // The block ends the writer's life after sync, so the password is on disk before the
        // program starts.
        auto profile = pelta::profile::Profile::atFile(profilePath);
        profile.writeString(section, "Password", "пароль");
        profile.sync();
    }
    const auto r = runProcess(TRELK_PROGRAM, {db}, env);
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_NE(r.output.find("Не открывается база данных " + db), std::string::npos) << r.output;
    // Opened afresh after the run, so the check sees the file as the program left it.
    auto profile = pelta::profile::Profile::atFile(profilePath);
    EXPECT_EQ(profile.getString(section, "Password"), "пароль"); // left as it was
}

namespace {

// Reads to the end of the stream because /proc files report no size in advance; binary mode keeps
// the NUL bytes that separate arguments and variables. A file that cannot be opened gives an empty
// string.
std::string procFile(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// trelk starts itself again once (its heap on large pages). Traced through its
// execs: the restart runs trelk's own file with the same arguments, and the
// process list keeps calling it trelk, not "exe".
TEST(TrelkProcess, KeepsItsNameInTheProcessListWhenItStartsAgain) {
    pelta::testing::TestFolder home;
    const std::string config = home.file("config");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Makes the test process the tracer, so the coming exec stops the child with SIGTRAP.
        // Status 126 tells the parent that tracing was refused, which skips the test; a failed
        // exec gives 127 and fails it.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(126);
        // Nothing that stops the restart.
        unsetenv("PELTA_LARGE_PAGES");
        unsetenv("PELTA_SMALL_PAGES");
        unsetenv("GLIBC_TUNABLES");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        char* args[] = {const_cast<char*>("trelk"), const_cast<char*>(kMissing.c_str()), nullptr};
        execv(TRELK_PROGRAM, args);
        // _exit, not exit: the forked copy must not run the test program's exit handlers or flush
        // its buffers a second time.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126)
        GTEST_SKIP() << "ptrace is not allowed here";
    // Stopped after the first exec.
    ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) << status;
    // From here an exec is reported as its own event and not as a bare SIGTRAP. The first exec
    // came before this, so only restarts are counted. EXITKILL keeps a stopped child from
    // outliving the test process.
    ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL), 0);
    // The kernel's exe link holds the resolved path, so symbolic links must be resolved here too.
    const std::string program = std::filesystem::canonical(TRELK_PROGRAM).string();
    int restarts = 0;
    // The first continue passes signal 0, which drops the SIGTRAP of the first exec; delivering it
    // would kill the child.
    for (int signal = 0;;) {
        ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, signal), 0);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        signal = 0;
        // For an event stop the event number sits above the signal: SIGTRAP is 5 and the exec
        // event 4, so status >> 8 is 0x405.
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            ++restarts;
            // The stop comes before the new program runs its first instruction, so this name is
            // the one exec itself set, from the last part of the path it was given.
            EXPECT_EQ(procFile(child, "comm"), "trelk\n");
            EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe").string(),
                      program);
            EXPECT_EQ(procFile(child, "cmdline"), std::string("trelk") + '\0' + kMissing + '\0');
            // The NUL put in front lets the variable match even as the first entry, and the NULs
            // on both sides rule out a longer name or value. The length 21 (17 for the name, 2 for
            // =1, 2 NULs) is needed because the text would otherwise end at its leading NUL.
            EXPECT_NE(('\0' + procFile(child, "environ")).find(std::string("\0PELTA_LARGE_PAGES=1\0", 21)),
                      std::string::npos);
        } else if (WIFSTOPPED(status)) {
            signal = WSTOPSIG(status); // the program's own signal, passed on
        }
    }
    // Exactly one: none would mean the restart was skipped, more that the restarted program does
    // not recognise itself.
    EXPECT_EQ(restarts, 1);
    // The restarted program did its work: the database is missing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
}
