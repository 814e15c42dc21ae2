/*
 * Asks Yes/No boxes on a terminal: messageBox() prints the question, reads a line, brings it to a
 * plain lower-case word and compares that with the known answers. Boxes with other buttons go to
 * the base class, which prints and returns the default without reading.
 */
#include "platform/prompt/terminalprompter.h"

#include <iostream>
#include <string>

namespace pelta::prompt {

namespace {

constexpr int kAttempts = 3;

// The typed word in lower case (ASCII letters and the Cyrillic letters of
// the answers) without surrounding blanks.
std::string normalisedAnswer(std::string line) {
    // getline() removes only the '\n', so a line ending in "\r\n" still carries its '\r' here.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    line = start == std::string::npos ? std::string() : line.substr(start);
    for (const auto& [upper, lower] :
         {std::pair<std::string, std::string>{"Д", "д"}, {"А", "а"}, {"Н", "н"}, {"Е", "е"}, {"Т", "т"}}) {
        // Replaces whole UTF-8 sequences, not single bytes. The search resumes at the replaced
        // letter, which no longer matches, so the loop ends.
        for (std::size_t at = line.find(upper); at != std::string::npos; at = line.find(upper, at))
            line.replace(at, upper.size(), lower);
    }
    for (char& c : line)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return line;
}

} // namespace

TerminalPrompter::TerminalPrompter(std::istream& in, std::ostream& out)
    : ConsolePrompter(out), in_(in), out_(out) {}

TerminalPrompter::TerminalPrompter() : TerminalPrompter(std::cin, std::cerr) {}

Answer TerminalPrompter::messageBox(const std::string& text, const std::string& caption, Buttons buttons,
                                    Icon icon, Answer defaultAnswer) {
    if (buttons != Buttons::YesNo)
        return ConsolePrompter::messageBox(text, caption, buttons, icon, defaultAnswer);
    // The capitals show which answer an empty line gives.
    const char* const choices = defaultAnswer == Answer::No ? " (да/НЕТ) " : " (ДА/нет) ";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!caption.empty())
            out_ << caption << ": ";
        out_ << text << choices;
        out_.flush();
        std::string line;
        if (!std::getline(in_, line)) {
            // No typed Enter has ended the prompt's line, so it is ended here.
            out_ << '\n';
            return defaultAnswer;
        }
        const std::string answer = normalisedAnswer(line);
        // A line of blanks alone counts as empty too.
        if (answer.empty())
            return defaultAnswer;
        if (answer == "да" || answer == "д" || answer == "y" || answer == "yes")
            return Answer::Yes;
        if (answer == "нет" || answer == "н" || answer == "n" || answer == "no")
            return Answer::No;
    }
    return defaultAnswer;
}

} // namespace pelta::prompt
