/*
 * Tests the three prompters through their public methods and the process-wide slot through
 * prompter(), installPrompter() and ScopedPrompter. String streams stand in for the terminal, and
 * lambdas collect or report what a scripted prompter passes to its failure handler. The tests that
 * collect reports declare the vector before the prompter, because the prompter's destructor may
 * still write to it.
 */
#include "platform/prompt/consoleprompter.h"
#include "platform/prompt/prompter.h"
#include "platform/prompt/scriptedprompter.h"
#include "platform/prompt/terminalprompter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace pelta::prompt;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(TerminalPrompter, YesNoBoxesTakeTheTypedAnswer) {
    struct Case {
        const char* typed;
        Answer defaultAnswer, expected;
    };
    // The less obvious rows: "n\r\n" reaches the prompter as "n\r" and is trimmed; "" is the end
    // of input and gives the default; "может" is not understood, so the second line decides; in
    // the last row a, b and c use up the three attempts, so "да" is never read and the default No
    // comes back.
    const Case cases[] = {
        {"да\n", Answer::No, Answer::Yes},
        {"ДА\n", Answer::No, Answer::Yes},
        {" y \n", Answer::No, Answer::Yes},
        {"Нет\n", Answer::Yes, Answer::No},
        {"n\r\n", Answer::Yes, Answer::No},
        {"\n", Answer::No, Answer::No},
        {"", Answer::Yes, Answer::Yes},
        {"может\nн\n", Answer::Yes, Answer::No},
        {"a\nb\nc\nда\n", Answer::No, Answer::No},
    };
    for (const Case& c : cases) {
        // Names the typed text in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.typed);
        std::istringstream in(c.typed);
        std::ostringstream out;
        TerminalPrompter terminal(in, out);
        EXPECT_EQ(terminal.messageBox("Сохранить?", "", Buttons::YesNo, Icon::Question, c.defaultAnswer),
                  c.expected);
        EXPECT_THAT(out.str(), HasSubstr("Сохранить?"));
    }
    // Other boxes do not wait.
    std::istringstream in("да\n");
    std::ostringstream out;
    TerminalPrompter terminal(in, out);
    EXPECT_EQ(terminal.messageBox("Готово", "", Buttons::Ok, Icon::Information, Answer::Ok), Answer::Ok);
    // Position 0 proves that nothing was read, even though an answer was waiting in the stream.
    EXPECT_EQ(in.tellg(), 0);
}

TEST(ConsolePrompter, PrintsAndAnswersWithTheDefaultAtOnce) {
    std::ostringstream out;
    ConsolePrompter console(out);
    EXPECT_EQ(
        console.messageBox("Сохранить изменения?", "Pelta", Buttons::YesNoCancel, Icon::Question, Answer::No),
        Answer::No);
    EXPECT_EQ(console.messageBox("Готово", "", Buttons::Ok, Icon::Information, Answer::Ok), Answer::Ok);
    // The initial text "ТК-1" is neither returned nor printed: an input that nobody typed counts
    // as cancelled.
    EXPECT_EQ(console.inputText("Имя узла", "Узел", "ТК-1"), std::nullopt);
    EXPECT_EQ(console.inputPassword("Введите пароль"), std::nullopt);
    EXPECT_EQ(console.chooseItem("Выберите схему", {"a", "b", "c"}, 2), 2);
    // One past the last index, next to the valid 2 above; the line below tries the negative side.
    EXPECT_EQ(console.chooseItem("Выберите схему", {"a", "b", "c"}, 3), std::nullopt);
    EXPECT_EQ(console.chooseItem("Выберите схему", {"a"}, -1), std::nullopt);
    EXPECT_EQ(console.chooseFolder("Папка", "/tmp"), std::nullopt);
    // Compares the whole output, so it also checks that an empty caption leaves no ": " and that
    // the choices which returned nullopt were printed as well.
    EXPECT_EQ(out.str(), "Pelta: Сохранить изменения?\n"
                         "Готово\n"
                         "Узел: Имя узла\n"
                         "Введите пароль\n"
                         "Выберите схему\nВыберите схему\nВыберите схему\n"
                         "Папка\n");
}

// Follows the process-wide slot through its states: empty, scripted within a scope, restored, and
// emptied by hand. It ends with a console prompter in place, so it leaves no scripted one behind
// for other tests.
TEST(Prompter, ConsoleUntilInstalledAndScopedInstallPutsThePreviousBack) {
    // Holds only if nothing has installed another prompter earlier in the same process.
    EXPECT_NE(dynamic_cast<ConsolePrompter*>(&prompter()), nullptr);
    {
        auto script = std::make_unique<ScriptedPrompter>();
        script->expectMessageBox(Answer::Retry, "занят");
        // Taken before the move, because the unique_ptr is null afterwards. The pointer stays
        // valid until the inner scope ends, as the slot then owns the object.
        ScriptedPrompter* raw = script.get();
        ScopedPrompter scoped(std::move(script));
        EXPECT_EQ(&prompter(), raw);
        // Retry can only come from the script, since the default passed here is Cancel.
        EXPECT_EQ(
            prompter().messageBox("Файл занят", "", Buttons::RetryCancel, Icon::Warning, Answer::Cancel),
            Answer::Retry);
        EXPECT_TRUE(raw->finished());
    }
    EXPECT_NE(dynamic_cast<ConsolePrompter*>(&prompter()), nullptr);
    // Installing null puts a console prompter back as well.
    auto previous = installPrompter(nullptr);
    EXPECT_NE(dynamic_cast<ConsolePrompter*>(&prompter()), nullptr);
}

