#pragma once
// The prompter of a console program whose user sits at a terminal: message
// boxes with Yes and No wait for the typed answer; everything else is
// answered as the console prompter does.

#include "platform/prompt/consoleprompter.h"

#include <iosfwd>

namespace pelta::prompt {

class TerminalPrompter : public ConsolePrompter {
public:
    // Asks on `out` and reads the answers from `in` (a test passes streams).
    TerminalPrompter(std::istream& in, std::ostream& out);
    // Standard input and standard error.
    TerminalPrompter();

    // Yes and No boxes: "да"/"д"/"y"/"yes" and "нет"/"н"/"n"/"no" in any
    // letter case; an empty line or the end of input gives the default, and
    // another text asks again (three times at most).
    Answer messageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                      Answer defaultAnswer) override;

private:
    std::istream& in_;
    std::ostream& out_;
};

} // namespace pelta::prompt
