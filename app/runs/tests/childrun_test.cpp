// The runner with a fake child: lines and their cut, closing texts by exit
// code, the protocol file, the password pipe, the program folder as the only
// place a child comes from, cancelling, and runs that overlap.

#include "app/runs/childrun.h"
#include "app/runs/closingtext.h"
#include "app/runs/outputlinecutter.h"
#include "app/runs/tests/runtestsupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace pelta::app;
using namespace pelta::app::testing;

namespace {

const QStringList kInterrupted = {"Расчет режима прерван.", "Обнаружены ошибки.", "Смотрите файл протокола"};

QString repeated(const QString& text, int count) {
    QString out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

std::string protocolBytes(const QStringList& lines) {
    std::string bytes;
    for (const QString& line : lines)
        bytes += line.toStdString() + "\r\n";
    return bytes;
}

class ChildRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        folder.addProgram("trelk");
    }
    ProgramFolder folder;
};

} // namespace

TEST_F(ChildRunTest, LinesClosingTextsAndExitCodes) {
    struct Case {
        QString end;  // last step of the child
        int exitCode; // lastRunExitCode of the run
        RunEnd runEnd;
        QStringList closing;
    };
    const Case cases[] = {
        {"exit:0", 0, RunEnd::Exited, {"Расчет закончен"}},
        {"exit:2",
         2,
         RunEnd::Exited,
         {"Расчет теплового режима не производится.", "Смотрите файл протокола"}},
        {"exit:3", 3, RunEnd::Exited, {"Расчет тепловых потерь не производится.", "Смотрите файл протокола"}},
        {"exit:8",
         8,
         RunEnd::Exited,
         {"Расчет закончен, часть сети не рассчитана.", "Смотрите файл протокола"}},
        {"exit:10",
         10,
         RunEnd::Exited,
         {"Часть сети не рассчитана, расчет теплового режима не производится.", "Смотрите файл протокола"}},
        {"exit:6", 6, RunEnd::Exited, kInterrupted},
        {"exit:1", 1, RunEnd::Exited, kInterrupted},
        {"exit:-1", -1, RunEnd::Exited, kInterrupted}, // arrives as status 255
        {"signal", kRunInterrupted, RunEnd::Crashed, kInterrupted},
    };
    for (const Case& c : cases) {
        RunRequest request =
            fakeRequest(folder, {"print:Первая строка  \\r\\n", "print:вторая\\t\\r\\n", c.end});
        request.protocolPath = QString::fromStdString(folder.file("Сеть.pro").string());
        const CollectedRun run = runAndCollect(request);
        ASSERT_TRUE(run.started) << c.end.toStdString();
        // Two lines, then the empty line the end of the stream gives, then the closing lines.
        const QStringList expected = QStringList{"Первая строка", "вторая", ""} + c.closing;
        EXPECT_EQ(run.lines, expected) << c.end.toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << c.end.toStdString();
        EXPECT_EQ(run.end, c.runEnd) << c.end.toStdString();
        EXPECT_EQ(fileText(folder.file("Сеть.pro")), protocolBytes(expected)) << c.end.toStdString();
    }
}

TEST_F(ChildRunTest, LongLinesAreCutAfter256Characters) {
    const QString zhe = QStringLiteral("ж");
    struct Case {
        QStringList steps;
        QStringList lines; // before the closing line
    };
    const Case cases[] = {
        // 300 characters without a line feed: 256, then the rest ends the stream.
        {{"repeat:300:ж"}, {repeated(zhe, 256), repeated(zhe, 44)}},
        // 256 and a line feed: the line, then the empty end of the stream.
        {{"repeat:256:ж", "print:\\n"}, {repeated(zhe, 256), ""}},
        // 513 characters: two full lines and one character.
        {{"repeat:513:ж"}, {repeated(zhe, 256), repeated(zhe, 256), zhe}},
        // Nothing at all: one empty line.
        {{}, {""}},
    };
    for (const Case& c : cases) {
        const CollectedRun run = runAndCollect(fakeRequest(folder, c.steps));
        EXPECT_EQ(run.lines, c.lines + QStringList{"Расчет закончен"}) << c.steps.join(' ').toStdString();
    }
}

TEST(OutputLineCutter, NeverCutsInsideACharacterWhateverTheChunks) {
    // 300 two-byte characters fed one byte at a time.
    QByteArray bytes = QStringLiteral("ж").repeated(300).toUtf8();
    OutputLineCutter cutter;
    QStringList lines;
    for (char byte : bytes)
        cutter.feed(QByteArray(1, byte), [&](const QString& line) { lines << line; });
    lines << cutter.finish();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 256);
    EXPECT_EQ(lines[1].size(), 44);
    EXPECT_FALSE(lines.join("").contains(QChar::ReplacementCharacter));
}

TEST_F(ChildRunTest, PasswordReachesTheChildOnItsInputOnly) {
    RunRequest request = fakeRequest(folder, {"stdin", "sleep:200"});
    request.password = "секрет 1";
    const CollectedRun run = runAndCollect(request);
    EXPECT_EQ(run.lines.value(0), "stdin=секрет 1");
    ASSERT_FALSE(run.commandLine.empty());
    EXPECT_EQ(run.commandLine.back(), kPasswordOnStandardInputFlag);
    for (const auto& texts : {run.commandLine, run.environment})
        for (const std::string& text : texts)
            EXPECT_EQ(text.find("секрет"), std::string::npos) << text;

    // Without a password the child's input is closed: it never waits on pelta's.
    const CollectedRun plain = runAndCollect(fakeRequest(folder, {"stdin"}));
    EXPECT_EQ(plain.lines.value(0), "stdin-eof");
    EXPECT_EQ(std::count(plain.commandLine.begin(), plain.commandLine.end(), kPasswordOnStandardInputFlag),
              0);
}

