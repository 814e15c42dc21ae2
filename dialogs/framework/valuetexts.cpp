/*
 * Turns database values into display text and reads dates back, and puts validity conditions into
 * words. Numbers go through printf-style formats, and variantToDisplayText picks the format by the
 * kind of the value. Dates pass through DateTimeParts both ways, so dateToText and parseDateText
 * must agree on the day.month.year order. conditionToWords scans its text once from left to right
 * and copies whatever it does not recognise.
 */
#include "dialogs/framework/valuetexts.h"

#include <array>
#include <cmath>

#include "platform/dao/oledate.h"
#include "platform/text/localtime.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

// Fifteen significant digits hide the last binary noise of a double: 0.1 + 0.2 shows as 0.3.
std::string realToDisplayText(double value) {
    return text::formatC("%.15g", value);
}

std::string floatToDisplayText(float value) {
    return text::formatC("%.15g", static_cast<double>(value));
}

std::string intToText(int value) {
    return text::formatC("%d", value);
}

std::string longToText(long value) {
    return text::formatC("%ld", value);
}

std::string variantToDisplayText(const dao::Variant& value) {
    using Kind = dao::Variant::Kind;
    switch (value.kind()) {
    case Kind::Short:
    case Kind::Long:
        return longToText(static_cast<long>(value.rawInt()));
    case Kind::Single:
        return floatToDisplayText(static_cast<float>(value.rawReal()));
    case Kind::Double:
        return realToDisplayText(value.rawReal());
    case Kind::Date:
        return dateToText(value.rawReal());
    case Kind::Text:
        return value.textRef();
    case Kind::Bool:
        return value.rawInt() != 0 ? "1" : "0";
    default:
        return {};
    }
}

// Scales, rounds to a whole number and scales back: 2.345 with 2 places gives about 234.5, then
// 235, then "2.35". The decision falls on the binary product, so 1.005 with 2 places gives
// 100.49999999999999 and ends as "1".
std::string roundToText(double x, int places) {
    const double scale = std::pow(10.0, places);
    const double product = x * scale;
    // Above 2^62 a double is a whole number already.
    if (!std::isfinite(product) || std::fabs(product) >= 4.611686018427387904e18)
        return realToDisplayText(product / scale);
    // The limit above keeps this cast in range; converting a larger double or a NaN to long long
    // is undefined. For -2.5 with 0 places, whole is -2 and the fraction -0.5, so it steps down to
    // -3.
    auto whole = static_cast<long long>(product); // toward zero
    const double fraction = product - static_cast<double>(whole);
    if (fraction >= 0.5)
        ++whole;
    else if (fraction <= -0.5)
        --whole;
    // Going through an integer also drops a negative zero: -0.4 with 0 places gives "0", not "-0".
    return realToDisplayText(static_cast<double>(whole) / scale);
}

std::string commaToPoint(std::string text) {
    for (char& c : text)
        if (c == ',')
            c = '.';
    return text;
}

std::string dateToText(double oleDate) {
    const dao::DateTimeParts parts = dao::partsFromOleDate(oleDate);
    return text::formatC("%d.%d.%d", parts.day, parts.month, parts.year);
}

bool parseDateText(std::string_view input, double& date) {
    std::string textDate = commaToPoint(std::string(input));
    // Today takes the same way through the parser as typed text, so the result carries no time of
    // day.
    if (textDate.empty())
        textDate = dateToText(dao::oleDateToday());
    const std::size_t first = textDate.find('.');
    if (first == std::string::npos)
        return false;
    const std::size_t second = textDate.find('.', first + 1);
    if (second == std::string::npos)
        return false;
    const std::string_view whole = textDate;
    // Numbers beyond an int are no date either.
    const long day = text::parseLong(whole.substr(0, first));
    // For "12.03.2004" the points are at 2 and 5, so the month is the two characters from 3. The
    // year takes everything behind the second point, further points included.
    const long month = text::parseLong(whole.substr(first + 1, second - first - 1));
    const long year = text::parseLong(whole.substr(second + 1));
    // Checked while the numbers are still long, so the casts to int below cannot cut off a large
    // number and turn it into a valid date. `date` is written only after this.
    if (!text::isCalendarDate(year, month, day))
        return false;
    dao::DateTimeParts parts;
    parts.year = static_cast<int>(year);
    parts.month = static_cast<int>(month);
    parts.day = static_cast<int>(day);
    date = dao::oleDateFromParts(parts);
    return true;
}

namespace {

// Bytes from 0x80 up belong to UTF-8 letters outside ASCII, so a Cyrillic name stays one word. The
// unsigned cast is needed because a plain char may be negative there.
bool isWordByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
           b == '_';
}

// With `word` set, `from` must equal a whole word; otherwise it is matched as a prefix at the
// current place.
struct Replacement {
    std::string_view from;
    std::string_view to;
    bool word;
};

// In the order in which they are tried at each place.
constexpr std::array<Replacement, 9> kReplacements = {{
    {"AND", " и ", true},
    {"OR", " или ", true},
    {"NOT", "не", true},
    {">=", " больше либо равно ", false},
    {"<=", " меньше либо равно ", false},
    {"<>", " не равно ", false},
    {"=", " равно ", false},
    {">", " больше ", false},
    {"<", " меньше ", false},
}};

} // namespace

std::string conditionToWords(std::string_view condition) {
    if (condition.empty())
        return {};
    // This covers the whole condition, quoted and bracketed parts too: 'a,b' comes out as 'A.B'.
    // The views taken below point into `upper`, so it must not change during the scan.
    const std::string upper = commaToPoint(text::toUpper(condition));
    std::string out = "Значение должно быть:  ";
    std::size_t i = 0;
    while (i < upper.size()) {
        const char c = upper[i];
        // A bracketed name or a quoted text stays as it is.
        if (c == '[' || c == '"' || c == '\'') {
            const char close = c == '[' ? ']' : c;
            std::size_t end = upper.find(close, i + 1);
            // The closing sign is copied along with the part. Without one, everything up to the
            // end of the text is taken as it stands.
            end = end == std::string::npos ? upper.size() : end + 1;
            out.append(upper, i, end - i);
            i = end;
            continue;
        }
        if (isWordByte(c)) {
            std::size_t end = i;
            // Taking the longest run of word bytes keeps the OR inside FORMAT from being replaced.
            while (end < upper.size() && isWordByte(upper[end]))
                ++end;
            const std::string_view word(upper.data() + i, end - i);
            const Replacement* found = nullptr;
            for (const Replacement& r : kReplacements)
                if (r.word && r.from == word)
                    found = &r;
            if (found)
                out.append(found->to);
            else
                out.append(word);
            i = end;
            continue;
        }
        const std::string_view rest(upper.data() + i, upper.size() - i);
        const Replacement* found = nullptr;
        // The first match wins, so the two-character operators must stand before "=", ">" and "<"
        // in the table. Otherwise ">=" would come out as "больше" followed by "равно".
        for (const Replacement& r : kReplacements)
            if (!r.word && rest.starts_with(r.from)) {
                found = &r;
                break;
            }
        if (found) {
            out.append(found->to);
            i += found->from.size();
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

} // namespace pelta::dialogs
