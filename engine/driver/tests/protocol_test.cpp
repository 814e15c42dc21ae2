/*
 * Checks the engine's printed text and its exit codes: the message log, the console stream, run
 * flags, node names and the argument errors of engineMain. Sinks and captures collect the output
 * so that it can be compared whole. Flags and engine state are process-wide, so the tests that use
 * them reset them before and after.
 */
#include "engine/driver/engineentry.h"
#include "engine/driver/messagelog.h"
#include "engine/input/nodekey.h"
#include "engine/driver/protocol.h"
#include "engine/driver/runflags.h"
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace pelta::engine;

TEST(MessageLog, KeepsAndPrintsUntilTheLimit) {
    ProtocolOutput output;
    std::string printed;
    output.setSink([&](std::string_view t) { printed.append(t); });
    MessageLog log(output);
    // The result counts characters, not bytes: the Cyrillic letters count once each, and the line
    // end makes 19.
    EXPECT_EQ(log.log("Диаметр %s: %g мм\n", "П", 12.5), 19);
    EXPECT_EQ(printed, "Диаметр П: 12.5 мм\n");
    EXPECT_EQ(log.text(), printed);
    // The message above was the first, so starting at 2 brings the counter exactly to the limit.
    for (int i = 2; i <= MessageLog::kMessageLimit; ++i)
        log.log("%d\n", i);
    printed.clear();
    log.clear();
    EXPECT_EQ(log.log("лишнее\n"), 0); // message 20001
    EXPECT_EQ(log.log("x"), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(log.text(), "");
    log.clear(); // emptying the text does not reset the counter
    EXPECT_EQ(log.log("y"), 0);
    // Three calls were refused, yet the counter stands only one above the limit: it stops there.
    EXPECT_EQ(log.messageCount(), MessageLog::kMessageLimit + 1);
}

TEST(MessageLog, CommentTextAndLongMessages) {
    ProtocolOutput output;
    output.setSink([](std::string_view) {});
    MessageLog log(output);
    log.log("Первое\n");
    log.log("Второе\n");
    // Each line end becomes a blank, which makes the text fit one comment field.
    EXPECT_EQ(log.textForComment(), "Первое Второе ");
    log.clear();
    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += "Ж";
    // Of 3000 characters 2551 are kept. The cut is by characters, since each Ж takes two bytes in
    // UTF-8.
    EXPECT_EQ(log.log("%s", longText.c_str()), 2551);
    EXPECT_EQ(pelta::text::charLength(log.text()), 2551u);
}

TEST(MessageLog, NumbersUseAPointUnderADecimalCommaLocale) {
    // Copied into a string, because a later setlocale call may overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
    ProtocolOutput output;
    std::string printed;
    output.setSink([&](std::string_view t) { printed.append(t); });
    MessageLog log(output);
    log.log("%g", 2.5);
    ConsoleStream stream(output);
    stream << 0.125 << ' ' << -26.0 << ' ' << 1234567.0;
    // Restored before the check, so later tests run in the original locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(printed, "2.5"
                       "0.125 -26 1.23457e+06");
}

TEST(RunFlags, FatalErrorPrintsOnceUntilCleared) {
    resetRunFlags();
    ProtocolCapture capture;
    setFatalError();
    setFatalError();
    EXPECT_TRUE(isFatalError());
    EXPECT_EQ(capture.text(), "Фатальная ошибка\n");
    clearFatalError();
    EXPECT_FALSE(isFatalError());
    setFatalError();
    EXPECT_EQ(capture.text(), "Фатальная ошибка\nФатальная ошибка\n");
    resetRunFlags();
}

TEST(RunFlags, ExitCodeComposition) {
    struct Case {
        bool fatal, skipped, thermal;
        int regime, heatLoss;
    };
    // A regime code of 3 is fatal (1) plus skipped (2); a heat-loss code of 3 comes from the
    // thermal error alone. Neither mode sees the other's flags.
    const Case cases[] = {
        {false, false, false, 0, 0}, {true, false, false, 1, 0}, {false, true, false, 2, 0},
        {true, true, false, 3, 0},   {false, false, true, 0, 3}, {true, true, true, 3, 3},
    };
    // Catches the fatal-error line that some cases print.
    ProtocolCapture capture;
    for (const Case& c : cases) {
        resetRunFlags();
        if (c.fatal)
            setFatalError();
        if (c.skipped)
            setThermalSkipped();
        if (c.thermal)
            setThermalError();
        EXPECT_EQ(regimeExitCode(), c.regime);
        EXPECT_EQ(heatLossExitCode(), c.heatLoss);
        EXPECT_EQ(hasThermalError(), c.thermal);
    }
    resetRunFlags();
}

TEST(NodeName, PadsByCharacters) {
    struct Case {
        const char* kod;
        const char* uzel;
        char32_t pipe;
        std::string expected;
    };
    std::string wide;
    for (int i = 0; i < 25; ++i)
        wide += "Ы";
    // kod is padded to 5 characters and uzel to 25, then one pipe character follows: 31 in all.
    // "У12а" thus gets 21 blanks, and a pipe of 0 prints as a blank.
    const Case cases[] = {
        {"К1", "У12а", 0, "К1   У12а" + std::string(21, ' ') + " "},
        {"12345", "Узел", U'П', "12345Узел" + std::string(21, ' ') + "П"},
        {"", "", U'О', std::string(30, ' ') + "О"},
        {"К1", wide.c_str(), U' ', "К1   " + wide + " "},
        {"КОД123", "У", U'П', "КОД123У" + std::string(24, ' ') + "П"}, // longer kod kept whole
    };
    for (const Case& c : cases) {
        const std::string key = formatNodeName(c.kod, c.uzel, c.pipe);
        EXPECT_EQ(key, c.expected) << c.kod << "|" << c.uzel;
    }
    EXPECT_EQ(pelta::text::charLength(formatNodeName("К1", "У12а", 0)), 31u);
}

TEST(EngineMain, NoArgumentsAndMissingValues) {
    struct Case {
        std::vector<std::string> args;
        std::string printed;
    };
    // In the second case -GWS is handled and reported before -iter is found to lack its value, so
    // both lines appear.
    const Case cases[] = {
        {{"trelk"}, "Не заданы параметры\n"},
        {{"trelk", "a.mdb", "-GWS", "1", "-iter"},
         "Нагрузка ГВС - средненедельная\nНе задано значение параметра -iter\n"},
    };
    for (const Case& c : cases) {
        resetEngineState();
        ProtocolCapture capture;
        EXPECT_EQ(engineMain(c.args), -1);
        EXPECT_EQ(capture.text(), c.printed);
    }
    resetEngineState();
}
