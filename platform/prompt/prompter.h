#pragma once
// How code below the GUI asks the user. The GUI installs a Qt prompter; the
// console programs install one that prints and never waits; tests install a
// scripted one.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelta::prompt {

// Buttons of a message box, as the Windows MB_ codes group them.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Warning, Error, Question };
// The answer a message box returns.
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

class Prompter {
public:
    virtual ~Prompter() = default;

    // A message box; `defaultAnswer` is what a prompter that cannot ask returns.
    virtual Answer messageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                              Answer defaultAnswer) = 0;

    // One line of text; nullopt when cancelled (or when it cannot ask).
    virtual std::optional<std::string> inputText(const std::string& prompt, const std::string& caption,
                                                 const std::string& initial) = 0;

    // A password (not echoed); nullopt when cancelled.
    virtual std::optional<std::string> inputPassword(const std::string& prompt) = 0;

    // One item of `items` (its index); nullopt when cancelled.
    virtual std::optional<int> chooseItem(const std::string& prompt, const std::vector<std::string>& items,
                                          int defaultIndex) = 0;

    // A folder; nullopt when cancelled.
    virtual std::optional<std::string> chooseFolder(const std::string& prompt,
                                                    const std::string& initial) = 0;
};

// The process-wide prompter. Until one is installed, a console prompter answers.
Prompter& prompter();

// Installs `p` as the process-wide prompter and returns the previous one.
// Installing null puts a console prompter back.
std::unique_ptr<Prompter> installPrompter(std::unique_ptr<Prompter> p);

// Installs a prompter for the life of a scope (a test, a batch run) and puts
// the previous one back at its end.
class ScopedPrompter {
public:
    explicit ScopedPrompter(std::unique_ptr<Prompter> p);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    std::unique_ptr<Prompter> previous_;
};

} // namespace pelta::prompt