TEST_F(ChildRunTest, TheChildRunsFromTheProgramFolder) {
    const CollectedRun run = runAndCollect(fakeRequest(folder, {"cwd", "sleep:200"}));
    EXPECT_EQ(std::filesystem::path(run.lines.value(0).toStdString()),
              std::filesystem::canonical(folder.path()));
    ASSERT_FALSE(run.commandLine.empty());
    EXPECT_EQ(run.commandLine.front(), folder.file("trelk").string());
}

TEST_F(ChildRunTest, AMissingProgramIsAnErrorAndAPlantedOneNeverRuns) {
    ProgramFolder empty;
    ProgramFolder working; // the current folder of pelta, with a planted "trelk"
    working.addProgram("trelk");
    working.addProgram("pelta3cnv");
    const std::string marker = working.file("planted-ran").string();
    ::setenv("FAKECHILD_MARKER", marker.c_str(), 1);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(working.path().string()));
    const QByteArray previousPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(working.path().string()) + ":.:" + previousPath);

    struct Case {
        std::filesystem::path programFolder;
        std::string program;
    };
    const Case cases[] = {
        {empty.path(), "trelk"},     // not in the program folder
        {empty.path(), "pelta3cnv"}, //
        {"", "trelk"},               // no program folder: never the current one
        {".", "trelk"},              // a relative folder is the current one: refused
        {folder.path(), "../trelk"}, // a name is a name, not a path
        {folder.path(), "sh"},       // not in the program folder, though on PATH
    };
    for (const Case& c : cases) {
        RunRequest request;
        request.programFolder = c.programFolder;
        request.programName = c.program;
        request.arguments = {"print:x"};
        ChildRun run;
        EXPECT_FALSE(run.start(request)) << c.programFolder << " " << c.program;
        EXPECT_EQ(run.end(), RunEnd::FailedToStart);
        EXPECT_EQ(run.exitCode(), kRunInterrupted);
        EXPECT_TRUE(run.errorText().contains(QString::fromStdString(c.program)))
            << run.errorText().toStdString();
    }
    // A file that is not executable is no program either.
    std::filesystem::copy_file(FAKECHILD_PROGRAM, empty.file("trelk"));
    std::filesystem::permissions(empty.file("trelk"), std::filesystem::perms::owner_read);
    ChildRun notExecutable;
    EXPECT_FALSE(notExecutable.start(fakeRequest(empty, {})));

    QDir::setCurrent(previous);
    qputenv("PATH", previousPath);
    ::unsetenv("FAKECHILD_MARKER");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ChildRunTest, ProgramNamesAreFoundWithoutRegardToCase) {
    ProgramFolder upper;
    upper.addProgram("TRELK");
    const CollectedRun run = runAndCollect(fakeRequest(upper, {"print:ok\\n"}));
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.lines.value(0), "ok");
}

TEST_F(ChildRunTest, CancelKillsTheChildAndSaysSo) {
    ChildRun run;
    LineCollector lines(run);
    ASSERT_TRUE(run.start(fakeRequest(folder, {"print:начало\\n", "sleep:20000", "print:never\\n"})));
    while (lines.lines().isEmpty())
        std::this_thread::yield();
    run.cancel();
    ASSERT_TRUE(run.wait(5000));
    EXPECT_EQ(run.end(), RunEnd::Cancelled);
    EXPECT_EQ(run.exitCode(), kRunInterrupted);
    EXPECT_EQ(lines.lines(), (QStringList{"начало", ""} + kInterrupted));
}

TEST_F(ChildRunTest, OverlappingRunsKeepTheirOwnLinesAndCodes) {
    RunRequest slow = fakeRequest(folder, {"print:медленный\\n", "sleep:300", "exit:2"});
    slow.protocolPath = QString::fromStdString(folder.file("a.pro").string());
    RunRequest fast = fakeRequest(folder, {"print:быстрый\\n", "exit:0"});
    fast.protocolPath = QString::fromStdString(folder.file("b.pro").string());
    CollectedRun slowRun;
    std::thread other([&] { slowRun = runAndCollect(slow); });
    const CollectedRun fastRun = runAndCollect(fast);
    other.join();
    EXPECT_EQ(fastRun.exitCode, 0);
    EXPECT_EQ(slowRun.exitCode, 2);
    EXPECT_EQ(fastRun.lines.value(0), "быстрый");
    EXPECT_EQ(slowRun.lines.value(0), "медленный");
    EXPECT_EQ(fileText(folder.file("b.pro")), protocolBytes(fastRun.lines));
    EXPECT_EQ(fileText(folder.file("a.pro")), protocolBytes(slowRun.lines));
}

TEST(ClosingText, ConversionMessages) {
    EXPECT_EQ(conversionClosingMessage(0), "Конвертация закончена");
    for (int code : {1, 2, 3, -1})
        EXPECT_EQ(conversionClosingMessage(code),
                  "Расчет режима прерван.\nОбнаружены ошибки.\nСмотрите файл протокола");
}
