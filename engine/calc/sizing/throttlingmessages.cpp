/*
 * Writes messages about one consumer, whose padded field is built once and put in place of a fixed
 * marker in each text. Ordinary messages go to the message log, while a device that could not be
 * sized goes to the protocol and also raises the fatal error flag.
 */
#include "engine/calc/sizing/throttlingmessages.h"

#include "platform/text/utf8.h"

#include <cstdarg>

namespace pelta::engine {

namespace {
constexpr std::string_view kConsumerPlaceholder = "[%-*s %-*s]";
constexpr std::size_t kKodWidth = 5;
constexpr std::size_t kUzelWidth = 25;

// Doubles each percent sign so that a name such as "A%d" prints literally inside a format string.
std::string escapePercent(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}
} // namespace

ThrottlingMessages::ThrottlingMessages(MessageLog& log, CharacteristicLog& errors, std::string_view kod,
                                       std::string_view uzel)
    : log_(log), errors_(errors), kod_(kod), uzel_(uzel),
      consumerField_("[" + text::padChars(kod, kKodWidth) + " " + text::padChars(uzel, kUzelWidth) + "]"),
      escapedConsumerField_(escapePercent(consumerField_)) {}

namespace {
std::string withConsumer(std::string text, const std::string& field) {
    // The search resumes behind the inserted field, so a name containing the marker cannot cause
    // endless replacement.
    for (std::size_t at = text.find(kConsumerPlaceholder); at != std::string::npos;
         at = text.find(kConsumerPlaceholder, at + field.size()))
        text.replace(at, kConsumerPlaceholder.size(), field);
    return text;
}
} // namespace

void ThrottlingMessages::line(std::string_view text) {
    log_.log("%s", withConsumer(std::string(text), consumerField_).c_str());
}

void ThrottlingMessages::say(const char* format, ...) {
    // The marker must go before formatting, or its own specifiers would consume the caller's
    // arguments.
    const std::string text = withConsumer(format, escapedConsumerField_);
    va_list args;
    va_start(args, format);
    log_.logV(text.c_str(), args);
    va_end(args);
}

void ThrottlingMessages::reportUnsized(std::string_view device, std::string_view reason) {
    std::string line = "Потребитель ";
    line += kod_;
    line += " ";
    line += uzel_;
    line += ": ";
    line += device;
    line += ": расчет не выполнен, ";
    line += reason;
    line += "\n";
    errors_.protocol(line);
    errors_.setFatalError();
}

} // namespace pelta::engine
