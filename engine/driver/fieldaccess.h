#pragma once
// Typed access to the columns of the current record by column number, the
// way the engine reads its input tables and writes its result tables. A
// column number of -1 (a column the table lacks) is never passed here: the
// table families skip it.
//
// Getters convert from the column's type as the engine always has (a date
// read as an integer gives its year, a single or currency gives 0). Setters
// write into the edit buffer (the caller opens AddNew or Edit and updates);
// doubles are cut to 7 significant digits first.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace pelta::dao {
class Recordset;
}

namespace pelta::engine {

// Calendar time: seconds since 1970, local time.
using CalendarTime = std::int64_t;

// The OLE date of a calendar time (local time); nullopt when local time
// cannot represent it.
std::optional<double> oleDateOfCalendarTime(CalendarTime value);

// Null gives an empty text.
void getFieldText(dao::Recordset& rs, int column, std::string& destination);
// A text gives its first character (an empty text gives 0); any other type,
// Null included, gives a blank.
void getFieldChar(dao::Recordset& rs, int column, char32_t& destination);
// An OLE date with a valid day gives that local date and time, years before
// 1970 raised to 1970; Null or an invalid date leaves `destination`.
void getFieldDateTime(dao::Recordset& rs, int column, CalendarTime& destination);
// 16/32-bit integers and booleans: the value; double: truncated toward zero;
// date: its year; anything else (single, currency, text, byte, Null): 0.
void getFieldLong(dao::Recordset& rs, int column, std::int32_t& destination);
void getFieldDouble(dao::Recordset& rs, int column, double& destination);
// As getFieldLong, keeping the low 16 bits.
void getFieldShort(dao::Recordset& rs, int column, std::int16_t& destination);

// A DAO error is printed as one line on the run's `protocol` ("column - value
// description") and the run goes on; returns whether the value was set.
bool setFieldText(dao::Recordset& rs, int column, std::string_view value, std::ostream& protocol);
bool setFieldLong(dao::Recordset& rs, int column, std::int32_t value, std::ostream& protocol);
bool setFieldDateTime(dao::Recordset& rs, int column, CalendarTime value, std::ostream& protocol);
// DAO errors reach the caller.
void setFieldInt(dao::Recordset& rs, int column, std::int16_t value);
void setFieldDouble(dao::Recordset& rs, int column, double value);
void setFieldDoubleByName(dao::Recordset& rs, std::string_view columnName, double value);
// Converts `value` by the column's own type; trailing blanks are removed and
// an empty text writes nothing. A value the column cannot take is reported on
// the protocol and the run goes on. Returns whether the value was set.
bool setFieldFromText(dao::Recordset& rs, int column, std::string_view value, std::ostream& protocol);
// The character as a one-character text through setFieldFromText: a blank
// (or 0) writes nothing.
bool setFieldChar(dao::Recordset& rs, int column, char32_t value, std::ostream& protocol);

} // namespace pelta::engine
