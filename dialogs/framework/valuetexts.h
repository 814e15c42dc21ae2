#pragma once
// The texts the element windows show for database values and read back:
// numbers in the C locale, dates as day.month.year, and a field's validity
// condition as a Russian sentence.

#include <string>
#include <string_view>

#include "platform/dao/variant.h"

namespace pelta::dialogs {

// The shown text of a value: short and long integers as digits, singles and
// doubles "%.15g" (a single widened from its float, so 0.1 shows as
// 0.100000001490116), dates "5.3.2004", texts as they are, booleans "1" for
// any nonzero value and "0"; "" for every other kind (empty, Null, currency,
// byte, binary).
std::string variantToDisplayText(const dao::Variant& value);

std::string realToDisplayText(double value);
std::string floatToDisplayText(float value);
std::string intToText(int value);
std::string longToText(long value);

// `x` rounded to `places` decimals, halves away from zero, as "%.15g". The
// product is rounded in 64-bit integers; beyond their range (where a double
// has no fraction left) it is taken as it is.
std::string roundToText(double x, int places);

// Every "," becomes ".".
std::string commaToPoint(std::string text);

// "day.month.year" of an OLE date, without leading zeros.
std::string dateToText(double oleDate);

// Reads "day.month.year" (commas count as points; an empty text is today)
// into an OLE date at midnight. False, with `date` unchanged, unless the text
// holds two points and the three numbers make a calendar date with a year
// from 100 to 9999.
bool parseDateText(std::string_view text, double& date);

// A validity condition in words: upper-cased, commas to points, the words
// AND, OR and NOT and the comparison operators replaced, behind the prefix
// "Значение должно быть:  ". Only whole words and operators are replaced:
// names in brackets and quoted texts keep their letters. "" stays "".
std::string conditionToWords(std::string_view condition);

} // namespace pelta::dialogs
