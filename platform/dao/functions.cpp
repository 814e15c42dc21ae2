// The collation JETNOCASE, Jet's LIKE and the Jet functions, registered on
// every connection.
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "platform/dao/connection.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/oledate.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dao {

namespace {

// The view points into SQLite's own memory and is good only during the call. sqlite3_value_text
// must run before sqlite3_value_bytes, because it may convert the value and the length has to be
// that of the converted text. NULL gives an empty view, so a function that treats NULL apart must
// test for it first.
std::string_view textArg(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string_view(reinterpret_cast<const char*>(t),
                                static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

bool isNull(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// The longest text or blob the connection takes (SQLite's length limit).
std::size_t lengthLimit(sqlite3_context* ctx) {
    // A new limit of -1 only reads the current one and changes nothing.
    return static_cast<std::size_t>(sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1));
}

void resultText(sqlite3_context* ctx, const std::string& s) {
    if (s.size() > lengthLimit(ctx))
        return sqlite3_result_error_toobig(ctx);
    // SQLITE_TRANSIENT makes SQLite copy the bytes; callers pass temporaries that die when they
    // return.
    sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A value as an OLE date: ISO text or a number of days.
std::optional<double> dateArg(sqlite3_value* v) {
    // NULL and blobs end in nullopt, as the default case. What that means is left to the caller:
    // the date parts answer NULL, CDate raises an error and Format falls back to the value's text.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT:
        return oleDateFromText(textArg(v));
    default:
        return std::nullopt;
    }
}

// A failure of the function `name` as Jet words it ("Overflow (Year)").
void resultError(sqlite3_context* ctx, const char* what, const char* name) {
    const std::string message = std::string(what) + " (" + name + ")";
    sqlite3_result_error(ctx, message.c_str(), -1);
}

// Rounds halves to the even neighbour at the given number of decimals. With digits 0, 2.5 gives 2
// and 3.5 gives 4; with digits 2, 0.125 is scaled to 12.5, rounded to 12 and returned as 0.12.
double bankersRound(double x, int digits = 0) {
    const double scale = std::pow(10.0, digits);
    const double y = x * scale;
    double r = std::nearbyint(y); // default rounding mode: to even
    return r / scale;
}

// Text goes through the layer's own parser instead of SQLite's conversion. NULL reads as 0 here,
// so functions that must pass NULL on or refuse it check before calling.
double numberArg(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_TEXT)
        return text::parseDouble(textArg(v));
    return sqlite3_value_double(v);
}

// SQLite gives lengths and promises no terminator, hence the views. Text and memo columns, and so
// the indexes on them, are ordered by this result; changing the order would leave indexes in
// existing files sorted by the old one.
int jetNoCaseCollation(void*, int n1, const void* p1, int n2, const void* p2) {
    const std::string_view a(static_cast<const char*>(p1), static_cast<std::size_t>(n1));
    const std::string_view b(static_cast<const char*>(p2), static_cast<std::size_t>(n2));
    // No exception may pass through SQLite's frames; a collation cannot fail,
    // so without memory to fold the case the bytes decide.
    try {
        return jetCompareNoCase(a, b);
    } catch (...) {
        return a.compare(b);
    }
}

// Registered under the name "like" with two arguments, this takes over SQLite's LIKE operator.
// SQLite passes the pattern first: x LIKE y arrives as like(y, x), so argv[0] is the pattern and
// argv[1] the text to test.
void fnLike(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, jetLike(textArg(argv[0]), textArg(argv[1])) ? 1 : 0);
}

// A NULL condition counts as false. SQLite has computed both branches before the call, so an error
// in the branch not chosen still fails the statement.
void fnIif(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const bool cond = !isNull(argv[0]) && numberArg(argv[0]) != 0;
    sqlite3_result_value(ctx, cond ? argv[1] : argv[2]);
}

// With one argument, NULL turns into empty text. With two it turns into the second argument,
// handed on with its type, even if that is NULL as well.
void fnNz(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!isNull(argv[0]))
        return sqlite3_result_value(ctx, argv[0]);
    if (argc > 1)
        return sqlite3_result_value(ctx, argv[1]);
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

void fnVal(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    // Val skips blanks anywhere in the number.
    std::string compact;
    for (char c : textArg(argv[0]))
        if (c != ' ' && c != '\t')
            compact.push_back(c);
    sqlite3_result_double(ctx, text::parseDouble(compact));
}

// Whole numbers below 1e15 print without point or exponent, so 3.0 gives "3". Everything else gets
// 15 significant digits, which hides binary noise: 0.1 + 0.2 prints as "0.3", while 1e15 itself
// prints as "1e+15".
std::string numberText(double d) {
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return text::formatC("%.0f", d);
    return text::formatC("%.15g", d);
}

// Zero and positive numbers get a leading blank in the place of the sign: 5 gives " 5" and -5
// gives "-5". CStr uses the same number text without the blank.
void fnStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const double d = numberArg(argv[0]);
    resultText(ctx, (d >= 0 ? " " : "") + numberText(d));
}

