/*
 * Forwards to the text library's rounding, so engine code needs only this header.
 */
#include "engine/driver/rounding.h"

#include "platform/text/numtext.h"

#include <cmath>

namespace pelta::engine {

double roundToSevenDigits(double value) {
    return text::roundToSevenDigits(value);
}

} // namespace pelta::engine
