/*
 * Moves values between the current record and the engine's plain types. Getters look at the kind
 * of the stored variant and convert by fixed rules, with both integer getters sharing
 * integerValue() and narrowing its 64-bit result. Setters only fill the edit buffer. Those that
 * take a protocol stream turn a DAO error into a printed line and a false result, while the others
 * let it through to the caller. Character writes go through the text setter, and calendar times
 * pass through local time in both directions.
 */
#include "engine/driver/fieldaccess.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <climits>
#include <cmath>
#include <ctime>

namespace pelta::engine {

namespace {

using Kind = dao::Variant::Kind;

// Year of an OLE date, 0 when the date cannot be read.
int yearOf(double oleDate) {
    if (!std::isfinite(oleDate))
        return 0;
    return dao::partsFromOleDate(oleDate).year;
}

// Drops the fraction toward zero, so -2.7 gives -2. Casting a double outside the 64-bit range is
// undefined in C++, hence the clamps at 9.2e18, just inside the limit of about 9.223e18; NaN and
// infinities give 0.
std::int64_t truncated(double v) {
    if (!std::isfinite(v))
        return 0;
    v = std::trunc(v);
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

// The integer value of the cases both integer getters share; nullopt for the
// types that give 0.
std::int64_t integerValue(const dao::Variant& v) {
    switch (v.kind()) {
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
        return v.rawInt();
    case Kind::Double:
        return truncated(v.rawReal());
    case Kind::Date:
        return yearOf(v.rawReal());
    default:
        return 0;
    }
}

void reportWriteError(std::ostream& protocol, int column, std::string_view value,
                      const dao::DaoException& e) {
    protocol << column << " - " << value << " " << e.description() << "\n";
}

} // namespace

void getFieldText(dao::Recordset& rs, int column, std::string& destination) {
    const dao::Variant& v = rs.value(column);
    if (v.isNullish())
        destination.clear();
    else if (v.kind() == Kind::Text)
        destination = v.textRef();
    else
        destination = v.toText();
}

void getFieldChar(dao::Recordset& rs, int column, char32_t& destination) {
    const dao::Variant& v = rs.value(column);
    // Numbers and dates are not converted to text here, so a numeric 5 gives a blank and not the
    // character 5.
    if (v.kind() != Kind::Text) {
        destination = U' ';
        return;
    }
    const std::string& t = v.textRef();
    std::size_t pos = 0;
    destination = t.empty() ? U'\0' : text::decodeUtf8(t, pos);
}

void getFieldDateTime(dao::Recordset& rs, int column, CalendarTime& destination) {
    const dao::Variant& v = rs.value(column);
    if (v.isNullish())
        return;
    // Values of other kinds, such as text, go through the variant's own date conversion; the
    // checks below then apply to both.
    const double ole = v.kind() == Kind::Date ? v.rawReal() : v.toDate();
    // An OLE date counts days, so this bound lies some 8,200 years either side of its epoch and
    // keeps absurd values out of the calendar split.
    if (!std::isfinite(ole) || std::fabs(ole) > 3.0e6)
        return;
    const dao::DateTimeParts p = dao::partsFromOleDate(ole);
    if (p.year < 100 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31)
        return;
    std::tm tm{};
    // Only the year is raised: 3 May 1965 becomes 3 May 1970. A day the new year lacks is
    // normalized by mktime, so 29 February 1960 ends up as 1 March 1970.
    tm.tm_year = (p.year < 1970 ? 1970 : p.year) - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    // A negative flag makes mktime work out itself whether daylight saving time applies on that
    // date; 0 would shift summer times by an hour where it is observed.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // -1 is mktime's failure value and leaves the destination alone. Other negative results are
    // stored, such as midnight of 1 January 1970 in zones east of Greenwich.
    if (t != static_cast<std::time_t>(-1))
        destination = static_cast<CalendarTime>(t);
}

void getFieldLong(dao::Recordset& rs, int column, std::int32_t& destination) {
    // Keeps the low 32 bits instead of clamping: 4294967301.0 gives 5, and 1e19, first clamped to
    // INT64_MAX, gives -1.
    destination = static_cast<std::int32_t>(static_cast<std::uint32_t>(integerValue(rs.value(column))));
}

void getFieldDouble(dao::Recordset& rs, int column, double& destination) {
    const dao::Variant& v = rs.value(column);
    switch (v.kind()) {
    case Kind::Short:
    case Kind::Long:
    case Kind::Bool:
        destination = static_cast<double>(v.rawInt());
        return;
    case Kind::Double:
        destination = v.rawReal();
        return;
    case Kind::Date:
        destination = yearOf(v.rawReal());
        return;
    default:
        destination = 0.0;
    }
}

void getFieldShort(dao::Recordset& rs, int column, std::int16_t& destination) {
    // Going through the unsigned type keeps the low 16 bits, so 70000 is stored as 4464 (70000 -
    // 65536).
    destination = static_cast<std::int16_t>(static_cast<std::uint16_t>(integerValue(rs.value(column))));
}

bool setFieldText(dao::Recordset& rs, int column, std::string_view value, std::ostream& protocol) {
    try {
        rs.setValue(column, dao::Variant(value));
        return true;
    } catch (const dao::DaoException& e) {
        reportWriteError(protocol, column, value, e);
        return false;
    }
}

bool setFieldLong(dao::Recordset& rs, int column, std::int32_t value, std::ostream& protocol) {
    try {
        rs.setValue(column, dao::Variant(value));
        return true;
    } catch (const dao::DaoException& e) {
        reportWriteError(protocol, column, std::to_string(value), e);
        return false;
    }
}

std::optional<double> oleDateOfCalendarTime(CalendarTime value) {
    const std::time_t t = static_cast<std::time_t>(value);
    std::tm tm{};
    // localtime_r returns null when the year does not fit its result structure.
    if (!localtime_r(&t, &tm))
        return std::nullopt;
    dao::DateTimeParts p;
    p.year = tm.tm_year + 1900;
    p.month = tm.tm_mon + 1;
    p.day = tm.tm_mday;
    p.hour = tm.tm_hour;
    p.minute = tm.tm_min;
    p.second = tm.tm_sec;
    return dao::oleDateFromParts(p);
}

bool setFieldDateTime(dao::Recordset& rs, int column, CalendarTime value, std::ostream& protocol) {
    try {
        const std::optional<double> date = oleDateOfCalendarTime(value);
        // Thrown only to reach the handler below, so an unrepresentable time is reported in the
        // same form as a refused write.
        if (!date)
            throw dao::DaoException(3421, "Недопустимое время");
        rs.setValue(column, dao::Variant::date(*date));
        return true;
    } catch (const dao::DaoException& e) {
        reportWriteError(protocol, column, std::to_string(value), e);
        return false;
    }
}

void setFieldInt(dao::Recordset& rs, int column, std::int16_t value) {
    rs.setValue(column, dao::Variant(static_cast<std::int32_t>(value)));
}

void setFieldDouble(dao::Recordset& rs, int column, double value) {
    rs.setValue(column, dao::Variant(text::roundToSevenDigits(value)));
}

void setFieldDoubleByName(dao::Recordset& rs, std::string_view columnName, double value) {
    rs.setValue(columnName, dao::Variant(text::roundToSevenDigits(value)));
}

bool setFieldFromText(dao::Recordset& rs, int column, std::string_view value, std::ostream& protocol) {
    // Only the right end is trimmed; leading blanks stay in the text passed on. An all-blank value
    // returns false without touching the column, so whatever the edit buffer held remains.
    const std::string_view trimmed = text::trimRight(value);
    if (trimmed.empty())
        return false;
    try {
        // A date column gets an empty variant whatever the text says, and the call still returns
        // true. The type lookup is inside the try, so its DAO errors are reported too.
        if (rs.field(column).type == dao::DataType::Date)
            rs.setValue(column, dao::Variant()); // the engine never converted text to dates
        else
            rs.setValueFromText(column, trimmed);
        return true;
    } catch (const dao::DaoException& e) {
        // Shown in a box by a windowed program; here a protocol line, and on.
        protocol << e.description() << "\n";
        return false;
    }
}

bool setFieldChar(dao::Recordset& rs, int column, char32_t value, std::ostream& protocol) {
    if (value == 0)
        return false;
    // The character is encoded as UTF-8 because the text setter takes bytes; one Cyrillic letter
    // becomes two.
    std::string one;
    text::appendUtf8(one, value);
    return setFieldFromText(rs, column, one, protocol);
}

} // namespace pelta::engine