const char* const kDatePartNames[] = {"Year", "Month", "Day", "Hour", "Minute", "Second", "Weekday"};

// Part indexes both the name used in the error and the values array below. NULL and text that is
// no date give NULL, whereas a date outside the supported range is an error.
template <int Part> void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto d = dateArg(argv[0]);
    if (!d)
        return sqlite3_result_null(ctx);
    if (!oleDateInRange(*d))
        return resultError(ctx, "Overflow", kDatePartNames[Part]);
    const DateTimeParts p = partsFromOleDate(*d);
    const int values[] = {p.year, p.month, p.day, p.hour, p.minute, p.second};
    // Part 6 has no slot in values, so this branch must return before the indexed read at the end.
    if (Part == 6) {
        // Weekday: 1 = Sunday. OLE day 0 (1899-12-30) was a Saturday.
        const auto days = static_cast<long long>(std::floor(*d));
        // Day 0 gives 6 % 7 = 6, then 7 for Saturday; day 1 gives 7 % 7 = 0, then 1 for Sunday.
        // The second + 7 and % 7 serve days before 1899-12-30, where C++ leaves a negative
        // remainder: day -8 gives -2, then 5, then 6 for Friday.
        sqlite3_result_int(ctx, static_cast<int>(((days + 6) % 7 + 7) % 7) + 1);
        return;
    }
    sqlite3_result_int(ctx, values[Part]);
}

void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(text::charLength(textArg(argv[0]))));
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    // The count is in characters, and a negative one is taken as 0, since the cast to an unsigned
    // type would turn it into a huge number.
    const auto n = sqlite3_value_int64(argv[1]);
    resultText(ctx, text::cutChars(textArg(argv[0]), n < 0 ? 0 : static_cast<std::size_t>(n)));
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const std::string_view s = textArg(argv[0]);
    const std::size_t len = text::charLength(s);
    // The count is held between 0 and the length, otherwise len - n would wrap around as an
    // unsigned number. For "abcde" and 2 the length is 5, three characters are skipped and "de"
    // remains.
    auto n = static_cast<std::size_t>(std::max<sqlite3_int64>(0, sqlite3_value_int64(argv[1])));
    if (n > len)
        n = len;
    resultText(ctx, text::midChars(s, len - n));
}

// The start counts from 1 for the caller and from 0 for midChars, so Mid("abcd", 2, 2) skips one
// character and gives "bc". Without a third argument the count stays npos and the rest of the text
// is taken; a negative count is taken as 0.
void fnMid(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const auto start = sqlite3_value_int64(argv[1]);
    if (start < 1)
        return sqlite3_result_error(ctx, "Invalid procedure call (Mid)", -1);
    std::size_t count = std::string::npos;
    if (argc > 2)
        count = static_cast<std::size_t>(std::max<sqlite3_int64>(0, sqlite3_value_int64(argv[2])));
    resultText(ctx, text::midChars(textArg(argv[0]), static_cast<std::size_t>(start - 1), count));
}

// Which is 0 for both ends, 1 for the left only and 2 for the right only. Blanks alone are
// removed; tabs and line ends stay.
template <int Which> void fnTrim(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    std::string_view s = textArg(argv[0]);
    if (Which != 2)
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
    if (Which != 1)
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
    resultText(ctx, std::string(s));
}

template <bool Upper> void fnCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, Upper ? text::toUpper(textArg(argv[0])) : text::toLower(textArg(argv[0])));
}

