#pragma once
// OLE automation dates (days since 1899-12-30, time as the fraction of a day)
// and their ISO-8601 text, the form dates take in the database files:
// "YYYY-MM-DD HH:MM:SS" (a date without time is stored with 00:00:00).

#include <optional>
#include <string>
#include <string_view>

namespace pelta::dao {

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// The years an OLE date can hold, and whether a number of days lies within
// them (100-01-01 to 9999-12-31 23:59:59): outside it a date has no parts.
inline constexpr int kOleDateFirstYear = 100;
inline constexpr int kOleDateLastYear = 9999;
bool oleDateInRange(double oleDate);

// OLE date of the given calendar parts (proleptic Gregorian; negative before 1899-12-30,
// where the fraction keeps OLE's sign convention: -1.25 is 1899-12-29 06:00).
double oleDateFromParts(const DateTimeParts& parts);
// Calendar parts of an OLE date, rounded to the second.
DateTimeParts partsFromOleDate(double oleDate);

// "YYYY-MM-DD HH:MM:SS".
std::string oleDateToIso(double oleDate);
// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" or "YYYY-MM-DDTHH:MM[:SS]"; also the
// Jet literal forms "M/D/YYYY [H:MM[:SS]]". nullopt for text that is not a date.
std::optional<double> oleDateFromText(std::string_view text);

// Now and today (midnight) in local time.
double oleDateNow();
double oleDateToday();

} // namespace pelta::dao
