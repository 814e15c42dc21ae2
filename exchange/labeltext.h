#pragma once
// The value texts of the scheme's labels: one value per pipe, printed with one
// decimal when its fractional part is at least 0.05, else as a whole number.
// A record number of -1 or below means the pipe is absent.

#include <string>

#include "dbaccess/labeltext.h"

namespace pelta::exchange {

// The label texts the scheme view shows ("q=12.5; 12", ...).
using dbaccess::formatLabelNumber;
using dbaccess::formatLabelValues;
using dbaccess::shownLabelValue;

// "12.5, 12" (supply, return), the single value when one pipe exists, empty
// when none; values as formatLabelNumber writes them.
std::string formatValuePair(int supplyRecord, int returnRecord, double supplyValue, double returnValue);

} // namespace pelta::exchange