// Op selects the operation and must agree with the numbers in kFunctions. Int and Fix differ below
// zero: -1.5 gives -2 by floor and -1 by truncation.
template <int Op> void fnMath(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const double x = numberArg(argv[0]);
    double r = 0;
    switch (Op) {
    case 0:
        r = std::floor(x);
        break; // Int
    case 1:
        r = std::trunc(x);
        break; // Fix
    case 2:
        r = std::fabs(x);
        break; // Abs
    case 3:
        if (x < 0)
            return sqlite3_result_error(ctx, "Invalid procedure call (Sqr)", -1);
        r = std::sqrt(x);
        break;
    case 4:
        r = x > 0 ? 1 : (x < 0 ? -1 : 0);
        break; // Sgn
    case 5:
        r = std::exp(x);
        break;
    case 6:
        if (x <= 0)
            return sqlite3_result_error(ctx, "Invalid procedure call (Log)", -1);
        r = std::log(x);
        break;
    }
    // Int, Fix, Abs and Sgn keep an integer argument an integer, so Abs(-3) is 3 and not 3.0. The
    // test looks at the stored type, so numeric text gives a floating result.
    if ((Op <= 2 || Op == 4) && sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
    sqlite3_result_double(ctx, r);
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, oleDateToIso(oleDateNow()));
}
void fnDate(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, oleDateToIso(oleDateToday()));
}
void fnTime(sqlite3_context* ctx, int, sqlite3_value**) {
    const double now = oleDateNow();
    // Removing the whole days leaves the time of day as a fraction, which is a time on OLE day 0.
    resultText(ctx, oleDateToIso(now - std::floor(now)));
}

// NULL is an error here, unlike in Str, which passes it on. Format without a pattern ends up here
// too, but only after it has answered NULL itself.
void fnCStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return sqlite3_result_error(ctx, "Invalid use of Null (CStr)", -1);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return resultText(ctx, numberText(sqlite3_value_double(argv[0])));
    default:
        return resultText(ctx, std::string(textArg(argv[0])));
    }
}

// Kind selects the target type and must agree with kFunctions, where CInt has number 5. NULL is
// refused for each kind, and text is parsed as a number first.
template <int Kind> void fnConvertNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_error(ctx, "Invalid use of Null", -1);
    const double x = numberArg(argv[0]);
    switch (Kind) {
    case 0: { // CLng
        const double r = bankersRound(x);
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // reported as overflow and never reaches the integer cast.
        if (!(r >= -2147483648.0 && r <= 2147483647.0))
            return resultError(ctx, "Overflow", "CLng");
        return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
    }
    case 5: { // CInt
        const double r = bankersRound(x);
        // The range is tested after rounding: 32767.5 goes to the even 32768 and overflows, while
        // -32768.5 goes to -32768 and passes.
        if (!(r >= -32768.0 && r <= 32767.0))
            return resultError(ctx, "Overflow", "CInt");
        return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
    }
    case 1:
        return sqlite3_result_double(ctx, x); // CDbl
    case 2:
        // Narrowing to float drops the extra precision, and the result is widened again for
        // SQLite: 0.1 comes back as about 0.100000001.
        return sqlite3_result_double(ctx, static_cast<float>(x)); // CSng
    case 3:
        return sqlite3_result_double(ctx, bankersRound(x, 4)); // CCur
    case 4:
        // True is -1, as in IsNull below; any number other than 0 counts as true.
        return sqlite3_result_int(ctx, x != 0 ? -1 : 0); // CBool
    }
}

// Stricter than the date parts: NULL or text that is no date fails the statement instead of giving
// NULL.
void fnCDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto d = dateArg(argv[0]);
    if (!d)
        return sqlite3_result_error(ctx, "Type mismatch (CDate)", -1);
    if (!oleDateInRange(*d))
        return resultError(ctx, "Overflow", "CDate");
    resultText(ctx, oleDateToIso(*d));
}

// The optional start comes first in the argument list, so with three arguments the two texts move
// up by one, which a accounts for. A start below 1 is taken as 1.
void fnInStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::size_t start = 1;
    int a = 0;
    if (argc == 3) {
        start = static_cast<std::size_t>(std::max<sqlite3_int64>(1, sqlite3_value_int64(argv[0])));
        a = 1;
    }
    if (isNull(argv[a]) || isNull(argv[a + 1]))
        return sqlite3_result_null(ctx);
    // Both texts are upper-cased, which makes the search ignore case; offsets from here on refer
    // to the folded text.
    const std::string hay = text::toUpper(textArg(argv[a]));
    const std::string needle = text::toUpper(textArg(argv[a + 1]));
    const std::size_t from = text::byteOffsetOfChar(hay, start - 1);
    const std::size_t pos = hay.find(needle, from);
    if (pos == std::string::npos)
        return sqlite3_result_int(ctx, 0);
    // The byte offset is turned into a position in characters, counted from 1 and from the
    // beginning of the text even when a start was given. Searching "Abcabc" for "bc" from 3 starts
    // at byte 2, finds byte 4 and returns 5.
    sqlite3_result_int64(
        ctx, static_cast<sqlite3_int64>(text::charLength(std::string_view(hay).substr(0, pos)) + 1));
}

