#pragma once
// Texts of telemetry values and tags. A tag names an item and, after "|",
// a factor by which numeric values are multiplied before they are shown.

#include <string>
#include <vector>

#include "platform/opc/telemetryserver.h"

namespace pelta::opc {

// The text of a value (at most 255 characters), in the C locale. A factor
// other than exactly 1.0 scales the numeric types and shows "%g".
std::string opcValueText(const TelemetryValue& value, double factor);

struct TagFactor {
    std::string item;
    double factor = 1.0;
    // False when the text after "|" is not a number (the factor is then 1).
    bool factorValid = true;
};
// Splits at the first "|": the item before it, the factor after it.
TagFactor parseTagFactor(const std::string& tag);
// "%s|%g" of item and factor, or the item alone for a factor of exactly 1.0.
std::string formatTagFactor(const std::string& item, double factor);

// "%g" in the C locale.
std::string formatG(double value);

// The dotted path of browse names from the root down ("Plant.Boiler.Temp").
std::string browsePath(const std::vector<std::string>& names);

} // namespace pelta::opc
