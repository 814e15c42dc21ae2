#pragma once
// The prompter of the console programs: it prints what it would ask to
// standard error and never waits for an answer.

#include "platform/prompt/prompter.h"

#include <iosfwd>
#include <mutex>

namespace pelta::prompt {

// Prints every prompt as one line ("caption: text", or the text alone) and
// answers at once: a message box with the caller's default answer, a choice
// with the caller's default item (none when that index is out of range), and
// every text, password or folder input as cancelled, since nobody typed one.
class ConsolePrompter : public Prompter {
public:
    // Prints to `out` (standard error unless a test passes another stream).
    explicit ConsolePrompter(std::ostream& out);
    ConsolePrompter();

    Answer messageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                      Answer defaultAnswer) override;
    std::optional<std::string> inputText(const std::string& prompt, const std::string& caption,
                                         const std::string& initial) override;
    std::optional<std::string> inputPassword(const std::string& prompt) override;
    std::optional<int> chooseItem(const std::string& prompt, const std::vector<std::string>& items,
                                  int defaultIndex) override;
    std::optional<std::string> chooseFolder(const std::string& prompt, const std::string& initial) override;

private:
    void print(const std::string& caption, const std::string& text);

    std::ostream& out_;
    std::mutex mutex_;
};

} // namespace pelta::prompt