void fnIsNull(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_int(ctx, isNull(argv[0]) ? -1 : 0);
}

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const sqlite3_int64 n = std::max<sqlite3_int64>(0, sqlite3_value_int64(argv[0]));
    // Refused before anything is built: SQLite would refuse the text anyway.
    if (static_cast<std::uint64_t>(n) > lengthLimit(ctx))
        return sqlite3_result_error_toobig(ctx);
    resultText(ctx, std::string(static_cast<std::size_t>(n), ' '));
}

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const int digits = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    sqlite3_result_double(ctx, bankersRound(numberArg(argv[0]), digits));
}

void fnDateSerial(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Wide enough for any 32-bit argument: the range check comes after the roll-over.
    std::int64_t y = sqlite3_value_int(argv[0]);
    std::int64_t m = sqlite3_value_int(argv[1]);
    const std::int64_t d = sqlite3_value_int(argv[2]);
    // Months outside 1..12 roll into the year, days outside the month roll over.
    y += (m - 1) >= 0 ? (m - 1) / 12 : -((12 - m) / 12);
    // Month 14 adds 13 / 12 = 1 year and becomes 2. Month 0 takes the other branch, -(12 / 12) =
    // -1 year, and here -1 becomes 11 and then 12, December of the year before.
    m = ((m - 1) % 12 + 12) % 12 + 1;
    // The year is checked before it is narrowed to int and built into a date.
    if (y < kOleDateFirstYear || y > kOleDateLastYear)
        return resultError(ctx, "Overflow", "DateSerial");
    // The date is built for the first of the month and the days are added as a plain number, so
    // day 0 of March 2024 is 1 March minus one day, 29 February.
    const double date =
        oleDateFromParts({static_cast<int>(y), static_cast<int>(m), 1, 0, 0, 0}) + static_cast<double>(d - 1);
    // Needed besides the check of the year, since the day argument can carry the date past either
    // end of the range.
    if (!oleDateInRange(date))
        return resultError(ctx, "Overflow", "DateSerial");
    resultText(ctx, oleDateToIso(date));
}

void fnStrComp(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const int c = jetCompareNoCase(textArg(argv[0]), textArg(argv[1]));
    // Reduced to exactly -1, 0 or 1, so callers do not depend on the size of the comparison's
    // result.
    sqlite3_result_int(ctx, c < 0 ? -1 : (c > 0 ? 1 : 0));
}

// Returns the Unicode code point of the first character, not its first byte. NULL reads as empty
// text and so raises the same error.
void fnAsc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::string_view s = textArg(argv[0]);
    if (s.empty())
        return sqlite3_result_error(ctx, "Invalid procedure call (Asc)", -1);
    std::size_t pos = 0;
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(text::decodeUtf8(s, pos)));
}

void fnChr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const sqlite3_int64 code = sqlite3_value_int64(argv[0]);
    // A character code: no negative number, no surrogate half, nothing past Unicode.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return resultError(ctx, "Invalid procedure call", "Chr");
    std::string out;
    text::appendUtf8(out, static_cast<char32_t>(code));
    resultText(ctx, out);
}