// One step of each kind, asked in the order scripted. The steps without a fragment accept any
// text, and the handler turns a problem into a test failure.
TEST(ScriptedPrompter, AnswersInScriptOrder) {
    ScriptedPrompter script([](const std::string& problem) { ADD_FAILURE() << problem; });
    script.expectPassword("секрет", "Введите пароль")
        .expectMessageBox(Answer::Yes, "Продолжить")
        .expectText(std::string("ТК-2"))
        .expectChoice(1)
        .expectFolder(std::nullopt);
    EXPECT_EQ(script.inputPassword("Введите пароль"), "секрет");
    // The fragment "Продолжить" is only part of the text, which is enough for a match.
    EXPECT_EQ(script.messageBox("Продолжить расчёт?", "", Buttons::YesNo, Icon::Question, Answer::No),
              Answer::Yes);
    EXPECT_EQ(script.inputText("Имя", "Узел", ""), "ТК-2");
    EXPECT_EQ(script.chooseItem("Схема", {"a", "b"}, 0), 1);
    // The scripted nullopt plays a user who cancels; it is an expected answer and not a problem.
    EXPECT_EQ(script.chooseFolder("Папка", ""), std::nullopt);
    EXPECT_TRUE(script.finished());
    // The caption appears only where one was given, as in "inputText: Узел: Имя".
    EXPECT_THAT(script.asked(),
                ElementsAre("inputPassword: Введите пароль", "messageBox: Продолжить расчёт?",
                            "inputText: Узел: Имя", "chooseItem: Схема", "chooseFolder: Папка"));
}

// Each row fills a script, asks one prompt that does not fit it and names a part of the expected
// problem. The first three rows fail inside next(), the last two in the check of the answer after
// the step was taken.
TEST(ScriptedPrompter, PromptsOffTheScriptFailAndThrow) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPrompter&)> script;
        std::function<void(ScriptedPrompter&)> ask;
        const char* problem;
    };
    // Shared by the rows that need a Yes/No box; its text and caption both lack the fragment
    // "Сохранить".
    const auto box = [](ScriptedPrompter& p) {
        p.messageBox("Удалить узел?", "Pelta", Buttons::YesNo, Icon::Question, Answer::No);
    };
    const Case cases[] = {
        {"empty script", [](ScriptedPrompter&) {}, box, "script is empty"},
        {"another kind", [](ScriptedPrompter& p) { p.expectPassword("x"); }, box, "expected inputPassword"},
        {"another text", [](ScriptedPrompter& p) { p.expectMessageBox(Answer::Yes, "Сохранить"); }, box,
         "expected one with \"Сохранить\""},
        {"answer the buttons cannot give", [](ScriptedPrompter& p) { p.expectMessageBox(Answer::Ok); }, box,
         "cannot be given by the buttons"},
        {"item out of range", [](ScriptedPrompter& p) { p.expectChoice(2); },
         [](ScriptedPrompter& p) {
             p.chooseItem("Схема", {"a", "b"}, 0);
         },
         "not among the 2 items"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> reported;
        ScriptedPrompter script([&](const std::string& problem) { reported.push_back(problem); });
        c.script(script);
        EXPECT_THROW(c.ask(script), UnexpectedPrompt) << c.name;
        // Checked while the script is still alive: its destructor would report the steps left over
        // by the second and third rows too. ASSERT also stops the test before reported[0] is read
        // from an empty vector.
        ASSERT_EQ(reported.size(), 1u) << c.name;
        EXPECT_THAT(reported[0], HasSubstr(c.problem)) << c.name;
        // A recorded problem keeps finished() false even in the rows where no step is left.
        EXPECT_FALSE(script.finished()) << c.name;
    }
}

// The inner scope sets the moment of destruction, so the test can look at the reports before and
// after it.
TEST(ScriptedPrompter, AnswersLeftInTheScriptAreReported) {
    std::vector<std::string> reported;
    {
        ScriptedPrompter script([&](const std::string& problem) { reported.push_back(problem); });
        script.expectMessageBox(Answer::Ok, "Готово").expectPassword("p");
        EXPECT_EQ(script.messageBox("Готово", "", Buttons::Ok, Icon::Information, Answer::Ok), Answer::Ok);
        // problems() already lists the waiting password step, while the handler has heard nothing
        // yet. The fragment is empty, so the message ends after the kind, without quotes.
        EXPECT_THAT(script.problems(), ElementsAre("scripted prompt never came: inputPassword"));
        EXPECT_TRUE(reported.empty());
    }
    EXPECT_THAT(reported, ElementsAre("scripted prompt never came: inputPassword"));
}
