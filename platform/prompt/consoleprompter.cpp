/*
 * Answers prompts without reading any input: each method writes its prompt through print() and
 * returns at once with the caller's default or with nullopt. The mutex is held only inside
 * print(), so prompts from several threads come out as whole lines.
 */
#include "platform/prompt/consoleprompter.h"

#include <iostream>

namespace pelta::prompt {

ConsolePrompter::ConsolePrompter(std::ostream& out) : out_(out) {}

ConsolePrompter::ConsolePrompter() : ConsolePrompter(std::cerr) {}

void ConsolePrompter::print(const std::string& caption, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!caption.empty())
        out_ << caption << ": ";
    out_ << text << '\n';
    // Flushed at once, so the line shows even when the stream is buffered and the program goes on
    // working.
    out_.flush();
}

Answer ConsolePrompter::messageBox(const std::string& text, const std::string& caption, Buttons, Icon,
                                   Answer defaultAnswer) {
    print(caption, text);
    return defaultAnswer;
}

std::optional<std::string> ConsolePrompter::inputText(const std::string& prompt, const std::string& caption,
                                                      const std::string&) {
    print(caption, prompt);
    return std::nullopt;
}

std::optional<std::string> ConsolePrompter::inputPassword(const std::string& prompt) {
    print({}, prompt);
    return std::nullopt;
}

std::optional<int> ConsolePrompter::chooseItem(const std::string& prompt,
                                               const std::vector<std::string>& items, int defaultIndex) {
    print({}, prompt);
    // With three items, index 2 is returned and 3 gives nullopt; with no items, no index passes.
    if (defaultIndex < 0 || static_cast<std::size_t>(defaultIndex) >= items.size())
        return std::nullopt;
    return defaultIndex;
}

std::optional<std::string> ConsolePrompter::chooseFolder(const std::string& prompt, const std::string&) {
    print({}, prompt);
    return std::nullopt;
}

} // namespace pelta::prompt