// Format(value, format): dates by yyyy yy mm dd hh nn ss, numbers by "0.00"-like
// patterns or the names Fixed, Standard, General Number; anything else as text.
void fnFormat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    if (argc < 2)
        return fnCStr(ctx, 1, argv);
    // Format codes are read without regard to case (callers may upper-case whole texts).
    const std::string fmt = text::toLower(textArg(argv[1]));
    const int type = sqlite3_value_type(argv[0]);
    // A pattern with yy, dd, nn or hh, or one of the two named date formats, is treated as a date
    // pattern; all others go on to the text and number rules further down.
    const bool dateLike = fmt.find("yy") != std::string::npos || fmt.find("dd") != std::string::npos ||
                          fmt.find("nn") != std::string::npos || fmt.find("hh") != std::string::npos ||
                          text::equalNoCase(fmt, "Short Date") || text::equalNoCase(fmt, "General Date");
    if (dateLike) {
        const auto d = dateArg(argv[0]);
        // A value that cannot be read as a date is returned as its own text, not as an error.
        if (!d)
            return resultText(ctx, std::string(textArg(argv[0])));
        if (!oleDateInRange(*d))
            return resultError(ctx, "Overflow", "Format");
        const DateTimeParts p = partsFromOleDate(*d);
        if (text::equalNoCase(fmt, "Short Date"))
            return resultText(ctx, text::formatC("%02d.%02d.%04d", p.day, p.month, p.year));
        if (text::equalNoCase(fmt, "General Date"))
            return resultText(ctx, oleDateToIso(*d));
        std::string out;
        std::size_t i = 0;
        // Compares the token with the pattern at i; near the end compare clips the length, so a
        // token cut short does not match.
        auto starts = [&](const char* t) { return fmt.compare(i, std::strlen(t), t) == 0; };
        while (i < fmt.size()) {
            // yyyy must be tried before yy, or a four-digit year would print as two digits twice.
            // With dd.mm.yyyy, 5 March 2024 gives "05.03.2024", the dots being copied by the last
            // branch.
            if (starts("yyyy")) {
                out += text::formatC("%04d", p.year);
                i += 4;
            } else if (starts("yy")) {
                out += text::formatC("%02d", p.year % 100);
                i += 2;
            } else if (starts("mm")) {
                out += text::formatC("%02d", p.month);
                i += 2;
            } else if (starts("dd")) {
                out += text::formatC("%02d", p.day);
                i += 2;
            } else if (starts("hh")) {
                out += text::formatC("%02d", p.hour);
                i += 2;
            } else if (starts("nn")) {
                out += text::formatC("%02d", p.minute);
                i += 2;
            } else if (starts("ss")) {
                out += text::formatC("%02d", p.second);
                i += 2;
            } else {
                out.push_back(fmt[i++]);
            }
        }
        return resultText(ctx, out);
    }
    if (type == SQLITE_TEXT && oleDateFromText(textArg(argv[0])) == std::nullopt &&
        text::parseDouble(textArg(argv[0])) == 0)
        return resultText(ctx, std::string(textArg(argv[0])));
    const double x = numberArg(argv[0]);
    if (text::equalNoCase(fmt, "Fixed") || text::equalNoCase(fmt, "Standard"))
        return resultText(ctx, text::formatC("%.2f", x));
    if (text::equalNoCase(fmt, "General Number"))
        return resultText(ctx, numberText(x));
    // Only the run of 0 and # straight after the first dot matters, as the number of decimals:
    // "0.00" gives 2, "#,##0.0" gives 1 and "0" gives 0.
    const std::size_t dot = fmt.find('.');
    int decimals = 0;
    if (dot != std::string::npos)
        for (std::size_t k = dot + 1; k < fmt.size() && (fmt[k] == '0' || fmt[k] == '#'); ++k)
            ++decimals;
    // Rounding to even comes before printing, so 0.125 with "0.00" gives "0.12".
    resultText(ctx, text::formatC("%.*f", decimals, bankersRound(x, decimals)));
}

using FunctionBody = void (*)(sqlite3_context*, int, sqlite3_value**);

// A function as SQLite calls it: no C++ exception may unwind through SQLite's
// C frames, so every one ends here as the statement's error.
template <FunctionBody Body> void guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    // Handlers are tried in order, so the special cases must stay above std::exception, from which
    // bad_alloc and length_error derive. SQLite copies the message, so it may die with the
    // exception.
    try {
        Body(ctx, argc, argv);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::length_error&) {
        sqlite3_result_error_toobig(ctx);
    } catch (const DaoException& e) {
        sqlite3_result_error(ctx, e.description().c_str(), -1);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "Unexpected failure in a function", -1);
    }
}

// SQLite selects a function by name and exact number of arguments, so one with an optional
// argument needs an entry for each count; its body tells them apart by argc.
struct FunctionEntry {
    const char* name;
    int args;
    FunctionBody fn;
    bool deterministic;
};

