/*
 * Checks the text side of a run: what the message log prints and keeps, how it formats, and how
 * the run flags turn into output and exit codes. Sinks append to strings in memory, so the exact
 * text can be compared. The log tests build a ProtocolOutput by hand, while the flag tests go
 * through CapturedRun, which has its protocol, message log and error stream wired already.
 */
#include "engine/run/messagelog.h"
#include "engine/run/protocol.h"
#include "engine/run/runcontext.h"
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace pelta::engine;

TEST(MessageLog, PrintsUntilTheLimitAndKeepsEverything) {
    std::string printed;
    ProtocolOutput output([&](std::string_view t) { printed.append(t); });
    MessageLog log(output);
    // The returned length counts characters, line feed included: 19 here, though the text takes 29
    // bytes in UTF-8.
    EXPECT_EQ(log.log("Диаметр %s: %g мм\n", "П", 12.5), 19);
    EXPECT_EQ(printed, "Диаметр П: 12.5 мм\n");
    EXPECT_EQ(log.text(), printed);
    // With the message above this makes exactly kMessageLimit, so the next one is the first not
    // printed.
    for (int i = 2; i <= MessageLog::kMessageLimit; ++i)
        log.log("%d\n", i);
    printed.clear();
    log.clear();
    EXPECT_EQ(log.log("лишнее\n"), 0); // message 20001
    EXPECT_EQ(log.log("x"), 0);
    EXPECT_EQ(printed, "");
    // The console had enough, the comment text still gets every message.
    EXPECT_EQ(log.text(), "лишнее\nx");
    EXPECT_EQ(log.textForComment(), "лишнее x");
    log.clear(); // emptying the text does not reset the counter
    EXPECT_EQ(log.log("y"), 0);
    EXPECT_EQ(log.text(), "y");
    // Three messages came after the limit, yet the count is only one above it: it stops rising
    // there.
    EXPECT_EQ(log.messageCount(), MessageLog::kMessageLimit + 1);
}

TEST(MessageLog, CommentTextAndLongMessages) {
    ProtocolOutput output([](std::string_view) {});
    MessageLog log(output);
    log.log("Первое\n");
    log.log("Второе\n");
    EXPECT_EQ(log.textForComment(), "Первое Второе ");
    log.clear();
    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += "Ж";
    // The cut counts characters: 2551 of the 3000 two-byte letters stay, which is 5102 bytes.
    EXPECT_EQ(log.log("%s", longText.c_str()), 2551);
    EXPECT_EQ(pelta::text::charLength(log.text()), 2551u);
}

TEST(MessageLog, TextWidthsCountCharacters) {
    ProtocolOutput output([](std::string_view) {});
    MessageLog log(output);
    // A table of Cyrillic and Latin names lines up: every line has the bar at
    // character 8.
    for (const char* name : {"Узел", "ТК-12", "Node", "Ж"}) {
        log.clear();
        // "Узел" is 4 characters but 8 bytes, so padding by bytes would add no blanks to reach 7.
        log.log("%-*s|%5.1f|%3d\n", 7, name, 2.25, 7);
        const std::string line = log.text();
        EXPECT_EQ(pelta::text::charLength(line.substr(0, line.find('|'))), 7u) << line;
    }
    log.clear();
    // A width of -3 passed for the star means left-justified in 3, hence "Я" and two blanks.
    log.log("[%6s][%-4s][%.2s][%*s][%s %ld %%]", "Ёж", "Ц", "Щука", -3, "Я", "как есть", 12L);
    EXPECT_EQ(log.text(), "[    Ёж][Ц   ][Щу][Я  ][как есть 12 %]");
}

TEST(MessageLog, NumbersUseAPointUnderADecimalCommaLocale) {
    // Copied into a string because the next setlocale call may overwrite the returned text.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
    std::string printed;
    ProtocolOutput output([&](std::string_view t) { printed.append(t); });
    MessageLog log(output);
    log.log("%g", 2.5);
    ConsoleStream stream(output);
    stream << 0.125 << ' ' << -26.0 << ' ' << 1234567.0;
    // The locale is process-wide, so it is restored before the check to leave later tests
    // unaffected.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(printed, "2.5"
                       "0.125 -26 1.23457e+06");
}

TEST(RunFlags, FatalErrorPrintsOnceUntilCleared) {
    CapturedRun run;
    run.setFatalError();
    run.setFatalError();
    EXPECT_TRUE(run.isFatalError());
    EXPECT_EQ(run.protocolText, "Фатальная ошибка\n");
    run.clearFatalError();
    EXPECT_FALSE(run.isFatalError());
    run.setFatalError();
    EXPECT_EQ(run.protocolText, "Фатальная ошибка\nФатальная ошибка\n");
}

TEST(RunFlags, TwoRunsShareNothing) {
    CapturedRun first, second;
    first.setFatalError();
    first.options.eps = 1e-6;
    first.messageLog().log("%s", "первый\n");
    EXPECT_FALSE(second.isFatalError());
    EXPECT_EQ(second.protocolText, "");
    EXPECT_EQ(second.messageLog().messageCount(), 0);
    EXPECT_DOUBLE_EQ(second.options.eps, 0.001);
    first.errorStream("отчет\n");
    EXPECT_EQ(first.errorText, "отчет\n");
    EXPECT_EQ(first.protocolText, "Фатальная ошибка\nпервый\n");
}

TEST(RunFlags, ExitCodeComposition) {
    struct Case {
        bool fatal, skipped, thermal;
        int regime, heatLoss;
    };
    const Case cases[] = {
        // In the heat-loss mode the fatal flag marks a failed query script.
        {false, false, false, 0, 0}, {true, false, false, 1, 1}, {false, true, false, 2, 0},
        {true, true, false, 3, 1},   {false, false, true, 0, 3}, {true, true, true, 3, 3},
    };
    for (const Case& c : cases) {
        CapturedRun run;
        if (c.fatal)
            run.setFatalError();
        if (c.skipped)
            run.setThermalSkipped();
        if (c.thermal)
            run.setThermalError();
        // With all three set the regime code is 1 + 2 = 3, as the thermal error adds nothing; in
        // heat-loss mode that error alone gives 3.
        EXPECT_EQ(run.flags.regimeExitCode(), c.regime);
        EXPECT_EQ(run.flags.heatLossExitCode(), c.heatLoss);
        EXPECT_EQ(run.hasThermalError(), c.thermal);
    }
}
