#include "engine/driver/rounding.h"

#include "platform/text/numtext.h"

#include <cmath>

namespace pelta::engine {

double roundToSevenDigits(double value) {
    // Infinities and NaN would not survive the text round trip unchanged.
    if (!std::isfinite(value))
        return value;
    return text::parseDouble(text::formatC("%.7g", value));
}

} // namespace pelta::engine