// The template numbers must match the cases in the bodies. Each fn is wrapped in guarded, which a
// new entry needs too, because SQLite calls the pointer directly.
const FunctionEntry kFunctions[] = {
    {"like", 2, guarded<fnLike>, true},
    {"jet_iif", 3, guarded<fnIif>, true},
    {"jet_nz", 1, guarded<fnNz>, true},
    {"jet_nz", 2, guarded<fnNz>, true},
    {"jet_val", 1, guarded<fnVal>, true},
    {"jet_str", 1, guarded<fnStr>, true},
    {"jet_year", 1, guarded<fnDatePart<0>>, true},
    {"jet_month", 1, guarded<fnDatePart<1>>, true},
    {"jet_day", 1, guarded<fnDatePart<2>>, true},
    {"jet_hour", 1, guarded<fnDatePart<3>>, true},
    {"jet_minute", 1, guarded<fnDatePart<4>>, true},
    {"jet_second", 1, guarded<fnDatePart<5>>, true},
    {"jet_weekday", 1, guarded<fnDatePart<6>>, true},
    {"jet_format", 1, guarded<fnFormat>, true},
    {"jet_format", 2, guarded<fnFormat>, true},
    {"jet_len", 1, guarded<fnLen>, true},
    {"jet_left", 2, guarded<fnLeft>, true},
    {"jet_right", 2, guarded<fnRight>, true},
    {"jet_mid", 2, guarded<fnMid>, true},
    {"jet_mid", 3, guarded<fnMid>, true},
    {"jet_trim", 1, guarded<fnTrim<0>>, true},
    {"jet_ltrim", 1, guarded<fnTrim<1>>, true},
    {"jet_rtrim", 1, guarded<fnTrim<2>>, true},
    {"jet_ucase", 1, guarded<fnCase<true>>, true},
    {"jet_lcase", 1, guarded<fnCase<false>>, true},
    {"jet_int", 1, guarded<fnMath<0>>, true},
    {"jet_fix", 1, guarded<fnMath<1>>, true},
    {"jet_abs", 1, guarded<fnMath<2>>, true},
    {"jet_sqr", 1, guarded<fnMath<3>>, true},
    {"jet_sgn", 1, guarded<fnMath<4>>, true},
    {"jet_exp", 1, guarded<fnMath<5>>, true},
    {"jet_log", 1, guarded<fnMath<6>>, true},
    {"jet_now", 0, guarded<fnNow>, false},
    {"jet_date", 0, guarded<fnDate>, false},
    {"jet_time", 0, guarded<fnTime>, false},
    {"jet_cstr", 1, guarded<fnCStr>, true},
    {"jet_clng", 1, guarded<fnConvertNumber<0>>, true},
    {"jet_cint", 1, guarded<fnConvertNumber<5>>, true},
    {"jet_cdbl", 1, guarded<fnConvertNumber<1>>, true},
    {"jet_csng", 1, guarded<fnConvertNumber<2>>, true},
    {"jet_ccur", 1, guarded<fnConvertNumber<3>>, true},
    {"jet_cbool", 1, guarded<fnConvertNumber<4>>, true},
    {"jet_cdate", 1, guarded<fnCDate>, true},
    {"jet_instr", 2, guarded<fnInStr>, true},
    {"jet_instr", 3, guarded<fnInStr>, true},
    {"jet_isnull", 1, guarded<fnIsNull>, true},
    {"jet_space", 1, guarded<fnSpace>, true},
    {"jet_round", 1, guarded<fnRound>, true},
    {"jet_round", 2, guarded<fnRound>, true},
    {"jet_dateserial", 3, guarded<fnDateSerial>, true},
    {"jet_strcomp", 2, guarded<fnStrComp>, true},
    {"jet_asc", 1, guarded<fnAsc>, true},
    {"jet_chr", 1, guarded<fnChr>, true},
};

} // namespace

// Collations and functions belong to a connection and are not stored in the file, so this must run
// before a statement that compares by JETNOCASE or calls a jet_ function. The first registration
// that fails ends in throwSqlite.
void Connection::registerFunctions() {
    int rc =
        sqlite3_create_collation_v2(db.get(), "JETNOCASE", SQLITE_UTF8, nullptr, jetNoCaseCollation, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(db.get(), rc, path);
    // The functions serve the statements the programs run: a view, trigger or
    // CHECK of a file (whoever wrote it) cannot call them, so opening a file
    // runs none of them. No schema object of the system's own calls one.
    for (const FunctionEntry& f : kFunctions) {
        // SQLITE_DETERMINISTIC lets SQLite reuse a result for equal arguments, so the clock
        // functions Now, Date and Time must stay without it.
        const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        rc = sqlite3_create_function_v2(db.get(), f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr,
                                        nullptr);
        if (rc != SQLITE_OK)
            throwSqlite(db.get(), rc, path);
    }
}

} // namespace pelta::dao
