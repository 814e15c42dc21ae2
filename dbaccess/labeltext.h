#pragma once
// The value texts of the scheme's link labels, shared by the screen and the
// DXF export: one value per pipe, printed with one decimal when its fractional
// part is at least 0.05, else as a whole number.

#include <string>

namespace pelta::dbaccess {

// The value a label shows: 0 for a value that is not finite or is above 1e9
// in size (no value), else the value.
double shownLabelValue(double value);

// "%.1f" or "%.0f" of shownLabelValue(value) in the C locale.
std::string formatLabelNumber(double value);

// "q=12.5; 12", "q=12" (both equal), "q=12.5;" (supply only), "q=;12"
// (return only), empty when neither pipe exists; a negative key is an absent
// row. Values are compared as they are shown.
std::string formatLabelValues(char letter, long supplyKey, long returnKey, double supplyValue,
                              double returnValue);

} // namespace pelta::dbaccess
