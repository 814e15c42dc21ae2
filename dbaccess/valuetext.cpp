/*
 * Turns database values into display text and typed text back into values. On the way out,
 * variantToText picks a format by the value's kind, asks the policy for the date layout and trims
 * trailing blanks. On the way in, parseFieldText does the strict work of scanning, range checking
 * and building the value, and textToVariant wraps it and puts a default in place of a failure.
 * textToVariantVt is a separate path with its own type numbers and its own handling of large
 * integers. The functions keep no state between calls.
 */
#include "dbaccess/valuetext.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/dao/oledate.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dbaccess {

using dao::Variant;

namespace {

// These bits are combined with a base type number: 0x2000 | 17 is an array of type 17. They have
// to be cleared before the number is looked up in baseTypeName.
constexpr int kArrayFlag = 0x2000;
constexpr int kReferenceFlag = 0x4000;

// Base type names by number, as the array and reference texts name them.
const char* baseTypeName(int vt) {
    switch (vt) {
    case 0:
        return "VT_EMPTY";
    case 1:
        return "VT_NULL";
    case 2:
        return "VT_I2";
    case 3:
        return "VT_I4";
    case 4:
        return "VT_R4";
    case 5:
        return "VT_R8";
    case 6:
        return "VT_CY";
    case 7:
        return "VT_DATE";
    case 8:
        return "VT_BSTR";
    case 9:
        return "VT_DISPATCH";
    case 10:
        return "VT_ERROR";
    case 11:
        return "VT_BOOL";
    case 12:
        return "VT_VARIANT";
    case 13:
        return "VT_UNKNOWN";
    case 16:
        return "VT_I1";
    case 17:
        return "VT_UI1";
    case 18:
        return "VT_UI2";
    case 19:
        return "VT_UI4";
    case 20:
        return "VT_I8";
    case 21:
        return "VT_UI8";
    case 22:
        return "VT_INT";
    case 23:
        return "VT_UINT";
    case 24:
        return "VT_VOID";
    case 25:
        return "VT_HRESULT";
    case 26:
        return "VT_PTR";
    case 27:
        return "VT_SAFEARRAY";
    case 28:
        return "VT_CARRAY";
    case 29:
        return "VT_USERDEFINED";
    case 30:
        return "VT_LPSTR";
    case 31:
        return "VT_LPWSTR";
    case 64:
        return "VT_FILETIME";
    case 65:
        return "VT_BLOB";
    case 66:
        return "VT_STREAM";
    case 67:
        return "VT_STORAGE";
    case 68:
        return "VT_STREAMED_OBJECT";
    case 69:
        return "VT_STORED_OBJECT";
    case 70:
        return "VT_BLOB_OBJECT";
    case 71:
        return "VT_CF";
    case 72:
        return "VT_CLSID";
    default:
        return nullptr;
    }
}

// Types whose text is their own name (no value is printed for them).
bool namedWithoutValue(int vt) {
    // Each number accepted here needs a case in baseTypeName, because variantTypeText builds a
    // std::string straight from that result and a null pointer there is undefined behaviour.
    return vt == 9 || vt == 10 || vt == 12 || vt == 13 || vt == 16 || (vt >= 20 && vt <= 31) ||
           (vt >= 64 && vt <= 72);
}

// Takes the amount in ten-thousandths and works in integers, so no binary rounding enters. 125000
// splits into 12 and 5000, and the fraction "5000" loses its zeros to give "12.5".
std::string currencyText(std::int64_t scaled) {
    const bool negative = scaled < 0;
    // Negating the lowest 64-bit value directly would overflow. Adding 1 before the negation and 1
    // again after it, in unsigned arithmetic, gives the right magnitude for that value too.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(scaled + 1)) + 1 : static_cast<std::uint64_t>(scaled);
    // The sign is written separately because the whole part may be 0: for -1 the quotient is 0,
    // and the minus of "-0.0001" would otherwise be lost.
    std::string out =
        text::formatC("%s%llu", negative ? "-" : "", static_cast<unsigned long long>(magnitude / 10000));
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    if (fraction != 0) {
        // The padding to four digits keeps the place value: a fraction of 1 must become "0001",
        // not "1". The fraction is not 0 here, so the loop stops at a nonzero digit.
        std::string digits = text::formatC("%04u", fraction);
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        out += '.' + digits;
    }
    return out;
}

std::string dateText(double oleDate, BuildPolicy policy) {
    const dao::DateTimeParts p = dao::partsFromOleDate(oleDate);
    switch (policy.dateTextStyle) {
    case DateTextStyle::DayMonthYearDotted:
        return text::formatC("%02d.%02d.%d", p.day, p.month, p.year);
    case DateTextStyle::DayMonthShortYearDotted:
        return text::formatC("%02d.%02d.%02d", p.day, p.month, p.year % 100);
    case DateTextStyle::DayMonthShortYearSpaced:
        break;
    }
    // The spaced style leaves the switch by its break and is formatted here, as is a style without
    // a case. Year 2007 gives 7, padded to "07".
    return text::formatC("%02d %02d %02d", p.day, p.month, p.year % 100);
}

// sscanf "%ld": blanks, a sign, digits. False when no digit was read.
bool scanLong(std::string_view text, long& value, std::size_t* used = nullptr) {
    std::size_t consumed = 0;
    // Text after the digits is no error: "12abc" gives 12 with 2 characters used. Callers that
    // need to go on behind the number pass `used`.
    value = text::parseLong(text, &consumed);
    if (used)
        *used = consumed;
    return consumed > 0;
}

bool isValidDate(long day, long month, long year) {
    // The month is checked before it serves as an index into days. February is listed with 29
    // days, and the last line rejects the 29th outside leap years: 1900 is not a leap year, 2000
    // is.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > days[month - 1])
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

// "%ld.%ld.%ld" as day, month, year.
bool scanDate(std::string_view text, long& day, long& month, long& year) {
    std::size_t used = 0;
    if (!scanLong(text, day, &used))
        return false;
    text.remove_prefix(used);
    if (text.empty() || text.front() != '.')
        return false;
    text.remove_prefix(1);
    if (!scanLong(text, month, &used))
        return false;
    text.remove_prefix(used);
    if (text.empty() || text.front() != '.')
        return false;
    text.remove_prefix(1);
    return scanLong(text, year);
}

} // namespace

const char* daoTypeName(int daoType) {
    switch (daoType) {
    case 1:
        return "Bool";
    case 2:
        return "Byte";
    case 3:
        return "Integer";
    case 4:
        return "Long";
    case 5:
        return "Currency";
    case 6:
        return "Single";
    case 7:
        return "Double";
    case 8:
        return "Date";
    case 10:
        return "Text";
    case 11:
        return "Long Binary";
    case 12:
        return "Memo";
    case 15:
        return "GUID";
    default:
        return "Unknown";
    }
}

const char* boolText(bool flag) {
    return flag ? "TRUE" : "FALSE";
}

std::string variantTypeText(int vt) {
    if (namedWithoutValue(vt))
        return baseTypeName(vt);
    // This word stays for a number that has neither a flag nor an entry in namedWithoutValue. Thus
    // plain 3 gives "Fish", though baseTypeName knows it.
    std::string out = "Fish";
    bool flagRemoved = false;
    if (vt & kArrayFlag) {
        // This replaces the text while the reference branch appends, so the array test has to come
        // first. With both flags and type 8 the result is "Array of Pointer to VT_BSTR".
        out = "Array of ";
        vt &= ~kArrayFlag;
        flagRemoved = true;
    }
    if (vt & kReferenceFlag) {
        out += "Pointer to ";
        vt &= ~kReferenceFlag;
        flagRemoved = true;
    }
    if (flagRemoved) {
        if (const char* name = baseTypeName(vt))
            out += name;
    }
    return out;
}

std::string variantToText(const Variant& value, BuildPolicy policy) {
    std::string out;
    switch (value.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        break;
    case Variant::Kind::Short:
        out = text::formatC("%hd", static_cast<short>(value.rawInt()));
        break;
    case Variant::Kind::Long:
        out = text::formatC("%lld", static_cast<long long>(value.rawInt()));
        break;
    case Variant::Kind::Single:
        out = text::formatC("%g", static_cast<double>(static_cast<float>(value.rawReal())));
        break;
    case Variant::Kind::Double:
        out = text::formatC("%g", value.rawReal());
        break;
    case Variant::Kind::Currency:
        out = currencyText(value.rawInt());
        break;
    case Variant::Kind::Date:
        out = dateText(value.rawReal(), policy);
        break;
    case Variant::Kind::Text:
        out = value.textRef();
        break;
    case Variant::Kind::Bool:
        out = boolText(value.rawInt() != 0);
        break;
    case Variant::Kind::Byte:
        // The mask keeps the text at two hex digits even if the raw integer is negative or wider
        // than a byte.
        out = text::formatC("0x%02hX", static_cast<unsigned short>(value.rawInt() & 0xFF));
        break;
    case Variant::Kind::Binary:
        out = variantTypeText(kArrayFlag | 17);
        break;
    }
    // The cut applies to stored text as well, so a value with trailing blanks does not come back
    // unchanged from its text.
    out.resize(text::trimRight(out).size());
    return out;
}

std::string variantToTextW(const Variant& value, BuildPolicy policy) {
    return variantToText(value, policy);
}

bool parseFieldText(std::string_view text, int daoType, Variant& out, BuildPolicy policy) {
    // Cleared first, so a caller that gets false finds an empty variant and not an earlier value.
    out = Variant();
    long number = 0;
    switch (static_cast<dao::DataType>(daoType)) {
    case dao::DataType::Integer:
        // The range is tested on the long, before the cast to 16 bits, which would turn 32768 into
        // -32768.
        if (!scanLong(text, number) || number < std::numeric_limits<std::int16_t>::min() ||
            number > std::numeric_limits<std::int16_t>::max())
            return false;
        out = Variant::shortValue(static_cast<std::int16_t>(number));
        return true;
    case dao::DataType::Long:
        if (!scanLong(text, number) || number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            return false;
        out = Variant(static_cast<std::int32_t>(number));
        return true;
    case dao::DataType::Double: {
        std::size_t consumed = 0;
        const double v = text::parseDouble(text, &consumed);
        // Text such as "." uses no characters, and "1e400" overflows to infinity. Both are
        // refused.
        if (consumed == 0 || !std::isfinite(v))
            return false;
        out = Variant(v);
        return true;
    }
    case dao::DataType::Date: {
        long day = 0, month = 0, year = 0;
        // A policy that does not read dates stops here before any scanning. The check of the year
        // also ensures that the casts to int below lose nothing.
        if (!policy.parsesDates || !scanDate(text, day, month, year) || !isValidDate(day, month, year))
            return false;
        dao::DateTimeParts parts;
        parts.year = static_cast<int>(year);
        parts.month = static_cast<int>(month);
        parts.day = static_cast<int>(day);
        out = Variant::date(dao::oleDateFromParts(parts));
        return true;
    }
    case dao::DataType::Text:
    case dao::DataType::Memo:
        // Text is taken as it stands and cannot fail. An empty string becomes a Text value, not an
        // empty variant.
        out = Variant(text);
        return true;
    case dao::DataType::Boolean:
        if (!policy.parsesBools || !scanLong(text, number))
            return false;
        out = Variant(number != 0);
        return true;
    default:
        return false;
    }
}

Variant textToVariant(std::string_view text, int daoType, BuildPolicy policy) {
    Variant out;
    if (parseFieldText(text, daoType, out, policy))
        return out;
    // Reached after a failed parse. An Integer given "32768" becomes 0 and is not clamped to
    // 32767, and a date that fails gives an empty variant.
    switch (static_cast<dao::DataType>(daoType)) {
    case dao::DataType::Integer:
        return Variant::shortValue(0);
    case dao::DataType::Long:
        return Variant(std::int32_t{0});
    case dao::DataType::Double:
        return Variant(0.0);
    case dao::DataType::Boolean:
        return policy.parsesBools ? Variant(false) : Variant();
    default:
        return Variant();
    }
}

Variant textToVariantVt(std::string_view text, int adoType) {
    switch (adoType) {
    case 3: {
        const long v = text::parseLong(text);
        // Out-of-range input is clamped to the nearest 32-bit limit, unlike in textToVariant,
        // where it becomes 0.
        const long clamped =
            v < std::numeric_limits<std::int32_t>::min()   ? std::numeric_limits<std::int32_t>::min()
            : v > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                           : v;
        return Variant(static_cast<std::int32_t>(clamped));
    }
    case 5:
        return Variant(text::parseDouble(text));
    case 8:
    case 202:
        return Variant(text);
    case 20:
        return Variant(static_cast<std::int64_t>(text::parseLong(text)));
    default:
        return Variant();
    }
}

} // namespace pelta::dbaccess
