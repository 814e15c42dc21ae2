/*
 * Builds a link label from a letter and up to two pipe values: the keys' signs choose which halves
 * appear, and each number picks its own precision.
 */
#include "dbaccess/labeltext.h"

#include <cmath>

#include "platform/text/numtext.h"

namespace pelta::dbaccess {

double shownLabelValue(double value) {
    return std::isfinite(value) && std::fabs(value) <= 1e9 ? value : 0.0;
}

std::string formatLabelNumber(double value) {
    value = shownLabelValue(value);
    const double size = std::fabs(value);
    // Taken from the size, so −12.5 is judged like 12.5; 12.04 prints as 12, and 12.97 as 13.0.
    const double fraction = size - std::floor(size);
    return text::formatC(fraction >= 0.05 ? "%.1f" : "%.0f", value);
}

std::string formatLabelValues(char letter, long supplyKey, long returnKey, double supplyValue,
                              double returnValue) {
    const bool supply = supplyKey >= 0;
    const bool back = returnKey >= 0;
    supplyValue = shownLabelValue(supplyValue);
    returnValue = shownLabelValue(returnValue);
    if (supply && back) {
        // Both are already cleaned, so two NaN values meet here as 0 and print once.
        if (supplyValue == returnValue)
            return text::formatC("%c=%s", letter, formatLabelNumber(supplyValue).c_str());
        return text::formatC("%c=%s; %s", letter, formatLabelNumber(supplyValue).c_str(),
                             formatLabelNumber(returnValue).c_str());
    }
    if (supply)
        return text::formatC("%c=%s;", letter, formatLabelNumber(supplyValue).c_str());
    if (back)
        return text::formatC("%c=;%s", letter, formatLabelNumber(returnValue).c_str());
    return {};
}

} // namespace pelta::dbaccess
