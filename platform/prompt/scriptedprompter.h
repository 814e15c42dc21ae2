#pragma once
// The prompter of the tests: a script of the prompts a test expects, in order,
// each with the answer to give.
//
// Use from GoogleTest:
//
//     auto script = std::make_unique<ScriptedPrompter>(
//         [](const std::string& problem) { ADD_FAILURE() << problem; });
//     script->expectPassword("secret", "Введите пароль")
//           .expectMessageBox(Answer::Yes, "Продолжить?");
//     ScopedPrompter scoped(std::move(script));
//     ... code under test ...
//
// A prompt that is not the next one of the script (another kind, a text that
// does not contain the expected fragment, an answer that its buttons or items
// cannot give, or no expectation left) is a problem: it goes to the failure
// handler, is kept in problems(), and the prompt throws UnexpectedPrompt, so
// the code under test does not go on with an answer nobody scripted. Answers
// still in the script when the prompter is destroyed (at the end of the
// ScopedPrompter's scope) go to the handler too. Without a handler, a test
// checks problems() (or EXPECT_TRUE(script.finished())) itself.

#include "platform/prompt/prompter.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelta::prompt {

// Thrown by a scripted prompter at a prompt its script did not expect.
class UnexpectedPrompt : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ScriptedPrompter : public Prompter {
public:
    // Receives each problem as it happens; may be empty.
    using FailureHandler = std::function<void(const std::string&)>;

    explicit ScriptedPrompter(FailureHandler onFailure = {});
    // Reports every answer left in the script to the handler.
    ~ScriptedPrompter() override;

    // Each adds one expected prompt to the end of the script. `fragment`, when
    // not empty, must occur in the prompt's text or caption. A nullopt answer
    // is a cancelled input.
    ScriptedPrompter& expectMessageBox(Answer answer, std::string fragment = {});
    ScriptedPrompter& expectText(std::optional<std::string> answer, std::string fragment = {});
    ScriptedPrompter& expectPassword(std::optional<std::string> answer, std::string fragment = {});
    ScriptedPrompter& expectChoice(std::optional<int> answer, std::string fragment = {});
    ScriptedPrompter& expectFolder(std::optional<std::string> answer, std::string fragment = {});

    // The problems so far, then one for each answer still in the script.
    std::vector<std::string> problems() const;
    // True when every scripted prompt came, in order, and nothing else did.
    bool finished() const { return problems().empty(); }
    // Every prompt asked so far, one line each ("kind: caption: text").
    std::vector<std::string> asked() const;

    Answer messageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                      Answer defaultAnswer) override;
    std::optional<std::string> inputText(const std::string& prompt, const std::string& caption,
                                         const std::string& initial) override;
    std::optional<std::string> inputPassword(const std::string& prompt) override;
    std::optional<int> chooseItem(const std::string& prompt, const std::vector<std::string>& items,
                                  int defaultIndex) override;
    std::optional<std::string> chooseFolder(const std::string& prompt, const std::string& initial) override;

private:
    enum class Kind { MessageBox, Text, Password, Choice, Folder };
    struct Step {
        Kind kind;
        std::string fragment;
        Answer answer = Answer::Ok;      // for a message box
        std::optional<std::string> text; // for text, password and folder inputs
        std::optional<int> index;        // for a choice
    };

    // Takes the next step for a prompt of `kind`; on a mismatch records the
    // problem and throws UnexpectedPrompt.
    Step next(Kind kind, const std::string& caption, const std::string& text);
    [[noreturn]] void fail(std::unique_lock<std::mutex>& lock, const std::string& problem);
    static const char* kindName(Kind kind);

    FailureHandler onFailure_;
    mutable std::mutex mutex_;
    std::deque<Step> script_;
    std::vector<std::string> problems_;
    std::vector<std::string> asked_;
};

} // namespace pelta::prompt
