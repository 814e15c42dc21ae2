#include "exchange/labeltext.h"

#include <cmath>

#include "platform/text/numtext.h"

namespace pelta::exchange {

std::string formatLabelNumber(double value) {
    const double fraction = std::fabs(value - std::trunc(value));
    return text::formatC(fraction >= 0.05 ? "%.1f" : "%.0f", value);
}

std::string formatLabelValues(char letter, int supplyRecord, int returnRecord, double supplyValue,
                              double returnValue) {
    const bool supply = supplyRecord >= 0;
    const bool ret = returnRecord >= 0;
    const std::string head = std::string(1, letter) + "=";
    if (supply && ret) {
        if (supplyValue == returnValue)
            return head + formatLabelNumber(supplyValue);
        return head + formatLabelNumber(supplyValue) + "; " + formatLabelNumber(returnValue);
    }
    if (supply)
        return head + formatLabelNumber(supplyValue) + ";";
    if (ret)
        return head + ";" + formatLabelNumber(returnValue);
    return {};
}

std::string formatValuePair(int supplyRecord, int returnRecord, double supplyValue, double returnValue) {
    auto value = [](double v) { return formatLabelNumber(std::fabs(v) > 1e9 ? 0.0 : v); };
    const bool supply = supplyRecord >= 0;
    const bool ret = returnRecord >= 0;
    if (supply && ret)
        return value(supplyValue) + ", " + value(returnValue);
    if (supply)
        return value(supplyValue);
    if (ret)
        return value(returnValue);
    return {};
}

} // namespace pelta::exchange
