#pragma once
// The value texts of the scheme's labels: one value per pipe, printed with one
// decimal when its fractional part is at least 0.05, else as a whole number.
// A record number of -1 or below means the pipe is absent.

#include <string>

namespace pelta::exchange {

// "%.1f" or "%.0f" of `value` in the C locale.
std::string formatLabelNumber(double value);

// "q=12.5; 12", "q=12" (both equal), "q=12.5;" (supply only), "q=;12"
// (return only), empty when neither pipe exists.
std::string formatLabelValues(char letter, int supplyRecord, int returnRecord, double supplyValue,
                              double returnValue);

// "12.5, 12" (supply, return), the single value when one pipe exists, empty
// when none; a value above 1e9 in magnitude counts as 0.
std::string formatValuePair(int supplyRecord, int returnRecord, double supplyValue, double returnValue);

} // namespace pelta::exchange
