/*
 * Formats printf-style messages, keeps their text and passes them to the protocol until the run's
 * limit is reached. log() wraps logV(), which has formatInCLocale() walk the format and hand each
 * conversion to appendConversion(); all conversions draw from one argument list, so each must take
 * exactly its own arguments. The finished message is cut, added to the kept text and only then
 * checked against the limit. The kept text grows until clear(), while the counter runs on.
 */
#include "engine/run/messagelog.h"

#include "engine/run/protocol.h"
#include "platform/text/utf8.h"

#include <cctype>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace pelta::engine {

namespace {

// One conversion of a printf format, formatted alone with the argument it
// takes; a text with a width is padded by characters, not bytes, so columns
// of Cyrillic names line up.
void appendConversion(std::string& out, const std::string& spec, va_list& args) {
    // `args` comes by reference so that what this conversion takes is gone for the next one.
    // `spec` runs from the "%" to the conversion letter.
    const char conversion = spec.back();
    // The width and precision a conversion takes from the arguments ("%*s").
    std::string fixed;
    int width = -1;
    bool leftAligned = false;
    for (std::size_t i = 0; i + 1 < spec.size(); ++i) {
        if (spec[i] == '*') {
            const int value = va_arg(args, int);
            // A "*" right after a point is a precision, any other a width: "%*.*f" with 8 and 2
            // becomes "%8.2f".
            const bool isWidth = i == 0 || spec[i - 1] != '.';
            if (isWidth && value < 0)
                leftAligned = true;
            fixed += std::to_string(isWidth && value < 0 ? -value : value);
        } else {
            fixed += spec[i];
        }
    }
    fixed += conversion;
    char buffer[512];
    auto formatted = [&](auto value) {
        const int n = std::snprintf(buffer, sizeof buffer, fixed.c_str(), value);
        if (n < 0)
            return std::string();
        // snprintf returns the full length without the terminator, so 511 still fits the buffer
        // and 512 takes the second, exactly sized pass.
        if (static_cast<std::size_t>(n) < sizeof buffer)
            return std::string(buffer, static_cast<std::size_t>(n));
        std::string big(static_cast<std::size_t>(n), '\0');
        std::snprintf(big.data(), big.size() + 1, fixed.c_str(), value);
        return big;
    };
    // "ll" also contains "l", so isLongLong has to be tested before isLong below.
    const bool isLong = fixed.find('l') != std::string::npos;
    const bool isLongLong = fixed.find("ll") != std::string::npos;
    const bool isSize = fixed.find('z') != std::string::npos;
    switch (conversion) {
    case 'd':
    case 'i':
    case 'c':
        // char and short arguments arrive promoted to int, so "%c" and "%hd" are read as int.
        out += isLongLong ? formatted(va_arg(args, long long))
               : isSize   ? formatted(va_arg(args, std::ptrdiff_t))
               : isLong   ? formatted(va_arg(args, long))
                          : formatted(va_arg(args, int));
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        out += isLongLong ? formatted(va_arg(args, unsigned long long))
               : isSize   ? formatted(va_arg(args, std::size_t))
               : isLong   ? formatted(va_arg(args, unsigned long))
                          : formatted(va_arg(args, unsigned));
        break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        out += fixed.find('L') != std::string::npos ? formatted(va_arg(args, long double))
                                                    : formatted(va_arg(args, double));
        break;
    case 'p':
        out += formatted(va_arg(args, void*));
        break;
    // Done by hand because snprintf counts bytes: four Cyrillic letters are eight bytes in UTF-8
    // and would get no padding from "%8s", while here they get four blanks. "%-8.3s" cuts the text
    // to three characters and puts five blanks after it.
    case 's': {
        const char* text = va_arg(args, const char*);
        std::string_view value = text != nullptr ? text : "(null)";
        // Flags, then the width, then ".precision" (counted in characters too).
        std::size_t at = 1;
        while (at < fixed.size() && std::string_view("-+ #0").find(fixed[at]) != std::string_view::npos)
            leftAligned = leftAligned || fixed[at++] == '-';
        std::size_t digits = at;
        while (digits < fixed.size() && std::isdigit(static_cast<unsigned char>(fixed[digits])))
            ++digits;
        if (digits > at)
            width = std::stoi(fixed.substr(at, digits - at));
        std::string shown(value);
        if (digits < fixed.size() && fixed[digits] == '.') {
            std::size_t end = digits + 1;
            while (end < fixed.size() && std::isdigit(static_cast<unsigned char>(fixed[end])))
                ++end;
            // A point without digits means precision 0, as in printf, and leaves an empty text.
            const int precision =
                end > digits + 1 ? std::stoi(fixed.substr(digits + 1, end - digits - 1)) : 0;
            shown = text::cutChars(shown, static_cast<std::size_t>(precision));
        }
        const std::size_t length = text::charLength(shown);
        const std::string padding(width > 0 && static_cast<std::size_t>(width) > length
                                      ? static_cast<std::size_t>(width) - length
                                      : 0,
                                  ' ');
        out += leftAligned ? shown + padding : padding + shown;
        break;
    }
    // Stores nothing through the pointer but still takes it, so that later conversions find their
    // own arguments.
    case 'n':
        (void)va_arg(args, void*);
        break;
    default:
        out += spec;
        break;
    }
}

// printf in the C locale, so "%g" prints a point whatever the user's locale.
std::string formatInCLocale(const char* format, va_list args) {
    // Created once and kept for the life of the process. uselocale() switches the calling thread
    // only, and the previous locale is put back before returning.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = uselocale(cLocale);
    va_list copy;
    va_copy(copy, args);
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // "%", flags, width, precision, length, conversion.
        const char* end = p + 1;
        // The test for the terminator is needed because strchr also finds '\0' in its set and the
        // scan would run past the format's end.
        while (*end != '\0' && std::strchr("-+ #0123456789.*hlLqjzt", *end) != nullptr)
            ++end;
        // The format ends inside a conversion: the rest is printed as written and no argument is
        // taken.
        if (*end == '\0') {
            out += p;
            break;
        }
        appendConversion(out, std::string(p, end + 1), copy);
        p = end;
    }
    va_end(copy);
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
    // Stops at 20001, one past the limit, so the counter cannot overflow however long the run.
    if (counter_ < kMessageLimit + 1)
        ++counter_;
    std::string message = formatInCLocale(format, args);
    // The size is in bytes and never below the character count, so a message that passes this
    // cheap test needs no cut; the cut itself counts characters.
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
