#include "engine/run/messagelog.h"

#include "engine/run/protocol.h"
#include "platform/text/utf8.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace pelta::engine {

namespace {
// printf in the C locale, so "%g" prints a point whatever the user's locale.
std::string formatInCLocale(const char* format, va_list args) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = uselocale(cLocale);
    va_list copy;
    va_copy(copy, args);
    std::string out;
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    uselocale(previous);
    return out;
}
} // namespace

MessageLog::MessageLog(ProtocolOutput& output) : output_(output) {}

int MessageLog::log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = logV(format, args);
    va_end(args);
    return n;
}

int MessageLog::logV(const char* format, va_list args) {
    if (counter_ < kMessageLimit + 1)
        ++counter_;
    std::string message = formatInCLocale(format, args);
    if (message.size() > kMaxMessageChars)
        message = text::cutChars(message, kMaxMessageChars);
    // The kept text feeds the consumers' comments, which must not go empty
    // because the console had enough.
    text_ += message;
    if (counter_ > kMessageLimit)
        return 0;
    output_.write(message);
    return static_cast<int>(text::charLength(message));
}

std::string MessageLog::textForComment() const {
    std::string out = text_;
    for (char& c : out)
        if (c == '\n')
            c = ' ';
    return out;
}

} // namespace pelta::engine
