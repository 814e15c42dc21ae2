#pragma once
// Numbers as text in the C locale, whatever the process locale is: the
// printf formats the system writes ("%d", "%g", "%lg", "%.7g", "%.15g", "%f",
// "%.Nf") and atof/strtod-compatible parsing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::text {

// printf-style formatting in the C locale.
std::string formatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A real as the Windows runtime's _gcvt writes it: up to `digits` significant
// digits, always with a point ("100.", "0.5", "-1.5", "1.e-07"); infinities
// and NaN as printf writes them.
std::string formatGcvt(double value, int digits = 10);

// strtod in the C locale over `text`: leading blanks, a sign, digits, a point,
// an exponent; stops at the first character that does not fit. `consumed`
// receives the number of bytes read (0 when nothing parsed, and the result is 0).
double parseDouble(std::string_view text, std::size_t* consumed = nullptr);

// The whole text as a finite decimal number (blanks around it allowed; no
// "inf", "nan" or hexadecimal): nullopt for anything else.
std::optional<double> parseWholeDouble(std::string_view text);
// The whole text as a whole decimal number in the long range (blanks around it
// allowed): nullopt for anything else.
std::optional<long> parseWholeLong(std::string_view text);

// A double cut to 7 significant digits ("%.7g" and back, C locale), as the
// system stores computed values. Infinities and NaN come back unchanged.
double roundToSevenDigits(double value);

// The nearest whole number, halves away from zero (2.5 gives 3, -2.5 gives -3).
int roundHalfAway(double value);

// atof: parseDouble without the count; empty or bad text gives 0.
inline double atofC(std::string_view text) {
    return parseDouble(text);
}

// strtol base 10: leading blanks, sign, digits; stops at the first bad
// character; empty or bad text gives 0. Clamped to the long range.
long parseLong(std::string_view text, std::size_t* consumed = nullptr);

// atoi.
inline int atoiC(std::string_view text) {
    return static_cast<int>(parseLong(text));
}

// Sets LC_NUMERIC to "C" for the process; every program calls it at start.
void pinNumericLocale();

} // namespace pelta::text
